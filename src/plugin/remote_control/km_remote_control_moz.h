// KMRemoteControlMoz: the instance of the remote-control type. It is the plug-in
// instance (GenMozPlugin) and the controller of its session (ZARUVerOziv), applies the
// page's parameters to the context, the session's parameters and the controller, offers
// the page a scriptable object (its 47 parameter names as properties, of which only
// "SessionID" can be read, and the method "pmethod1"), and gives the controller the
// browser: navigation, new windows, the plug-in area and the page's host and port.
// GUI thread, except SetLocation, which any thread may call.
#pragma once

#include <memory>
#include <string>

#include "plugin/browser_plugin_area.h"
#include "plugin/controller/zaru_ver_oziv.h"
#include "plugin/gen_moz_plugin.h"

class KMRemoteControlMoz : public GenMozPlugin, public ZARUVerOziv {
public:
    KMRemoteControlMoz();
    // The controller leaves the windows, the plug-in window is destroyed, the
    // controller stops; the scriptable object is detached (a reference the page still
    // holds answers false) and navigations queued from other threads are dropped.
    ~KMRemoteControlMoz() override;

    // NPPVpluginScriptableNPObject: the object with a reference for the caller; other
    // variables as the base answers them.
    NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) override;
    // The base's Init, the controller registered with both windows, the plug-in area
    // bound, every parameter through set in ascending order of the lowered names (so
    // http.host wins over bughost, http.port over bugport and PRODUCTNAME over
    // bugPRODUCTNAME), then the scriptable object.
    void Init(NPP instance, uint16 mode, int16 argc, char** argn, char** argv) override;
    void OnHandleActivate(int active) override { OnActivate(active); }

    // ---- The controller's hooks ----

    // An unset port (0) becomes the page's port, else 443.
    void ValidateHTTPPort() override;
    // An unset host becomes the page's host when it passes the host check (else stays
    // unset, and the connection fails with its own error).
    void ValidateHTTPHost() override;
    BrowserPluginArea* GetHWND() override;
    // The address passes the navigation check (refused: a log line, nothing opened).
    // Without features the browser navigates the target frame ("_self", "_top", a
    // name); with features a window.open script opens it. Targets are letters, digits,
    // "_" and "-", features letters, digits, "=" and ",". Off the GUI thread the texts
    // are copied and the navigation is queued for the GUI thread (dropped when the
    // instance is gone by then): the browser is only ever called there.
    void SetLocation(const wchar_t* url, const wchar_t* target, const wchar_t* features) override;
    void OpenUrlInNewBrowser(const wchar_t* url) override;

    // ---- The page ----

    // Applies one page parameter (remote_control_params.cpp): 1 for a name of the page
    // interface (COMPRESSION included, which changes nothing), 0 for any other name.
    int set(const std::wstring& name, const std::wstring& value);
    // "SessionID" (any case): the session id; any other name: false.
    bool get(const std::wstring& name, std::wstring& value);

    NPObject* GetScriptableObject() const { return m_pScriptableObject; }

private:
    // The navigation itself, on the GUI thread.
    void NavigateOnGuiThread(const std::wstring& url, const std::wstring& target, const std::wstring& features);

    NPObject* m_pScriptableObject = nullptr;
    BrowserPluginArea m_pluginArea;
    // True while the instance lives; navigations queued from other threads check it.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
