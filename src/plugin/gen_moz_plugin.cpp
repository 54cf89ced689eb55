/*
 * Implements the base plug-in instance. The constructor builds the browser interface, the toolkit
 * main window and the plug-in window. Init ties the object to the browser's NPP through pdata,
 * fills the argument map and keeps the page's address as prefix, host and port. NPP_SetWindow
 * creates the main window on the first real window and resizes it afterwards, while clip-only
 * updates show or hide the plug-in window. The stream, print and notify calls take their input and
 * do nothing.
 */
#include "plugin/gen_moz_plugin.h"

#include <cstdint>
#include <memory>

#include "plugin/browser_interface.h"
#include "plugin/document_address.h"
#include "plugin/plugin_window.h"
#include "plugin/pref_source.h"
#include "plugin/text_converters.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/windows/window.h"

namespace {

// A status cut to 16 bits that still reads as a failure.
int16 Status16(uint32_t status)
{
    if (status == 0)
        return 0;
    const auto cut = static_cast<int16>(status & 0xFFFF);
    // Keeps the low 16 bits, so 0x80004005 gives 0x4005; a failure such as 0x00010000, whose low
    // half is 0, would read as success, so it becomes 1.
    return cut != 0 ? cut : 1;
}

}  // namespace

GenMozPlugin::GenMozPlugin()
{
    // Each part stays in a unique_ptr until all three exist and are linked, so a throw from a
    // later step frees the earlier ones and no member is set half-way.
    auto browserInterface = std::make_unique<BrowserInterface>();
    auto mainWindow = std::make_unique<Toolkit::MainWindow>();
    std::unique_ptr<Toolkit::Window> pluginWindow(NewPluginWindow());
    mainWindow->addWindow(pluginWindow.get());
    m_pBrowserInterface = browserInterface.release();
    m_pMainWindow = mainWindow.release();
    m_pPluginWindow = pluginWindow.release();
}

GenMozPlugin::~GenMozPlugin()
{
    delete m_pBrowserInterface;
    m_pBrowserInterface = nullptr;
    // DeleteMainWindow is used rather than delete so that the GTK plug widget is destroyed after
    // the main window object.
    DeleteMainWindow(m_pMainWindow);
    m_pMainWindow = nullptr;
    delete m_pPluginWindow;
    m_pPluginWindow = nullptr;
}

void GenMozPlugin::Init(NPP instance, uint16 mode, int16 argc, char** argn, char** argv)
{
    m_instance = instance;
    instance->pdata = this;
    // The port is reset on every Init, while prefix and host keep their old values when the
    // browser gives no address.
    m_documentPort = 0;
    parseArgs(mode, argc, argn, argv);
    const std::wstring address = GetDocumentURL(instance);
    if (address.empty())
        return;
    const DocumentAddress split = SplitDocumentAddress(address);
    m_documentPrefix = split.prefix;
    m_documentHost = split.host;
    m_documentPort = split.port;
}

std::wstring GenMozPlugin::GetDocumentURL(NPP instance)
{
    return m_pBrowserInterface->GetDocumentURL(instance);
}

int16 GenMozPlugin::GetBrowserPropertyI(const char* name, int* value)
{
    return Status16(GetPrefSource().getInt(name, value));
}

int16 GenMozPlugin::GetBrowserPropertyS(const char* name, std::wstring& value)
{
    std::string text;
    const uint32_t status = GetPrefSource().getString(name, &text);
    // The value is written only on success; a failed read leaves the caller's string untouched.
    if (status == 0)
        value = char2wstring(text.c_str());
    return Status16(status);
}

void GenMozPlugin::parseArgs(uint16, int16 argc, char** argn, char** argv)
{
    // Null name or value arrays, or an argc of 0 or below, leave the map unchanged.
    for (int i = 0; i < argc && argn && argv; ++i) {
        std::wstring name = utf8char2wstring(argn[i]);
        for (wchar_t& c : name) {
            // Only ASCII A-Z are lowered, so "Width" and "WIDTH" meet in one key, while other
            // letters keep their case.
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c - L'A' + L'a');
        }
        m_arguments[name] = utf8char2wstring(argv[i]);
    }
}

NPError GenMozPlugin::NPP_SetWindow(NPP instance, NPWindow* window)
{
    if (!instance)
        return NPERR_INVALID_INSTANCE_ERROR;
    if (!window)
        return NPERR_GENERIC_ERROR;
    TK_TRACE();
    // A record with a native window and both sides non-zero sizes the area; anything else is
    // treated as a clip change.
    if (window->window && HasArea(*window)) {
        if (!GtkTakesSize(*window)) {
            TK_LOG("window size refused: %u x %u (sides of 1 to %d pixels)\n", static_cast<unsigned>(window->width),
                   static_cast<unsigned>(window->height), kMaxAreaSide);
            return NPERR_GENERIC_ERROR;
        }
        m_pLastWindow = window;
        const int width = static_cast<int>(window->width), height = static_cast<int>(window->height);
        if (m_pMainWindow->isCreated())
            m_pMainWindow->resize(width, height);
        else  // at the socket's origin: the record's x and y place the area in the page
            m_pMainWindow->create(window->window, 0, 0, width, height);
        return NPERR_NO_ERROR;
    }
    // Clip updates are honoured only for the record that was last sized, so none is taken before
    // the first sizing.
    if (window != m_pLastWindow)
        return NPERR_GENERIC_ERROR;
    // Only the clip changed: the plug-in window follows whether anything of it is visible.
    if (window->clipRect.right > window->clipRect.left) {
        // m_hidden stops repeated clip updates from calling show or hide, and from logging, when
        // nothing changed.
        if (m_hidden) {
            TK_LOG("showing the plug-in window\n");
            m_pPluginWindow->show();
            m_hidden = 0;
        }
    } else if (!m_hidden) {
        TK_LOG("hiding the plug-in window\n");
        m_pPluginWindow->hide();
        m_hidden = 1;
    }
    return NPERR_NO_ERROR;
}

NPError GenMozPlugin::NPP_NewStream(NPP, NPMIMEType, NPStream*, NPBool, uint16*)
{
    return NPERR_NO_ERROR;
}

NPError GenMozPlugin::NPP_DestroyStream(NPP, NPStream*, NPReason)
{
    return NPERR_NO_ERROR;
}

int32 GenMozPlugin::NPP_Write(NPP, NPStream*, int32, int32, void*)
{
    return 0;
}

int32 GenMozPlugin::NPP_WriteReady(NPP, NPStream*)
{
    // 0 tells the browser that no bytes can be taken now.
    return 0;
}

void GenMozPlugin::NPP_StreamAsFile(NPP, NPStream*, const char*) {}

void GenMozPlugin::NPP_Print(NPP, NPPrint*) {}

int16 GenMozPlugin::NPP_HandleEvent(NPP, void*)
{
    TK_TRACE();
    // Every event, of any kind, triggers a redraw.
    m_pPluginWindow->redraw();
    return 0;
}

void GenMozPlugin::NPP_URLNotify(NPP, const char*, NPReason, void*) {}

NPError GenMozPlugin::NPP_GetValue(NPP, NPPVariable variable, void* value)
{
    TK_TRACE();
    if (variable == NPPVpluginNeedsXEmbed && value) {
        // The browser reads a one-byte bool here.
        *static_cast<NPBool*>(value) = 1;
        return NPERR_NO_ERROR;
    }
    return NPERR_GENERIC_ERROR;
}

NPError GenMozPlugin::NPP_SetValue(NPP, NPNVariable, void*)
{
    return NPERR_NO_ERROR;
}
