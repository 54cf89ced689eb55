// The fixture of the tests that give the user's keys and pointer to the whole product in
// the test browser against the test host's capture (xdotool through the X server). Each
// test file of the suite that includes it gets its own copy (an anonymous namespace).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browser_bounds.h"
#include "browser_dialog.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "support/embed_host.h"
#include "support/input_record_audit.h"
#include "support/waits.h"
#include "transport/testhost_fixture.h"
#include "window_test_support.h"

namespace {

using Lines = std::vector<std::string>;
using plugin_test::DialogBox;

// The screen of the suite's X server.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The toolbar's band across the top of the plug-in area, in a window.
constexpr int kToolbarBand = 30;
// Toolbar controls (ids of toolbar/toolbar_element_ids.h and of the zoom panel).
constexpr unsigned kPin = 6, kOptions = 7, kFullScreen = 32, kView = 33;
constexpr unsigned kZoomAuto = 133, kZoomActual = 134, kZoomIn = 135;
// The key typed last, after each case: X, and its virtual-key code.
constexpr const char* kSentinelKey = "x";
constexpr const char* kSentinelCode = "58";

// The command that prints the id of the window that xdotool's search finds, once another
// program has mapped it.
inline std::string WaitForWindow(const std::string& search)
{
    return "timeout " + std::to_string(km_test::kProcessWaitMs / 1000) + " xdotool search --sync " + search;
}

// The window that has the X focus (PointerRoot is 1 in the X protocol).
inline unsigned long XFocusWindow()
{
    return std::strtoul(RunShell("xdotool getwindowfocus -f").out.c_str(), nullptr, 10);
}

// The host's CLIPBOARD line holds an ASCII text as UTF-16LE in hex, with its closing zero.
inline std::string Utf16Hex(const std::string& ascii)
{
    std::string hex;
    hex.reserve(ascii.size() * 4 + 4);
    char pair[8];
    for (const char c : ascii) {
        std::snprintf(pair, sizeof pair, "%02x00", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex + "0000";
}

// Where a drag from the picture is let go, as xdotool's moves (and keys) after the press.
struct LetGoPlace {
    const char* name;
    std::string drag;
};
// xdotool's buttons and the wire's: left, middle, right.
struct DragButton {
    const char* xdo;
    int wire;
};

class InputInBrowser : public ::testing::Test {
protected:
    // The product on a page of that size against a host that serves `desktop` (further
    // host options after it); returns once the host told `ready` and the canvas takes input.
    // `onTheOptionsPage` runs while the connecting dialog's options page shows, before its OK.
    void Start(int width, int height, const std::string& desktop, const Lines& hostOptions = {},
               const std::string& ready = "SCRIPT-DONE",
               const std::function<void(const DialogBox& page)>& onTheOptionsPage = nullptr)
    {
        Lines options{"--session-step", desktop};
        if (!overTls)
            options.insert(options.begin(), "--plain");
        options.insert(options.end(), hostOptions.begin(), hostOptions.end());
        host = std::make_unique<transport_test::TestHost>(options);
        ASSERT_GT(host->port(), 0);
        Lines page{"size " + std::to_string(width) + " " + std::to_string(height), "param bughost 127.0.0.1",
                   "param bugport " + std::to_string(host->port()), "param commv 3", "param SessionID sid",
                   "param machine desk", "param DORAVIVCONNDLGAUTOCLOSE 1"};
        if (overTls)
            page.insert(page.end(), {"param sslok 1", "param kmcert " + host->cert()});
        else
            page.push_back("param sslok 0");
        plugin_test::WriteRemotePage(dir / "page", page);
        browser = std::make_unique<km_test::EmbedHost>(plugin_test::PluginUnderTest(), dir / "page", browserOptions);
        socket = browser->waitForSocket();
        ASSERT_NE(socket, 0u);
        ASSERT_FALSE(browser->waitFor("EMBEDHOST PLUG ADDED").empty()) << Tail();
        if (onTheOptionsPage) {
            const plugin_test::DialogPlacement page = plugin_test::WaitForDialogPage(*browser, home, 0);
            ASSERT_EQ(page.page, 0) << "no options page\n" << Tail();
            onTheOptionsPage(page.window);
        }
        std::string why;
        ASSERT_TRUE(plugin_test::ProceedFromTheOptionsPage(*browser, home, why)) << why;
        ASSERT_FALSE(plugin_test::WaitForHostEvent(*browser, *host, ready).empty()) << Tail();
        ASSERT_TRUE(WaitForLog("the canvas takes input", 0)) << Tail();
        browserWindow = WindowUnderPointer(InArea(1, 1));
    }

    void TearDown() override
    {
        if (!browser)
            return;
        browser->send("quit");
        browser->waitForExit();
        // The session ended with the browser: the host's whole record is audited.
        if (host && !HasFatalFailure()) {
            EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(*host, km_test::kProcessWaitMs)) << Tail();
        }
    }

    // For a failure's message: what ended the session, if it ended (the library's lines
    // about the connection's end and the host's last lines), then the log's end.
    std::string Tail() const
    {
        static const char* const ending[] = {
            "the connection is closed", "The host closed the connection", "The connection failed",
            "rotocol error",            "Error (in ",                     "timed out",
            " is full: ",               "the host takes no input",        "the mouse sender",
        };
        const std::string log = home.logText();
        std::istringstream lines(log);
        std::string said;
        for (std::string line; std::getline(lines, line);)
            if (std::any_of(std::begin(ending), std::end(ending),
                            [&](const char* text) { return line.find(text) != std::string::npos; }))
                said += line + "\n";
        return "the library on the connection:\n" + said + "the host's last lines:\n" +
               (host ? host->LastEvents() : std::string()) + "the log's end:\n" + plugin_test::LastOf(log);
    }

    // Waits until the library's log holds more than `count` lines with `text`.
    bool WaitForLog(const std::string& text, size_t count)
    {
        return plugin_test::WaitForLog(*browser, home, [&](const std::string&) { return home.logCount(text) > count; });
    }

    // xdotool with these arguments (shell words); the browser's lines are read meanwhile.
    void Xdo(const std::string& arguments)
    {
        const CommandResult run = RunShell("xdotool " + arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments << ": " << run.err;
        plugin_test::ReadBrowserLines(*browser, 20);
    }
    // The pointer to (x, y) of the plug-in area, or of the screen.
    std::string InArea(int x, int y) const
    {
        return "mousemove --window " + std::to_string(socket) + " " + std::to_string(x) + " " + std::to_string(y);
    }
    static std::string OnScreen(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y); }

    // The pointer onto the picture (a move to a point of it) from a point outside the
    // canvas (the screen's corner outside the browser, unless given): the canvas has the
    // keyboard once it says so. (Where the X focus rests on the canvas's top-level, as on
    // the full-screen window that holds it itself, the keyboard may have come back through
    // the focus before.)
    void EnterCanvas(const std::string& move, const std::string& from = OnScreen(kScreenWidth - 1, kScreenHeight - 1))
    {
        Xdo(from + " " + move);
        ASSERT_TRUE(WaitUntilTheCanvasHasTheKeyboard()) << Tail();
    }

    // Host options: once a key packet with these fields came, the host stops reading until
    // the file `go` exists, and floods the session with 201 packets meanwhile (their echoes
    // fill the session's RCTL ring; its small window keeps what the connection takes first
    // small); its sends wait as long as the test does.
    static Lines HostThatHolds(const std::string& keyFields, const std::string& go)
    {
        return {"--rcvbuf", "4096", "--mss", "536", "--io-timeout", std::to_string(km_test::kProcessWaitMs / 1000),
                "--session-step", transport_test::Waiting("EXPECT RCTL 301 " + keyFields), "--session-step",
                "HOLD " + go, "--session-step", "PACKET RCTL 201 repeat=200000 pack", "--session-step",
                transport_test::Waiting("BARRIER")};
    }

    // The pointer to that point, once the canvas has the keyboard there (keys pressed as
    // it comes would count as held before).
    void OnTheCanvas(const std::string& at)
    {
        Xdo(at);
        ASSERT_TRUE(WaitUntilTheCanvasHasTheKeyboard()) << "the canvas does not take the keyboard\n" << Tail();
    }
    // Whether the canvas said last that it has the keyboard, once it did.
    bool WaitUntilTheCanvasHasTheKeyboard()
    {
        return plugin_test::WaitForLog(*browser, home, [](const std::string& log) {
            const auto last = [&log](const char* text) {
                const size_t at = log.rfind(text);
                return at == std::string::npos ? -1L : static_cast<long>(at);
            };
            return last("the canvas has the keyboard") >
                   std::max(last("the canvas lost the keyboard"), last("the canvas moves to another window"));
        });
    }
    // X typed at that point of the picture: once the host has it, it has every event the
    // user made before it (the session sends all input in order).
    void Marker(const std::string& at)
    {
        ASSERT_NO_FATAL_FAILURE(OnTheCanvas(at));
        Xdo(std::string("key ") + kSentinelKey);
        ASSERT_EQ(HostKey("0", kSentinelCode), "0") << "no marker\n" << Tail();
    }
    // Each button pressed at `picture` and let go at each place: the host gets one release
    // for its press (the marker typed on the picture after each closes it).
    void ExpectOneReleaseForEachPress(const std::string& picture, const std::vector<LetGoPlace>& places,
                                      const std::vector<DragButton>& buttons);
    // The presses (1) and releases (2) of that button (as the wire names it) among the
    // host's mouse packets after the first `from`, in order.
    std::string PressesAndReleasesSince(size_t from, int button) const
    {
        const Lines mouse = host->SeenEvents("MOUSE");
        std::string seen;
        for (size_t i = from; i < mouse.size(); ++i) {
            std::istringstream words(mouse[i]);
            int connection = 0, x = 0, y = 0, action = 0, pressed = 0;
            if (words >> connection >> x >> y >> action >> pressed && pressed == button && (action == 1 || action == 2))
                seen += std::string(seen.empty() ? "" : " ") + std::to_string(action);
        }
        return seen;
    }

    // How many lines starting with `line` the browser printed, of those read so far (by
    // any wait).
    size_t BrowserSaid(const std::string& line) const
    {
        const std::string seen = "\n" + browser->seen();
        size_t count = 0;
        for (size_t at = seen.find("\n" + line); at != std::string::npos; at = seen.find("\n" + line, at + 1))
            ++count;
        return count;
    }
    // Waits until the browser printed more than `before` lines starting with `line`.
    bool WaitForBrowserLine(const std::string& line, size_t before)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(km_test::kProcessWaitMs);
        while (BrowserSaid(line) <= before) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            plugin_test::ReadBrowserLines(*browser, 50);
        }
        return true;
    }

