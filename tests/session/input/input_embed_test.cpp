// Keyboard and pointer input end to end: the stand-in embedded in the embed host's plug-in area
// runs a session with the test host, xdotool types and clicks over its canvas, and the
// test host's capture shows what the client sent. The host's desktop is
// 300 pixels wide in a 400-pixel area, so the picture has 50-pixel margins left and
// right (window x = screen x + 50).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../../transport/testhost_fixture.h"
#include "platform/support/run_command.h"
#include "../support/standin_command.h"
#include "support/embed_host.h"
#include "support/gui_loop.h"
#include "support/input_record_audit.h"
#include "support/waits.h"

namespace {

using Strings = std::vector<std::string>;

constexpr int kMarginX = 50;

class InputEmbedTest : public ::testing::Test {
protected:
    void SetUp() override { Start(400, 300, "DESKTOP 300x300x32 frames=1"); }
    // The plug-in area of that size, the host's desktop step.
    void Start(int width, int height, const std::string& desktop)
    {
        embed = std::make_unique<km_test::EmbedHost>(width, height);
        socket = embed->waitForSocket();
        ASSERT_NE(socket, 0u);
        host = std::make_unique<transport_test::TestHost>(Strings{"--plain", "--session-step", desktop});
        ASSERT_GT(host->port(), 0);
        // A fixed link speed: the automatic one sends special events of its own.
        standin = std::make_unique<mmtest::PeerProcess>(
            Strings{"sh", "-c",
                    "exec " + session_test::StandinCommand() + " --embed " + std::to_string(socket) +
                        " --host 127.0.0.1 --port " + std::to_string(host->port()) +
                        " --sslok 0 --commv 3 --supportsoptions 1 --netspeed 3 --lifetime 120"},
            true);
        ASSERT_FALSE(embed->waitFor("EMBEDHOST PLUG ADDED ").empty());
        ASSERT_FALSE(host->Event("SCRIPT-DONE").empty());
        // The pointer onto the picture: the canvas's scroll window takes the keyboard.
        Xdo("mousemove --window " + std::to_string(socket) + " 200 150");
        Xdo("mousemove --window " + std::to_string(socket) + " 201 150");
        km_test::RunLoopFor(200);
    }
    void TearDown() override
    {
        if (!standin)
            return;
        standin->WriteLine("quit");
        standin->WaitExit();
        // The session ended with the stand-in: the host's whole record is audited.
        if (!HasFatalFailure()) {
            EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(*host, km_test::kProcessWaitMs));
        }
    }
    // xdotool with the arguments (a shell word list), the loop running meanwhile.
    void Xdo(const std::string& arguments)
    {
        const CommandResult run = RunShell("xdotool " + arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments << ": " << run.err;
        km_test::RunLoopFor(20);
    }
    // The next `count` key packets as the host saw them ("down vk extra modifiers").
    Strings Keys(size_t count)
    {
        Strings keys;
        while (keys.size() < count) {
            const std::string key = host->Event("KEY");
            if (key.empty())
                break;
            keys.push_back(key.substr(2));
        }
        return keys;
    }
    // Types a sentinel key and waits for its press and release, so that everything sent
    // before it has reached the host.
    void Sentinel()
    {
        Xdo("key z");
        EXPECT_EQ(Keys(2), (Strings{"1 5A 0 0", "0 5A 0 0"}));
    }
    // The mouse packets the host has seen so far ("x y action button count").
    Strings Mice()
    {
        Strings mice;
        for (const std::string& event : host->SeenEvents("MOUSE"))
            mice.push_back(event.substr(2));
        return mice;
    }
    std::string Window(int x, int y) { return "mousemove --window " + std::to_string(socket) + " " + std::to_string(x) + " " + std::to_string(y); }
    // Waits until the full-screen window is on the screen (another process's doing): keys typed
    // before then reach no window of the session; those typed after it reach the stand-in
    // behind the pointer's entry into it, which gives the session the keyboard.
    bool FullScreenShown()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(km_test::kProcessWaitMs);
        while (RunShell("xdotool search --onlyvisible --name '^Zelvaro$'").exitCode != 0) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            km_test::RunLoopFor(50);
        }
        return true;
    }

    std::unique_ptr<km_test::EmbedHost> embed;
    unsigned long socket = 0;
    std::unique_ptr<transport_test::TestHost> host;
    std::unique_ptr<mmtest::PeerProcess> standin;
};

