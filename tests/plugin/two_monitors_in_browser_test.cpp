// The whole product in the test browser on a desktop of two monitors of different sizes
// side by side (a nested X server of the test's own), the browser on either of them, with
// no window manager and under twm: the full-screen button, clicked through the X server
// where the toolbar logs it, covers the browser's monitor; the full-screen toolbar, its
// hover strip and its popups stay on that monitor, the strip at its top centre, and
// resting on the strip brings the toolbar back.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input_in_browser_fixture.h"
#include "platform/support/run_command.h"
#include "support/nested_x_server.h"
#include "support/waits.h"
#include "support/window_manager.h"
#include "toolbar/v2or_toolbar_handler.h"

namespace {

using Box = plugin_test::DialogBox;

// The page's plug-in area: it fits the smallest monitor with the browser's status line.
constexpr int kAreaWidth = 800, kAreaHeight = 560;
// Where the browser opens on its monitor.
constexpr int kBrowserInsetX = 60, kBrowserInsetY = 40;
// The full-screen toolbar's height, and the hover strip's size.
constexpr int kFullScreenBarHeight = 32;
constexpr int kStripWidth = 200, kStripHeight = 8;
constexpr unsigned kClose = 5, kResolution = 31;
// The host's resolutions: each monitor's size is among them. The resolution panel's entry
// after the host's three matches the local monitor.
constexpr const char* kHostResolutions = "PACKET RCTL 101 u32:0,0,32,0,1,3,32,1024,768,1280,1024,1920,1080";
constexpr unsigned kMatchResolution = V2ORToolBarHandler::kFirstResolutionItem + 3;

struct TwoMonitorsCase {
    const char* name;
    km_test::MonitorSize left, right;
    bool browserOnRight;
    bool twm;
};

void PrintTo(const TwoMonitorsCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string Text(const Box& box)
{
    return std::to_string(box.width) + "x" + std::to_string(box.height) + "+" + std::to_string(box.x) + "+" +
           std::to_string(box.y);
}

bool Within(const Box& inner, const Box& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The monitors GTK sees on that display, left to right.
std::vector<Box> MonitorsOf(const std::string& name)
{
    std::vector<Box> monitors;
    GdkDisplay* display = gdk_display_open(name.c_str());
    if (!display)
        return monitors;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    for (int i = 0, count = gdk_screen_get_n_monitors(screen); i < count; ++i) {
        GdkRectangle geometry;
        gdk_screen_get_monitor_geometry(screen, i, &geometry);
        monitors.push_back({geometry.x, geometry.y, geometry.width, geometry.height});
    }
    gdk_display_close(display);
    std::sort(monitors.begin(), monitors.end(), [](const Box& a, const Box& b) { return a.x < b.x; });
    return monitors;
}

// Where each mapped top-level window lies on the screen, bottom to top.
std::vector<Box> TopLevels()
{
    const CommandResult run =
        RunShell(std::string(KM_PYTHON) + " " + KM_SOURCE_DIR + "/tests/support/top_level_windows.py");
    std::vector<Box> boxes;
    std::istringstream lines(run.out);
    for (Box box; lines >> box.x >> box.y >> box.width >> box.height;)
        boxes.push_back(box);
    return boxes;
}

class TwoMonitors : public InputInBrowser, public ::testing::WithParamInterface<TwoMonitorsCase> {
protected:
    void SetUp() override
    {
        const TwoMonitorsCase& c = GetParam();
        left = {0, 0, c.left.width, c.left.height};
        right = {c.left.width, 0, c.right.width, c.right.height};
        monitor = c.browserOnRight ? right : left;
        server = std::make_unique<km_test::NestedXServer>(c.left, c.right);
        ASSERT_FALSE(server->display().empty()) << "the nested X server did not start";
        std::vector<std::string> monitors;
        for (const Box& box : MonitorsOf(server->display()))
            monitors.push_back(Text(box));
        ASSERT_EQ(monitors, (std::vector<std::string>{Text(left), Text(right)})) << "GTK sees other monitors";
        if (c.twm) {
            windowManager = std::make_unique<km_test::WindowManager>(km_test::WindowManagerKind::Twm,
                                                                     dir / "window-manager.conf");
            ASSERT_TRUE(windowManager->running()) << "twm did not start";
        }
        browserOptions = {"--at", std::to_string(monitor.x + kBrowserInsetX) + "," +
                                      std::to_string(monitor.y + kBrowserInsetY)};
    }

    // The browser quits at once and whole; the host's record is whole and sound.
    void TearDown() override
    {
        if (!browser)
            return;
        plugin_test::ExpectCleanQuit(*browser, Tail());
        if (host && !HasFatalFailure()) {
            EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(*host, km_test::kProcessWaitMs)) << Tail();
        }
        browser.reset();
    }

    // A point of the screen, on the monitor.
    std::string OnMonitor(int x, int y) const { return OnScreen(monitor.x + x, monitor.y + y); }
    // The pointer at the monitor's top centre.
    std::string TopCentre() const { return OnMonitor(monitor.width / 2, 2); }

    // Fails the test for each mapped top-level window that does not lie on the monitor.
    void ExpectEveryWindowOnTheMonitor(const std::string& when)
    {
        for (const Box& box : TopLevels())
            EXPECT_TRUE(Within(box, monitor)) << when << ": a window at " << Text(box) << " off the monitor "
                                              << Text(monitor);
    }

    // The first mapped top-level window that `found` accepts, once there is one (none:
    // width -1).
    template <class Found>
    Box WaitForWindow(Found found)
    {
        Box window;
        km_test::WaitUntil(
            [&] {
                plugin_test::ReadBrowserLines(*browser, 50);
                for (const Box& box : TopLevels())
                    if (found(box)) {
                        window = box;
                        return true;
                    }
                return false;
            },
            km_test::kProcessWaitMs, 100);
        return window;
    }

    // The pointer on control `id` of a popup once the X server shows the popup under it
    // there: the log places both (once it has more than `after` lines of that window) in
    // the popup's parent's coordinates, whose origin lies at `origin` on the screen. The
    // pointer goes there at once, since a popup that the pointer does not visit for two
    // seconds closes itself. False when the popup did not show.
    bool PointAtPopupControl(const std::string& window, unsigned id, size_t after, const Box& origin)
    {
        Box popup;
        const std::string inParent = PlacedControl(window, id, true, after, 10, &popup);
        int x = 0, y = 0;
        if (std::sscanf(inParent.c_str(), "mousemove %d %d", &x, &y) != 2)
            return false;
        const std::string move = OnScreen(origin.x + x, origin.y + y);
        popup.x += origin.x;
        popup.y += origin.y;
        return plugin_test::WaitForLog(
            *browser, home, [&](const std::string&) { return TopLevelUnderPointer(move) == popup; }, 10000);
    }

    // `open` opens popups as a user does, and true once `pointed` has the pointer on the
    // control it wants; popups that closed themselves before the pointer reached them (a
    // slow machine) go with a press on the picture (`onThePicture`), and are opened again,
    // a few times.
    bool OpenPopups(const std::string& onThePicture, const std::function<void()>& open,
                    const std::function<bool()>& pointed)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (attempt > 0)
                Xdo(onThePicture + " click 1");
            open();
            if (HasFatalFailure())
                return false;
            if (pointed())
                return true;
        }
        return false;
    }

