// The page goes while the host reads nothing, over TLS: NPP_Destroy queues the session's
// goodbye and hands the connection to a closing thread of its own, which closes it in
// order (close alert, end of the sending side, what the host still sends dropped until
// its end) within its bounds; the browser's thread never waits for the host. Before,
// that thread closed the connection itself: first waiting up to 2 s for the host's close
// alert, later without waiting but with the host's data unread, which answered the host
// with a reset that dropped what was still queued. How long the page takes to go is
// bench_browser_bounds's figure; here the log tells which thread closed: each log line
// carries its thread, and the browser's thread is the one that logs NPP_Destroy.
// (Named BrowserBounds: scripts/test runs them on the release build too.)
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "browser_bounds.h"
#include "session_in_browser.h"

namespace {

// The thread mark that opens each log line, "(<thread>) ".
std::string ThreadOfLine(const std::string& line)
{
    const size_t end = line.find(") ");
    return line.rfind('(', 0) == 0 && end != std::string::npos ? line.substr(0, end + 2) : std::string();
}

// The log lines of the thread that wrote the first line holding `marker`.
std::vector<std::string> LinesOfTheThreadThatLogged(const std::string& log, const std::string& marker)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string thread;
    for (std::string line; std::getline(in, line);) {
        if (thread.empty() && line.find(marker) != std::string::npos)
            thread = ThreadOfLine(line);
        lines.push_back(line);
    }
    std::vector<std::string> own;
    for (const std::string& line : lines)
        if (!thread.empty() && line.compare(0, thread.size(), thread) == 0)
            own.push_back(line);
    return own;
}

// The host stops reading once the session stands; with a small window and its flood of
// packets the session's ring fills up behind a sending thread held by the host.
TEST(BrowserBounds, ThePageGoesWhileTheHostReadsNothingOverTls)
{
    const struct {
        const char* name;
        std::vector<std::string> hostOptions;
        std::vector<std::string> steps;
        const char* waitFor;  // the log line that tells the host's window is full, or null
    } cases[] = {
        {"the host's window open", {}, {"DESKTOP 300x200x32 frames=1 init=lzf4", "HOLD /nonexistent/km-closing-hold"}, nullptr},
        {"the host's window full",
         {"--rcvbuf", "4096", "--mss", "536"},
         {"DESKTOP 300x200x32 frames=1 init=lzf4", "HOLD /nonexistent/km-closing-hold", "PACKET RCTL 201 repeat=200000 pack",
          "BARRIER timeout=600000"},
         "channel 5243544C is full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plugin_test::SessionInBrowser session("km-closing", c.steps, {}, c.hostOptions, true);
        std::string why;
        ASSERT_TRUE(session.Start(why)) << why;
        ASSERT_EQ(plugin_test::WaitForHostEvent(session.browser(), session.host(), "HOLD"), "1 on") << session.Tail();
        if (c.waitFor) {
            ASSERT_TRUE(session.WaitForLogLine(c.waitFor)) << session.Tail();
        }

        plugin_test::ResponsivenessWatch watch(session.browser());
        EXPECT_TRUE(watch.Ask()) << session.Tail();
        const int destroyMs = plugin_test::DestroyTimed(session.browser());
        EXPECT_GE(destroyMs, 0) << session.Tail();
        EXPECT_LT(destroyMs, plugin_test::kDestroyHangMs);
        EXPECT_TRUE(watch.Ask()) << "the browser lives on";
        EXPECT_LT(watch.SlowestMs(), plugin_test::kStatusHangMs) << watch.Summary();

        // The browser's thread closed nothing itself: another thread closed the session's
        // connection (by the plug-in's end at the latest, which ends closes under way).
        session.ExpectCleanEnd();
        const std::string log = session.home().logText();
        for (const std::string& line : LinesOfTheThreadThatLogged(log, "NPP_Destroy(")) {
            EXPECT_EQ(line.find("SSL shut down"), std::string::npos) << "the browser's thread closed: " << line;
            EXPECT_EQ(line.find("TCP close."), std::string::npos) << "the browser's thread closed: " << line;
        }
        EXPECT_FALSE(LinesOfTheThreadThatLogged(log, "the connection of the session that ended is closed").empty())
            << "no thread closed the connection\n" << session.Tail();
    }
}

}  // namespace
