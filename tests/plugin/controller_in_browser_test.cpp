// The whole instance in the test browser: a page whose addresses say the browser runs on
// the host leaves for the loopback page and connects nowhere; a page with a host runs the
// session end to end (TLS with the pinned certificate, protocol version 4) and its plug-in
// area shows the host's last frame, directly and through the HTTP proxy that the
// browser's preferences name; once the session is ready the canvas takes the user's
// click and key, each key reaching the host once. The toolbar stands in a band across
// the top of the area, the canvas below it, and the host's lists reach the toolbar.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../transport/tinyproxy_fixture.h"
#include "browser_dialog.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "support/embed_host.h"
#include "support/input_record_audit.h"
#include "support/waits.h"
#include "toolkit/rect.h"
#include "transport/testhost_fixture.h"
#include "window_test_support.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 640;
// The plug-in area: the toolbar's band across the top, below it the picture at 100
// percent with white margins of 10 around it.
constexpr int kMargin = 10;
constexpr int kToolbarBand = 30;
// Sets the X keyboard focus to None: keys go nowhere until a client grabs the keyboard.
constexpr const char* kFocusNowhere =
    KM_PYTHON " -c 'import ctypes; x = ctypes.CDLL(\"libX11.so.6\"); x.XOpenDisplay.restype = ctypes.c_void_p; "
    "d = ctypes.c_void_p(x.XOpenDisplay(None)); x.XSetInputFocus(d, 0, 0, 0); x.XCloseDisplay(d)'";

using plugin_test::LastOf;
using plugin_test::WriteRemotePage;

TEST(ControllerInBrowser, TheLoopbackPageLeavesWithoutAConnection)
{
    transport_test::TestHost host({"--plain"});
    ASSERT_GT(host.port(), 0);
    test_files::TempDir dir("km-controller-loopback");
    WriteRemotePage(dir / "page",
                    {"size 320 200", "param bughost 127.0.0.1", "param bugport " + std::to_string(host.port()),
                     "param sslok 0", "param IPHostPrivate 127.0.0.1", "param IPHostPublic 192.0.2.1",
                     "param IPClientPublic 192.0.2.1", "param RCViewOnly 1"});
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page");
    EXPECT_EQ(browser.waitFor("EMBEDHOST NAVIGATE"),
              "EMBEDHOST NAVIGATE _self /doraviv.html?app=1&type=activex&view=1&loopback=1")
        << LastOf(browser.seen());
    EXPECT_EQ(browser.waitFor("EMBEDHOST NPP_Destroy"), "EMBEDHOST NPP_Destroy -> 0") << "the page left";
    plugin_test::ExpectCleanQuit(browser);
    EXPECT_EQ(host.Event("CONNECTION", 500), "");
}

// Clicks OK on the connecting dialog's options page (an empty registry stores no
// options); the page's auto-close tick hides the dialog at ready.
void Proceed(km_test::EmbedHost& browser, const toolkit_test::LogHome& home)
{
    std::string why;
    ASSERT_TRUE(plugin_test::ProceedFromTheOptionsPage(browser, home, why)) << why;
}