    // Where an X window (a decimal id) lies on the screen.
    static Box WindowOnScreen(const std::string& window)
    {
        const std::string info = RunShell("xwininfo -id " + window).out;
        const auto value = [&](const std::string& label) {
            const size_t at = info.find(label);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
        };
        return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")};
    }

    // The full-screen toolbar where the X server shows it, once it lies under the pointer
    // at the monitor's top centre, and its last placement line.
    bool FullScreenBarUnderThePointer(Box& bar, plugin_test::WindowPlacement& placed)
    {
        const Box expected{monitor.x, monitor.y, monitor.width, kFullScreenBarHeight};
        return plugin_test::WaitForLog(*browser, home, [&](const std::string& log) {
            placed = plugin_test::LastPlacement(log, "the toolbar:");
            bar = TopLevelUnderPointer(TopCentre());
            return placed.found && placed.controls.count(std::to_string(kClose)) && bar == expected;
        });
    }

    Box left, right, monitor;
    std::unique_ptr<km_test::NestedXServer> server;
    std::unique_ptr<km_test::WindowManager> windowManager;
};

// The full-screen button enters full screen on the browser's monitor; the hover strip
// stands at that monitor's top centre, and resting on it brings the toolbar back there;
// the toolbar's tooltips and its ribbon stay on that monitor.
TEST_P(TwoMonitors, FullScreenAndItsToolbarStayOnTheBrowsersMonitor)
{
    ASSERT_NO_FATAL_FAILURE(
        Start(kAreaWidth, kAreaHeight, "DESKTOP 400x300x32 frames=1", {"--session-step", kHostResolutions}));
    const Box browserBox = TopLevelUnderPointer(InArea(1, 1));
    ASSERT_TRUE(Within(browserBox, monitor)) << "the browser at " << Text(browserBox);

    // The resolution that matches the local monitor is the browser's monitor's; the
    // ribbon and the panel stay on that monitor.
    const Box area = WindowOnScreen(std::to_string(socket));
    size_t ribbons = 0, panels = 0;
    ASSERT_TRUE(OpenPopups(
        InArea(kAreaWidth / 2, kAreaHeight / 2),
        [&] {
            ribbons = home.logCount("the ribbon: at");
            panels = home.logCount("the resolution panel: at");
            Click("the toolbar", kOptions);
        },
        [&] {
            if (!PointAtPopupControl("the ribbon", kResolution, ribbons, area))
                return false;
            Xdo("click 1");
            return PointAtPopupControl("the resolution panel", kMatchResolution, panels, area);
        }))
        << Tail();
    ExpectEveryWindowOnTheMonitor("the resolution panel");
    Xdo("click 1");
    const std::string size = std::to_string(monitor.width) + " x " + std::to_string(monitor.height);
    EXPECT_TRUE(WaitForLog("the local monitor, ", 0)) << Tail();
    EXPECT_NE(Said("the local monitor, ").find("the local monitor, " + size + ": the host's " + size),
              std::string::npos)
        << Said("the local monitor, ");

    const std::string layout =
        "the canvas at (0, 0), " + std::to_string(monitor.width) + " x " + std::to_string(monitor.height);
    const size_t before = home.logCount(layout);
    ASSERT_NO_FATAL_FAILURE(Click("the toolbar", kFullScreen));
    ASSERT_TRUE(WaitForLog(layout, before)) << Said("the canvas at") << Tail();
    const std::string fullScreen = FullScreenWindow();
    ASSERT_FALSE(fullScreen.empty()) << Tail();
    EXPECT_EQ(Text(WindowOnScreen(fullScreen)), Text(monitor)) << "the full-screen window";

    // A press on the picture sends the toolbar away; the strip takes its place.
    Xdo(OnMonitor(monitor.width / 2, monitor.height / 2) + " click 1");
    const Box strip =
        WaitForWindow([](const Box& box) { return box.width == kStripWidth && box.height == kStripHeight; });
    EXPECT_EQ(Text(strip),
              Text({monitor.x + monitor.width / 2 - kStripWidth / 2, monitor.y, kStripWidth, kStripHeight}))
        << Tail();
    Box bar;
    plugin_test::WindowPlacement placed;
    ASSERT_TRUE(FullScreenBarUnderThePointer(bar, placed)) << "the toolbar does not come back under the pointer at "
                                                           << TopCentre() << ": " << Text(bar) << "\n"
                                                           << Tail();

    // The close button's tooltip, at the monitor's right edge, stays on the monitor: the
    // new window that reaches to the button.
    const Box close = placed.controls.at(std::to_string(kClose));
    const int closeX = bar.x + close.centreX() - placed.window.x;
    const std::vector<Box> withoutTooltip = TopLevels();
    Xdo(OnScreen(closeX, bar.y + close.centreY() - placed.window.y));
    const Box tooltip = WaitForWindow([&](const Box& box) {
        return box.x + box.width >= closeX &&
               std::find(withoutTooltip.begin(), withoutTooltip.end(), box) == withoutTooltip.end();
    });
    ASSERT_GT(tooltip.width, 0) << "no tooltip\n" << Tail();
    EXPECT_TRUE(Within(tooltip, monitor)) << "the close button's tooltip at " << Text(tooltip);

    // The ribbon from the options button.
    size_t fullScreenRibbons = 0;
    ASSERT_TRUE(OpenPopups(
        OnMonitor(monitor.width / 2, monitor.height / 2),
        [&] {
            ASSERT_TRUE(FullScreenBarUnderThePointer(bar, placed)) << Tail();
            fullScreenRibbons = home.logCount("the ribbon: at");
            const Box options = placed.controls.at(std::to_string(kOptions));
            Xdo(OnScreen(bar.x + options.centreX() - placed.window.x, bar.y + options.centreY() - placed.window.y) +
                " click 1");
        },
        [&] { return PointAtPopupControl("the ribbon", kView, fullScreenRibbons, monitor); }))
        << Tail();
    ExpectEveryWindowOnTheMonitor("the ribbon");

    // The toolbar's full-screen button takes the canvas back to the window.
    const std::string back = "the canvas at (0, " + std::to_string(kToolbarBand) + "), " +
                             std::to_string(kAreaWidth) + " x " + std::to_string(kAreaHeight - kToolbarBand);
    const size_t backs = home.logCount(back);
    ASSERT_TRUE(FullScreenBarUnderThePointer(bar, placed)) << Tail();
    const Box button = placed.controls.at(std::to_string(kFullScreen));
    Xdo(OnScreen(bar.x + button.centreX() - placed.window.x, bar.y + button.centreY() - placed.window.y) +
        " click 1");
    ASSERT_TRUE(WaitForLog(back, backs)) << Said("the canvas at") << Tail();
}

