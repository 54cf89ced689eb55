#include "plugin/remote_control/remote_control_object.h"

#include <string>

#include "plugin/npapi/npn.h"
#include "plugin/plugin_object.h"
#include "plugin/remote_control/km_remote_control_moz.h"
#include "plugin/text_converters.h"
#include "toolkit/log.h"

namespace {

// The page interface's parameter names, in the table's order.
const NPUTF8* const kPropertyNames[] = {
    "SessionID",    "commv",          "msgversion",    "sslok",
    "kmcert",       "cacert",         "supportsoptions", "NETSPEED",
    "SCREENRES",    "SCREENBITS",     "PRODUCTNAME",   "COPYRIGHT",
    "machine",      "is9x",           "autopan",       "printing",
    "DORAVIVCONNDLGAUTOCLOSE", "NATUDP", "MMHost",     "MMPort",
    "MMTimeo",      "MMSid",          "MMCid",         "MMCid2",
    "MMPortMin",    "MMPortMax",      "Lang",          "Brand",
    "RAWSSL",       "FULLSCREENPOPUP", "bughost",      "bugport",
    "bugPRODUCTNAME", "NATUDPTAKEOVER", "IPHostPublic", "IPHostPrivate",
    "IPClientPublic", "RCViewOnly",   "QUALITYCTRL",   "FxferEnabled",
    "BrandSubType", "NEWWINDOW",      "TrackClientFocus", "EndFullScreenUnfocused",
    "DontReactOnDifferentMon", "SoundAutoStart", "COMPRESSION",
};
constexpr size_t kPropertyCount = sizeof kPropertyNames / sizeof kPropertyNames[0];
static_assert(kPropertyCount == 47);
const NPUTF8* const kMethodName = "pmethod1";

NPIdentifier s_properties[kPropertyCount];
NPIdentifier s_method;

KMRemoteControlMoz* Owner(NPObject* object)
{
    return static_cast<KMRemoteControlMoz*>(PluginObjectOwner(object));
}

int PropertyIndex(NPIdentifier name)
{
    return IdentifierIndex(name, s_properties, kPropertyCount);
}

NPObject* Allocate(NPP instance, NPClass*)
{
    TK_TRACE_STATIC();
    // Once per process (asked again while the browser gave none).
    if (!s_properties[0] || !s_method) {
        NPN_GetStringIdentifiers(const_cast<const NPUTF8**>(kPropertyNames), kPropertyCount, s_properties);
        NPN_GetStringIdentifiers(const_cast<const NPUTF8**>(&kMethodName), 1, &s_method);
    }
    return AllocatePluginObject(instance);
}

bool HasMethod(NPObject* object, NPIdentifier name)
{
    return Owner(object) && name && name == s_method;
}

bool Invoke(NPObject* object, NPIdentifier name, const NPVariant*, uint32, NPVariant* result)
{
    SetVoid(result);
    if (!Owner(object))
        return false;
    if (name && name == s_method)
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

// The session id as UTF-8, its length and no terminator.
bool GetProperty(NPObject* object, NPIdentifier name, NPVariant* result)
{
    SetVoid(result);
    KMRemoteControlMoz* owner = Owner(object);
    const int index = PropertyIndex(name);
    std::wstring value;
    if (!owner || index < 0 || !owner->get(utf8char2wstring(kPropertyNames[index]), value))
        return false;
    return ReturnBrowserString(wchar2string(value.c_str()), false, result);
}

bool SetProperty(NPObject* object, NPIdentifier, const NPVariant*)
{
    return Owner(object) != nullptr;
}

NPClass s_remoteControlClass = {NP_CLASS_STRUCT_VERSION, Allocate,    DeallocatePluginObject, InvalidatePluginObject,
                                HasMethod,               Invoke,      InvokeDefault,          HasProperty,
                                GetProperty,             SetProperty, RemovePluginObjectProperty};

}  // namespace

NPClass* RemoteControlObjectClass()
{
    return &s_remoteControlClass;
}
