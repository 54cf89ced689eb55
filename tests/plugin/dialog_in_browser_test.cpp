// The connecting dialog of the whole instance in the test browser against the test host:
// the options page inside the plug-in area, OK leading to the progress page and the
// session, the ready texts reaching the dialog, the dialog hiding itself at ready when
// the page asks for that, and the disconnected page when the host ends the session.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "browser_dialog.h"
#include "platform/support/test_files.h"
#include "support/gui_loop.h"
#include "transport/testhost_fixture.h"
#include "window_test_support.h"

namespace {

using plugin_test::DialogBox;

using plugin_test::LastOf;

// A pixel of the browser's window (its plug-in area starts at its origin), 0xRRGGBB.
long PixelOfBrowser(km_test::EmbedHost& browser, const std::string& shot, int x, int y)
{
    browser.send("snapshot " + shot);
    if (browser.waitFor("EMBEDHOST SNAPSHOT").empty())
        return -1;
    return toolkit_test::PixelOf(shot, x, y);
}

// Dark: the dialog's header.
bool Dark(long colour)
{
    return colour >= 0 && ((colour >> 16) & 0xFF) < 0x60 && ((colour >> 8) & 0xFF) < 0x60 && (colour & 0xFF) < 0x60;
}

// A 480 x 320 page for computer "desk" with printing, against the host on that port.
void WritePage(const std::string& path, int port, bool autoClose)
{
    std::ofstream page(path);
    page << "mime application/x-vornhex-kmremotecontrol\nurl https://server/page.html\nsize 480 320\n"
         << "param bughost 127.0.0.1\nparam bugport " << port << "\nparam sslok 0\nparam commv 3\n"
         << "param SessionID sid\nparam machine desk\nparam printing 1\nparam DORAVIVCONNDLGAUTOCLOSE "
         << (autoClose ? 1 : 0) << "\n";
}

void Quit(km_test::EmbedHost& browser)
{
    browser.send("quit");
    EXPECT_EQ(browser.waitFor("EMBEDHOST EXIT"), "EMBEDHOST EXIT 0") << LastOf(browser.seen());
}

TEST(DialogInBrowser, OptionsPageThenProgressThenHiddenAtReady)
{
    toolkit_test::LogHome home;  // an empty registry: no stored options
    test_files::TempDir dir("km-dialog-browser");
    transport_test::TestHost host({"--plain", "--session-step", "DESKTOP 300x200x32 frames=1"});
    ASSERT_GT(host.port(), 0);
    WritePage(dir / "page", host.port(), true);
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST PLUG ADDED").empty()) << LastOf(browser.seen());

    // The options page, centred in the area once the area has its size; the session
    // waits for the user.
    const plugin_test::DialogPlacement options = plugin_test::WaitForDialogPage(browser, home, 0);
    ASSERT_EQ(options.page, 0) << LastOf(home.logText());
    EXPECT_EQ(options.window.x, (480 - options.window.width) / 2);
    EXPECT_EQ(options.window.y, (320 - options.window.height) / 2);
    EXPECT_GE(options.window.width, 394);
    EXPECT_GE(options.window.height, 220);
    // GTK's child windows are drawn by the client (no X window of their own): the
    // dialog's dark header shows at the logged place, the area's background beside it.
    const std::string shot = dir / "shot.png";
    const DialogBox& window = options.window;
    EXPECT_TRUE(Dark(PixelOfBrowser(browser, shot, window.x + 10, window.y + 10)));
    EXPECT_FALSE(Dark(toolkit_test::PixelOf(shot, window.x - 4, window.y + 10)));
    EXPECT_EQ(host.Event("CONNECTION", 500), "") << "nothing connects before the user proceeds";

    std::string why;
    ASSERT_TRUE(plugin_test::ProceedFromTheOptionsPage(browser, home, why)) << why;
    ASSERT_FALSE(plugin_test::WaitForHostEvent(browser, host, "CONNECTION").empty()) << "OK started the session";

    // Ready: the texts reach the dialog (the title stays out of its log), and with the
    // auto-close tick the dialog hides itself and the canvas takes input.
    ASSERT_TRUE(plugin_test::WaitForLog(
        browser, home, [](const std::string& log) { return log.find("the canvas takes input") != std::string::npos; }))
        << LastOf(home.logText());
    const std::string log = home.logText();
    EXPECT_NE(log.find("the connecting dialog's caption: Connected\n"), std::string::npos) << LastOf(log);
    EXPECT_NE(log.find("the connecting dialog's title: Ready.\n"), std::string::npos) << LastOf(log);
    EXPECT_EQ(home.logCount("Ready."), 1u) << "only the title says it";
    EXPECT_TRUE(km_test::RunLoopUntil(
        [&] { return !Dark(PixelOfBrowser(browser, shot, window.x + 10, window.y + 10)); }))
        << "the dialog's window is hidden";
    Quit(browser);
}

// Without the auto-close tick the dialog stays on the ready page; when the host ends the
// session it shows the disconnected page with its Close button, which leaves for the main
// page.
TEST(DialogInBrowser, TheHostEndingTheSessionShowsTheDisconnectedPage)
{
    toolkit_test::LogHome home;
    test_files::TempDir dir("km-dialog-closed");
    transport_test::TestHost host(
        {"--plain", "--session-step", "DESKTOP 300x200x32 frames=1", "--session-step", "CLOSE"});
    ASSERT_GT(host.port(), 0);
    WritePage(dir / "page", host.port(), false);
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST PLUG ADDED").empty()) << LastOf(browser.seen());
    std::string why;
    ASSERT_TRUE(plugin_test::ProceedFromTheOptionsPage(browser, home, why)) << why;

    ASSERT_TRUE(plugin_test::WaitForLog(browser, home, [](const std::string& log) {
        return plugin_test::LastDialogPlacement(log, 3).controls.count(99) == 1;
    })) << LastOf(home.logText());
    const std::string log = home.logText();
    EXPECT_NE(log.find("the connecting dialog: page 2 at"), std::string::npos) << "ready first";
    EXPECT_EQ(log.find("onConnectingDialogHide"), std::string::npos) << "no auto-close at ready";
    const plugin_test::DialogPlacement closed = plugin_test::LastDialogPlacement(log, 3);
    // (Painted once the layout that the dialog's hiding and showing again asked for is done.)
    EXPECT_TRUE(km_test::RunLoopUntil(
        [&] { return Dark(PixelOfBrowser(browser, dir / "shot.png", closed.window.x + 10, closed.window.y + 10)); }));

    // Close, once its handler has returned, sends the whole browser window to the service's
    // main page, once.
    const std::string point = std::to_string(closed.controls.at(99).centreX()) + " " +
                              std::to_string(closed.controls.at(99).centreY());
    browser.send("click " + point);
    ASSERT_FALSE(browser.waitFor("EMBEDHOST CLICK " + point).empty()) << LastOf(browser.seen());
    ASSERT_FALSE(browser.waitFor("EMBEDHOST NAVIGATE _top /main.html").empty()) << LastOf(browser.seen());
    EXPECT_NE(browser.seen().find("EMBEDHOST NPN GetURL /main.html _top"), std::string::npos);
    Quit(browser);
    const std::string seen = browser.seen();
    EXPECT_EQ(seen.find("EMBEDHOST NAVIGATE", seen.find("EMBEDHOST NAVIGATE") + 1), std::string::npos) << "once";
}

// The dialog was made inside the main window's creation, before GTK had sized the area:
// it took the area for 1 px wide and cut any name wider than about 250 px, also once the
// area had room ("workstation-042.engineering.co..."). It follows the area's real width.
TEST(DialogInBrowser, AComputerNameThatFitsTheAreaIsShownWhole)
{
    const std::string name = "workstation-042.engineering.corp.example.com";
    toolkit_test::LogHome home;
    test_files::TempDir dir("km-dialog-name");
    transport_test::TestHost host({"--plain"});
    ASSERT_GT(host.port(), 0);
    plugin_test::WriteRemotePage(dir / "page", {"size 640 480", "param bughost 127.0.0.1",
                                                "param bugport " + std::to_string(host.port()), "param sslok 0",
                                                "param commv 3", "param SessionID sid", "param machine " + name});
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST PLUG ADDED").empty()) << LastOf(browser.seen());
    const plugin_test::DialogPlacement options = plugin_test::WaitForDialogPage(browser, home, 0);
    ASSERT_EQ(options.page, 0) << LastOf(home.logText());

    // "the connecting dialog's computer name: NAME, N px in a dialog W px wide", as shown.
    const std::string said = "the connecting dialog's computer name: ";
    std::string shown;
    int nameWidth = 0, dialogWidth = 0;
    const auto lastShown = [&](const std::string& log) {
        const size_t at = log.rfind(said);
        if (at == std::string::npos)
            return false;
        const std::string line = log.substr(at + said.size(), log.find('\n', at) - at - said.size());
        const size_t comma = line.rfind(", ");
        shown = line.substr(0, comma);
        return comma != std::string::npos &&
               std::sscanf(line.c_str() + comma, ", %d px in a dialog %d px wide", &nameWidth, &dialogWidth) == 2 &&
               shown == name;
    };
    EXPECT_TRUE(plugin_test::WaitForLog(browser, home, lastShown)) << "shown as \"" << shown << "\"\n"
                                                                    << LastOf(home.logText());
    EXPECT_EQ(shown, name);
    EXPECT_GT(nameWidth, 250) << "wider than a 1 px area left it";
    EXPECT_LT(nameWidth, dialogWidth);
    // The dialog as wide as it said, inside the area.
    plugin_test::DialogPlacement placed;
    EXPECT_TRUE(plugin_test::WaitForLog(browser, home, [&](const std::string& log) {
        placed = plugin_test::LastDialogPlacement(log, 0);
        return placed.window.width == dialogWidth;
    })) << LastOf(home.logText());
    EXPECT_GE(placed.window.x, 0);
    EXPECT_LE(placed.window.x + placed.window.width, 640);
    Quit(browser);
}

}  // namespace
