/*
 * Loads a plug-in library the way a browser does and drives its calls in order: load, initialize,
 * create, then setWindow, the value calls and scriptObject, then destroy and shutdown. load
 * resolves four NP_ entry points by name with dlopen and dlsym. initialize then has NP_Initialize
 * fill the PluginFuncs table, and every NPP_ call goes through that table. The Browser singleton
 * opens the page's window object for the instance before NPP_New and closes it when NPP_New fails
 * or after NPP_Destroy. Each call is reported with its result through Say.
 */
#include "plugin_host.h"

#include <dlfcn.h>

#include <chrono>

#include "browser_log.h"
#include "browser_table.h"

namespace tb {

namespace {

// Function is deduced from the member pointer passed in, so the dlsym result is cast straight to
// that member's type; the error names the missing symbol.
template <typename Function>
bool Find(void* library, const char* name, Function& function, std::string& error)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        error = std::string("the library has no ") + name;
    return function != nullptr;
}

}  // namespace

PluginHost::~PluginHost()
{
    // The library stays mapped, as it asks to (its threads may outlive it).
    if (m_library)
        dlclose(m_library);
}

bool PluginHost::load(const std::string& path, std::string& error)
{
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        const char* reason = dlerror();
        // dlerror can return null, so a fixed text is used instead.
        error = reason ? reason : "dlopen failed";
        return false;
    }
    // The && chain stops at the first missing entry, so error names only that one.
    return Find(m_library, "NP_Initialize", m_initialize, error) && Find(m_library, "NP_Shutdown", m_shutdown, error) &&
           Find(m_library, "NP_GetMIMEDescription", m_mimeDescription, error) &&
           Find(m_library, "NP_GetValue", m_getValue, error);
}

const char* PluginHost::mimeDescription()
{
    return m_mimeDescription();
}

const char* PluginHost::name()
{
    const char* text = nullptr;
    // NP_GetValue is asked with no instance; the name is returned only when the call succeeds,
    // otherwise null.
    return m_getValue(nullptr, kPluginName, &text) == kNoError ? text : nullptr;
}

Error PluginHost::initialize(BrowserFuncs* browser)
{
    // The table is zeroed and its size filled in before the call, so any entry the plug-in does
    // not set stays null for the checks below.
    m_funcs = PluginFuncs{};
    m_funcs.size = sizeof m_funcs;
    const Error result = m_initialize(browser, &m_funcs);
    Say("NP_Initialize -> %d", result);
    // create, destroy and setWindow call these three entries without checking them, so the host
    // counts as initialized only when the plug-in supplied all three.
    m_initialized = result == kNoError && m_funcs.create && m_funcs.destroy && m_funcs.setWindow;
    return result;
}

Error PluginHost::create(const Page& page)
{
    if (!m_initialized)
        return kGenericError;
    // The members own the parameter strings, so the char pointers handed to NPP_New point into
    // storage that outlives this call.
    m_names.clear();
    m_values.clear();
    for (const auto& [name, value] : page.parameters) {
        m_names.push_back(name);
        m_values.push_back(value);
    }
    std::vector<char*> names, values;
    for (size_t i = 0; i < m_names.size(); ++i) {
        names.push_back(m_names[i].data());
        values.push_back(m_values[i].data());
    }
    // NPP_New takes a non-const type string, so the page's type is copied.
    std::string type = page.mime;
    m_instance = Instance{};
    // The window object exists before NPP_New, so calls the plug-in makes during NPP_New can
    // already reach it; it is released again if NPP_New fails.
    Browser::instance().openInstance(&m_instance);
    const Error result = m_funcs.create(type.data(), &m_instance, 1 /* embedded */, static_cast<int16_t>(names.size()),
                                        names.data(), values.data(), nullptr);
    Say("NPP_New %s -> %d", page.mime.c_str(), result);
    m_hasInstance = result == kNoError;
    if (!m_hasInstance)
        Browser::instance().closeInstance(&m_instance);
    return result;
}

bool PluginHost::needsXEmbed()
{
    if (!m_hasInstance || !m_funcs.getValue)
        return false;
    // The answer buffer is zeroed, so a call that succeeds without writing reads as false.
    Bool8 answer[8] = {};
    const Error result = m_funcs.getValue(&m_instance, kPluginNeedsXEmbed, answer);
    Say("NPP_GetValue NPPVpluginNeedsXEmbed -> %d %d", result, answer[0]);
    return result == kNoError && answer[0] != 0;
}

Error PluginHost::setWindow(Window* window)
{
    if (!m_hasInstance)
        return kInvalidInstance;
    const Error result = m_funcs.setWindow(&m_instance, window);
    Say("NPP_SetWindow %p %ux%u clip %u %u %u %u -> %d", window ? window->window : nullptr, window ? window->width : 0,
        window ? window->height : 0, window ? window->clip.top : 0, window ? window->clip.left : 0,
        window ? window->clip.bottom : 0, window ? window->clip.right : 0, result);
    return result;
}

Error PluginHost::passValue(bool set, int32_t variable)
{
    // kInvalidInstance also covers a plug-in that left the needed entry null.
    if (!m_hasInstance || !(set ? m_funcs.setValue != nullptr : m_funcs.getValue != nullptr))
        return kInvalidInstance;
    unsigned char value[8] = {};
    const Error result = set ? m_funcs.setValue(&m_instance, static_cast<BrowserVariable>(variable), value)
                             : m_funcs.getValue(&m_instance, static_cast<PluginVariable>(variable), value);
    Say("NPP_%sValue %d -> %d", set ? "Set" : "Get", variable, result);
    return result;
}

Object* PluginHost::scriptObject()
{
    // Once held, the object is returned without asking again; a failed ask leaves it null, so the
    // next call asks again.
    if (m_scriptObject || !m_hasInstance || !m_funcs.getValue)
        return m_scriptObject;
    Object* object = nullptr;
    const Error result = m_funcs.getValue(&m_instance, kPluginScriptableObject, &object);
    Say("NPP_GetValue NPPVpluginScriptableNPObject -> %d %s", result, object ? "object" : "none");
    if (result == kNoError)
        m_scriptObject = object;
    return m_scriptObject;
}

void PluginHost::releaseScriptObject()
{
    Browser::instance().releaseObject(m_scriptObject);
    m_scriptObject = nullptr;
}

Error PluginHost::destroy()
{
    if (!m_hasInstance)
        return kInvalidInstance;
    // Timed as the user waits for it: the page cannot go on until the call returns.
    const auto start = std::chrono::steady_clock::now();
    // The instance's saved data argument is passed as null.
    const Error result = m_funcs.destroy(&m_instance, nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    Say("NPP_Destroy -> %d", result);
    Say("TOOK NPP_Destroy %lld ms",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // The flag is cleared before the window object is closed, so later calls refuse with
    // kInvalidInstance; the script object is kept.
    m_hasInstance = false;
    Browser::instance().closeInstance(&m_instance);
    return result;
}

Error PluginHost::shutdown()
{
    const Error result = m_shutdown();
    Say("NP_Shutdown -> %d", result);
    // After shutdown, create refuses with kGenericError until initialize runs again.
    m_initialized = false;
    return result;
}

}  // namespace tb
