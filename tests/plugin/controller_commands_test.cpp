// The toolbar's commands in a session with the test host: the packets they make the
// session send (as the host records them, and as its script's EXPECT steps wait for
// them), the zoom's range, the cookies they store, and the pages they open.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../session/handshake/registry_home.h"
#include "browser_log.h"
#include "controller_session_fixture.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_task.h"

namespace {

using plugin_test::CallsStartingWith;
using plugin_test::ControllerSession;
using plugin_test::WatchedInstance;
using Lines = std::vector<std::string>;

// The capture's hex of a packet of little-endian words.
std::string Words(std::initializer_list<uint32_t> words)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i) {
            const unsigned byte = (word >> (8 * i)) & 0xFF;
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
    }
    return std::to_string(words.begin()[0]) + " " + std::to_string(words.begin()[1]) + " " + hex;
}

using ControllerCommands = ControllerSession;

// Monitor 0 and terminal session 0xFFFFFFFF send nothing; a monitor key goes as 313 with
// both halves when the session takes 64-bit monitor ids, else as 310 with the low half.
TEST_F(ControllerCommands, TheChoicePacketsFollowTheSessionsMonitorOption)
{
    struct Case {
        const char* name;
        Strings hostOptions;
        std::string expectStep;
        Lines monitorPackets;
    } cases[] = {
        {"extended monitor ids", {}, transport_test::Waiting("EXPECT RCTL 313 u32:2,1"), {Words({313, 16, 2, 1})}},
        {"the host refuses them",
         {"--reply", "OPTIONNOTSUPPORTED|MONITOREX|", "--reply", "OK||"},
         transport_test::Waiting("EXPECT RCTL 310 u32:2"),
         {Words({310, 12, 2})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start({c.expectStep, transport_test::Waiting("EXPECT RCTL 308 u32:5")}, c.hostOptions));
        plugin->OnMonitorChange(0);
        plugin->OnMonitorChange(0x100000002LL);
        plugin->OnTerminalServerChange(0xFFFFFFFF);
        plugin->OnTerminalServerChange(5);
        ASSERT_FALSE(WaitForHost("SCRIPT-DONE").empty());
        EXPECT_EQ(Captured("RCTL", {310, 313}), c.monitorPackets);
        EXPECT_EQ(Captured("RCTL", {308}), Lines{Words({308, 12, 5})});
        const Lines seen = host->SeenEvents("PACKET");
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "1 RCTL 308 12"), 1);
        page.Destroy();
        host.reset();
    }
}

// The option ticks become the host's on-the-fly events (sync also asks for the host's
// clipboard), Ctrl-Alt-Del goes to a version-3 host, the quality modes become their
// events (7 is ignored), and the zoom stays within 20-200 %.
TEST_F(ControllerCommands, TicksCtrlAltDelQualityAndZoomReachTheSession)
{
    ASSERT_NO_FATAL_FAILURE(
        Start({transport_test::Waiting("EXPECT RCTL 315 u32:4,0"), transport_test::Waiting("EXPECT RCTL 305 u32:31"),
               transport_test::Waiting("EXPECT CLIP 304 count=2")}));
    plugin->SyncClipboardTicked();
    plugin->SyncClipboardCleared();
    plugin->BlankScreenTicked();
    plugin->BlankScreenCleared();
    plugin->LockKeyboardTicked();
    plugin->LockKeyboardCleared();
    plugin->ConnectPrinterTicked();
    plugin->ConnectPrinterCleared();
    plugin->CtrlAltDelClicked();
    for (int quality : {0, 1, 2, 3, 7, 4})
        plugin->SetColorQuality(quality);
    EXPECT_EQ(plugin->GetColorQuality(), 4) << "7 changed nothing";
    ASSERT_FALSE(WaitForHost("SCRIPT-DONE").empty());

    EXPECT_EQ(Captured("RCTL", {315}), (Lines{Words({315, 16, 1, 1}), Words({315, 16, 1, 0}), Words({315, 16, 2, 1}),
                                              Words({315, 16, 2, 0}), Words({315, 16, 3, 1}), Words({315, 16, 3, 0}),
                                              Words({315, 16, 4, 1}), Words({315, 16, 4, 0})}));
    // The session asked for the host's clipboard as it started, and the tick again.
    EXPECT_EQ(Captured("CLIP", {304}), Lines(2, Words({304, 12, 0x10000})));
    Lines special;
    for (const std::string& event : host->SeenEvents("SPECIAL")) {
        if (event != "1 19" && event != "1 21" && event != "1 23")
            special.push_back(event);
    }
    EXPECT_EQ(special, (Lines{"1 1", "1 24", "1 25", "1 26", "1 27", "1 31"}));

    CRCImageRenderer* renderer = plugin->GetTask()->GetScreenRenderer();
    ASSERT_NE(renderer, nullptr);
    plugin->calls->Clear();
    struct Zoom {
        DWORD asked;
        int taken;
    } zooms[] = {{10, 20}, {250, 200}, {150, 150}, {20, 20}, {200, 200}};
    for (const Zoom& z : zooms) {
        plugin->ChangeZoom(z.asked);
        EXPECT_EQ(renderer->GetZoom(), z.taken) << z.asked;
    }
    EXPECT_EQ(CallsStartingWith(plugin->calls->Calls(), {"UpdateZoom"}),
              (Lines{"UpdateZoom 20", "UpdateZoom 200", "UpdateZoom 150", "UpdateZoom 20", "UpdateZoom 200"}));
}

