// What the proxy exchange uses of the plug-in host: the process's proxy token holder
// and the process-wide lock held across proxy authentication. The plug-in layer sits
// above this one, so the holder and the lock live here and the plug-in fills the token.
#pragma once

#include "base/cstring.h"
#include "platform/critical_section.h"

class CKMContext;

// The proxy token of the process: the Base64 text of the UTF-8 bytes of
// "user:password", or empty when the browser gave no proxy credentials.
class CProxyPassword {
public:
    CProxyPassword();
    ~CProxyPassword();
    CProxyPassword(const CProxyPassword&) = delete;
    CProxyPassword& operator=(const CProxyPassword&) = delete;

    // A copy of the stored token (empty while none). Context and retry are not used:
    // the retry call after a refusal gets the same token as the first call.
    CString GetAuthToken(CKMContext* context, int retry);
    // Stores a new token (the plug-in's start of a session; tests inject one here).
    void SetAuthToken(const CString& token);
    // The token for a user name and password (empty user: no token).
    static CString MakeAuthToken(const CString& user, const CString& password);

private:
    // Guards m_strToken only; taken inside g_DllLock, never the other way round.
    mutable CRITICAL_SECTION m_cs;
    CString m_strToken;
};

extern CProxyPassword g_ProxyPassword;

// Process-wide recursive lock. Lock order: taken inside a socket's receive and send
// locks (the proxy authentication in CKMCSocket::Create holds it across its network
// exchanges, each bounded by a time-out); only g_ProxyPassword's own lock is taken
// while it is held.
extern CRITICAL_SECTION g_DllLock;

// Holds a critical section for one scope.
class CriticalSectionHold {
public:
    explicit CriticalSectionHold(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~CriticalSectionHold() { LeaveCriticalSection(&m_section); }
    CriticalSectionHold(const CriticalSectionHold&) = delete;
    CriticalSectionHold& operator=(const CriticalSectionHold&) = delete;

private:
    CRITICAL_SECTION& m_section;
};
