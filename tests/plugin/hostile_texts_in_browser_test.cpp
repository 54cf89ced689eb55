// What a page or a host sends never holds the test browser: a machine name of 4,000
// characters or of 255 line breaks, page texts of 100 KB, host lines of 64 KiB, 100,000
// on-the-fly ids, one on-the-fly item sent 100,000 times and 300 console switches.
// Throughout each run the browser's main thread answers every status request and
// NPP_Destroy returns, within bounds only a fault reaches (browser_bounds.h); the
// connecting dialog stays inside the plug-in area with OK and Cancel in reach.
// (Named BrowserBounds: scripts/test runs them on the release build too.)
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser_bounds.h"
#include "browser_dialog.h"
#include "platform/support/test_files.h"
#include "support/embed_host.h"
#include "transport/testhost_fixture.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kAreaWidth = 640, kAreaHeight = 480;
constexpr unsigned kOkID = 97, kCancelID = 95;
// Generous: a sanitized build on a busy machine.
constexpr int kSessionWaitMs = 180000;

std::string Tail(const std::string& text)
{
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

bool Inside(const plugin_test::DialogBox& box, int left, int top, int right, int bottom)
{
    return box.x >= left && box.y >= top && box.x + box.width <= right && box.y + box.height <= bottom;
}

// The test host with these options and the test browser with a page for it (plain,
// protocol version 3, the dialog hiding itself at ready) holding these further lines.
// Everything the run waits for is waited for asking the browser's status meanwhile.
class BrowserRun {
public:
    BrowserRun(const std::vector<std::string>& hostOptions, const Lines& pageLines) : m_dir("km-bounds")
    {
        std::vector<std::string> options = {"--plain"};
        options.insert(options.end(), hostOptions.begin(), hostOptions.end());
        m_host = std::make_unique<transport_test::TestHost>(options);
        std::ofstream page(m_dir / "page");
        page << "mime application/x-vornhex-kmremotecontrol\nurl https://server/page.html\nsize " << kAreaWidth << " "
             << kAreaHeight << "\nparam bughost 127.0.0.1\nparam bugport " << m_host->port()
             << "\nparam sslok 0\nparam commv 3\nparam SessionID sid\nparam DORAVIVCONNDLGAUTOCLOSE 1\n";
        for (const std::string& line : pageLines)
            page << line << "\n";
        page.close();
        m_browser = std::make_unique<km_test::EmbedHost>(plugin_test::PluginUnderTest(), m_dir / "page");
        m_watch = std::make_unique<plugin_test::ResponsivenessWatch>(*m_browser);
    }

    transport_test::TestHost& host() { return *m_host; }
    km_test::EmbedHost& browser() { return *m_browser; }
    std::string log() const { return m_home.logText(); }

    // Until the log satisfies `done`; false when the time ran out or the browser stopped
    // answering.
    bool WaitForLog(const std::function<bool(const std::string&)>& done, int timeoutMs = kSessionWaitMs)
    {
        return m_watch->AskUntil([&] { return done(log()); }, timeoutMs);
    }
    // The host's next event of that name ("" when none came in time, or, with
    // untilClosed, when the host closed the session first).
    std::string WaitForHostEvent(const std::string& event, int timeoutMs = kSessionWaitMs, bool untilClosed = false)
    {
        std::string line;
        m_watch->AskUntil(
            [&] {
                line = m_host->Event(event, 20);
                return !line.empty() || (untilClosed && !m_host->SeenEvents("CLOSED").empty());
            },
            timeoutMs);
        return line;
    }
    // The options page once it shows inside the area.
    plugin_test::DialogPlacement OptionsPage()
    {
        plugin_test::DialogPlacement options;
        WaitForLog([&](const std::string& text) {
            options = plugin_test::LastDialogPlacement(text, 0);
            return options.page == 0 && options.window.x >= 0 && options.window.y >= 0;
        });
        return options;
    }
    // Clicks OK on the options page and waits for the progress page; false with why.
    bool Proceed(std::string& why)
    {
        const plugin_test::DialogPlacement options = OptionsPage();
        if (options.page != 0 || !options.controls.count(kOkID)) {
            why = "no options page with OK\n" + Tail(log());
            return false;
        }
        const plugin_test::DialogBox ok = options.controls.at(kOkID);
        m_browser->send("click " + std::to_string(ok.centreX()) + " " + std::to_string(ok.centreY()));
        if (!WaitForLog([](const std::string& text) { return plugin_test::LastDialogPlacement(text, 1).page == 1; })) {
            why = "no progress page after OK\n" + Tail(log());
            return false;
        }
        return true;
    }

    // The end: the main thread never held, NPP_Destroy ended, nothing of the browser left.
    void ExpectBoundedEnd()
    {
        EXPECT_TRUE(m_watch->Ask()) << Tail(m_browser->seen());
        EXPECT_LT(m_watch->SlowestMs(), plugin_test::kStatusHangMs) << m_watch->Summary();
        const int destroyMs = plugin_test::DestroyTimed(*m_browser);
        EXPECT_GE(destroyMs, 0) << Tail(m_browser->seen());
        EXPECT_LT(destroyMs, plugin_test::kDestroyHangMs);
        m_browser->send("quit");
        EXPECT_EQ(m_browser->waitFor("EMBEDHOST EXIT"), "EMBEDHOST EXIT 0") << Tail(m_browser->seen());
        EXPECT_EQ(m_browser->waitForExit(), 0);
        EXPECT_NE(m_browser->seen().find("EMBEDHOST LEFT allocations 0 objects 0 preferences 0 strings 0"),
                  std::string::npos);
    }

private:
    toolkit_test::LogHome m_home;
    test_files::TempDir m_dir;
    std::unique_ptr<transport_test::TestHost> m_host;
    std::unique_ptr<km_test::EmbedHost> m_browser;
    std::unique_ptr<plugin_test::ResponsivenessWatch> m_watch;
};

// 4,000 characters made the dialog's back buffer 52,194 pixels wide: the X server refused
// it and GDK ended the browser.
TEST(BrowserBounds, AMachineNameOf4000CharactersLeavesTheDialogInTheAreaWithOkInReach)
{
    BrowserRun run({"--session-step", "DESKTOP 300x200x32 frames=1"}, {"param machine " + std::string(4000, 'W')});
    ASSERT_FALSE(run.browser().waitFor("EMBEDHOST PLUG ADDED").empty()) << Tail(run.browser().seen());
    const plugin_test::DialogPlacement options = run.OptionsPage();
    ASSERT_EQ(options.page, 0) << Tail(run.log());
    EXPECT_TRUE(Inside(options.window, 0, 0, kAreaWidth, kAreaHeight));
    ASSERT_EQ(options.controls.count(kOkID), 1u);
    const plugin_test::DialogBox& ok = options.controls.at(kOkID);
    EXPECT_TRUE(Inside(ok, options.window.x, options.window.y, options.window.x + options.window.width,
                       options.window.y + options.window.height));
    std::string why;
    ASSERT_TRUE(run.Proceed(why)) << why;
    EXPECT_NE(run.WaitForHostEvent("DESKTOP").find("ok frames=1"), std::string::npos) << "OK started the session";
    run.ExpectBoundedEnd();
}

// A machine name of one character and 255 line breaks that are not LF was one line for
// the cut and 256 on the screen: the options page grew to 444 x 3,504 in the area, OK and
// Cancel far below it.
TEST(BrowserBounds, AMachineNameOfLineBreaksLeavesTheOptionsPageInTheAreaWithOkInReach)
{
    const struct Case {
        const char* name;
        std::string lineBreak;  // UTF-8
    } cases[] = {
        {"U+2029", "\xe2\x80\xa9"},
        {"U+2028", "\xe2\x80\xa8"},
        {"CR", "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string machine = "x";
        for (int i = 0; i < 255; ++i)
            machine += c.lineBreak;
        // (The page's reader takes a CR at a line's end for a CR LF: one more keeps all 255.)
        BrowserRun run({"--session-step", "DESKTOP 300x200x32 frames=1"},
                       {"param machine " + machine + (c.lineBreak == "\r" ? "\r" : "")});
        ASSERT_FALSE(run.browser().waitFor("EMBEDHOST PLUG ADDED").empty()) << Tail(run.browser().seen());
        const plugin_test::DialogPlacement options = run.OptionsPage();
        ASSERT_EQ(options.page, 0) << Tail(run.log());
        EXPECT_TRUE(Inside(options.window, 0, 0, kAreaWidth, kAreaHeight))
            << options.window.width << " x " << options.window.height;
        for (unsigned id : {kOkID, kCancelID}) {
            ASSERT_EQ(options.controls.count(id), 1u) << id;
            EXPECT_TRUE(Inside(options.controls.at(id), options.window.x, options.window.y,
                               options.window.x + options.window.width, options.window.y + options.window.height))
                << id;
            EXPECT_TRUE(Inside(options.controls.at(id), 0, 0, kAreaWidth, kAreaHeight)) << id;
        }
        std::string why;
        ASSERT_TRUE(run.Proceed(why)) << why;
        EXPECT_NE(run.WaitForHostEvent("DESKTOP").find("ok frames=1"), std::string::npos) << "OK started the session";
        run.ExpectBoundedEnd();
    }
}

// The page's banner texts go into the dialog's log: 100 KB of msgversion held the
// browser's main thread for 149 s on the release build. (The host takes a line of 64 KiB
// at the most, so this message version ends the handshake, after the banner.)
TEST(BrowserBounds, PageTextsOf100KBInTheDialogsLog)
{
    const std::string huge(100000, 'W');
    BrowserRun run({}, {"param msgversion " + huge, "param COPYRIGHT " + huge, "param PRODUCTNAME " + huge,
                 "param machine desk"});
    ASSERT_FALSE(run.browser().waitFor("EMBEDHOST PLUG ADDED").empty()) << Tail(run.browser().seen());
    std::string why;
    ASSERT_TRUE(run.Proceed(why)) << why;
    // The session ends on the disconnected page, its Close button shown.
    EXPECT_TRUE(run.WaitForLog(
        [](const std::string& log) { return plugin_test::LastDialogPlacement(log, 3).controls.count(99) == 1; }))
        << Tail(run.log());
    run.ExpectBoundedEnd();
}

// The host's handshake lines go into the dialog's log: a line of 64 KiB (the most a host
// line may hold) held the browser's main thread for 18 to 22 s on the release build, as a
// message, as OK's second line and as FAIL's.
TEST(BrowserBounds, HostLinesOf64KiBAsMessageOkAndFail)
{
    const std::string huge(65536, 'W');
    const struct {
        const char* name;
        std::vector<std::string> hostOptions;
        bool accepted;
    } cases[] = {
        {"a message, then OK", {"--reply", "MSG|" + huge + "|", "--reply", "OK|" + huge + "|", "--session-step",
                               "DESKTOP 300x200x32 frames=1"}, true},
        {"FAIL", {"--reply", "FAIL|" + huge + "|"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun run(c.hostOptions, {"param machine desk"});
        ASSERT_FALSE(run.browser().waitFor("EMBEDHOST PLUG ADDED").empty()) << Tail(run.browser().seen());
        std::string why;
        ASSERT_TRUE(run.Proceed(why)) << why;
        if (c.accepted) {
            EXPECT_NE(run.WaitForHostEvent("DESKTOP").find("ok frames=1"), std::string::npos) << Tail(run.log());
        } else {
            // Refused: the disconnected page, its Close button shown.
            EXPECT_TRUE(run.WaitForLog([](const std::string& log) {
                return plugin_test::LastDialogPlacement(log, 3).controls.count(99) == 1;
            })) << Tail(run.log());
        }
        run.ExpectBoundedEnd();
    }
}

// 100,000 distinct on-the-fly ids were all kept, each searched for linearly and laid out
// again for a rebuilt toolbar: NPP_Destroy took 27.6 s after 26,600 of them.
TEST(BrowserBounds, OnTheFlyItemsOf100000Ids)
{
    BrowserRun run({"--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
             "ONTHEFLY id=1 ticked=1 changeable=1", "--session-step", "ONTHEFLY id=100 count=100000",
             "--session-step", "BARRIER timeout=300000"},
            {"param machine desk"});
    ASSERT_FALSE(run.browser().waitFor("EMBEDHOST PLUG ADDED").empty()) << Tail(run.browser().seen());
    std::string why;
    ASSERT_TRUE(run.Proceed(why)) << why;
    // The barrier's echo follows the last item: the session has taken them all.
    const std::string barrier = run.WaitForHostEvent("BARRIER", 300000);
    EXPECT_TRUE(barrier.size() > 3 && barrier.compare(barrier.size() - 3, 3, " ok") == 0)
        << barrier << Tail(run.browser().seen());
    run.ExpectBoundedEnd();
}

// A host's list of 500 terminal sessions (the most the toolbar keeps), sent and sent again
// a second later, then the host closes. Each item added to the menu copied the whole
// radio group into every item and laid the menu out again: the release browser was held
// a second for each list, and again when the toolbar was rebuilt after the close.
TEST(BrowserBounds, ASessionListOf500EntriesSentAgainAndTheHostClosing)
{
    std::string sessions = "WTSINFO console=1 shown=2 list=";
    for (int id = 1; id <= 500; ++id)
        sessions += (id > 1 ? "," : "") + std::to_string(id) + ":user" + std::to_string(id) + ":0";
    BrowserRun run({"--session-step", "DESKTOP 300x200x32 frames=1", "--session-step", sessions, "--session-step",
                    "SLEEP 1000", "--session-step", sessions, "--session-step", "BARRIER timeout=300000",
                    "--session-step", "CLOSE"},
                   {"param machine desk"});
    ASSERT_FALSE(run.browser().waitFor("EMBEDHOST PLUG ADDED").empty()) << Tail(run.browser().seen());
    std::string why;
    ASSERT_TRUE(run.Proceed(why)) << why;
    // The barrier's echo follows both lists: the session has taken them in.
    EXPECT_EQ(run.WaitForHostEvent("BARRIER", 300000, true), "1 ok") << Tail(run.log());
    // The session ends on the disconnected page, its Close button shown; the toolbar was
    // rebuilt with the list after the close (its menu's button shown again).
    EXPECT_TRUE(run.WaitForLog(
        [](const std::string& log) { return plugin_test::LastDialogPlacement(log, 3).controls.count(99) == 1; }))
        << Tail(run.log());
    const std::string log = run.log();
    const size_t closed = log.find("The host closed the connection.");
    EXPECT_TRUE(closed != std::string::npos &&
                log.find("the Terminal Server button shown", closed) != std::string::npos)
        << Tail(log);
    run.ExpectBoundedEnd();
}

// One on-the-fly item sent 100,000 times, its label changing, with the debug log on: the
// session thread waited for the GUI thread at each, whose trace lines of it filled the
// log; the client took in 20,600 of them before the host's send timed out after 50 s.
TEST(BrowserBounds, OneOnTheFlyItemSent100000TimesWithTheLogOn)
{
    BrowserRun run({"--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
                    "ONTHEFLY id=1 ticked=1 changeable=1 label=x repeat=100000", "--session-step",
                    "BARRIER timeout=300000"},
                   {"param machine desk"});
    ASSERT_FALSE(run.browser().waitFor("EMBEDHOST PLUG ADDED").empty()) << Tail(run.browser().seen());
    std::string why;
    ASSERT_TRUE(run.Proceed(why)) << why;
    // The barrier's echo follows the last update: the session has taken them all in.
    const std::string barrier = run.WaitForHostEvent("BARRIER", 300000, true);
    EXPECT_EQ(barrier, "1 ok") << Tail(run.log());
    // The toolbar's last word on the item is the newest update's.
    const std::string newest = "on-the-fly item 1 \"x100000\": on, changeable";
    EXPECT_TRUE(run.WaitForLog([&](const std::string& log) {
        const size_t last = log.rfind("on-the-fly item 1 \"");
        return last != std::string::npos && log.compare(last, newest.size(), newest) == 0;
    })) << Tail(run.log());
    run.ExpectBoundedEnd();
}

// 300 switches of the console on, to its largest size and off, in one write: the session
// thread went on making a 512 x 256 console's picture for each switch already received
// after the page went, and NPP_Destroy waited for it (over a minute under ASan).
TEST(BrowserBounds, ThreeHundredConsoleSwitchesAsThePageGoes)
{
    BrowserRun run({"--session-step", "DESKTOP 300x200x32 frames=1", "--session-step",
                    "CONSOLE switches=300 size=512x256"},
                   {"param machine desk"});
    ASSERT_FALSE(run.browser().waitFor("EMBEDHOST PLUG ADDED").empty()) << Tail(run.browser().seen());
    std::string why;
    ASSERT_TRUE(run.Proceed(why)) << why;
    EXPECT_NE(run.WaitForHostEvent("DESKTOP").find("ok frames=1"), std::string::npos) << Tail(run.log());
    // The client acknowledges the first console's picture: the switches are being taken,
    // most of them still queued, as the page goes.
    EXPECT_FALSE(run.WaitForHostEvent("PACKET 1 RCTL 204").empty()) << Tail(run.log());
    run.ExpectBoundedEnd();
}

}  // namespace