// A version-2 session has no channels: Ctrl-Alt-Del sends nothing and the host never
// hears of the session; the command is harmless.
TEST(ControllerCommandsOldVersion, CtrlAltDelOnAVersion2SessionSendsNothing)
{
    transport_test::TestHost host({"--plain"});
    plugin_test::ControllerPage page;
    auto& plugin =
        page.Start<plugin_test::WatchedInstance>(plugin_test::HostParameters(host.port(), {{"commv", "2"}}));
    ASSERT_EQ(page.Show(320, 200), NPERR_NO_ERROR);
    ASSERT_NE(plugin.GetTask(), nullptr);
    EXPECT_EQ(plugin.GetTask()->IsV5(), 0);
    plugin.CtrlAltDelClicked();
    km_test::RunLoopFor(300);
    EXPECT_TRUE(host.SeenEvents("SPECIAL").empty());
    EXPECT_TRUE(host.SeenEvents("SESSION").empty());
}

}  // namespace

namespace {

const std::string kOptionsKey = "HKEY_CURRENT_USER\\Software\\Kestrelmoorworks\\Client\\Options\\";

bool Stored(session_test::RegistryHome& home, const std::string& line)
{
    const Lines lines = home.Dump();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// How many lines of the dump end with the text.
size_t StoredEndingWith(session_test::RegistryHome& home, const std::string& end)
{
    const Lines lines = home.Dump();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(end); }));
}

// The quick links keep their 32 bits through the signed text (unreadable text loads as
// 0, no value leaves the toolbar alone); grey-when-inactive clears a grey picture only
// when turned off; the dialog's auto-close tick is stored as the user continues.
TEST_F(ControllerCommands, QuickLinksGreyAndTheAutoCloseTickAreStoredGlobally)
{
    session_test::RegistryHome home;
    withDialog = true;
    ASSERT_NO_FATAL_FAILURE(Start({}));
    EXPECT_TRUE(CallsStartingWith(plugin->calls->Calls(), {"AddQuickLinks"}).empty()) << "no value stored";

    plugin->calls->Clear();
    plugin->SaveQuickLinksToRegistry(0x80000005);
    EXPECT_TRUE(Stored(home, kOptionsKey + "QuickLinks = sz:-2147483643"));
    plugin->LoadQuickLinksFromRegistry();
    plugin->GetTask()->SetGlobalCookie(L"QuickLinks", L"abc");
    plugin->LoadQuickLinksFromRegistry();
    EXPECT_EQ(CallsStartingWith(plugin->calls->Calls(), {"AddQuickLinks"}),
              (Lines{"AddQuickLinksIconsFromDWORD 0x80000005", "AddQuickLinksIconsFromDWORD 0x0"}));

    CKMCCanvasWnd& canvas = plugin->GetCanvas();
    plugin->SetInactiveGreyState(1);
    EXPECT_EQ(plugin->GetInactiveGreyState(), 1);
    EXPECT_FALSE(canvas.IsUnfocused()) << "turning it on only stores";
    EXPECT_TRUE(Stored(home, kOptionsKey + "InactiveGrey = sz:1"));
    canvas.SetUnfocusedState(1);
    ASSERT_TRUE(canvas.IsUnfocused());
    plugin->SetInactiveGreyState(0);
    EXPECT_FALSE(canvas.IsUnfocused()) << "the picture is in colour again at once";
    EXPECT_EQ(plugin->GetInactiveGreyState(), 0);
    EXPECT_TRUE(Stored(home, kOptionsKey + "InactiveGrey = sz:0"));

    for (int tick : {1, 0}) {
        plugin->Dialog()->autoClose = tick;
        plugin->OnContinue(0);
        EXPECT_TRUE(Stored(home, kOptionsKey + "DorAvivConnDlgAutoClose = sz:" + std::to_string(tick))) << tick;
    }
}

