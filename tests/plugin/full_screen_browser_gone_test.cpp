// The browser's window goes while the plug-in is in full screen (the user closes the
// window or the tab, and the instance's end comes later, as with an out-of-process
// plug-in): whether full screen then ends from the page's end or from the full-screen
// toolbar's button, the browser lives on, nothing of full screen stays on the screen,
// and the X focus is not left to a window that went.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "input_in_browser_fixture.h"
#include "platform/support/run_command.h"
#include "support/window_manager.h"
#include "support/waits.h"

namespace {

struct BrowserGoneCase {
    const char* name;
    std::optional<km_test::WindowManagerKind> windowManager;
    // Full screen ends with the toolbar's button before the page's end.
    bool leaveWithTheButton;
};

void PrintTo(const BrowserGoneCase& c, std::ostream* out)
{
    *out << c.name;
}

// The windows the X server shows over the screen that no window manager placed (its
// viewable override-redirect top-levels) and the full-screen window by its name, one
// line each ("NAME X Y WIDTH HEIGHT").
std::string WindowsOverTheScreen()
{
    const CommandResult run = RunShell(std::string(KM_PYTHON) + " " + KM_SOURCE_DIR +
                                       "/tests/support/windows_over_the_screen.py Zelvaro");
    return run.exitCode == 0 ? run.out : "cannot list them: " + run.err;
}

class FullScreenAfterTheBrowsersWindow : public InputInBrowser, public ::testing::WithParamInterface<BrowserGoneCase> {
protected:
    std::unique_ptr<km_test::WindowManager> windowManager;
};

TEST_P(FullScreenAfterTheBrowsersWindow, EndsWithTheBrowserAliveAndNothingLeftOnTheScreen)
{
    const BrowserGoneCase& c = GetParam();
    if (c.windowManager) {
        windowManager = std::make_unique<km_test::WindowManager>(*c.windowManager, dir / "window-manager.conf");
        ASSERT_TRUE(windowManager->running());
    }
    ASSERT_NO_FATAL_FAILURE(Start(1024, 700, "DESKTOP 800x600x32 frames=1"));
    // The browser's top-level has the X focus: twm's f.focus keeps it there; with no
    // window manager it is set there, as a program does.
    const CommandResult client = RunShell(WaitForWindow("--onlyvisible --name '^embedhost$'"));
    ASSERT_EQ(client.exitCode, 0) << client.err;
    const std::string browserTopLevel = client.out.substr(0, client.out.find('\n'));
    Xdo(InArea(512, 5) + (c.windowManager ? " key F9" : " windowfocus " + browserTopLevel));
    EnterFullScreen();
    ASSERT_FALSE(FullScreenWindow().empty()) << Tail();
    ASSERT_NO_FATAL_FAILURE(OnTheCanvas(OnScreen(kScreenWidth / 2, kScreenHeight / 2)));

    browser->send("close");
    ASSERT_FALSE(browser->waitFor("EMBEDHOST WINDOW CLOSED").empty()) << Tail();
    if (c.leaveWithTheButton) {
        ASSERT_TRUE(FullScreenToolbarUnderThePointer()) << Tail();
        ASSERT_TRUE(ClickOnPopup("the toolbar", kFullScreen, 0)) << Tail();
        std::string shown;
        EXPECT_TRUE(km_test::RunLoopUntil([&] { return (shown = WindowsOverTheScreen()).empty(); },
                                          km_test::kProcessWaitMs))
            << "still on the screen:\n"
            << shown << Tail();
    }
    EXPECT_GE(plugin_test::DestroyTimed(*browser), 0) << Tail();
    // A screenshot asks the X server: an error of what ran before has come by its answer.
    browser->send("screenshot " + (dir / "screen.png"));
    EXPECT_FALSE(browser->waitFor("EMBEDHOST SNAPSHOT").empty()) << "the browser has gone\n" << Tail();
    EXPECT_EQ(WindowsOverTheScreen(), "");
    if (!c.windowManager) {
        EXPECT_EQ(XFocusWindow(), 1UL) << "the keys do not follow the pointer";
    }

    browser->send("quit");
    EXPECT_FALSE(browser->waitFor("EMBEDHOST EXIT 0").empty()) << Tail();
    EXPECT_EQ(browser->waitForExit(), 0) << "the browser's end reported a fault";
    EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(*host, km_test::kProcessWaitMs)) << Tail();
    browser.reset();
}

INSTANTIATE_TEST_SUITE_P(
    FullScreenAfterTheBrowsersWindow, FullScreenAfterTheBrowsersWindow,
    ::testing::Values(BrowserGoneCase{"NoWindowManagerThePagesEnd", {}, false},
                      BrowserGoneCase{"NoWindowManagerTheToolbarsButton", {}, true},
                      BrowserGoneCase{"TwmThePagesEnd", km_test::WindowManagerKind::Twm, false},
                      BrowserGoneCase{"TwmTheToolbarsButton", km_test::WindowManagerKind::Twm, true}),
    [](const ::testing::TestParamInfo<BrowserGoneCase>& info) { return info.param.name; });

}  // namespace