TEST_F(InputEmbedTest, KeysCtrlAltAndTheFocus)
{
    // Shift+A (xdotool's own `key shift+a` lets Shift go before A); a held Shift is one
    // press and one release; Ctrl then A.
    Xdo("keydown shift keydown a keyup a keyup shift");
    EXPECT_EQ(Keys(4), (Strings{"1 A0 0 0", "1 41 0 20", "0 41 0 0", "0 A0 0 0"}));
    Xdo("keydown shift sleep 1 keyup shift");
    EXPECT_EQ(Keys(2), (Strings{"1 A0 0 0", "0 A0 0 0"}));
    Xdo("keydown ctrl keydown a keyup a keyup ctrl");
    EXPECT_EQ(Keys(4), (Strings{"1 A2 0 0", "1 41 0 40", "0 41 0 0", "0 A2 0 0"}));

    // Ctrl, a letter, Alt: no Ctrl-Alt release.
    Xdo("keydown ctrl key a keydown alt keyup alt keyup ctrl");
    EXPECT_EQ(Keys(6), (Strings{"1 A2 0 0", "1 41 0 40", "0 41 0 0", "1 A4 0 40", "0 A4 0 0", "0 A2 0 0"}));

    // Ctrl-Alt in a window: the Alt release, Ctrl released for the host, the focus lost,
    // and no pointer packets until a click.
    Xdo("keydown ctrl keydown alt keyup alt");
    EXPECT_EQ(Keys(4), (Strings{"1 A2 0 0", "1 A4 0 40", "0 A4 0 0", "0 A2 0 0"}));
    EXPECT_EQ(host->Event("SPECIAL").substr(2), "19");
    // Ctrl was released on the host with the input: its release is not sent again.
    Xdo("keyup ctrl");
    const size_t miceBefore = Mice().size();
    Xdo(Window(150, 100));
    Xdo(Window(160, 110));
    Sentinel();
    EXPECT_EQ(Mice().size(), miceBefore);
    Xdo("click 1");
    Sentinel();
    const Strings mice = Mice();
    ASSERT_GE(mice.size(), miceBefore + 2);
    EXPECT_EQ(mice[mice.size() - 2], std::to_string(160 - kMarginX) + " 110 1 1 1");
    EXPECT_EQ(mice.back(), std::to_string(160 - kMarginX) + " 110 2 1 1");

    // Focus lost with Ctrl held: Ctrl released for the host; the next Ctrl press is sent.
    Xdo("keydown ctrl");
    EXPECT_EQ(Keys(1), Strings{"1 A2 0 0"});
    ASSERT_TRUE(standin->WriteLine("blur"));
    EXPECT_EQ(Keys(1), Strings{"0 A2 0 0"});
    Xdo("keyup ctrl keydown ctrl keyup ctrl");
    EXPECT_EQ(Keys(2), (Strings{"1 A2 0 0", "0 A2 0 0"}));

    // The same Ctrl-Alt in full screen: full screen is left, and the host sees Alt and
    // Ctrl go up, each once.
    ASSERT_TRUE(standin->WriteLine("fullscreen 1"));
    EXPECT_FALSE(standin->WaitForLine("STANDIN command fullscreen 1").empty());
    ASSERT_TRUE(FullScreenShown());
    Xdo("keydown ctrl keydown alt keyup alt");
    EXPECT_FALSE(standin->WaitForLine("STANDIN onSwitchFullscreen 0").empty());
    Xdo("keyup ctrl");
    EXPECT_EQ(Keys(4), (Strings{"1 A2 0 0", "1 A4 0 40", "0 A4 0 0", "0 A2 0 0"}));
    Sentinel();
}

