// The user's drags and keys on the whole product in the test browser, wherever the window
// manager puts the X focus: on the browser's top-level itself (the passive model: twm's
// f.focus, or the focus set there with no window manager), on GTK's own focus window
// (openbox's click to focus, WM_TAKE_FOCUS), or following the pointer (no window manager,
// PointerRoot). The plug-in's keyboard grab at each press moves the X focus as far as
// focus events go; that is not the keyboard going, so the host sees nothing of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "input_in_browser_fixture.h"
#include "platform/support/run_command.h"
#include "support/waits.h"
#include "support/window_manager.h"

namespace {

// Where the X focus rests once the model gave the browser the focus.
enum class FocusAt { TheTopLevel, GtksFocusWindow, PointerRoot };

struct FocusModel {
    const char* name;
    // The model's window manager, if any.
    std::optional<km_test::WindowManagerKind> windowManager;
    // xdotool's commands that give the browser the focus with the pointer on it ("{client}"
    // names its top-level window), after which the pointer goes out of the window.
    std::string giveTheFocus;
    FocusAt focusAt;
};

void PrintTo(const FocusModel& model, std::ostream* out)
{
    *out << model.name;
}

// Polls `done` until it holds or the generous wait for another program runs out.
bool Eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(km_test::kProcessWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class InputFocusModels : public InputInBrowser, public ::testing::WithParamInterface<FocusModel> {
protected:
    // The model's window manager, on the test's own X server before the browser maps its
    // window; the fixture stops it after the browser's end.
    void StartWindowManager()
    {
        const FocusModel& model = GetParam();
        if (!model.windowManager)
            return;
        windowManager = std::make_unique<km_test::WindowManager>(*model.windowManager, dir / "window-manager.conf");
        ASSERT_TRUE(windowManager->running()) << model.name << ": the window manager did not start";
    }

    // The browser's top-level X window (the client's own, inside a window manager's frame;
    // GTK's client leader of the same name is never mapped).
    unsigned long BrowserClient()
    {
        const CommandResult found = RunShell(WaitForWindow("--onlyvisible --name '^embedhost$'"));
        return std::strtoul(found.out.c_str(), nullptr, 10);
    }

    // Gives the browser the focus as the model does; the pointer then leaves the window.
    void GiveTheFocus()
    {
        const FocusModel& model = GetParam();
        const unsigned long client = BrowserClient();
        ASSERT_NE(client, 0UL);
        std::string give = model.giveTheFocus;
        if (const size_t at = give.find("{client}"); at != std::string::npos)
            give.replace(at, 8, std::to_string(client));
        Xdo(InArea(320, 5) + " " + give + " " + OnScreen(kScreenWidth - 1, kScreenHeight - 1));
        unsigned long focus = 0;
        const bool there = Eventually([&] {
            focus = XFocusWindow();
            switch (model.focusAt) {
            case FocusAt::TheTopLevel: return focus == client;
            case FocusAt::GtksFocusWindow:
                return focus > 1 && focus != client && TopLevel(std::to_string(focus)) == browserWindow;
            case FocusAt::PointerRoot: return focus == 1;
            }
            return false;
        });
        ASSERT_TRUE(there) << "the X focus is on " << focus << "; the browser's top-level is " << client;
    }

    long FocusLostCount() const
    {
        const Lines special = host->SeenEvents("SPECIAL");
        return std::count(special.begin(), special.end(), "1 19");
    }

    // A drag of that button from `from` to `to` (points of the plug-in area), with the
    // marker typed where it ends: the host's mouse events from the press on, the press and
    // the release with their points ("1@x,y", "2@x,y"), each run of moves as "0".
    std::string Drag(const DragButton& button, std::pair<int, int> from, std::pair<int, int> to)
    {
        const size_t before = host->SeenEvents("MOUSE").size();
        OnTheCanvas(InArea(from.first, from.second));
        std::string drag = std::string("mousedown ") + button.xdo;
        for (int step = 1; step <= 4; ++step)
            drag += " " +
                    InArea(from.first + (to.first - from.first) * step / 4,
                           from.second + (to.second - from.second) * step / 4) +
                    " sleep 0.05";
        Xdo(drag + " mouseup " + button.xdo);
        Marker(InArea(to.first, to.second));
        const Lines mouse = host->SeenEvents("MOUSE");
        std::string seen;
        for (size_t i = before; i < mouse.size(); ++i) {
            std::istringstream words(mouse[i]);
            int connection = 0, x = 0, y = 0, action = 0, which = 0;
            if (!(words >> connection >> x >> y >> action >> which) || (seen.empty() && action != 1))
                continue;
            const std::string word =
                action == 0 ? "0" : std::to_string(action) + "@" + std::to_string(x) + "," + std::to_string(y);
            if (word != "0" || seen.size() < 2 || seen.compare(seen.size() - 2, 2, " 0") != 0)
                seen += (seen.empty() ? "" : " ") + word;
        }
        return seen;
    }

    // Reads the host's lines until `done` holds of what it has seen, within the generous
    // wait for another program.
    bool HostEventually(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(km_test::kProcessWaitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            plugin_test::ReadBrowserLines(*browser, 20);
            host->Event("SEEN", 50);
        }
        return true;
    }

    std::unique_ptr<km_test::WindowManager> windowManager;
};

// A left and a right drag across the 400 x 300 picture (its top left at (120, 120) of the
// plug-in area) reach the host as the press, moves with the button held and one release
// where it is let go, and the host hears no focus go; Shift held across a click on the
// picture stays down on the host for a, b and c, and goes up there once (the fixture
// audits the host's whole record as the test ends).
TEST_P(InputFocusModels, DragsAndAKeyHeldAcrossAClickReachTheHostWhole)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 400x300x32 frames=1"));
    ASSERT_NO_FATAL_FAILURE(GiveTheFocus());
    for (const DragButton& button : {DragButton{"1", 1}, DragButton{"3", 2}}) {
        SCOPED_TRACE(std::string("button ") + button.xdo);
        const long focusLost = FocusLostCount();
        EXPECT_EQ(Drag(button, {200, 200}, {380, 300}), "1@80,80 0 2@260,180") << Tail();
        EXPECT_EQ(FocusLostCount(), focusLost) << "the host heard the focus go";
    }

    const std::string picture = InArea(250, 250);
    ASSERT_NO_FATAL_FAILURE(OnTheCanvas(picture));
    const size_t before = host->SeenEvents("KEY").size();
    const long focusLost = FocusLostCount();
    Xdo("keydown shift click 1 key a key b key c keyup shift");
    ASSERT_NO_FATAL_FAILURE(Marker(picture));
    const Lines all = host->SeenEvents("KEY");
    Lines keys;
    for (size_t i = before; i < all.size(); ++i)
        keys.push_back(all[i].substr(all[i].find(' ') + 1));
    EXPECT_EQ(keys, (Lines{"1 A0 0 0", "1 41 0 20", "0 41 0 0", "1 42 0 20", "0 42 0 0", "1 43 0 20", "0 43 0 0",
                           "0 A0 0 0", "1 58 0 0", "0 58 0 0"}))
        << Tail();
    EXPECT_EQ(FocusLostCount(), focusLost) << "the host heard the focus go";
}

// The browser opens a menu of its own (it runs the plug-in in its own process) while Shift
// is held on the canvas: the menu takes the pointer and the keys, and the host hears Shift
// go up, as when another program takes the keyboard. Where the canvas had the keyboard
// through the browser's focus (the pointer on the browser's status line), that is all (the
// focus went with the pointer before);
// where it held it itself, the input captured by a click on the picture, the host also
// hears the focus go, once (event 19), while the menu is open.
TEST_P(InputFocusModels, ABrowsersMenuTakingTheKeyboardIsTheFocusGoing)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 400x300x32 frames=1"));
    ASSERT_NO_FATAL_FAILURE(GiveTheFocus());
    const std::string picture = InArea(250, 250);
    // The menu opens over Shift held; the pointer leaves the browser while it is open
    // (so no move on the picture captures the input again as it closes), then comes back
    // for the marker.
    const auto menuTakesShift = [&](bool focusGoes) {
        Xdo("keydown shift");
        ASSERT_EQ(HostKey("1", "A0"), "0") << Tail();
        const size_t shown = BrowserSaid("EMBEDHOST MENU SHOWN"), keys = BrowserSaid("EMBEDHOST MENU KEY Down"),
                     closed = BrowserSaid("EMBEDHOST MENU CLOSED");
        browser->send("menu");
        ASSERT_TRUE(WaitForBrowserLine("EMBEDHOST MENU SHOWN", shown)) << Tail();
        EXPECT_EQ(HostKey("0", "A0"), "0") << "Shift stays down on the host\n" << Tail();
        if (focusGoes) {
            std::string special;
            while (!(special = plugin_test::WaitForHostEvent(*browser, *host, "SPECIAL")).empty() && special != "1 19") {
            }
            EXPECT_EQ(special, "1 19") << "the host hears no focus go\n" << Tail();
        }
        Xdo("keyup shift key Down " + OnScreen(kScreenWidth - 1, kScreenHeight - 1));
        EXPECT_TRUE(WaitForBrowserLine("EMBEDHOST MENU KEY Down", keys)) << "the menu has not the keys";
        browser->send("menu close");
        ASSERT_TRUE(WaitForBrowserLine("EMBEDHOST MENU CLOSED", closed));
        ASSERT_NO_FATAL_FAILURE(Marker(picture));
    };

