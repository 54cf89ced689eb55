// The user's keys and pointer on the whole product in the test browser, against the test
// host's capture, given through the X server as a user's hands give them (xdotool):
// whatever takes the keyboard from the canvas (another application, the full-screen
// toolbar, the switch of window either way), every key the host saw go down goes up
// there, and the next key carries no modifier of a key the host was told went up; at
// zooms above 100 percent the pointer names the host pixel drawn under it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "browser_bounds.h"
#include "browser_dialog.h"
#include "input_in_browser_fixture.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "support/embed_host.h"
#include "support/waits.h"
#include "transport/testhost_fixture.h"
#include "xtcp/peer_process.h"
#include "window_test_support.h"

namespace {

// A snapshot of the browser's window (its plug-in area starts at its top left).
class Snapshot {
public:
    explicit Snapshot(const std::string& path) : m_image(gdk_pixbuf_new_from_file(path.c_str(), nullptr)) {}
    ~Snapshot()
    {
        if (m_image)
            g_object_unref(m_image);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    bool valid() const { return m_image != nullptr; }
    // 0xRRGGBB, or -1 outside.
    long at(int x, int y) const
    {
        if (!m_image || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(m_image) || y >= gdk_pixbuf_get_height(m_image))
            return -1;
        const guchar* p = gdk_pixbuf_get_pixels(m_image) + y * gdk_pixbuf_get_rowstride(m_image) +
                          x * gdk_pixbuf_get_n_channels(m_image);
        return p[0] << 16 | p[1] << 8 | p[2];
    }
    // The box of the run of pixels whose blue is 128 through (x, y) along its row and its
    // column: the coordinate picture there (the canvas's margins are white).
    DialogBox picture(int x, int y) const
    {
        const auto inPicture = [&](int px, int py) { return (at(px, py) & 0xFF) == 128; };
        if (!inPicture(x, y))
            return DialogBox{};
        int left = x, right = x, top = y, bottom = y;
        while (inPicture(left - 1, y))
            --left;
        while (inPicture(right + 1, y))
            ++right;
        while (inPicture(x, top - 1))
            --top;
        while (inPicture(x, bottom + 1))
            ++bottom;
        return DialogBox{left, top, right - left + 1, bottom - top + 1};
    }

private:
    GdkPixbuf* m_image;
};

// At 150 percent the picture is wider than the canvas: the pointer leaves it straight into
// another application's window, a click there gives that window the keyboard (as a window
// manager would), and the keys held go up there. The host saw them go up, and the focus go.
TEST_F(InputInBrowser, KeysHeldAsTheKeyboardGoesToAnotherApplicationGoUpOnTheHost)
{
    ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 800x600x32 frames=1"));
    mmtest::PeerProcess other({"xmessage", "-geometry", "300x200+100+600", "another application"});
    ASSERT_NO_FATAL_FAILURE(OpenZoomPanel());
    ASSERT_NO_FATAL_FAILURE(ClickZoom(kZoomActual, "100%"));
    ASSERT_NO_FATAL_FAILURE(ZoomIn(100, 5));
    ASSERT_NO_FATAL_FAILURE(EnterCanvas(InArea(300, 250)));
    Xdo("click 1 keydown shift keydown ctrl");
    EXPECT_EQ(HostKey("1", "A2"), "20");

    Xdo(OnScreen(250, 700) + " click 1");
    const CommandResult found = RunShell(WaitForWindow("--class Xmessage"));
    ASSERT_EQ(found.exitCode, 0) << found.err;
    Xdo("windowfocus " + found.out.substr(0, found.out.find('\n')) + " keyup ctrl keyup shift");

    ASSERT_NO_FATAL_FAILURE(EnterCanvas(InArea(300, 250)));
    ExpectNothingHeldAndAPlainKey();
    const Lines special = host->SeenEvents("SPECIAL");
    EXPECT_NE(std::find(special.begin(), special.end(), "1 19"), special.end()) << "the focus lost";
}

// Shift and Ctrl held as full screen comes from the toolbar's button, and let go while the
// pointer rests on the full-screen toolbar.
TEST_F(InputInBrowser, KeysLetGoOnTheFullScreenToolbarGoUpOnTheHost)
{
    ASSERT_NO_FATAL_FAILURE(Start(1024, 700, "DESKTOP 800x600x32 frames=1"));
    ASSERT_NO_FATAL_FAILURE(EnterCanvas(InArea(512, 365)));
    Xdo("keydown shift keydown ctrl");
    EXPECT_EQ(HostKey("1", "A2"), "20");
    const plugin_test::WindowPlacement bar = EnterFullScreen();
    const std::string onTheBar = OnScreen(bar.window.centreX(), bar.window.centreY());
    Xdo(onTheBar + " keyup ctrl keyup shift");
    ASSERT_NO_FATAL_FAILURE(EnterCanvas(OnScreen(kScreenWidth / 2, kScreenHeight / 2), onTheBar));
    ExpectNothingHeldAndAPlainKey();
}

// Alt+Z held in full screen while the full-screen toolbar's button (the toolbar pinned, so
// that it stays) takes the canvas back to the window, and let go there with the pointer
// still where the button was; then the pointer comes back to the picture.
TEST_F(InputInBrowser, KeysHeldAcrossTheWayBackFromFullScreenGoUpOnTheHostOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start(1024, 700, "DESKTOP 800x600x32 frames=1"));
    EnterFullScreen();
    ASSERT_FALSE(FullScreenWindow().empty()) << Tail();
    ASSERT_TRUE(FullScreenToolbarUnderThePointer()) << Tail();
    ASSERT_TRUE(ClickOnPopup("the toolbar", kPin, 0)) << Tail();
    ASSERT_NO_FATAL_FAILURE(EnterCanvas(OnScreen(kScreenWidth / 2, kScreenHeight / 2)));
    Xdo("keydown alt keydown z");
    EXPECT_EQ(HostKey("1", "5A"), "80");
    const std::string layout = "the canvas at (0, 30), 1024 x 670";
    const size_t before = home.logCount(layout);
    ASSERT_TRUE(ClickOnPopup("the toolbar", kFullScreen, 0)) << Tail();
    ASSERT_TRUE(WaitForLog(layout, before)) << Tail();
    Xdo("sleep 1 keyup z keyup alt");
    ASSERT_NO_FATAL_FAILURE(EnterCanvas(InArea(512, 365)));
    ExpectNothingHeldAndAPlainKey();
}

// A host that stops reading while the user clicks and types: its flood of 201 packets fills
// the session's RCTL ring with their echoes (the host's small window keeps what the
// connection takes first to well under a megabyte; once it has carried more, the client's
// send buffer takes megabytes, so the test pauses the host once). Three bursts follow, the first of more presses than
// the mouse sender keeps for a host that takes nothing, and after each the browser answers a
// status request while the host still takes nothing and the session stands. Once the host
// reads again, Shift (down on the host before the pause, let go in the last burst) goes up
// there, no key stays down, and the session goes on. The session gives a host that takes
// nothing two minutes, and the host's sends (the flood may wait in one while it holds) get
// as long as the test's waits: the bursts, slow on a busy machine, stay well within both.
TEST_F(InputInBrowser, WhileTheHostReadsNothingTheBrowserAnswersAndNoKeyStaysDownOnTheHost)
{
    const std::string ringFull = "channel 5243544C is full";
    const std::string overflow = "the host takes no input";
    const std::string go = dir / "go";
    // Shift+X tells the host to hold its reading until the test's file.
    ASSERT_NO_FATAL_FAILURE(
        Start(640, 510, "DESKTOP 300x200x32 frames=1", HostThatHolds("u32:1,0x58,0,0x20", go), "DESKTOP"));
    ASSERT_NO_FATAL_FAILURE(EnterCanvas(InArea(320, 255)));
    Xdo("keydown shift");
    ASSERT_EQ(HostKey("1", "A0"), "0") << Tail();
    Xdo("key x");
    ASSERT_EQ(plugin_test::WaitForHostEvent(*browser, *host, "HOLD"), "1 on");
    ASSERT_TRUE(WaitForLog(ringFull, 0)) << "the ring did not fill\n" << Tail();

    plugin_test::ResponsivenessWatch watch(*browser);
    const char* bursts[] = {
        // More presses than the sender keeps: the browser answers once it has taken them all.
        "click --repeat 40 --delay 1 1 type --delay 1 abcdefghijklmnopqrstuvwyzabcdefghijklmnopqrstuvwyz",
        "type --delay 1 pqrstuvw click --repeat 10 --delay 1 1",
        // (xdotool's type takes the rest of its command line as text.)
        "click --repeat 10 --delay 1 1 keyup shift type --delay 1 abcdefgh",
    };
    for (const char* burst : bursts) {
        SCOPED_TRACE(burst);
        Xdo(burst);
        if (burst == bursts[0]) {
            ASSERT_TRUE(WaitForLog(overflow, 0)) << "the burst did not reach the sender's bound\n" << Tail();
        }
        ASSERT_TRUE(watch.Ask()) << watch.Summary() << "\n" << Tail();
        EXPECT_LT(watch.SlowestMs(), plugin_test::kStatusHangMs) << watch.Summary() << "\n" << Tail();
        EXPECT_EQ(home.logCount("the connection is closed"), 0u) << Tail();
    }
    EXPECT_EQ(home.logCount(overflow), 1u) << "one line for the whole overflow";

    std::ofstream(go).close();
    ASSERT_EQ(plugin_test::WaitForHostEvent(*browser, *host, "BARRIER", km_test::kProcessWaitMs), "1 ok") << Tail();
    const Lines keys = host->SeenEvents("KEY");
    EXPECT_NE(std::find(keys.begin(), keys.end(), "1 0 A0 0 0"), keys.end()) << "Shift never went up";
    ExpectNothingHeldAndAPlainKey();
}

// The host hears the focus go (special event 19) once when captured input is released or
// the plug-in loses the keyboard, and never for a pointer that passes without capturing.
// Each row's gesture comes between two X keys typed on the picture (markers): the host
// must see that many events between them. Before a row Ctrl+Alt taps on the picture:
// what the last row captured is released (its event comes before the first marker), and
// a pointer that then passes over the picture captures nothing until a click. The 400 x
// 300 picture lies in the middle of the 640 x 480 canvas, with margins all round.
TEST_F(InputInBrowser, TheHostHearsTheFocusGoOnceForEachCaptureAndNeverForAPassingPointer)
{
    ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 400x300x32 frames=1"));
    const std::string picture = InArea(320, 250), leftMargin = InArea(20, 250), topMargin = InArea(320, 60);
    const std::string outside = OnScreen(kScreenWidth - 1, kScreenHeight - 1);
    const std::string fullScreenPicture = OnScreen(kScreenWidth / 2, kScreenHeight / 2);
    const auto focusLost = [&] {
        const Lines special = host->SeenEvents("SPECIAL");
        return std::count(special.begin(), special.end(), "1 19");
    };
    const auto onTheCanvas = [&](const std::string& at) { OnTheCanvas(at); };
    // X typed at that point; the events 19 the host saw before it.
    const auto marker = [&](const std::string& at) {
        onTheCanvas(at);
        Xdo("key x");
        EXPECT_EQ(HostKey("0", kSentinelCode), "0") << "no marker\n" << Tail();
        return focusLost();
    };
    const struct {
        const char* name;
        bool ctrlAltFirst;
        std::function<void()> gesture;
        std::string markAt;
        long focusLost;
    } rows[] = {
        {"the pointer over the picture and the margins, in and out, no click", true,
         [&] {
             Xdo(picture + " " + InArea(330, 260) + " " + leftMargin + " " + outside + " " + topMargin + " " +
                 picture + " " + InArea(325, 255) + " " + outside);
         },
         picture, 0},
        {"a click on the picture, then out through a margin", true,
         [&] { Xdo(picture + " click 1 " + leftMargin + " " + outside); }, picture, 1},
        {"a click on the picture, then the zoom panel zooms in", true,
         [&] {
             Xdo(picture + " click 1");
             ASSERT_NO_FATAL_FAILURE(OpenZoomPanel());
             ASSERT_NO_FATAL_FAILURE(ClickZoom(kZoomIn, "110%"));
             ASSERT_NO_FATAL_FAILURE(CloseZoomPanel());
         },
         picture, 1},
        {"a click on the picture, then full screen from the toolbar", true,
         [&] {
             Xdo(picture + " click 1");
             EnterFullScreen();
         },
         fullScreenPicture, 1},
        {"Ctrl+Alt in full screen: back to the window", false,
         [&] {
             const std::string layout = "the canvas at (0, 30), 640 x 480";
             const size_t before = home.logCount(layout);
             Xdo("keydown ctrl keydown alt keyup alt keyup ctrl");
             EXPECT_TRUE(WaitForLog(layout, before)) << Tail();
         },
         picture, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.ctrlAltFirst) {
            ASSERT_NO_FATAL_FAILURE(onTheCanvas(picture));
            Xdo("keydown ctrl keydown alt keyup alt keyup ctrl");
        }
        const long before = marker(picture);
        ASSERT_NO_FATAL_FAILURE(row.gesture());
        EXPECT_EQ(marker(row.markAt) - before, row.focusLost) << Tail();
    }
    EXPECT_EQ(HeldOnHost(), Lines{}) << "keys left down on the host";
}

// Shift and K held down before the canvas takes the keyboard, on the connecting dialog's
// options page or in another application, with the pointer coming onto the picture while
// K repeats: nothing reaches the host until both are pressed again on the picture, and
// then the host types a capital K.
struct HeldBefore {
    const char* name;
    bool onTheOptionsPage;
};

void PrintTo(const HeldBefore& held, std::ostream* out)
{
    *out << held.name;
}

class KeysHeldBeforeTheCanvas : public InputInBrowser, public ::testing::WithParamInterface<HeldBefore> {};

TEST_P(KeysHeldBeforeTheCanvas, SendNothingUntilPressedOnThePicture)
{
    struct LetGo {
        ~LetGo() { RunShell("xdotool keyup k keyup shift"); }
    } letGo;
    std::unique_ptr<mmtest::PeerProcess> other;
    std::string from = OnScreen(kScreenWidth - 1, kScreenHeight - 1);
    if (GetParam().onTheOptionsPage) {
        const auto hold = [&](const DialogBox& page) {
            Xdo(InArea(page.centreX(), page.centreY()) + " keydown shift keydown k");
        };
        ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 400x300x32 frames=1", {}, "SCRIPT-DONE", hold));
    } else {
        ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 400x300x32 frames=1"));
        other = std::make_unique<mmtest::PeerProcess>(
            std::vector<std::string>{"xmessage", "-geometry", "300x200+100+600", "another application"});
        ASSERT_EQ(RunShell(WaitForWindow("--class Xmessage")).exitCode, 0);
        from = OnScreen(250, 700);
        Xdo(from + " keydown shift keydown k");
    }
    // The canvas takes the keyboard with both down; K's auto-repeat reaches it.
    const std::string repeat = " GDK code: 75 (4b)";
    ASSERT_NO_FATAL_FAILURE(EnterCanvas(InArea(320, 250), from));
    ASSERT_TRUE(WaitForLog(repeat, home.logCount(repeat) + 2)) << "K does not repeat on the canvas\n" << Tail();
    Xdo("keyup k keyup shift keydown shift key k keyup shift");
    ASSERT_NE(HostKey("0", "A0"), "") << Tail();
    Lines keys;
    for (const std::string& event : host->SeenEvents("KEY"))
        keys.push_back(event.substr(event.find(' ') + 1));
    EXPECT_EQ(keys, (Lines{"1 A0 0 0", "1 4B 0 20", "0 4B 0 0", "0 A0 0 0"}));
}

INSTANTIATE_TEST_SUITE_P(InputInBrowser, KeysHeldBeforeTheCanvas,
                         ::testing::Values(HeldBefore{"OnTheOptionsPage", true},
                                           HeldBefore{"InAnotherApplication", false}),
                         [](const ::testing::TestParamInfo<HeldBefore>& info) { return info.param.name; });

// The host's 64 x 64 coordinate picture (red 4 x, green 4 y) at 125, 150, 175 and 200
// percent, each zoom set on the toolbar's zoom panel as a user sets it (125 and 175 step
// up from the 85 that auto zoom fits into a lower area): at points spread over the picture,
// the host's pointer is the pixel the snapshot shows there. Bilinear drawing blends each
// display pixel's image pixel toward the next by the fraction it reaches into it, so the
// pixel is the channel divided by 4, rounded down.
TEST_F(InputInBrowser, AtEveryZoomAboveActualSizeThePointerNamesThePixelDrawnUnderIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(400, 300, "DESKTOP 64x64x32 frames=1 coords"));
    const auto sample = [&](int zoom) {
        SCOPED_TRACE(zoom);
        // The picture, centred in the 400 x 270 canvas (an odd pixel left and top). A
        // click on it captures the input (the pointer's moves go to the host) and closes
        // the toolbar's popups over it.
        const int side = 64 * zoom / 100;
        const DialogBox box{(400 - side + 1) / 2, kToolbarBand + (270 - side + 1) / 2, side, side};
        EnterCanvas(InArea(box.x + 1, box.y + 1));
        Xdo("click 1");
        for (MouseEvent event; (event = NextMouse()).action != 2;)
            ASSERT_GE(event.action, 0) << "the click did not reach the host\n" << Tail();
        const std::string shot = dir / ("zoom" + std::to_string(zoom) + ".png");
        std::unique_ptr<Snapshot> picture;
        DialogBox shown;
        for (int attempt = 0; attempt < 50 && !(shown == box); ++attempt) {
            browser->send("snapshot " + shot);
            ASSERT_FALSE(browser->waitFor("EMBEDHOST SNAPSHOT " + shot).empty()) << Tail();
            picture = std::make_unique<Snapshot>(shot);
            shown = picture->picture(box.centreX(), box.centreY());
        }
        ASSERT_EQ(shown, box) << "the picture at " << shown.x << ", " << shown.y << ", " << shown.width << " x "
                              << shown.height;
        // Points 11 columns and 7 rows apart: every fraction of a pixel at these zooms.
        for (int k = 0; k < 16; ++k) {
            const int x = box.x + (5 + 11 * k) % box.width, y = box.y + (3 + 7 * k) % box.height;
            Xdo(InArea(x, y));
            const MouseEvent event = NextMouse();
            const long pixel = picture->at(x, y);
            EXPECT_EQ(event.action, 0) << event.text;
            EXPECT_EQ(event.x, (pixel >> 16 & 0xFF) / 4) << "at " << x << ", " << y << ": " << event.text;
            EXPECT_EQ(event.y, (pixel >> 8 & 0xFF) / 4) << "at " << x << ", " << y << ": " << event.text;
        }
    };

