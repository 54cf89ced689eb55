/*
 * Keeps the installed proxy-settings and proxy-token objects in atomic pointers, so connecting
 * threads can read them without a lock; FixedBrowserProxySettings answers every query with its two
 * stored texts.
 */
#include "transport/browser_services.h"

#include <atomic>

namespace {

std::atomic<IBrowserProxySettings*> g_proxySettings{nullptr};
std::atomic<IProxyAuthToken*> g_proxyAuthToken{nullptr};

}  // namespace

void SetBrowserProxySettings(IBrowserProxySettings* settings)
{
    g_proxySettings.store(settings);
}

IBrowserProxySettings* GetBrowserProxySettings()
{
    return g_proxySettings.load();
}

void SetProxyAuthToken(IProxyAuthToken* token)
{
    g_proxyAuthToken.store(token);
}

IProxyAuthToken* GetProxyAuthToken()
{
    return g_proxyAuthToken.load();
}

// Host, port, user, password and context are ignored, and the bypass text is copied even when the
// proxy list is empty.
bool FixedBrowserProxySettings::GetProxy(const char*, unsigned int, std::wstring& proxyList, std::wstring& bypass,
                                         std::wstring, std::wstring&, CKMContext*)
{
    proxyList = m_proxyList;
    bypass = m_bypass;
    return !m_proxyList.empty();
}
