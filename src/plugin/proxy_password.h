// CProxyPassword: the process's one proxy-authorisation token, the Base64 text of
// "user:password" in UTF-8 that the connection code sends to an HTTP proxy. Nothing in
// this system supplies proxy credentials (the browser's preferences hold none), so the
// token stays empty unless a credential lookup is installed. The token is a secret:
// never logged, never written to disk.
#pragma once

#include <functional>
#include <string>

#include "base/cstring.h"
#include "transport/browser_services.h"

// Fills user and password (GUI thread, at each session start); leaving the user empty
// means no credentials.
using ProxyCredentialLookup = std::function<void(std::wstring& user, std::wstring& password)>;

class CProxyPassword : public IProxyAuthToken {
public:
    CProxyPassword();
    // Uninstalls itself when it is the installed token source.
    ~CProxyPassword() override;
    CProxyPassword(const CProxyPassword&) = delete;
    CProxyPassword& operator=(const CProxyPassword&) = delete;

    // GUI thread, at each session start: reads the browser's proxy settings into the
    // snapshot that connecting threads read (g_BrowserProxySettings) and rebuilds the
    // token from the credentials (the lookup's, when one is installed). The token is
    // replaced under g_DllLock.
    void Init();

    // A copy of the token (empty when there is none); the arguments are not used. The
    // connection code calls it under g_DllLock; it takes the lock itself as well.
    CString GetAuthToken(CKMContext* context, int retry) override;

    // Installs the credential lookup for later Init calls (null: none).
    void SetCredentialLookup(ProxyCredentialLookup lookup) { m_lookup = std::move(lookup); }

private:
    CString* m_pToken;
    ProxyCredentialLookup m_lookup;
};

// Base64 (no line breaks) of the UTF-8 text "user:password"; empty for an empty user.
CString MakeProxyToken(const std::wstring& user, const std::wstring& password);

// The module's one token, installed by NP_Initialize.
extern CProxyPassword g_ProxyPassword;
