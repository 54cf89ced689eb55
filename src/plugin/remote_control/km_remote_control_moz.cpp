/*
 * Ties the remote-control instance to the browser. Init registers the controller with both windows
 * and applies the page's parameters before the scriptable object is created. The destructor marks
 * the instance dead before it removes the listeners, destroys the window and stops the controller.
 * The two Validate hooks fill an unset host or port from the page the plug-in sits on.
 */
#include "plugin/remote_control/km_remote_control_moz.h"

#include "base/utf8_text.h"
#include "plugin/npapi/npn.h"
#include "plugin/plugin_object.h"
#include "plugin/remote_control/remote_control_object.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/windows/window.h"
#include "transport/page_param_checks.h"

KMRemoteControlMoz::KMRemoteControlMoz() = default;

KMRemoteControlMoz::~KMRemoteControlMoz()
{
    TK_TRACE();
    *m_pAlive = false;
    getWindow()->removeListener(this);
    getMainWindow()->removeListener(this);
    getWindow()->destroy();
    Stop();
    DetachPluginObject(m_pScriptableObject);
}

NPError KMRemoteControlMoz::NPP_GetValue(NPP instance, NPPVariable variable, void* value)
{
    TK_TRACE();
    if (variable == NPPVpluginScriptableNPObject)
        return HandOutPluginObject(m_pScriptableObject, value);
    return GenMozPlugin::NPP_GetValue(instance, variable, value);
}

void KMRemoteControlMoz::Init(NPP instance, uint16 mode, int16 argc, char** argn, char** argv)
{
    GenMozPlugin::Init(instance, mode, argc, argn, argv);
    TK_TRACE();
    // From now on the main window's creation reaches the controller.
    getWindow()->registerListener(this, false);
    getMainWindow()->registerListener(this, false);
    m_pluginArea.SetWindow(getMainWindow(), this);
    for (const auto& [name, value] : GetArguments())
        set(name, value);
    m_pScriptableObject = NPN_CreateObject(instance, RemoteControlObjectClass());
}

void KMRemoteControlMoz::ValidateHTTPPort()
{
    // Example: with no port parameter (0) on a page served from port 8080, the port becomes 8080;
    // if the page also reports 0, 443 is used.
    if (m_nPort == 0)
        m_nPort = GetDocumentPort();
    if (m_nPort == 0)
        m_nPort = 443;
}

void KMRemoteControlMoz::ValidateHTTPHost()
{
    if (!m_szHost.empty())
        return;
    const std::wstring& host = GetDocumentHost();
    if (IsAcceptableHostName(host.c_str()))
        m_szHost = km::EncodeUtf8(host);
    else
        TK_LOG("the page's host is no host name; none is used\n");
}

BrowserPluginArea* KMRemoteControlMoz::GetHWND()
{
    // Bound again on each call, not only in Init, before the area is handed out.
    m_pluginArea.SetWindow(getMainWindow(), this);
    return &m_pluginArea;
}