    // 55 rows fit 85 percent of 64; the zoom panel's auto zoom button tells the toolbar
    // (whichever way it turns).
    ASSERT_NO_FATAL_FAILURE(Resize(400, kToolbarBand + 55));
    ASSERT_NO_FATAL_FAILURE(OpenZoomPanel());
    ASSERT_NO_FATAL_FAILURE(ClickZoom(kZoomAuto, "85%"));
    ASSERT_NO_FATAL_FAILURE(ZoomIn(85, 4));
    ASSERT_NO_FATAL_FAILURE(Resize(400, 300));
    ASSERT_NO_FATAL_FAILURE(sample(125));
    ASSERT_NO_FATAL_FAILURE(OpenZoomPanel());
    ASSERT_NO_FATAL_FAILURE(ZoomIn(125, 5));
    ASSERT_NO_FATAL_FAILURE(CloseZoomPanel());
    ASSERT_NO_FATAL_FAILURE(sample(175));
    ASSERT_NO_FATAL_FAILURE(OpenZoomPanel());
    ASSERT_NO_FATAL_FAILURE(ClickZoom(kZoomActual, "100%"));
    ASSERT_NO_FATAL_FAILURE(ZoomIn(100, 5));
    ASSERT_NO_FATAL_FAILURE(CloseZoomPanel());
    ASSERT_NO_FATAL_FAILURE(sample(150));
    ASSERT_NO_FATAL_FAILURE(OpenZoomPanel());
    ASSERT_NO_FATAL_FAILURE(ZoomIn(150, 5));
    ASSERT_NO_FATAL_FAILURE(CloseZoomPanel());
    ASSERT_NO_FATAL_FAILURE(sample(200));
}

