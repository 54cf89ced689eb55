// The page goes while the takeover's switch waits for the session's send lock, which the
// session's sending thread holds in a Send blocked on a host that reads nothing (the
// session's send time-out is two minutes): the hand-over on the browser's thread ends the
// switch, which gives the direct connection up, and NPP_Destroy returns within the bounds'
// figure. Before, the hand-over waited for the takeover thread, and that thread for the
// send lock, until the blocked Send timed out.
// (Named BrowserBounds: scripts/test runs them on the release build too.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "browser_bounds.h"
#include "browser_dialog.h"
#include "platform/support/test_files.h"
#include "session_in_browser.h"
#include "support/waits.h"

namespace {

using transport_test::operator+;

// Waits for the host's event of that name, which an earlier wait may have gone past.
std::string HostEventOnceSeen(plugin_test::SessionInBrowser& session, const std::string& event)
{
    const std::vector<std::string> seen = session.host().SeenEvents(event);
    return seen.empty() ? plugin_test::WaitForHostEvent(session.browser(), session.host(), event) : seen.front();
}

// How the switch ended.
enum class SwitchEnd { Refused, Switched, Unknown };

constexpr char kSwitchWaits[] = "Takeover waits for a send under way.";
constexpr char kSwitchRefused[] = "Takeover refused while it waited for a send under way.";
constexpr char kSwitchRegistered[] = "Takeover socket registered";

// One page: the session's Send blocks, the switch gets the host's "OK" and waits for the
// send lock, the page goes within the bounds, and the browser ends cleanly.
void ThePageGoesDuringTheSwitch(SwitchEnd* end)
{
    test_files::TempDir gate("km-takeover-gate");
    const std::string answerTheTakeover = gate / "answer";
    // As when the page goes while the host reads nothing with its window full: the host
    // stops reading once the session stands and floods it with packets that the client
    // echoes, so the session's sending thread blocks in its Send.
    const std::vector<std::string> steps = {"DESKTOP 300x200x32 frames=1 init=lzf4",
                                            "HOLD /nonexistent/km-takeover-closing-hold",
                                            "PACKET RCTL 201 repeat=200000 pack", "BARRIER timeout=600000"};
    // The takeover thread meets the host on a direct connection (the host listens); the
    // host answers its request once the session's Send is blocked.
    const std::vector<std::string> hostOptions =
        std::vector<std::string>{"--rcvbuf", "4096", "--mss", "536", "--takeover-level", "2", "--takeover-hold",
                                 answerTheTakeover} +
        transport_test::Script({"TCPCONN listen timeout=300"});
    const std::vector<std::string> page = {"param NATUDP 1",
                                           "param NATUDPTAKEOVER 2",
                                           "param MMSid 00112233445566778899AABBCCDDEEFF",
                                           "param MMCid 4242",
                                           "param MMHost 127.0.0.1",
                                           "param MMPort 9",
                                           "param MMTimeout 2"};
    plugin_test::SessionInBrowser session("km-takeover-closing", steps, page, hostOptions, true);
    std::string why;
    ASSERT_TRUE(session.Start(why)) << why;
    ASSERT_EQ(HostEventOnceSeen(session, "HOLD"), "1 on") << session.Tail();
    ASSERT_TRUE(session.WaitForLogLine("channel 5243544C is full")) << session.Tail();
    const std::string held = HostEventOnceSeen(session, "TAKEOVERHOLD");
    ASSERT_NE(held.find(" on"), std::string::npos) << held << "\n" << session.Tail();
    std::ofstream(answerTheTakeover).close();
    // The switch has the host's "OK" and waits for the send lock (or took it at once).
    EXPECT_TRUE(plugin_test::WaitForLog(
        session.browser(), session.home(),
        [](const std::string& log) {
            return log.find(kSwitchWaits) != std::string::npos || log.find(kSwitchRegistered) != std::string::npos;
        },
        km_test::kThreadWaitMs))
        << session.Tail();

    plugin_test::ResponsivenessWatch watch(session.browser());
    EXPECT_TRUE(watch.Ask()) << session.Tail();
    const int destroyMs = plugin_test::DestroyTimed(session.browser());
    EXPECT_GE(destroyMs, 0) << session.Tail();
    EXPECT_LT(destroyMs, plugin_test::kDestroyHangMs) << session.Tail();
    EXPECT_TRUE(watch.Ask()) << "the browser lives on";
    EXPECT_LT(watch.SlowestMs(), plugin_test::kStatusHangMs) << watch.Summary();
    EXPECT_TRUE(plugin_test::WaitForLog(session.browser(), session.home(), [](const std::string& log) {
        return log.find(kSwitchRefused) != std::string::npos || log.find(kSwitchRegistered) != std::string::npos;
    })) << session.Tail();
    const std::string log = session.home().logText();
    *end = log.find(kSwitchRefused) != std::string::npos      ? SwitchEnd::Refused
           : log.find(kSwitchRegistered) != std::string::npos ? SwitchEnd::Switched
                                                              : SwitchEnd::Unknown;
    if (*end == SwitchEnd::Refused) {
        EXPECT_EQ(log.find("Handoff connection active"), std::string::npos);
    }
    session.ExpectCleanEnd();
}

// The session's sending thread may still be getting its echoes into the connection when
// the switch wants the send lock (the ring is full before the client's send buffer is);
// the switch then takes the lock between two sends and goes through before the page goes,
// which is no case of this test: the page comes again.
TEST(BrowserBounds, ThePageGoesWhileATakeoverSwitchWaitsForTheSendLockBehindABlockedSend)
{
    constexpr int kRounds = 5;
    SwitchEnd end = SwitchEnd::Switched;
    for (int round = 1; round <= kRounds && end == SwitchEnd::Switched && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ThePageGoesDuringTheSwitch(&end);
    }
    EXPECT_EQ(end, SwitchEnd::Refused) << "in " << kRounds
                                       << " rounds the switch never waited for a blocked Send as the page went";
}

}  // namespace