TEST_F(InputEmbedTest, ButtonsWheelMovesAndTheMargin)
{
    // Right and middle buttons: the session's button numbers 2 and 4.
    Xdo(Window(150, 100));
    Sentinel();
    size_t seen = Mice().size();
    Xdo("click 3");
    Xdo("click 2");
    Sentinel();
    Strings mice = Mice();
    const std::string at = std::to_string(150 - kMarginX) + " 100 ";
    ASSERT_GE(mice.size(), seen + 4);
    EXPECT_EQ(Strings(mice.end() - 4, mice.end()),
              (Strings{at + "1 2 1", at + "2 2 1", at + "1 4 1", at + "2 4 1"}));

    // Wheel clicks: one notch away from the user, two toward.
    seen = Mice().size();
    Xdo("click 4");
    Xdo("click --repeat 2 5");
    Sentinel();
    mice = Mice();
    ASSERT_GE(mice.size(), seen + 3);
    EXPECT_EQ(Strings(mice.end() - 3, mice.end()), (Strings{"0 1 4 0 0", "0 -1 4 0 0", "0 -1 4 0 0"}));

    // A hundred moves 10 ms apart are coalesced: fewer packets, each a position of the
    // run, the last one where the run ended.
    seen = Mice().size();
    std::string run;
    for (int i = 1; i <= 100; ++i)
        run += Window(100 + i, 50 + i) + " sleep 0.01 ";
    Xdo(run);
    km_test::RunLoopFor(200);
    Sentinel();
    mice = Mice();
    ASSERT_GT(mice.size(), seen);
    EXPECT_LT(mice.size() - seen, 100u);
    for (size_t i = seen; i < mice.size(); ++i) {
        int x = 0, y = 0, action = -1;
        ASSERT_EQ(std::sscanf(mice[i].c_str(), "%d %d %d", &x, &y, &action), 3) << mice[i];
        EXPECT_EQ(action, 0) << mice[i];
        EXPECT_EQ(x + kMarginX - 100, y - 50) << "not a point of the run: " << mice[i];
    }
    EXPECT_EQ(mice.back(), std::to_string(200 - kMarginX) + " 150 0 0 0");

    // Out into the left margin: one move at the picture's left edge.
    seen = Mice().size();
    Xdo(Window(60, 150));
    Xdo(Window(10, 150));
    km_test::RunLoopFor(200);
    Sentinel();
    mice = Mice();
    ASSERT_GT(mice.size(), seen);
    EXPECT_EQ(mice.back(), "0 150 0 0 0");
}

// The host's 1024 x 640 desktop zoomed beyond a 1044 x 660 plug-in area shows both
// scroll bars. A pointer that goes from the picture onto a bar and back sends its first
// position back on the picture at once: GTK reports it with the crossing into the
// picture, not as a move.
class ScrollBarEmbedTest : public InputEmbedTest {
protected:
    void SetUp() override { Start(1044, 660, "DESKTOP 1024x640x32 frames=1"); }
};

TEST_F(ScrollBarEmbedTest, TheFirstMoveBackFromAScrollBarIsSent)
{
    struct Case {
        int zoom;
        int scrollX, scrollY;  // the display pixels scrolled off at the top left
    };
    for (const Case c : {Case{150, 257, 161}, Case{200, 510, 318}}) {
        SCOPED_TRACE(c.zoom);
        ASSERT_TRUE(standin->WriteLine("zoom " + std::to_string(c.zoom)));
        ASSERT_FALSE(standin->WaitForLine("STANDIN zoom " + std::to_string(c.zoom)).empty());
        ASSERT_TRUE(standin->WriteLine("layout"));
        const std::string layout = "STANDIN layout margins=0,0 scroll=" + std::to_string(c.scrollX) + "," +
                                   std::to_string(c.scrollY) + " ";
        ASSERT_EQ(standin->WaitForLine("STANDIN layout").substr(0, layout.size()), layout);
        // In from outside the area (the scroll window takes the keyboard), a click
        // captures the input.
        Xdo("mousemove 1270 1010");
        Xdo(Window(500, 300));
        Xdo("click 1");
        Sentinel();
        // Onto the vertical bar at the right, then the horizontal one at the bottom,
        // each time back onto the picture at a new point.
        const std::pair<int, int> bars[] = {{1044 - 5, 300}, {500, 660 - 5}};
        int x = 400;
        for (const auto& [barX, barY] : bars) {
            Xdo(Window(barX, barY));
            Xdo(Window(++x, 200));
            Sentinel();
            const Strings mice = Mice();
            ASSERT_FALSE(mice.empty());
            EXPECT_EQ(mice.back(), std::to_string((x + c.scrollX) * 100 / c.zoom) + " " +
                                       std::to_string((200 + c.scrollY) * 100 / c.zoom) + " 0 0 0");
        }
    }
}

}  // namespace