void InputInBrowser::ExpectOneReleaseForEachPress(const std::string& picture, const std::vector<LetGoPlace>& places,
                                                  const std::vector<DragButton>& buttons)
{
    for (const LetGoPlace& place : places) {
        for (const DragButton& button : buttons) {
            SCOPED_TRACE(std::string(place.name) + ", button " + button.xdo);
            ASSERT_NO_FATAL_FAILURE(OnTheCanvas(picture));
            const size_t before = host->SeenEvents("MOUSE").size();
            Xdo(std::string("mousedown ") + button.xdo + " " + place.drag + " mouseup " + button.xdo);
            ASSERT_NO_FATAL_FAILURE(Marker(picture));
            EXPECT_EQ(PressesAndReleasesSince(before, button.wire), "1 2") << Tail();
        }
    }
}

// A button pressed on the picture and let go anywhere: in the canvas's margin, on the
// toolbar's band, outside the browser, or on the picture after Ctrl+Alt during the drag,
// for each of the three buttons: the host gets one release for its press. The 400 x 300
// picture lies in the middle of the 640 x 480 canvas.
TEST_F(InputInBrowser, AButtonPressedOnThePictureGoesUpOnTheHostOnceWhereverItIsLetGo)
{
    ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 400x300x32 frames=1"));
    ExpectOneReleaseForEachPress(
        InArea(320, 270),
        {{"in the margin", InArea(20, 270)},
         {"on the toolbar's band", InArea(320, 10)},
         {"outside the browser", OnScreen(kScreenWidth - 1, kScreenHeight - 1)},
         {"on the picture after Ctrl+Alt", InArea(330, 280) + " keydown ctrl keydown alt keyup alt keyup ctrl"}},
        {{"1", 1}, {"2", 4}, {"3", 2}});
    EXPECT_EQ(HeldOnHost(), Lines{}) << "keys left down on the host";
}

