// The remote-control instance's page parameters as the page hands them over (through
// NPP_New's lists), routed to the connection context, the session's parameters and the
// controller, and its scriptable object as the page's script drives it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/utf8_text.h"
#include "remote_control_fixture.h"
#include "toolkit/gtk/main_window_private.h"
#include "toolkit/rect.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/windows/window.h"
#include "toolkit_test_support.h"
#include "window_test_support.h"

namespace {

using plugin_test::Parameters;
using plugin_test::RemoteControlPage;
using toolkit_test::LogHome;

using Read = std::function<std::string(KMRemoteControlMoz&)>;

// Converts a CString's characters to UTF-8 with km::EncodeUtf8, so each reader's result compares
// against a plain std::string literal.
std::string Text(const CString& text)
{
    return km::EncodeUtf8(text.GetString());
}

// Each Read pulls one field, or a value with its flag joined by a space, off the started instance
// as text. One case table can then check fields of different types with one EXPECT_EQ; for
// example, kBrand yields "ZVR 1".
const Read kSessionId = [](KMRemoteControlMoz& p) { return Text(p.m_strSessionID); };
const Read kLang = [](KMRemoteControlMoz& p) { return Text(p.m_strLang); };
const Read kBrand = [](KMRemoteControlMoz& p) { return Text(p.m_strBrand) + " " + std::to_string(p.m_bBrandZVR); };
// Link mode, quality, file transfer and full-screen popup are read through GetSessionParameters().
// The other readers read members of the instance itself.
const Read kLinkMode = [](KMRemoteControlMoz& p) { return std::to_string(p.GetSessionParameters().m_nLinkMode); };
const Read kQuality = [](KMRemoteControlMoz& p) { return std::to_string(p.GetSessionParameters().m_nQualityMode); };
const Read kFxfer = [](KMRemoteControlMoz& p) { return std::to_string(p.GetSessionParameters().m_bFxferEnabled); };
const Read kNatUdp = [](KMRemoteControlMoz& p) { return std::to_string(p.m_bNatUdp); };
const Read kPopup = [](KMRemoteControlMoz& p) { return std::to_string(p.GetSessionParameters().m_bFullScreenPopup); };
const Read kHost = [](KMRemoteControlMoz& p) { return std::string(p.GetHost()) + " " + std::to_string(p.m_bHostGiven); };
const Read kPort = [](KMRemoteControlMoz& p) { return std::to_string(p.m_nPort); };
// The range is shown as "min-max", so a refused pair reads "0-0" and an accepted one "4000-5000".
const Read kMMPorts = [](KMRemoteControlMoz& p) {
    return std::to_string(p.m_nMMPortMin) + "-" + std::to_string(p.m_nMMPortMax);
};

// Each case starts a fresh page at its URL, hands its parameters to Start and compares one
// reader's result. NETSPEED shows the mapping: 3 gives link mode 1, 0 and "fast" give 2, and 4, -1
// and empty give 0.
TEST(PageParams, EachParameterReachesItsOwner)
{
    struct Case {
        const char* what;
        Parameters parameters;
        Read read;
        std::string expected;
        const char* url = "https://server/page.html";
    };
    // When a value is refused, the field keeps its default: the session id with a line break reads
    // empty. Of two spellings of sessionid, the later one wins. When both are given, http.host
    // wins over bughost and http.port 4433 wins over bugport 4000. An empty http.host falls back
    // to the URL's host "server".
    const Case cases[] = {
        {"the later of two spellings", {{"sessionid", "abc"}, {"SESSIONID", "xyz"}}, kSessionId, "xyz"},
        {"a session id with a line break", {{"SessionID", "abc\r\nX"}}, kSessionId, ""},
        {"Lang en", {{"Lang", "en"}}, kLang, ""},
        {"Lang EN", {{"Lang", "EN"}}, kLang, "EN"},
        {"Brand KM", {{"Brand", "KM"}}, kBrand, " 0"},
        {"Brand ZVR", {{"Brand", "ZVR"}}, kBrand, "ZVR 1"},
        {"Brand zvr", {{"Brand", "zvr"}}, kBrand, "zvr 0"},
        {"NETSPEED 3", {{"NETSPEED", "3"}}, kLinkMode, "1"},
        {"NETSPEED 0", {{"NETSPEED", "0"}}, kLinkMode, "2"},
        {"NETSPEED 4", {{"NETSPEED", "4"}}, kLinkMode, "0"},
        {"NETSPEED -1", {{"NETSPEED", "-1"}}, kLinkMode, "0"},
        {"NETSPEED empty", {{"NETSPEED", ""}}, kLinkMode, "0"},
        {"NETSPEED a word", {{"NETSPEED", "fast"}}, kLinkMode, "2"},
        {"QUALITYCTRL 3", {{"QUALITYCTRL", "3"}}, kQuality, "3"},
        {"QUALITYCTRL 4", {{"QUALITYCTRL", "4"}}, kQuality, "0"},
        {"FxferEnabled 2", {{"FxferEnabled", "2"}}, kFxfer, "0"},
        {"NATUDP 2", {{"NATUDP", "2"}}, kNatUdp, "1"},
        {"FULLSCREENPOPUP empty", {{"FULLSCREENPOPUP", ""}}, kPopup, "1"},
        {"FULLSCREENPOPUP 0", {{"FULLSCREENPOPUP", "0"}}, kPopup, "0"},
        {"FULLSCREENPOPUP a word", {{"FULLSCREENPOPUP", "yes"}}, kPopup, "0"},
        {"FULLSCREENPOPUP 5", {{"FULLSCREENPOPUP", "5"}}, kPopup, "1"},
        {"no host", {}, kHost, " 0"},
        {"bughost and http.host", {{"http.host", "b"}, {"bughost", "a"}}, kHost, "b 1"},
        {"an empty http.host", {{"http.host", ""}}, kHost, "server 1"},
        {"a refused host", {{"bughost", "evil.com\r\nX"}}, kHost, " 0"},
        {"a page host that is no host name", {{"bughost", ""}}, kHost, " 1", "https://x_y/p"},
        {"http.port 0 on https", {{"http.port", "0"}}, kPort, "443"},
        {"http.port 0 with the page's port", {{"http.port", "0"}}, kPort, "8443", "https://server:8443/p"},
        {"http.port 70000", {{"http.port", "70000"}}, kPort, "443"},
        {"http.port -1", {{"http.port", "-1"}}, kPort, "443"},
        {"bugport and http.port", {{"http.port", "4433"}, {"bugport", "4000"}}, kPort, "4433"},
        {"MMPortMin above MMPortMax", {{"MMPortMin", "5000"}, {"MMPortMax", "4000"}}, kMMPorts, "0-0"},
        {"an MM port range", {{"MMPortMin", "4000"}, {"MMPortMax", "5000"}}, kMMPorts, "4000-5000"},
    };
    for (const Case& c : cases) {
        // All cases share one EXPECT_EQ, so SCOPED_TRACE labels a failure with the case's
        // description.
        SCOPED_TRACE(c.what);
        // A new page per case keeps one case's parameters out of the next.
        RemoteControlPage page(c.url);
        EXPECT_EQ(c.read(page.Start(c.parameters)), c.expected);
    }
}

// After Start, set() answers 1 for any known name even when it refuses the value, and 0 for an
// unknown name. Refusals are logged by name, never with the value.
TEST(PageParams, KnownNamesAnswerOneAndRefusalsAreLoggedByName)
{
    LogHome home;
    RemoteControlPage page;
    KMRemoteControlMoz& plugin = page.Start({{"SessionID", "s3cr3t-id"}});
    EXPECT_EQ(plugin.set(L"COMPRESSION", L"9"), 1);
    EXPECT_EQ(plugin.set(L"NoSuchName", L"1"), 0);
    // The value with a line break is refused: set still returns 1, but the session id keeps the
    // one given at Start.
    EXPECT_EQ(plugin.set(L"SessionID", L"new\nline-secret"), 1);
    EXPECT_EQ(Text(plugin.m_strSessionID), "s3cr3t-id");
    EXPECT_EQ(plugin.set(L"http.port", L"70000"), 1);
    // The ampersand and hash are stored as given.
    EXPECT_EQ(plugin.set(L"rcviewonly", L"a&b#c"), 1);
    EXPECT_EQ(Text(plugin.m_strRCViewOnly), "a&b#c");
    EXPECT_EQ(plugin.set(L"IPHostPublic", L"192.0.2.1"), 1);
    EXPECT_EQ(plugin.m_szIPHostPublic, "192.0.2.1");
    EXPECT_EQ(plugin.set(L"NEWWINDOW", L"1"), 1);
    EXPECT_EQ(plugin.m_bNewWindow, 1);
    // 4294967296 is 2^32, one past the largest 32-bit unsigned value, so MMCid2 is refused and
    // stays 0.
    EXPECT_EQ(plugin.set(L"MMCid2", L"4294967296"), 1);
    EXPECT_EQ(plugin.m_nMMCid2, 0u);
    EXPECT_EQ(plugin.set(L"commv", L"4"), 1);
    EXPECT_EQ(plugin.GetSessionParameters().m_nCommV, 4);
    // Each refused name must appear in a "page parameter NAME refused" line; the log text is
    // streamed on failure.
    for (const char* name : {"SessionID", "http.port", "MMCid2"})
        EXPECT_TRUE(home.logContains(std::string("page parameter ") + name + " refused")) << name << home.logText();
    // No refused value, nor the session id from Start, may appear anywhere in the log.
    for (const char* value : {"s3cr3t-id", "line-secret", "70000", "4294967296"})
        EXPECT_FALSE(home.logContains(value)) << value;
}

// ---- The scriptable object ----

TEST(RemoteControlObject, ReadsTheSessionIdAndNothingElse)
{
    RemoteControlPage page;
    // The session id holds non-ASCII UTF-8 bytes, which must come back byte for byte through
    // getProperty.
    KMRemoteControlMoz& plugin = page.Start({{"SessionID", "s\xC3\xA9ssion"}, {"machine", "HOST"}});
    NPObject* object = nullptr;
    // The object handed out here holds a reference that the test drops at the end with
    // NPN_ReleaseObject.
    ASSERT_EQ(plugin.NPP_GetValue(page.instance(), NPPVpluginScriptableNPObject, &object), NPERR_NO_ERROR);
    ASSERT_NE(object, nullptr);
    const NPClass* objectClass = object->_class;

    NPVariant result;
    ASSERT_TRUE(objectClass->getProperty(object, page.Id("SessionID"), &result));
    ASSERT_EQ(result.type, NPVariantType_String);
    // An NPString carries its own length, so the text is built from UTF8Characters and UTF8Length
    // together.
    EXPECT_EQ(std::string(result.value.stringValue.UTF8Characters, result.value.stringValue.UTF8Length),
              "s\xC3\xA9ssion");
    // The string is released before result is reused by the next call.
    NPN_ReleaseVariantValue(&result);
    // machine is a page parameter but not readable from script: getProperty fails and leaves the
    // result Void.
    EXPECT_FALSE(objectClass->getProperty(object, page.Id("machine"), &result));
    EXPECT_EQ(result.type, NPVariantType_Void);
    // hasProperty is true for page parameter names, but false for the method pmethod1 and for
    // http.host.
    for (const char* name : {"SessionID", "COMPRESSION", "IPHostPublic", "DontReactOnDifferentMon"})
        EXPECT_TRUE(objectClass->hasProperty(object, page.Id(name))) << name;
    EXPECT_FALSE(objectClass->hasProperty(object, page.Id("pmethod1")));
    EXPECT_FALSE(objectClass->hasProperty(object, page.Id("http.host")));

    NPVariant written;
    written.type = NPVariantType_String;
    written.value.stringValue = {"q", 1};
    // setProperty reports success while leaving the session id untouched.
    EXPECT_TRUE(objectClass->setProperty(object, page.Id("SessionID"), &written));
    EXPECT_EQ(Text(plugin.m_strSessionID), "s\xC3\xA9ssion") << "a write changes nothing";

    EXPECT_TRUE(objectClass->hasMethod(object, page.Id("pmethod1")));
    EXPECT_FALSE(objectClass->hasMethod(object, page.Id("SessionID")));
    // Invoking pmethod1 yields Null, while invoking an unknown name still succeeds and yields
    // Void.
    EXPECT_TRUE(objectClass->invoke(object, page.Id("pmethod1"), nullptr, 0, &result));
    EXPECT_EQ(result.type, NPVariantType_Null);
    EXPECT_TRUE(objectClass->invoke(object, page.Id("other"), nullptr, 0, &result));
    EXPECT_EQ(result.type, NPVariantType_Void);
    EXPECT_FALSE(objectClass->removeProperty(object, page.Id("SessionID")));

    // The browser gives no memory: the read fails.
    tb::BrowserFuncs* table = page.browser().table();
    // memAlloc is cleared so the browser cannot give memory, then restored so Destroy and the
    // release below can run.
    auto memAlloc = table->memAlloc;
    table->memAlloc = nullptr;
    EXPECT_FALSE(objectClass->getProperty(object, page.Id("SessionID"), &result));
    table->memAlloc = memAlloc;

    // The object outlives the instance: after Destroy, each class call tried below fails instead
    // of reaching the destroyed instance.
    page.Destroy();
    EXPECT_FALSE(objectClass->getProperty(object, page.Id("SessionID"), &result));
    EXPECT_FALSE(objectClass->setProperty(object, page.Id("SessionID"), &written));
    EXPECT_FALSE(objectClass->hasProperty(object, page.Id("SessionID")));
    EXPECT_FALSE(objectClass->hasMethod(object, page.Id("pmethod1")));
    EXPECT_FALSE(objectClass->invoke(object, page.Id("pmethod1"), nullptr, 0, &result));
    EXPECT_FALSE(objectClass->invokeDefault(object, nullptr, 0, &result));
    NPN_ReleaseObject(object);
}

}  // namespace