    // The lines of the library's log that hold `text`.
    std::string Said(const std::string& text) const
    {
        std::istringstream log(home.logText());
        std::string lines;
        for (std::string line; std::getline(log, line);)
            if (line.find(text) != std::string::npos)
                lines += line + "\n";
        return lines;
    }

    // The page's plug-in area resized; the canvas laid out below the toolbar's band.
    void Resize(int width, int height)
    {
        const std::string layout = "the canvas at (0, " + std::to_string(kToolbarBand) + "), " +
                                   std::to_string(width) + " x " + std::to_string(height - kToolbarBand);
        const size_t before = home.logCount(layout);
        browser->send("size " + std::to_string(width) + " " + std::to_string(height));
        ASSERT_TRUE(WaitForLog(layout, before)) << Tail();
    }

    // Where the log places control `id` of a window (the last placement line, once there
    // are more than `after` of them), on the screen or in the plug-in area: a move there,
    // or "" when none came within `seconds`.
    std::string PlacedControl(const std::string& window, unsigned id, bool onScreen, size_t after, int seconds = 30,
                              DialogBox* windowBox = nullptr)
    {
        plugin_test::WindowPlacement placed;
        plugin_test::WaitForLog(
            *browser, home,
            [&](const std::string& log) {
                placed = plugin_test::LastPlacement(log, window + ":");
                return home.logCount(window + ": at") > after && placed.found && placed.controls.count(std::to_string(id));
            },
            seconds * 1000);
        if (!placed.controls.count(std::to_string(id)))
            return "";
        const DialogBox box = placed.controls.at(std::to_string(id));
        if (windowBox)
            *windowBox = placed.window;
        return onScreen ? OnScreen(box.centreX(), box.centreY()) : InArea(box.centreX(), box.centreY());
    }
    // A click on control `id` of a window in the plug-in area.
    void Click(const std::string& window, unsigned id)
    {
        const std::string move = PlacedControl(window, id, false, 0);
        ASSERT_FALSE(move.empty()) << window << " shows no control " << id << "\n" << Tail();
        Xdo(move + " click 1");
    }
    // A click on control `id` of a popup on the screen, once the X server shows the popup
    // itself under the pointer there (the log places it first; the tooltip of the button
    // that opened it may still lie over it); the pointer goes there at once, since a popup
    // that the pointer does not visit for two seconds closes itself. False when it did not
    // show.
    bool ClickOnPopup(const std::string& window, unsigned id, size_t after)
    {
        DialogBox popup;
        const std::string move = PlacedControl(window, id, true, after, 10, &popup);
        if (move.empty())
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (TopLevelUnderPointer(move) != popup) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }
        Xdo(move + " click 1");
        return true;
    }
    // Where the top-level window under the pointer lies on the screen after the move (no
    // box when the pointer is over the root window).
    DialogBox TopLevelUnderPointer(const std::string& move)
    {
        Xdo(move);
        const CommandResult run =
            RunShell(std::string(KM_PYTHON) + " " + KM_SOURCE_DIR + "/tests/support/window_under_pointer.py");
        DialogBox box;
        if (std::sscanf(run.out.c_str(), "%d %d %d %d", &box.x, &box.y, &box.width, &box.height) != 4)
            return DialogBox{};
        return box;
    }
    // The top-level window under the pointer after the move (xdotool names the top-level
    // window or, as it finds them, one of its children).
    std::string WindowUnderPointer(const std::string& move)
    {
        const CommandResult run = RunShell("xdotool " + move + " getmouselocation --shell");
        plugin_test::ReadBrowserLines(*browser, 20);
        const size_t at = run.out.find("WINDOW=");
        return at == std::string::npos ? "" : TopLevel(run.out.substr(at + 7, run.out.find('\n', at) - at - 7));
    }
    // The child of the root window that holds `window` (decimal X ids).
    static std::string TopLevel(std::string window)
    {
        // (xwininfo waits for a click on a window when given none: the root is "0".)
        for (int depth = 0; depth < 16 && std::strtoul(window.c_str(), nullptr, 10) != 0; ++depth) {
            const std::string info = RunShell("xwininfo -children -id " + window).out;
            const auto idAfter = [&](const std::string& label) {
                const size_t at = info.find(label);
                return at == std::string::npos ? 0UL : std::strtoul(info.c_str() + at + label.size(), nullptr, 16);
            };
            const unsigned long root = idAfter("Root window id: "), parent = idAfter("Parent window id: ");
            if (root == 0 || parent == 0 || parent == root)
                return window;
            window = std::to_string(parent);
        }
        return window;
    }

    // The zoom panel opened as a user opens it: the toolbar's options, the ribbon's View.
    // A popup that closed itself meanwhile (the machine was slow) is opened once more.
    void OpenZoomPanel()
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const size_t ribbons = home.logCount("the ribbon: at");
            const size_t panels = home.logCount("the zoom panel: at");
            ASSERT_NO_FATAL_FAILURE(Click("the toolbar", kOptions));
            if (ClickOnPopup("the ribbon", kView, ribbons) &&
                !PlacedControl("the zoom panel", kZoomIn, true, panels, 10).empty())
                return;
        }
        FAIL() << "no zoom panel\n" << Said(": at (") << Tail();
    }
    // The toolbar's options pressed again: the ribbon and the zoom panel go.
    void CloseZoomPanel()
    {
        const std::string zoomIn = PlacedControl("the zoom panel", kZoomIn, true, 0);
        ASSERT_NO_FATAL_FAILURE(Click("the toolbar", kOptions));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (WindowUnderPointer(zoomIn) != browserWindow)
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the zoom panel stays\n" << Tail();
    }
    // A click on the zoom panel's button; the zoom it set.
    void ClickZoom(unsigned id, const std::string& zoom)
    {
        const std::string said = "the picture at " + zoom;
        const size_t before = home.logCount("the picture at ");
        // A panel that closed itself before the pointer reached it (the machine was slow)
        // is opened again.
        bool clicked = false;
        for (int attempt = 0; attempt < 3 && !(clicked = ClickOnPopup("the zoom panel", id, 0)); ++attempt)
            ASSERT_NO_FATAL_FAILURE(OpenZoomPanel());
        ASSERT_TRUE(clicked) << "the zoom panel closed\n" << Tail();
        ASSERT_TRUE(plugin_test::WaitForLog(*browser, home, [&](const std::string& log) {
            const size_t last = log.rfind("the picture at ");
            return home.logCount("the picture at ") > before && log.compare(last, said.size(), said) == 0;
        })) << "not " << said << "\n" << Tail();
    }
    // Zoom in, `steps` times, from `from` percent.
    void ZoomIn(int from, int steps)
    {
        for (int step = 1; step <= steps; ++step)
            ASSERT_NO_FATAL_FAILURE(ClickZoom(kZoomIn, std::to_string(from + 10 * step) + "%"));
    }

    // The full-screen window (the product names it), once there is one.
    std::string FullScreenWindow()
    {
        const CommandResult found = RunShell(WaitForWindow("--name '^Zelvaro$'"));
        return found.out.substr(0, found.out.find('\n'));
    }

    // Full screen from the toolbar's button; the full-screen toolbar's placement, at the
    // top of the screen.
    plugin_test::WindowPlacement EnterFullScreen()
    {
        const std::string layout = "the canvas at (0, 0), " + std::to_string(kScreenWidth) + " x " +
                                   std::to_string(kScreenHeight);
        const size_t before = home.logCount(layout);
        Click("the toolbar", kFullScreen);
        EXPECT_TRUE(WaitForLog(layout, before)) << Tail();
        plugin_test::WindowPlacement bar;
        EXPECT_TRUE(plugin_test::WaitForLog(*browser, home, [&](const std::string& log) {
            bar = plugin_test::LastPlacement(log, "the toolbar:");
            return bar.window.y == 0 && bar.window.width == kScreenWidth && bar.controls.count(std::to_string(kFullScreen));
        })) << Tail();
        return bar;
    }

    // The pointer at the top centre of the screen until the full-screen toolbar lies under
    // it there: where the toolbar slid away (its two seconds ran out while the pointer was
    // elsewhere, as on a busy machine) its nubbin waits there and brings it back. With the
    // pointer on it the toolbar stays, and a click on its controls goes there directly.
    bool FullScreenToolbarUnderThePointer()
    {
        const std::string top = OnScreen(kScreenWidth / 2, 2);
        return plugin_test::WaitForLog(*browser, home, [&](const std::string& log) {
            const plugin_test::WindowPlacement bar = plugin_test::LastPlacement(log, "the toolbar:");
            return bar.found && bar.window.y == 0 && bar.window.width == kScreenWidth &&
                   TopLevelUnderPointer(top) == bar.window;
        });
    }

    // The keys the host holds down ("VK" in hexadecimal) after every KEY it got that an
    // Event call went past.
    Lines HeldOnHost() const
    {
        std::map<std::string, bool> down;
        for (const std::string& event : host->SeenEvents("KEY")) {
            std::istringstream words(event);
            std::string connection, pressed, vk;
            words >> connection >> pressed >> vk;
            down[vk] = pressed == "1";
        }
        Lines held;
        for (const auto& [vk, isDown] : down)
            if (isDown)
                held.push_back(vk);
        return held;
    }

    // Waits for the host's KEY event "down vk ..."; its modifiers, "" when none came.
    std::string HostKey(const std::string& down, const std::string& vk)
    {
        const std::string head = down + " " + vk + " ";
        for (std::string event; !(event = plugin_test::WaitForHostEvent(*browser, *host, "KEY")).empty();) {
            const std::string rest = event.substr(event.find(' ') + 1);
            if (rest.compare(0, head.size(), head) == 0)
                return rest.substr(rest.rfind(' ') + 1);
        }
        return "";
    }

    // The host's next mouse packet (action -1 when none came).
    struct MouseEvent {
        std::string text;
        int x = -1, y = -1, action = -1;
    };
    MouseEvent NextMouse()
    {
        MouseEvent event;
        event.text = plugin_test::WaitForHostEvent(*browser, *host, "MOUSE");
        std::istringstream words(event.text);
        int connection = 0;
        if (!(words >> connection >> event.x >> event.y >> event.action))
            event.action = -1;
        return event;
    }

    // Types the last key into the canvas: its press carries no modifier, and once its
    // release came the host holds nothing down.
    void ExpectNothingHeldAndAPlainKey()
    {
        Xdo(std::string("key ") + kSentinelKey);
        EXPECT_EQ(HostKey("1", kSentinelCode), "0") << "the next key carries a stale modifier";
        EXPECT_EQ(HostKey("0", kSentinelCode), "0");
        EXPECT_EQ(HeldOnHost(), Lines{}) << "keys left down on the host";
    }

    // Start: the host speaks TLS, its certificate pinned by the page.
    bool overTls = false;
    // Start: further options of the test browser (where its window opens: --at X,Y).
    Lines browserOptions;
    toolkit_test::LogHome home;
    test_files::TempDir dir{"km-input-browser"};
    std::unique_ptr<transport_test::TestHost> host;
    std::unique_ptr<km_test::EmbedHost> browser;
    unsigned long socket = 0;
    std::string browserWindow;  // the browser's top-level X window
};

}  // namespace