// The same in full screen: let go in the margin beside the picture, and at the top of the
// screen where the full-screen toolbar comes.
TEST_F(InputInBrowser, InFullScreenAButtonPressedOnThePictureGoesUpOnTheHostOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 400x300x32 frames=1"));
    EnterFullScreen();
    ExpectOneReleaseForEachPress(OnScreen(kScreenWidth / 2, kScreenHeight / 2),
                                 {{"in the margin", OnScreen(100, kScreenHeight / 2)},
                                  {"on the toolbar's edge", OnScreen(kScreenWidth / 2, 0)}},
                                 {{"1", 1}, {"3", 2}});
}

// A host that stops reading while the user clicks past what the input's sender keeps for
// it, then presses on the picture once more and lets go in the margin: once the host
// reads again, the next click on the picture reaches it, press and release.
TEST_F(InputInBrowser, AfterAnOverflowTheNextClickOnThePictureReachesTheHost)
{
    const std::string go = dir / "go";
    // H tells the host to hold its reading until the test's file.
    ASSERT_NO_FATAL_FAILURE(
        Start(640, 510, "DESKTOP 400x300x32 frames=1", HostThatHolds("u32:1,0x48,0,0", go), "DESKTOP"));
    const std::string picture = InArea(320, 270);
    ASSERT_NO_FATAL_FAILURE(OnTheCanvas(picture));
    Xdo("key h");
    ASSERT_EQ(plugin_test::WaitForHostEvent(*browser, *host, "HOLD"), "1 on");
    ASSERT_TRUE(WaitForLog("channel 5243544C is full", 0)) << "the ring did not fill\n" << Tail();
    // The ring may take some of the clicks yet (the host's read under way as it began
    // to hold still ends, and the connection takes more): more clicks until the sender
    // refuses them.
    for (int batch = 0; batch < 10 && home.logCount("the host takes no input") == 0; ++batch) {
        Xdo("click --repeat 100 --delay 1 1");
        plugin_test::WaitForLog(
            *browser, home, [&](const std::string&) { return home.logCount("the host takes no input") > 0; }, 10000);
    }
    ASSERT_TRUE(WaitForLog("the host takes no input", 0)) << "the clicks did not reach the sender's bound\n"
                                                           << Tail();
    Xdo("mousedown 1 " + InArea(20, 270) + " mouseup 1");
    std::ofstream(go).close();
    ASSERT_EQ(plugin_test::WaitForHostEvent(*browser, *host, "BARRIER", km_test::kProcessWaitMs), "1 ok") << Tail();

    ASSERT_NO_FATAL_FAILURE(Marker(picture));
    const size_t before = host->SeenEvents("MOUSE").size();
    Xdo("click 1");
    ASSERT_NO_FATAL_FAILURE(Marker(picture));
    EXPECT_EQ(PressesAndReleasesSince(before, 1), "1 2") << Tail();
}

