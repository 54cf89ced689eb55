// The toolbar's commands in a session with the test host: the packets they make the
// session send (as the host records them, and as its script's EXPECT steps wait for
// them), the zoom's range, the cookies they store, and the pages they open.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller_session_fixture.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_task.h"

namespace {

using plugin_test::CallsStartingWith;
using plugin_test::ControllerSession;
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
        const char* expectStep;
        Lines monitorPackets;
    } cases[] = {
        {"extended monitor ids", {}, "EXPECT RCTL 313 u32:2,1 timeout=30000", {Words({313, 16, 2, 1})}},
        {"the host refuses them",
         {"--reply", "OPTIONNOTSUPPORTED|MONITOREX|", "--reply", "OK||"},
         "EXPECT RCTL 310 u32:2 timeout=30000",
         {Words({310, 12, 2})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start({c.expectStep, "EXPECT RCTL 308 u32:5 timeout=30000"}, c.hostOptions));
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
        Start({"EXPECT RCTL 315 u32:4,0 timeout=30000", "EXPECT RCTL 305 u32:31 timeout=30000",
               "EXPECT CLIP 304 count=2 timeout=30000"}));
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
