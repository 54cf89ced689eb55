// The browser's proxy settings as the connection code sees them: a snapshot of the
// preferences that the GUI thread takes at each session start (CProxyPassword::Init),
// answered to connecting threads without touching the browser.
#pragma once

#include <mutex>
#include <string>

#include "transport/browser_services.h"

class BrowserProxySettings : public IBrowserProxySettings {
public:
    BrowserProxySettings() = default;
    // Uninstalls itself when it is the installed object.
    ~BrowserProxySettings() override;

    // Replaces the snapshot (GUI thread): whether a proxy list was found, the list and
    // the no-proxy text.
    void Store(bool found, const std::wstring& proxies, const std::wstring& bypass);

    // Any thread: appends the snapshot's list and no-proxy text; true when a list was
    // found. The host, port and context are not used, the credentials never filled.
    bool GetProxy(const char* host, unsigned int port, std::wstring& proxyList, std::wstring& bypass,
                  std::wstring user, std::wstring& password, CKMContext* context) override;

private:
    std::mutex m_lock;  // leaf
    bool m_bFound = false;
    std::wstring m_proxies;
    std::wstring m_bypass;
};

// The module's one snapshot, installed by NP_Initialize.
extern BrowserProxySettings g_BrowserProxySettings;