// Keypad 7 held in another application with NumLock on as the pointer comes onto the
// picture: it repeats on the canvas as KP_7 (whatever the key reads without NumLock),
// and neither that nor its release reaches the host.
TEST_F(InputInBrowser, AKeypadKeyHeldUnderNumLockAsTheCanvasTakesTheKeyboardSendsNothing)
{
    // NumLock's modifier (Mod2) among those the X server has locked.
    const auto numLockOn = [] {
        return RunShell(std::string(KM_PYTHON) +
                        " -c 'from Xlib import display; print(display.Display().screen().root.query_pointer().mask & 16)'")
                   .out.find("16") == 0;
    };
    struct Restore {
        std::function<bool()> numLockOn;
        ~Restore()
        {
            RunShell("xdotool keyup KP_Home");
            if (numLockOn())
                RunShell("xdotool key Num_Lock");
        }
    } restore{numLockOn};
    ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 400x300x32 frames=1"));
    mmtest::PeerProcess other({"xmessage", "-geometry", "300x200+100+600", "another application"});
    ASSERT_EQ(RunShell(WaitForWindow("--class Xmessage")).exitCode, 0);
    const std::string from = OnScreen(250, 700);
    Xdo(from + " key Num_Lock");
    ASSERT_TRUE(numLockOn()) << "NumLock did not go on";
    // Keypad 7 is KP_Home without NumLock: xdotool presses its key without a modifier.
    Xdo("keydown KP_Home");
    const std::string repeat = " GDK code: 65463 (ffb7)";
    ASSERT_NO_FATAL_FAILURE(EnterCanvas(InArea(320, 250), from));
    ASSERT_TRUE(WaitForLog(repeat, home.logCount(repeat) + 2)) << "KP_7 does not repeat on the canvas\n" << Tail();
    Xdo("keyup KP_Home");
    ASSERT_NO_FATAL_FAILURE(Marker(InArea(320, 250)));
    Lines keys;
    for (const std::string& event : host->SeenEvents("KEY"))
        keys.push_back(event.substr(event.find(' ') + 1));
    EXPECT_EQ(keys, (Lines{"1 58 0 0", "0 58 0 0"})) << "only the marker";
}

