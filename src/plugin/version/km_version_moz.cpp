/*
 * The version-type instance and its scriptable object. VersionObject describes three properties
 * and one method to the PluginObjectClass template, and its hooks go through the instance's
 * KMVersionData by property name. Init applies the embed parameters before the object is created,
 * and the destructor detaches the object.
 */
#include "plugin/version/km_version_moz.h"

#include <iterator>
#include <string>

#include "plugin/npapi/npn.h"
#include "plugin/plugin_object.h"
#include "plugin/text_converters.h"

namespace {

// Longer texts are no version a page needs; they are refused unread.
constexpr uint32 kLargestWrittenText = 256;

struct VersionObject {
    using Owner = KMVersionMoz;
    static constexpr const NPUTF8* kProperties[] = {"updateNeeded", "browserRestartRequired", "reqVersion"};
    static constexpr size_t kPropertyCount = std::size(kProperties);
    static constexpr const NPUTF8* kMethod = "dummy";

    // The property's text as UTF-8, handed out with its terminator.
    static bool Get(KMVersionMoz& owner, int index, NPVariant* result)
    {
        std::wstring value;
        if (!owner.GetVersionData().get(utf8char2wstring(kProperties[index]), value))
            return false;
        // True asks for the string with its terminator, unlike the remote-control object.
        return ReturnBrowserString(wchar2utf8string(value.c_str()), true, result);
    }

    // Only strings, read by their length: no longer than 256 bytes and without a NUL.
    static bool Set(KMVersionMoz& owner, int index, const NPVariant& value)
    {
        if (value.type != NPVariantType_String)
            return false;
        const NPString& text = value.value.stringValue;
        // A non-zero length with a null pointer has no bytes to read.
        if (text.UTF8Length > kLargestWrittenText || (text.UTF8Length > 0 && !text.UTF8Characters))
            return false;
        // NPString bytes are not terminated, so they are copied by length into a string that is.
        const std::string bytes(text.UTF8Characters ? text.UTF8Characters : "", text.UTF8Length);
        // An inner NUL is refused because the decoder below stops at the first one and would cut
        // the text.
        if (bytes.find('\0') != std::string::npos)
            return false;
        std::wstring decoded = utf8char2wstring(bytes.c_str());
        return owner.GetVersionData().set(utf8char2wstring(kProperties[index]), decoded);
    }
};

}  // namespace

KMVersionMoz::KMVersionMoz() : m_versionData(this) {}

KMVersionMoz::~KMVersionMoz()
{
    DetachPluginObject(m_pScriptableObject);
}

NPError KMVersionMoz::NPP_GetValue(NPP instance, NPPVariable variable, void* value)
{
    if (variable == NPPVpluginScriptableNPObject)
        return HandOutPluginObject(m_pScriptableObject, value);
    return GenMozPlugin::NPP_GetValue(instance, variable, value);
}

void KMVersionMoz::Init(NPP instance, uint16 mode, int16 argc, char** argn, char** argv)
{
    GenMozPlugin::Init(instance, mode, argc, argn, argv);
    for (const auto& [name, value] : GetArguments()) {
        // Copied because set takes a non-const reference.
        std::wstring text = value;
        m_versionData.set(name, text);
    }
    m_pScriptableObject = NPN_CreateObject(instance, PluginObjectClass<VersionObject>::Get());
    m_bUpdateNeeded = false;
}