// The session of a page against a host that serves 50 frames of its desktop, through the
// proxy when one is given: the plug-in area comes to show the host's last frame exactly.
void ExpectTheHostsLastFrame(const std::string& name, TinyproxyProcess* proxy = nullptr)
{
    toolkit_test::LogHome home;
    test_files::TempDir dir(name);
    const std::string hostPicture = dir / "host.png";
    transport_test::TestHost host(
        {"--session-step", "DESKTOP 1024x640x32 frames=50 init=lzf4 png=" + hostPicture});
    ASSERT_GT(host.port(), 0);
    ASSERT_FALSE(host.cert().empty());
    if (proxy) {
        ASSERT_TRUE(proxy->Start("", "", host.port())) << proxy->Log();
    }

    Lines lines = {"size " + std::to_string(kScreenWidth + 2 * kMargin) + " " +
                       std::to_string(kToolbarBand + kScreenHeight + 2 * kMargin),
                   "param sslok 1", "param kmcert " + host.cert(), "param bughost 127.0.0.1",
                   "param bugport " + std::to_string(host.port()), "param SessionID sid", "param commv 4",
                   "param DORAVIVCONNDLGAUTOCLOSE 1"};
    if (proxy) {
        lines.push_back("pref network.proxy.type int 1");
        lines.push_back("pref network.proxy.ssl string 127.0.0.1");
        lines.push_back("pref network.proxy.ssl_port int " + std::to_string(proxy->Port()));
    }
    WriteRemotePage(dir / "page", lines);
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST PLUG ADDED").empty()) << LastOf(browser.seen());
    Proceed(browser, home);
    const std::string desktop = plugin_test::WaitForHostEvent(browser, host, "DESKTOP");
    ASSERT_NE(desktop.find(" ok frames=50 "), std::string::npos) << desktop << LastOf(browser.seen());

    // The canvas paints the last frame: snapshots until the picture equals the host's.
    const std::string shot = dir / "shot.png";
    const std::string picture = dir / "picture.png";
    long differing = -1;
    for (int attempt = 0; attempt < 50 && differing != 0; ++attempt) {
        browser.send("snapshot " + shot);
        ASSERT_FALSE(browser.waitFor("EMBEDHOST SNAPSHOT").empty()) << LastOf(browser.seen());
        const std::string crop = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "+" +
                                 std::to_string(kMargin) + "+" + std::to_string(kToolbarBand + kMargin);
        ASSERT_EQ(RunShell("convert " + ShellQuote(shot) + " -crop " + crop + " +repage " + ShellQuote(picture))
                      .exitCode,
                  0);
        differing = toolkit_test::DifferingPixels(picture, hostPicture, Toolkit::Rect{0, 0, kScreenWidth, kScreenHeight});
        if (differing != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(differing, 0) << "pixels differing from the host's last frame";
    if (proxy) {
        EXPECT_NE(proxy->Log().find("CONNECT"), std::string::npos) << proxy->Log();
    }
    plugin_test::ExpectCleanQuit(browser);
    EXPECT_FALSE(host.Event("CLOSED").empty()) << "the session ended with the page";
}

TEST(ControllerInBrowser, ThePluginAreaShowsTheHostsLastFrame)
{
    ExpectTheHostsLastFrame("km-controller-picture");
}

// The browser's script clicks into the picture and types one key once the canvas takes
// input (logged in kmctrl.log; the connecting dialog was confirmed and hid itself at
// ready): the host sees one press and one release of the key, and the canvas still covers
// the area below the toolbar's band (the resize nudges keep the main window's size).
TEST(ControllerInBrowser, AKeyTypedIntoTheReadySessionReachesTheHostOnce)
{
    toolkit_test::LogHome home;
    test_files::TempDir dir("km-controller-key");
    transport_test::TestHost host({"--plain", "--session-step", "DESKTOP 300x200x32 frames=1"});
    ASSERT_GT(host.port(), 0);
    WriteRemotePage(dir / "page",
                    {"size 320 220", "param bughost 127.0.0.1", "param bugport " + std::to_string(host.port()),
                     "param sslok 0", "param commv 3", "param SessionID sid", "param DORAVIVCONNDLGAUTOCLOSE 1"});
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST PLUG ADDED").empty()) << LastOf(browser.seen());
    Proceed(browser, home);
    ASSERT_FALSE(plugin_test::WaitForHostEvent(browser, host, "SCRIPT-DONE").empty()) << LastOf(browser.seen());
    ASSERT_TRUE(plugin_test::WaitForLog(
        browser, home, [](const std::string& log) { return log.find("the canvas takes input") != std::string::npos; }))
        << LastOf(home.logText());

    browser.send("click 160 110");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST CLICK 160 110").empty()) << LastOf(browser.seen());
    browser.send("type a");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST TYPED 1").empty()) << LastOf(browser.seen());
    EXPECT_EQ(host.Event("KEY").substr(2), "1 41 0 0");
    EXPECT_EQ(host.Event("KEY").substr(2), "0 41 0 0");
    EXPECT_EQ(host.Event("KEY", 1000), "") << "each key reaches the host once";
    EXPECT_FALSE(host.SeenEvents("MOUSE").empty()) << "the click reached the host too";

    const std::string log = home.logText();
    const size_t last = log.rfind("the canvas at (");
    ASSERT_NE(last, std::string::npos) << LastOf(log);
    EXPECT_EQ(log.substr(last, log.find('\n', last) - last), "the canvas at (0, 30), 320 x 190");
    plugin_test::ExpectCleanQuit(browser);
    EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(host, km_test::kProcessWaitMs));
}

// The pointer comes to rest over the picture beside the connecting dialog before the
// session is ready (the host answers 5 s late), so it entered the canvas while that was
// disabled and the dialog hides from elsewhere: no crossing is left to give the canvas the
// keyboard. With the user's keyboard focus elsewhere, a click into the picture takes the
// keyboard and the typed key reaches the host.
TEST(ControllerInBrowser, AClickGivesTheKeyboardToACanvasThePointerAlreadyRestsOn)
{
    toolkit_test::LogHome home;
    test_files::TempDir dir("km-controller-resting");
    transport_test::TestHost host(
        {"--plain", "--reply-delay", "5000", "--session-step", "DESKTOP 600x360x32 frames=1"});
    ASSERT_GT(host.port(), 0);
    WriteRemotePage(dir / "page",
                    {"size 640 400", "param bughost 127.0.0.1", "param bugport " + std::to_string(host.port()),
                     "param sslok 0", "param commv 3", "param SessionID sid", "param DORAVIVCONNDLGAUTOCLOSE 1"});
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST PLUG ADDED").empty()) << LastOf(browser.seen());
    Proceed(browser, home);
    const plugin_test::DialogPlacement progress = plugin_test::LastDialogPlacement(home.logText(), 1);
    ASSERT_GT(progress.window.x, 30) << "the resting point lies beside the dialog";
    browser.send("move 30 60");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST MOVED 30 60").empty()) << LastOf(browser.seen());
    ASSERT_EQ(home.logText().find("the canvas takes input"), std::string::npos) << "the session was ready too soon";
    ASSERT_TRUE(plugin_test::WaitForLog(
        browser, home, [](const std::string& log) { return log.find("the canvas takes input") != std::string::npos; }))
        << LastOf(home.logText());

    ASSERT_EQ(RunShell(kFocusNowhere).exitCode, 0);
    browser.send("click 30 60");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST CLICK 30 60").empty()) << LastOf(browser.seen());
    browser.send("type a");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST TYPED 1").empty()) << LastOf(browser.seen());
    const std::string key = plugin_test::WaitForHostEvent(browser, host, "KEY");
    EXPECT_EQ(key.size() > 2 ? key.substr(2) : key, "1 41 0 0") << "the typed key was lost\n" << LastOf(home.logText());
    plugin_test::ExpectCleanQuit(browser);
    EXPECT_TRUE(km_test::HostRecordIsSoundOnceEnded(host, km_test::kProcessWaitMs));
}

TEST(ControllerInBrowser, TheSessionGoesThroughTheBrowsersProxy)
{
    if (!TinyproxyProcess::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    TinyproxyProcess proxy;
    ExpectTheHostsLastFrame("km-controller-proxy", &proxy);
}

}  // namespace

namespace {

// The toolbar's band in the product: the built toolbar's X window across the top of the
// plug-in window and the canvas's below it, each as xwininfo sees it, and the host's
// resolution, monitor, session and on-the-fly steps reaching the toolbar in the order they
// came (the resolution list, the Monitors and Terminal Server buttons shown).
TEST(ControllerInBrowser, TheToolbarStandsAboveTheCanvasAndTheHostsStepsReachIt)
{
    toolkit_test::LogHome home;
    test_files::TempDir dir("km-controller-toolbar");
    transport_test::TestHost host({"--plain", "--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
                                   "PACKET RCTL 101 u32:0,0,16,0,2,2,16,32,1024,768,300,200", "--session-step",
                                   "MONITORS shown=1 list=1:A,2:B", "--session-step",
                                   "WTSINFO console=1 shown=1 list=1:alice:0,2:bob:0", "--session-step",
                                   "ONTHEFLY id=1 ticked=1 changeable=1 label=Clip"});
    ASSERT_GT(host.port(), 0);
    WriteRemotePage(dir / "page",
                    {"size 320 220", "param bughost 127.0.0.1", "param bugport " + std::to_string(host.port()),
                     "param sslok 0", "param commv 3", "param SessionID sid", "param machine desk",
                     "param DORAVIVCONNDLGAUTOCLOSE 1"});
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page");
    const std::string added = browser.waitFor("EMBEDHOST PLUG ADDED ");
    ASSERT_FALSE(added.empty()) << LastOf(browser.seen());
    const unsigned long plug = km_test::EmbedHostXid(added, "EMBEDHOST PLUG ADDED ");
    Proceed(browser, home);
    ASSERT_FALSE(plugin_test::WaitForHostEvent(browser, host, "SCRIPT-DONE").empty()) << LastOf(browser.seen());
    ASSERT_TRUE(plugin_test::WaitForLog(
        browser, home, [](const std::string& log) { return log.find("the canvas takes input") != std::string::npos; }))
        << LastOf(home.logText());
    // The host's steps reached the built toolbar in the order it sent them.
    ASSERT_TRUE(plugin_test::WaitForLog(browser, home, [](const std::string& log) {
        return log.find("V2ORToolBarHandler::RCOnTheFlyOnUpdateItem") != std::string::npos;
    })) << LastOf(home.logText());
    const std::string log = home.logText();
    size_t from = 0;
    for (const char* call : {"2 resolutions, 1 selected", "V2ORToolBarHandler::RemoveAllMonitors",
                             "V2ORToolBarHandler::AddMonitor", "the Monitors button shown",
                             "V2ORToolBarHandler::RemoveAllTerminalServers", "V2ORToolBarHandler::AddTerminalServer",
                             "the Terminal Server button shown", "V2ORToolBarHandler::RCOnTheFlyOnUpdateItem"}) {
        from = log.find(call, from);
        ASSERT_NE(from, std::string::npos) << call << " missing or out of order\n" << LastOf(log);
    }
    EXPECT_EQ(log.find("dropped: the toolbar is not built"), std::string::npos) << LastOf(log);
    EXPECT_EQ(log.find("dropped: no toolbar"), std::string::npos) << LastOf(log);

    // The band: the plug-in window is as high as the area; GTK 2 gives the toolbar and the
    // canvas no X windows of their own (client-side windows), so the picture shows where
    // they stand: the bar's rows 0 to 29 across the whole width, the canvas from row 30 on
    // (white margins beside the host's picture).
    const CommandResult plugInfo = RunShell("xwininfo -id " + std::to_string(plug));
    EXPECT_NE(plugInfo.out.find("Height: 220"), std::string::npos) << plugInfo.out << plugInfo.err;
    const std::string shot = dir / "shot.png";
    browser.send("snapshot " + shot);
    ASSERT_FALSE(browser.waitFor("EMBEDHOST SNAPSHOT").empty()) << LastOf(browser.seen());
    constexpr long kWhite = 0xFFFFFF;
    for (int row : {0, kToolbarBand - 1}) {
        const long edge = toolkit_test::PixelOf(shot, 5, row);
        EXPECT_NE(edge, kWhite) << "row " << row;
        for (int x : {160, 318})
            EXPECT_EQ(toolkit_test::PixelOf(shot, x, row), edge) << "row " << row << " at " << x;
    }
    EXPECT_EQ(toolkit_test::PixelOf(shot, 5, kToolbarBand), kWhite);
    EXPECT_EQ(toolkit_test::PixelOf(shot, 318, kToolbarBand), kWhite);
    EXPECT_NE(toolkit_test::PixelOf(shot, 160, kToolbarBand), kWhite) << "the host's picture";
    EXPECT_NE(log.find("the canvas at (0, 30), 320 x 190"), std::string::npos) << LastOf(log);

    // Built disabled, enabled with the canvas once the session is ready.
    const size_t disabled = log.find("the toolbar is disabled"), enabled = log.find("the toolbar takes input");
    ASSERT_NE(disabled, std::string::npos) << LastOf(log);
    ASSERT_NE(enabled, std::string::npos) << LastOf(log);
    EXPECT_LT(disabled, log.find("the canvas takes input"));
    EXPECT_GT(enabled, disabled);
    plugin_test::ExpectCleanQuit(browser);
}

}  // namespace
