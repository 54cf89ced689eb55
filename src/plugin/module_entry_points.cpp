// The module's NP_ functions: the browser's first calls, before any instance.
#include <new>

#include "plugin/browser_proxy_settings.h"
#include "plugin/module_exports.h"
#include "plugin/module_identity.h"
#include "plugin/npapi/npn.h"
#include "plugin/platform_base.h"
#include "plugin/proxy_password.h"
#include "session/task/session_closer.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"

namespace {

// The plug-in's table must reach setvalue, its last entry (120 bytes on x86-64).
constexpr uint16 kPluginTableSize = NP_TABLE_END(NPPluginFuncs, setvalue);

// Asks the browser for a bool through a zeroed 8-byte buffer: a browser that writes a
// wider bool than the interface's one byte still writes its low byte first.
bool BrowserSays(NPNVariable variable)
{
    unsigned char answer[8] = {};
    return NPN_GetValue(nullptr, variable, answer) == NPERR_NO_ERROR && answer[0] != 0;
}

}  // namespace

NPError NP_GetEntryPoints(NPPluginFuncs* pluginFuncs)
{
    TK_TRACE_STATIC();
    if (!pluginFuncs || pluginFuncs->size < kPluginTableSize)
        return NPERR_INVALID_FUNCTABLE_ERROR;
    pluginFuncs->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    pluginFuncs->newp = NPP_New;
    pluginFuncs->destroy = NPP_Destroy;
    pluginFuncs->setwindow = NPP_SetWindow;
    pluginFuncs->newstream = NPP_NewStream;
    pluginFuncs->destroystream = NPP_DestroyStream;
    pluginFuncs->asfile = NPP_StreamAsFile;
    pluginFuncs->writeready = NPP_WriteReady;
    pluginFuncs->write = NPP_Write;
    pluginFuncs->print = NPP_Print;
    pluginFuncs->event = NPP_HandleEvent;
    pluginFuncs->urlnotify = NPP_URLNotify;
    pluginFuncs->getvalue = NPP_GetValue;
    pluginFuncs->setvalue = NPP_SetValue;
    return NPERR_NO_ERROR;
}

NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs)
{
    try {
        Toolkit::Log::init();
        Toolkit::MainWindow::init();
        StartPlatformBaseOnce();

        if (!browserFuncs)
            return NPERR_INVALID_FUNCTABLE_ERROR;
        if ((browserFuncs->version >> 8) != NP_VERSION_MAJOR)
            return NPERR_INCOMPATIBLE_VERSION_ERROR;
        // Every entry the plug-in uses must be in the table before it is kept.
        if (!NPN_TableIsComplete(browserFuncs))
            return NPERR_INVALID_FUNCTABLE_ERROR;
        g_pNavigatorFuncs = browserFuncs;

        if (!BrowserSays(NPNVSupportsXEmbedBool)) {
            TK_LOG_STATIC("The browser does not support XEmbed\n");
            return NPERR_INCOMPATIBLE_VERSION_ERROR;
        }
        int toolkit[2] = {};  // room for a browser that writes more than an int
        if (NPN_GetValue(nullptr, NPNVToolkit, toolkit) != NPERR_NO_ERROR || toolkit[0] != NPNVGtk2) {
            TK_LOG_STATIC("The browser is not GTK2 based\n");
            return NPERR_INCOMPATIBLE_VERSION_ERROR;
        }
        // From now on the connection code reads the browser's proxy settings (as the
        // last session start saw them) and the proxy token through these.
        SetBrowserProxySettings(&g_BrowserProxySettings);
        SetProxyAuthToken(&g_ProxyPassword);
        return NP_GetEntryPoints(pluginFuncs);
    } catch (const std::bad_alloc&) {
        return NPERR_OUT_OF_MEMORY_ERROR;
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
}

NPError NP_Shutdown()
{
    try {
        TK_TRACE_STATIC();
        // No closing thread may run in the library once the browser unloads it.
        CSessionCloser::EndAll();
        Toolkit::MainWindow::deinit();
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
    return NPERR_NO_ERROR;
}

const char* NP_GetMIMEDescription()
{
    try {
        TK_TRACE_STATIC();
        return kMimeDescription;
    } catch (...) {
        return kMimeDescription;  // only the trace failed
    }
}

NPError NP_GetValue(void*, NPPVariable variable, void* value)
{
    try {
        TK_TRACE_STATIC();
        if ((variable != NPPVpluginNameString && variable != NPPVpluginDescriptionString) || !value)
            return NPERR_GENERIC_ERROR;
        *static_cast<const char**>(value) = kPluginName;
        return NPERR_NO_ERROR;
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
}
