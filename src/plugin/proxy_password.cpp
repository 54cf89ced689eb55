#include "plugin/proxy_password.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/base64.h"
#include "base/utf8_text.h"
#include "plugin/browser_interface.h"
#include "plugin/browser_proxy_settings.h"
#include "transport/http_connect_dll_lock.h"

// Built by the module's static initialiser. Neither its construction nor its destruction
// takes g_DllLock (another static of the library), so their order does not matter: the
// lock is taken only by Init and GetAuthToken, once the module runs.
CProxyPassword g_ProxyPassword;

namespace {

// Overwrites a secret before its memory is given back.
template <typename Text>
void Wipe(Text& text)
{
    volatile auto* characters = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        characters[i] = 0;
    text.clear();
}

}  // namespace

CString MakeProxyToken(const std::wstring& user, const std::wstring& password)
{
    if (user.empty())
        return CString();
    std::wstring pair = user + L":" + password;
    std::string bytes = km::EncodeUtf8(pair);
    Wipe(pair);
    char* encoded = UUEncode(bytes.data(), bytes.size(), false);
    Wipe(bytes);
    if (!encoded)
        throw std::bad_alloc();
    CString token(encoded);  // Base64 is ASCII
    std::memset(encoded, 0, std::strlen(encoded));
    std::free(encoded);
    return token;
}

CProxyPassword::CProxyPassword() : m_pToken(new CString()) {}

CProxyPassword::~CProxyPassword()
{
    if (GetProxyAuthToken() == this)
        SetProxyAuthToken(nullptr);
    delete m_pToken;
}

void CProxyPassword::Init()
{
    std::wstring proxies, bypass, user, password;
    const bool found = BrowserInterface::GetProxy("", 0, proxies, bypass, user, password, nullptr);
    g_BrowserProxySettings.Store(found, proxies, bypass);
    if (m_lookup)
        m_lookup(user, password);
    CString token = MakeProxyToken(user, password);
    Wipe(password);
    CriticalSectionHold hold(g_DllLock);
    *m_pToken = token;
}

CString CProxyPassword::GetAuthToken(CKMContext*, int)
{
    CriticalSectionHold hold(g_DllLock);
    return *m_pToken;
}