// After a click on the picture, one trip to the toolbar's zoom panel, whose ribbon lies
// over the picture's top right (an 800 x 600 picture in the 1024 x 670 canvas) and slides
// in under the pointer, and back to the middle of the picture: the host hears the focus
// go once, and gets no move of the pointer anywhere but where it comes back.
TEST_F(InputInBrowser, ATripToTheToolbarOverThePictureIsOneFocusLossAndNoMove)
{
    ASSERT_NO_FATAL_FAILURE(Start(1024, 700, "DESKTOP 800x600x32 frames=1"));
    const std::string picture = InArea(512, 365);
    ASSERT_NO_FATAL_FAILURE(OnTheCanvas(picture));
    Xdo("click 1");
    ASSERT_NO_FATAL_FAILURE(Marker(picture));
    const auto focusLost = [&] {
        const Lines special = host->SeenEvents("SPECIAL");
        return std::count(special.begin(), special.end(), "1 19");
    };
    const long focusBefore = focusLost();
    const size_t mouseBefore = host->SeenEvents("MOUSE").size();

    ASSERT_NO_FATAL_FAILURE(OpenZoomPanel());
    ASSERT_NO_FATAL_FAILURE(ClickZoom(kZoomIn, "110%"));
    ASSERT_NO_FATAL_FAILURE(Marker(picture));
    EXPECT_EQ(focusLost() - focusBefore, 1) << Tail();
    const Lines mouse = host->SeenEvents("MOUSE");
    ASSERT_GT(mouse.size(), mouseBefore) << "no move back onto the picture";
    for (size_t i = mouseBefore; i < mouse.size(); ++i)
        EXPECT_EQ(mouse[i], mouse.back()) << "a move the user never made on the picture";
}