// Each monitor pair with the browser on either monitor, with no window manager and under
// twm.
INSTANTIATE_TEST_SUITE_P(
    TwoMonitors, TwoMonitors,
    ::testing::Values(TwoMonitorsCase{"W1280LeftOfW1920BrowserLeft", {1280, 1024}, {1920, 1080}, false, false},
                      TwoMonitorsCase{"W1280LeftOfW1920BrowserRight", {1280, 1024}, {1920, 1080}, true, false},
                      TwoMonitorsCase{"W1280LeftOfW1920BrowserLeftTwm", {1280, 1024}, {1920, 1080}, false, true},
                      TwoMonitorsCase{"W1280LeftOfW1920BrowserRightTwm", {1280, 1024}, {1920, 1080}, true, true},
                      TwoMonitorsCase{"W1024LeftOfW1920BrowserLeft", {1024, 768}, {1920, 1080}, false, false},
                      TwoMonitorsCase{"W1024LeftOfW1920BrowserRight", {1024, 768}, {1920, 1080}, true, false},
                      TwoMonitorsCase{"W1024LeftOfW1920BrowserLeftTwm", {1024, 768}, {1920, 1080}, false, true},
                      TwoMonitorsCase{"W1024LeftOfW1920BrowserRightTwm", {1024, 768}, {1920, 1080}, true, true}),
    [](const ::testing::TestParamInfo<TwoMonitorsCase>& info) { return info.param.name; });

}  // namespace