namespace {

// The controller hears both windows from Init on, and the plug-in area is the main
// window's container.
TEST(RemoteControlInstance, TheControllerHearsItsWindowsAndGetsThePluginArea)
{
    toolkit_test::BrowserArea socket(320, 200);
    RemoteControlPage page;
    KMRemoteControlMoz& plugin = page.Start({});
    // The count is 2 right after Start: the controller is registered with the plug-in window and
    // the main window before any NPP_SetWindow.
    EXPECT_EQ(plugin.m_activeCount.load(), 2) << "registered with the plug-in window and the main window";
    NPWindow record{};
    record.window = socket.handle();
    record.width = 320;
    record.height = 200;
    // NPRect is top, left, bottom, right, so {0, 0, 200, 320} clips to the whole 320 by 200 area.
    record.clipRect = {0, 0, 200, 320};
    record.type = NPWindowTypeWindow;
    ASSERT_EQ(plugin.NPP_SetWindow(page.instance(), &record), NPERR_NO_ERROR);
    // Waits until the main window is plugged at that size before the area is inspected.
    ASSERT_TRUE(socket.plugHasSize(320, 200));

    BrowserPluginArea* area = plugin.GetHWND();
    EXPECT_EQ(area->GetWindow(), plugin.getMainWindow());
    EXPECT_EQ(area->GetPlugin(), static_cast<GenMozPlugin*>(&plugin));
    // The area converts to the main window's GtkWidget, the same pointer getWindow returns.
    EXPECT_EQ(static_cast<GtkWidget*>(*area), plugin.getMainWindow()->get()->getWindow());
    EXPECT_NE(static_cast<GtkWidget*>(*area), nullptr);
    EXPECT_TRUE(area->BrowserWindowIsMaximized());
    EXPECT_EQ(area->GetTopLeftPoint().x, 0);
    // The plug-in window has no widget of its own: the area is the main window's.
    Toolkit::Rect rect;
    // The client rect comes from the main window and matches the record's 320 by 200.
    area->GetClientRect(&rect);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 200);
    page.Destroy();
}

}  // namespace