    // Where the X focus rests on the browser's top-level itself, the canvas has the keys
    // through it with the pointer elsewhere on the browser.
    if (GetParam().focusAt == FocusAt::TheTopLevel) {
        SCOPED_TRACE("the keys through the browser's focus");
        Xdo(InArea(320, 515));
        ASSERT_TRUE(WaitUntilTheCanvasHasTheKeyboard()) << "the keys do not go to the canvas\n" << Tail();
        ASSERT_NO_FATAL_FAILURE(menuTakesShift(false));
    }
    SCOPED_TRACE("the input captured");
    ASSERT_NO_FATAL_FAILURE(Marker(picture));
    Xdo("click 1");
    const long focusLost = FocusLostCount();
    ASSERT_NO_FATAL_FAILURE(menuTakesShift(true));
    EXPECT_EQ(FocusLostCount(), focusLost + 1) << Tail();
    ExpectNothingHeldAndAPlainKey();
}

// The same menu over full screen, with Shift and a button (the left, then the right) held
// on the picture: the menu's grab is not the canvas's own, so the host hears the focus go
// once and gets the releases of both at once (the button is let go over the menu, where
// the host would never hear of it).
TEST_P(InputFocusModels, ABrowsersMenuOverFullScreenIsTheFocusGoingWithAKeyAndAButtonHeld)
{
    struct LetGo {
        ~LetGo() { RunShell("xdotool mouseup 1 mouseup 3 keyup shift"); }
    } letGo;
    ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    ASSERT_NO_FATAL_FAILURE(Start(640, 510, "DESKTOP 400x300x32 frames=1"));
    ASSERT_NO_FATAL_FAILURE(GiveTheFocus());
    EnterFullScreen();
    ASSERT_FALSE(FullScreenWindow().empty()) << Tail();
    const std::string picture = OnScreen(kScreenWidth / 2, kScreenHeight / 2);
    for (const DragButton& button : {DragButton{"1", 1}, DragButton{"3", 2}}) {
        SCOPED_TRACE(std::string("button ") + button.xdo);
        // The input captured by a click on the picture.
        ASSERT_NO_FATAL_FAILURE(Marker(picture));
        const size_t clicked = host->SeenEvents("MOUSE").size();
        Xdo("click 1");
        ASSERT_TRUE(HostEventually([&] { return PressesAndReleasesSince(clicked, 1) == "1 2"; })) << Tail();
        const size_t before = host->SeenEvents("MOUSE").size();
        const long focusLost = FocusLostCount();
        Xdo(std::string("keydown shift mousedown ") + button.xdo);
        ASSERT_TRUE(HostEventually([&] {
            return HeldOnHost() == Lines{"A0"} && PressesAndReleasesSince(before, button.wire) == "1";
        })) << Tail();

        const size_t shown = BrowserSaid("EMBEDHOST MENU SHOWN"), closed = BrowserSaid("EMBEDHOST MENU CLOSED");
        browser->send("menu");
        ASSERT_TRUE(WaitForBrowserLine("EMBEDHOST MENU SHOWN", shown)) << Tail();
        EXPECT_TRUE(HostEventually([&] {
            return HeldOnHost().empty() && PressesAndReleasesSince(before, button.wire) == "1 2" &&
                   FocusLostCount() == focusLost + 1;
        })) << "keys held on the host: "
            << HeldOnHost().size() << "; the button: " << PressesAndReleasesSince(before, button.wire)
            << "; the focus lost: " << FocusLostCount() - focusLost << "\n"
            << Tail();

        Xdo(std::string("mouseup ") + button.xdo + " keyup shift " + OnScreen(kScreenWidth - 1, kScreenHeight - 1));
        browser->send("menu close");
        ASSERT_TRUE(WaitForBrowserLine("EMBEDHOST MENU CLOSED", closed)) << Tail();
        ASSERT_NO_FATAL_FAILURE(Marker(picture));
        EXPECT_EQ(PressesAndReleasesSince(before, button.wire), "1 2") << Tail();
        EXPECT_EQ(FocusLostCount(), focusLost + 1) << Tail();
    }
    ExpectNothingHeldAndAPlainKey();
}

INSTANTIATE_TEST_SUITE_P(
    InputFocusModels, InputFocusModels,
    ::testing::Values(FocusModel{"TwmPassive", km_test::WindowManagerKind::Twm, "key F9", FocusAt::TheTopLevel},
                      FocusModel{"NoWindowManagerFocusOnTheTopLevel", {}, "windowfocus {client}", FocusAt::TheTopLevel},
                      FocusModel{"OpenboxClickToFocus", km_test::WindowManagerKind::Openbox, "",
                                 FocusAt::GtksFocusWindow},
                      FocusModel{"FocusFollowingThePointer", {}, "", FocusAt::PointerRoot}),
    [](const ::testing::TestParamInfo<FocusModel>& info) { return info.param.name; });

}  // namespace
