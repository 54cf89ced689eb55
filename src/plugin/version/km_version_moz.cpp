#include "plugin/version/km_version_moz.h"

#include <string>

#include "plugin/npapi/npn.h"
#include "plugin/plugin_object.h"
#include "plugin/text_converters.h"

namespace {

// Longer texts are no version a page needs; they are refused unread.
constexpr uint32 kLargestWrittenText = 256;

const NPUTF8* const kPropertyNames[] = {"updateNeeded", "browserRestartRequired", "reqVersion"};
constexpr size_t kPropertyCount = sizeof kPropertyNames / sizeof kPropertyNames[0];
const NPUTF8* const kMethodName = "dummy";

NPIdentifier s_properties[kPropertyCount];
NPIdentifier s_dummy;

KMVersionMoz* Owner(NPObject* object)
{
    return static_cast<KMVersionMoz*>(PluginObjectOwner(object));
}

NPObject* Allocate(NPP instance, NPClass*)
{
    // Once per process (asked again while the browser gave none).
    if (!s_properties[0] || !s_dummy) {
        NPN_GetStringIdentifiers(const_cast<const NPUTF8**>(kPropertyNames), kPropertyCount, s_properties);
        NPN_GetStringIdentifiers(const_cast<const NPUTF8**>(&kMethodName), 1, &s_dummy);
    }
    return AllocatePluginObject(instance);
}

int PropertyIndex(NPIdentifier name)
{
    return IdentifierIndex(name, s_properties, kPropertyCount);
}

bool HasMethod(NPObject* object, NPIdentifier name)
{
    return Owner(object) && name && name == s_dummy;
}

bool Invoke(NPObject* object, NPIdentifier name, const NPVariant*, uint32, NPVariant* result)
{
    SetVoid(result);
    if (!Owner(object))
        return false;
    if (name && name == s_dummy)
        SetNull(result);
    return true;
}

bool InvokeDefault(NPObject* object, const NPVariant*, uint32, NPVariant* result)
{
    SetVoid(result);
    return Owner(object) != nullptr;
}

bool HasProperty(NPObject* object, NPIdentifier name)
{
    return Owner(object) && PropertyIndex(name) >= 0;
}

bool GetProperty(NPObject* object, NPIdentifier name, NPVariant* result)
{
    SetVoid(result);
    KMVersionMoz* owner = Owner(object);
    const int index = PropertyIndex(name);
    if (!owner || index < 0)
        return false;
    std::wstring value;
    if (!owner->GetVersionData().get(utf8char2wstring(kPropertyNames[index]), value))
        return false;
    return ReturnBrowserString(wchar2utf8string(value.c_str()), true, result);
}

// Only strings, read by their length: no longer than 256 bytes and without a NUL.
bool SetProperty(NPObject* object, NPIdentifier name, const NPVariant* value)
{
    KMVersionMoz* owner = Owner(object);
    const int index = PropertyIndex(name);
    if (!owner || index < 0 || !value || value->type != NPVariantType_String)
        return false;
    const NPString& text = value->value.stringValue;
    if (text.UTF8Length > kLargestWrittenText || (text.UTF8Length > 0 && !text.UTF8Characters))
        return false;
    const std::string bytes(text.UTF8Characters ? text.UTF8Characters : "", text.UTF8Length);
    if (bytes.find('\0') != std::string::npos)
        return false;
    std::wstring decoded = utf8char2wstring(bytes.c_str());
    return owner->GetVersionData().set(utf8char2wstring(kPropertyNames[index]), decoded);
}

NPClass s_versionClass = {NP_CLASS_STRUCT_VERSION,     Allocate,      DeallocatePluginObject, InvalidatePluginObject,
                          HasMethod,                   Invoke,        InvokeDefault,          HasProperty,
                          GetProperty,                 SetProperty,   RemovePluginObjectProperty};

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
        std::wstring text = value;
        m_versionData.set(name, text);
    }
    m_pScriptableObject = NPN_CreateObject(instance, &s_versionClass);
    m_bUpdateNeeded = false;
}