// A button and a key held on the picture as the page goes: the host gets their releases
// before the session ends.
TEST_F(InputInBrowser, AButtonAndAKeyHeldAsThePageGoesGoUpOnTheHost)
{
    struct LetGo {
        ~LetGo() { RunShell("xdotool mouseup 1 keyup shift"); }
    } letGo;
    ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 400x300x32 frames=1"));
    ASSERT_NO_FATAL_FAILURE(OnTheCanvas(InArea(320, 270)));
    const size_t before = host->SeenEvents("MOUSE").size();
    Xdo("mousedown 1 keydown shift");
    ASSERT_EQ(HostKey("1", "A0"), "0") << Tail();
    EXPECT_GE(plugin_test::DestroyTimed(*browser), 0);
    ASSERT_FALSE(plugin_test::WaitForHostEvent(*browser, *host, "CLOSED").empty()) << Tail();
    EXPECT_EQ(PressesAndReleasesSince(before, 1), "1 2") << Tail();
    EXPECT_EQ(HeldOnHost(), Lines{});
}

// The toolbar's Options ribbon open over the top right of an 800 x 600 picture in the
// 1024 x 670 canvas: a click on the picture 12 pixels below the ribbon's bottom edge
// reaches the host, press and release (the ribbon covers its own place, not one moved
// down by the toolbar's band).
TEST_F(InputInBrowser, AClickOnThePictureJustBelowTheOpenRibbonReachesTheHost)
{
    ASSERT_NO_FATAL_FAILURE(Start(1024, 700, "DESKTOP 800x600x32 frames=1"));
    const std::string picture = InArea(512, 365);
    ASSERT_NO_FATAL_FAILURE(Marker(picture));
    const size_t before = host->SeenEvents("MOUSE").size();

    const size_t ribbons = home.logCount("the ribbon: at");
    ASSERT_NO_FATAL_FAILURE(Click("the toolbar", kOptions));
    DialogBox ribbon;
    ASSERT_FALSE(PlacedControl("the ribbon", kView, true, ribbons, 30, &ribbon).empty()) << Tail();
    // The pointer rests on the ribbon once the X server shows it there (its time-out waits
    // meanwhile), then goes below it and clicks at once: left of the ribbon's centre, clear
    // of the tooltip that a long rest on its middle button opens at the pointer.
    const std::string onTheRibbon = OnScreen(ribbon.centreX(), ribbon.centreY());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TopLevelUnderPointer(onTheRibbon) != ribbon)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no ribbon\n" << Tail();
    Xdo(OnScreen(ribbon.x + ribbon.width / 4, ribbon.y + ribbon.height + 12) + " click 1");
    ASSERT_NO_FATAL_FAILURE(Marker(picture));
    EXPECT_EQ(PressesAndReleasesSince(before, 1), "1 2") << Tail();
}

}  // namespace
