/*
 * One global snapshot whose Store and GetProxy both take its mutex, so a GUI-thread update and a
 * connecting thread's read never interleave; the destructor uninstalls it only when it is the
 * installed one.
 */
#include "plugin/browser_proxy_settings.h"

BrowserProxySettings g_BrowserProxySettings;

BrowserProxySettings::~BrowserProxySettings()
{
    if (GetBrowserProxySettings() == this)
        SetBrowserProxySettings(nullptr);
}

void BrowserProxySettings::Store(bool found, const std::wstring& proxies, const std::wstring& bypass)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_bFound = found;
    m_proxies = proxies;
    m_bypass = bypass;
}

bool BrowserProxySettings::GetProxy(const char*, unsigned int, std::wstring& proxyList, std::wstring& bypass,
                                    std::wstring, std::wstring&, CKMContext*)
{
    std::lock_guard<std::mutex> hold(m_lock);
    proxyList += m_proxies;
    bypass += m_bypass;
    return m_bFound;
}
