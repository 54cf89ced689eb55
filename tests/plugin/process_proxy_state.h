// The module's proxy snapshot and the installed proxy objects are the process's: a test
// that touches them (directly, through NP_Initialize or through a session start) leaves
// them as it found them: no proxy, nothing installed.
#pragma once

#include <string>

#include "plugin/browser_proxy_settings.h"
#include "transport/browser_services.h"

namespace plugin_test {

class ProcessProxyState {
public:
    ProcessProxyState() = default;
    ~ProcessProxyState()
    {
        g_BrowserProxySettings.Store(false, std::wstring(), std::wstring());
        SetBrowserProxySettings(nullptr);
        SetProxyAuthToken(nullptr);
    }
    ProcessProxyState(const ProcessProxyState&) = delete;
    ProcessProxyState& operator=(const ProcessProxyState&) = delete;
};

}  // namespace plugin_test
