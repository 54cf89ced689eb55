/*
 * Defines the process-wide lock held across proxy authentication, built by a static object when
 * the library loads and removed when it unloads, and the process's proxy token holder.
 * GetAuthToken and SetAuthToken both take the holder's own critical section, so reading and
 * replacing the token never overlap. MakeAuthToken is static and leaves the stored token alone; a
 * caller stores its result with SetAuthToken.
 */
#include "transport/http_connect_host_services.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/base64.h"
#include "base/utf8_text.h"

CRITICAL_SECTION g_DllLock;

namespace {

// Builds g_DllLock when the library is loaded and removes it when it is unloaded.
struct DllLockLifetime {
    DllLockLifetime() { InitializeCriticalSection(&g_DllLock); }
    ~DllLockLifetime() { DeleteCriticalSection(&g_DllLock); }
};
const DllLockLifetime kDllLockLifetime;

}  // namespace

CProxyPassword g_ProxyPassword;

CProxyPassword::CProxyPassword()
{
    InitializeCriticalSection(&m_cs);
}

CProxyPassword::~CProxyPassword()
{
    DeleteCriticalSection(&m_cs);
}

CString CProxyPassword::GetAuthToken(CKMContext*, int)
{
    CriticalSectionHold hold(m_cs);
    return m_strToken;
}

void CProxyPassword::SetAuthToken(const CString& token)
{
    CriticalSectionHold hold(m_cs);
    m_strToken = token;
}

CString CProxyPassword::MakeAuthToken(const CString& user, const CString& password)
{
    if (user.IsEmpty())
        return CString();
    std::string credentials = km::EncodeUtf8(user.GetString()) + ":" + km::EncodeUtf8(password.GetString());
    // A null result from UUEncode gives an empty token; otherwise the encoded buffer is zeroed and
    // freed after being copied.
    char* encoded = UUEncode(credentials.data(), credentials.size(), false);
    // The password does not linger in freed memory.
    std::memset(credentials.data(), 0, credentials.size());
    if (!encoded)
        return CString();
    CString token(encoded);
    std::memset(encoded, 0, std::strlen(encoded));
    std::free(encoded);
    return token;
}