// The host's modes 800 x 600, 1024 x 768 and 1280 x 1024 (current depth 32) against three
// monitors: the exact one, the largest that fits, and the smallest when none fits; each
// asked of the host and stored for it.
TEST_F(ControllerCommands, MatchResolutionAsksForTheHostModeThatFitsTheMonitor)
{
    session_test::RegistryHome home;
    ASSERT_NO_FATAL_FAILURE(Start({"PACKET RCTL 101 u32:0,0,32,0,1,3,32,800,600,1024,768,1280,1024",
                                   transport_test::Waiting("EXPECT RCTL 306 u32:32,800,600")}));
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return plugin->GetTask()->GetHostScreenLists().widths.size() == 3; }));
    struct Case {
        Toolkit::Rect monitor;
        uint32_t width, height;
    } cases[] = {{{0, 0, 1280, 1024}, 1280, 1024}, {{100, 50, 1200, 950}, 1024, 768}, {{0, 0, 640, 480}, 800, 600}};
    for (const Case& c : cases) {
        plugin->monitor = c.monitor;
        plugin->MatchResolution();
        EXPECT_EQ(StoredEndingWith(home, "\\DorAvivScreenRes = sz:" + std::to_string(c.width) + "x" +
                                             std::to_string(c.height)),
                  1u)
            << c.width;
    }
    ASSERT_FALSE(WaitForHost("SCRIPT-DONE").empty());
    const Lines asked = Captured("RCTL", {306});
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(Lines(asked.end() - 3, asked.end()),
              (Lines{Words({306, 20, 32, 1280, 1024}), Words({306, 20, 32, 1024, 768}), Words({306, 20, 32, 800, 600})}));
}

bool Navigated(size_t from)
{
    return tb::SaidSoFar().find("EMBEDHOST NAVIGATE _top /main.html", from) != std::string::npos;
}

// From the toolbar, the dialog's Close and the inactivity window's Disconnect: the toolbar
// goes, the dialog is hidden, the canvas and the toolbar are disabled, and the browser
// goes to the main page, once, from the loop; the session says goodbye as the page goes.
TEST_F(ControllerCommands, CloseRCLeavesForTheMainPageFromEachOfItsThreeCallers)
{
    struct Case {
        const char* name;
        void (*close)(WatchedInstance&);
    } cases[] = {
        {"toolbar", [](WatchedInstance& p) { p.CloseRC(); }},
        {"dialog", [](WatchedInstance& p) { p.OnClose(2); }},
        {"inactivity window", [](WatchedInstance& p) { static_cast<INotificationOutputInterface&>(p).CloseRC(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withDialog = true;
        ASSERT_NO_FATAL_FAILURE(Start({}));
        plugin->calls->Clear();
        const size_t before = tb::SaidSoFar().size();
        c.close(*plugin);
        EXPECT_FALSE(Navigated(before)) << "not under the caller";
        ASSERT_TRUE(km_test::RunLoopUntil([&] { return Navigated(before); }));
        km_test::RunLoopFor(100);
        const std::string said = tb::SaidSoFar().substr(before);
        EXPECT_NE(said.find("EMBEDHOST NPN GetURL /main.html _top"), std::string::npos) << said;
        EXPECT_EQ(said.find("NAVIGATE", said.find("NAVIGATE") + 1), std::string::npos) << "once";
        EXPECT_EQ(CallsStartingWith(plugin->calls->Calls(), {"CleanUp", "Show", "EnableToolbar"}),
                  (Lines{"CleanUp", "Show 0", "EnableToolbar 0"}));
        EXPECT_FALSE(gtk_widget_is_sensitive(plugin->GetCanvas().get()));
        page.Destroy();
        // The host has read everything once it saw the connection end.
        ASSERT_FALSE(WaitForHost("CLOSED").empty());
        const Lines special = host->SeenEvents("SPECIAL");
        EXPECT_NE(std::find(special.begin(), special.end(), "1 20"), special.end()) << "the session's goodbye";
        host.reset();
    }
}

// Requests still queued when the instance goes do nothing.
TEST_F(ControllerCommands, QueuedRequestsOfAStoppedControllerDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    const size_t before = tb::SaidSoFar().size();
    plugin->FullScreenON();
    plugin->CloseRC();
    plugin->FullScreenOFF();
    page.Destroy();
    km_test::RunLoopFor(300);
    EXPECT_FALSE(Navigated(before));
}

}  // namespace

// The file-transfer page and the help page of each brand sub-type open in new windows;
// a sub-type without a page opens nothing.
TEST(ControllerPages, FileTransferAndHelpOpenNewWindows)
{
    plugin_test::RemoteControlPage page;
    KMRemoteControlMoz& plugin = page.Start({});
    auto saidDuring = [](auto call) {
        const size_t before = tb::SaidSoFar().size();
        call();
        return tb::SaidSoFar().substr(before);
    };
    EXPECT_NE(saidDuring([&] { plugin.FileManagerClicked(); })
                  .find("EMBEDHOST OPEN filexfer.html  status=0,toolbar=0,resizable=1\n"),
              std::string::npos);
    for (int type = 0; type < 4; ++type) {
        plugin.m_nBrandSubType = type;
        EXPECT_NE(saidDuring([&] { plugin.UIHelpRequested(); })
                      .find("EMBEDHOST OPEN /help/remote-control-" + std::to_string(type) + ".html new \n"),
                  std::string::npos)
            << type;
    }
    plugin.m_nBrandSubType = 7;
    EXPECT_EQ(saidDuring([&] { plugin.UIHelpRequested(); }).find("OPEN"), std::string::npos);
}
