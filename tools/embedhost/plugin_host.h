// The plug-in library loaded into the test browser's process, as a browser loads it: by
// dlopen, its NP_ functions found by name, its instance functions from the table that
// NP_Initialize fills. Each call says "EMBEDHOST <function> ... -> <result>"; NPP_Destroy
// also says how long it took ("EMBEDHOST TOOK NPP_Destroy <ms> ms").
#pragma once

#include <string>
#include <vector>

#include "browser_npapi.h"
#include "browser_page.h"

namespace tb {

class PluginHost {
public:
    PluginHost() = default;
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // False with the reason when the library or one of its NP_ functions is missing.
    bool load(const std::string& path, std::string& error);
    const char* mimeDescription();
    const char* name();

    Error initialize(BrowserFuncs* browser);
    bool initialized() const { return m_initialized; }
    // NPP_New with the page's type and parameters (in the page's order).
    Error create(const Page& page);
    bool hasInstance() const { return m_hasInstance; }
    // The instance's answer to NPPVpluginNeedsXEmbed (false when it gives none).
    bool needsXEmbed();
    Error setWindow(Window* window);
    // NPP_GetValue (NPP_SetValue with `set`) with any variable, as a careless browser may
    // ask (value: a zeroed buffer of 8 bytes); kInvalidInstance without an instance.
    Error passValue(bool set, int32_t variable);
    // The instance's scriptable object, asked for once (NPPVpluginScriptableNPObject)
    // and then held, as the page's script holds it, until releaseScriptObject, even
    // past the instance's destruction; null when the instance gives none.
    Object* scriptObject();
    void releaseScriptObject();
    Error destroy();
    Error shutdown();

private:
    void* m_library = nullptr;
    Error (*m_initialize)(BrowserFuncs*, PluginFuncs*) = nullptr;
    Error (*m_shutdown)() = nullptr;
    const char* (*m_mimeDescription)() = nullptr;
    Error (*m_getValue)(void*, PluginVariable, void*) = nullptr;
    PluginFuncs m_funcs{};
    bool m_initialized = false;
    Instance m_instance{};
    bool m_hasInstance = false;
    Object* m_scriptObject = nullptr;
    std::vector<std::string> m_names, m_values;
};

}  // namespace tb
