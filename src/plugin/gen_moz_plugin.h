// GenMozPlugin: the base of every plug-in instance that NPP_New creates. It receives the
// instance's calls from the browser as virtual operations (most do nothing here), keeps
// the page's embed parameters, splits the page's address, and owns the browser interface,
// the toolkit's main window in the browser's XEmbed socket and one plug-in window in it. The remote-control and version instances derive from it and override what they serve.
// Browser's main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "plugin/npapi/npapi_types.h"

class BrowserInterface;

namespace Toolkit {
class MainWindow;
class Window;
}  // namespace Toolkit

class GenMozPlugin {
public:
    // Browser interface, main window, then the plug-in window added to the main window.
    GenMozPlugin();
    GenMozPlugin(const GenMozPlugin&) = delete;
    GenMozPlugin& operator=(const GenMozPlugin&) = delete;

    // The virtual operations, in the order derived classes rely on.
    virtual void OnSetFocus() {}
    virtual void InitPlugin() {}
    // The first real window creates the main window on it, later ones resize it (a size
    // beyond kMaxAreaSide is refused with NPERR_GENERIC_ERROR and a log line); a call
    // with the known record and no window shows or hides the plug-in window by its clip.
    virtual NPError NPP_SetWindow(NPP instance, NPWindow* window);
    virtual NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16* stype);
    virtual NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
    virtual int32 NPP_Write(NPP instance, NPStream* stream, int32 offset, int32 len, void* buffer);
    virtual int32 NPP_WriteReady(NPP instance, NPStream* stream);
    virtual void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
    virtual void NPP_Print(NPP instance, NPPrint* platformPrint);
    // Redraws the plug-in window; 0.
    virtual int16 NPP_HandleEvent(NPP instance, void* event);
    virtual void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData);
    // NPPVpluginNeedsXEmbed: true. Any other variable: NPERR_GENERIC_ERROR, nothing written
    // (derived classes answer what they serve and call this for the rest).
    virtual NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value);
    virtual NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value);
    // Keeps the instance and sets its pdata to this object, parses the parameters and
    // splits the page's address.
    virtual void Init(NPP instance, uint16 mode, int16 argc, char** argn, char** argv);
    // Browser interface, main window, then plug-in window.
    virtual ~GenMozPlugin();
    virtual void OnHandleActivate(int) {}

    NPWindow* GetNPWindow() const { return m_pLastWindow; }
    Toolkit::Window* getWindow() const { return m_pPluginWindow; }
    Toolkit::MainWindow* getMainWindow() const { return m_pMainWindow; }
    NPP GetInstance() const { return m_instance; }
    // The page's address as the browser evaluates "document.URL" (empty when it cannot).
    std::wstring GetDocumentURL(NPP instance);
    // Fills the argument map: names lowered, a later duplicate wins, argc <= 0 gives none.
    void parseArgs(uint16 mode, int16 argc, char** argn, char** argv);

    const std::map<std::wstring, std::wstring>& GetArguments() const { return m_arguments; }
    const std::wstring& GetDocumentHost() const { return m_documentHost; }
    const std::wstring& GetDocumentPrefix() const { return m_documentPrefix; }
    uint32_t GetDocumentPort() const { return m_documentPort; }
    bool IsPluginWindowHidden() const { return m_hidden != 0; }

    // The browser's preferences (through the preference source, pref_source.h): 0 on
    // success, else the failed step's status cut to 16 bits (1 when that cut is 0); the
    // output is left as it was, the string empty.
    static int16 GetBrowserPropertyI(const char* name, int* value);
    static int16 GetBrowserPropertyS(const char* name, std::wstring& value);

    // Whether a window record has an area (each side non-zero; their 32-bit product may wrap).
    static bool HasArea(const NPWindow& window) { return window.width != 0 && window.height != 0; }
    // The longest side of the plug-in area: X's coordinates are signed 16-bit numbers, so
    // the server makes no window content or back buffer beyond it (and GDK ends the
    // process when a back buffer is refused); GTK's own sizes are signed ints.
    static constexpr int kMaxAreaSide = 32767;
    // Whether GTK and the X server take the record's size; a larger one is refused.
    static bool GtkTakesSize(const NPWindow& window)
    {
        constexpr auto kMax = static_cast<uint32_t>(kMaxAreaSide);
        return window.width <= kMax && window.height <= kMax;
    }

private:
    BrowserInterface* m_pBrowserInterface = nullptr;
    Toolkit::MainWindow* m_pMainWindow = nullptr;
    Toolkit::Window* m_pPluginWindow = nullptr;
    std::map<std::wstring, std::wstring> m_arguments;
    std::wstring m_documentHost;
    std::wstring m_documentPrefix;
    uint32_t m_documentPort = 0;
    NPP m_instance = nullptr;
    uint32_t m_hidden = 0;
    NPWindow* m_pLastWindow = nullptr;
};
