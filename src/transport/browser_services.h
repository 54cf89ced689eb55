// What the connection code needs of the browser and the plug-in, installed from above:
// the browser's proxy settings and the proxy authentication token. Both are installed
// once at start-up by the plug-in layer; until then there is no proxy and no token.
#pragma once

#include <string>

#include "base/cstring.h"

class CKMContext;

class IBrowserProxySettings {
public:
    virtual ~IBrowserProxySettings() = default;
    // The browser's proxy list ("http=host:port;https=host:port") and bypass text; true
    // when a proxy list was found. Called on connecting threads.
    virtual bool GetProxy(const char* host, unsigned int port, std::wstring& proxyList, std::wstring& bypass,
                          std::wstring user, std::wstring& password, CKMContext* context) = 0;
};

// Settings from fixed texts: a proxy list and a bypass list given once (the command-line
// probe and the tests stand in for the browser with it). An empty list means no proxy.
class FixedBrowserProxySettings : public IBrowserProxySettings {
public:
    FixedBrowserProxySettings(std::wstring proxyList, std::wstring bypass)
        : m_proxyList(std::move(proxyList)), m_bypass(std::move(bypass))
    {
    }
    bool GetProxy(const char* host, unsigned int port, std::wstring& proxyList, std::wstring& bypass,
                  std::wstring user, std::wstring& password, CKMContext* context) override;

private:
    std::wstring m_proxyList;
    std::wstring m_bypass;
};

class IProxyAuthToken {
public:
    virtual ~IProxyAuthToken() = default;
    // The Base64 "user:password" token for Basic proxy authentication, empty when none.
    // A secret: never logged.
    virtual CString GetAuthToken(CKMContext* context, int retry) = 0;
};

// Installed objects must live until they are replaced (null removes).
void SetBrowserProxySettings(IBrowserProxySettings* settings);
IBrowserProxySettings* GetBrowserProxySettings();
void SetProxyAuthToken(IProxyAuthToken* token);
IProxyAuthToken* GetProxyAuthToken();
