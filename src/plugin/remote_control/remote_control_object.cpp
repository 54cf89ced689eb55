/*
 * Describes the remote-control scriptable object to the PluginObjectClass template: the property
 * table, the method name, and the Get and Set hooks, which it calls with the owning
 * KMRemoteControlMoz. Reads go to the owner's get by property name, so only the SessionID entry
 * answers one.
 */
#include "plugin/remote_control/remote_control_object.h"

#include <iterator>
#include <string>

#include "plugin/plugin_object.h"
#include "plugin/remote_control/km_remote_control_moz.h"
#include "plugin/text_converters.h"

namespace {

struct RemoteControlObject {
    using Owner = KMRemoteControlMoz;
    // The page interface's parameter names, in the table's order.
    static constexpr const NPUTF8* kProperties[] = {
        "SessionID", "commv", "msgversion", "sslok", "kmcert", "cacert", "supportsoptions", "NETSPEED", "SCREENRES",
        "SCREENBITS", "PRODUCTNAME", "COPYRIGHT", "machine", "is9x", "autopan", "printing",
        "DORAVIVCONNDLGAUTOCLOSE", "NATUDP", "MMHost", "MMPort", "MMTimeo", "MMSid", "MMCid", "MMCid2", "MMPortMin",
        "MMPortMax", "Lang", "Brand", "RAWSSL", "FULLSCREENPOPUP", "bughost", "bugport", "bugPRODUCTNAME",
        "NATUDPTAKEOVER", "IPHostPublic", "IPHostPrivate", "IPClientPublic", "RCViewOnly", "QUALITYCTRL",
        "FxferEnabled", "BrandSubType", "NEWWINDOW", "TrackClientFocus", "EndFullScreenUnfocused",
        "DontReactOnDifferentMon", "SoundAutoStart", "COMPRESSION",
    };
    static constexpr size_t kPropertyCount = std::size(kProperties);
    static constexpr const NPUTF8* kMethod = "pmethod1";

    // The session id as UTF-8, its length and no terminator; other names fail.
    static bool Get(KMRemoteControlMoz& owner, int index, NPVariant* result)
    {
        std::wstring value;
        // The name is decoded from the table's UTF-8 into wide text before the owner compares it.
        if (!owner.get(utf8char2wstring(kProperties[index]), value))
            return false;
        // Characters of the id that are no Unicode scalar value reach the page as U+FFFD; false
        // asks for the string without a terminator.
        return ReturnBrowserString(wchar2string(value.c_str()), false, result);
    }

    // Accepted, and nothing changes.
    static bool Set(KMRemoteControlMoz&, int, const NPVariant&) { return true; }
};
// Keeps the table at the 47 names that the header and the owner's set promise.
static_assert(RemoteControlObject::kPropertyCount == 47);

}  // namespace

NPClass* RemoteControlObjectClass()
{
    return PluginObjectClass<RemoteControlObject>::Get();
}
