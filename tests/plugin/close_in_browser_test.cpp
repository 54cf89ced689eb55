// The end of the session in the test browser: the connecting dialog's Close on its
// disconnected page sends the whole browser window to the service's main page.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "browser_dialog.h"
#include "platform/support/test_files.h"
#include "transport/testhost_fixture.h"

namespace {

// Only the last 3000 characters are kept for failure messages; a shorter text passes whole.
std::string Tail(const std::string& text)
{
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

TEST(CloseInBrowser, TheDisconnectedPagesCloseLeavesForTheMainPage)
{
    toolkit_test::LogHome home;
    test_files::TempDir dir("km-close-browser");
    // The host shows one desktop frame and then runs its CLOSE step, which leads to the
    // disconnected page.
    transport_test::TestHost host(
        {"--plain", "--session-step", "DESKTOP 300x200x32 frames=1", "--session-step", "CLOSE"});
    ASSERT_GT(host.port(), 0);
    {
        // The page is written in its own block so that the file is closed and flushed before
        // EmbedHost reads it.
        std::ofstream page(dir / "page");
        page << "mime application/x-vornhex-kmremotecontrol\nurl https://server/page.html\nsize 480 320\n"
             << "param bughost 127.0.0.1\nparam bugport " << host.port() << "\nparam sslok 0\nparam commv 3\n"
             << "param SessionID sid\nparam machine desk\n";
    }
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page");
    ASSERT_FALSE(browser.waitFor("EMBEDHOST PLUG ADDED", 30000).empty()) << Tail(browser.seen());
    std::string why;
    ASSERT_TRUE(plugin_test::ProceedFromTheOptionsPage(browser, home, why)) << why;
    // The wait ends once the log's last placement of dialog 3 holds control 99, the button clicked
    // below.
    ASSERT_TRUE(plugin_test::WaitForLog(browser, home, [](const std::string& log) {
        return plugin_test::LastDialogPlacement(log, 3).controls.count(99) == 1;
    })) << Tail(home.logText());

    const plugin_test::DialogBox close = plugin_test::LastDialogPlacement(home.logText(), 3).controls.at(99);
    const std::string point = std::to_string(close.centreX()) + " " + std::to_string(close.centreY());
    // The browser echoes the click, which confirms it reached the dialog at that point.
    browser.send("click " + point);
    ASSERT_FALSE(browser.waitFor("EMBEDHOST CLICK " + point, 10000).empty()) << Tail(browser.seen());
    // Once the button's handler has returned: the browser goes to the main page, once.
    ASSERT_FALSE(browser.waitFor("EMBEDHOST NAVIGATE _top /main.html", 10000).empty()) << Tail(browser.seen());
    // The navigation must come through NPN GetURL with the target _top.
    EXPECT_NE(browser.seen().find("EMBEDHOST NPN GetURL /main.html _top"), std::string::npos);
    browser.send("quit");
    EXPECT_EQ(browser.waitFor("EMBEDHOST EXIT", 30000), "EMBEDHOST EXIT 0") << Tail(browser.seen());
    const std::string seen = browser.seen();
    // A second search starting past the first match must find nothing, so exactly one navigation
    // happened.
    const size_t first = seen.find("EMBEDHOST NAVIGATE");
    EXPECT_EQ(seen.find("EMBEDHOST NAVIGATE", first + 1), std::string::npos) << "once";
}

}  // namespace
