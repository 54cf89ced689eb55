// CRCTask against the Python test host (plain TCP on loopback), whose session scripts
// send the packets and check what the client answers: the dispatcher's cases from the
// host's side, the acknowledgement echo, protocol errors, the link-speed requests,
// and the options that packets withdraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/fake_toolbar.h"
#include "../support/host_session_fixture.h"
#include "platform/support/test_files.h"
#include "session/channels/vchannel.h"
#include "session/task/rc_packet.h"
#include "session/channels/wire_bytes.h"
#include "transport/kmc_socket.h"
#include "support/slow_tests.h"
#include "transport/kmc_streams.h"
#include "transport/ssl_handler.h"
#include "toolkit_test_support.h"

namespace {

using namespace session_test;

TEST_F(HostSessionTest, TheHostsPacketsAreDispatchedAsTheyArrive)
{
    struct Case {
        const char* name;
        Strings steps;
        Strings trace;
    };
    const Case cases[] = {
        {"two packets in one frame", {"PACKET RCTL 109 hold", "PACKET RCTL 201"},
         {"packet 109 8/8", "packet 201 8/8"}},
        {"a 7 and a 9 byte frame", {"PACKET RCTL 109 zeros:8 split=7"}, {"packet 109 16/16"}},
        {"a delta over five frames", {"PACKET RCTL 104 zeros:192 split=40,40,40,40"},
         {"partial 104 40/200", "partial 104 80/200", "partial 104 120/200", "partial 104 160/200",
          "packet 104 200/200"}},
        {"clipboard data in two frames", {"PACKET CLIP 203 zeros:9992 split=5000"},
         {"progress 203 5000/10000", "progress 203 10000/10000", "packet 203 10000/10000"}},
    };
    // One session: each case's packets, then a barrier (whose 201 ends the case).
    Strings steps, expected;
    for (const Case& c : cases) {
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        steps.push_back("BARRIER");
        expected.insert(expected.end(), c.trace.begin(), c.trace.end());
        expected.push_back("packet 201 8/8");
    }
    ASSERT_NO_FATAL_FAILURE(StartSession(steps));
    ASSERT_EQ(WaitForHost("SCRIPT-DONE"), "1");
    EXPECT_EQ(Seen("BARRIER"), Strings(std::size(cases), "1 ok"));
    EXPECT_EQ(Trace(), expected);
    EXPECT_TRUE(task->IsSessionOk());
}

TEST_F(HostSessionTest, EachAcknowledgementIsEchoedOnceAndOtherTypesAreConsumed)
{
    ASSERT_NO_FATAL_FAILURE(StartSession({"PACKET RCTL 109", "PACKET CRSR 201", "PACKET RCTL 201 repeat=3",
                                          "PACKET PRNT 999 pattern:20", "BARRIER",
                                          "EXPECT RCTL 201 count=5 exact"}));
    EXPECT_EQ(WaitForHost("EXPECT"), "1 ok RCTL 201 count=5");
    EXPECT_EQ(Seen("BARRIER"), Strings({"1 ok"}));
    const Strings acks = Seen("PACKET");
    EXPECT_EQ(std::count(acks.begin(), acks.end(), "1 RCTL 201 8"), 5);
    EXPECT_TRUE(task->IsSessionOk());
}

TEST_F(HostSessionTest, AnImpossibleLengthEndsTheSessionWithOneProtocolError)
{
    for (const char* length : {"length=7", "length=0x80000000"}) {
        SCOPED_TRACE(length);
        NextSession();
        // Nothing the host sends after it is dispatched.
        ASSERT_NO_FATAL_FAILURE(StartSession({std::string("PACKET RCTL 109 ") + length, "PACKET RCTL 201",
                                              "EXPECT RCTL 305 u32:20"}));
        EXPECT_EQ(WaitForHost("EXPECT"), "1 ok RCTL 305 14000000 count=1");
        EXPECT_EQ(WaitForHost("CLOSED"), "1 end of stream");
        ASSERT_TRUE(RunUntilRecorded("WarnParent"));
        EXPECT_EQ(controller.Lines({"WriteLog Protocol error"}), Strings({"WriteLog Protocol error"}));
        EXPECT_TRUE(Trace().empty());
        const Strings packets = Seen("PACKET");
        EXPECT_EQ(std::count(packets.begin(), packets.end(), "1 RCTL 201 8"), 0);
    }
}

// A host that goes silent mid-session and one that stops taking data end the session on
// the client's receive and send time-outs (1.5 s here), and the connection log says
// which.
TEST_F(HostSessionTest, TheLogSaysWhyTheConnectionEndedASession)
{
    struct Case {
        const char* name;
        Strings steps;
        const char* keepAlive;  // seconds of the host's silence before its keep-alive
        DWORD receiveMs, sendMs;
        const char* said;
    };
    const Case cases[] = {
        {"silent", {"BARRIER", "SLEEP 30000"}, "1000", 1500, 0,
         "WriteLog No data from the host for 1 s: the connection is closed."},
        {"deaf", {"BARRIER", "DEAF", "SLEEP 30000"}, "0.3", 0, 1500,
         "WriteLog The host took no data for 1 s: the connection is closed."},
        {"closing", {"BARRIER", "CLOSE"}, "1000", 0, 0, "WriteLog The host closed the connection."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextSession();
        beforeCreate = [&c](CRCTask& session) {
            HandshakeLimits limits;
            if (c.receiveMs)
                limits.sessionReceiveTimeoutMs = c.receiveMs;
            if (c.sendMs)
                limits.sessionSendTimeoutMs = c.sendMs;
            session.SetHandshakeLimits(limits);
        };
        ASSERT_NO_FATAL_FAILURE(StartSession(c.steps, {"--keepalive", c.keepAlive, "--io-timeout", "60"}));
        EXPECT_EQ(WaitForHost("BARRIER"), "1 ok");
        // The deaf host: packets of 64 KiB on CLIP from a worker (which waits for room,
        // as the GUI thread does not) until the sends fill up and the channels stop.
        std::atomic<bool> sending{c.sendMs != 0};
        std::thread sender([&] {
            std::vector<unsigned char> packet(65536);
            PutU32(packet.data(), 999);
            PutU32(packet.data() + 4, static_cast<DWORD>(packet.size()));
            for (int i = 0; sending && i < 4096; ++i) {
                if (!task->ChannelSend(kVChannelTagCLIP, packet.data(), static_cast<DWORD>(packet.size())))
                    break;
            }
        });
        EXPECT_TRUE(RunUntilRecorded("WarnParent"));
        sending = false;
        sender.join();
        EXPECT_TRUE(controller.Has(c.said)) << testing::PrintToString(controller.Lines({"WriteLog"}));
    }
}

// The client ends the connection while the host is silent: the page goes while the
// handshake waits for the rest of the host's "OK" (the task is killed), or the session's
// cancel ends a running session. The debug log says the client closed it, and blames
// neither the host's close nor what the system said of the client's own (a reset, over
// TLS now and then; a connection lost or closed). Before, the socket logged the system's
// text, and a running session's end said "The host closed the connection."
TEST_F(HostSessionTest, AConnectionTheClientClosesIsLoggedAsTheClientsClose)
{
    const struct {
        const char* name;
        bool tls;
        bool running;  // a running session is cancelled; else the handshake's task killed
    } cases[] = {
        {"the handshake over TCP", false, false},
        {"the handshake over TLS", true, false},
        {"a running session over TLS", true, true},
    };
    const char* const blames[] = {"The host closed the connection", "by the remote host", "Connection lost",
                                  "Connection closed"};
    const std::string client(kClosedByTheClient, kClosedByTheClient + std::wcslen(kClosedByTheClient));
    // What the plug-in's start and end do for its sessions over TLS.
    CSSLHandler::SSL_Init();
    const std::shared_ptr<void> sslEnd(nullptr, [](void*) { CSSLHandler::SSL_Cleanup(); });
    for (const auto& c : cases) {
        for (int round = 1; round <= 5; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            NextSession();
            const toolkit_test::LogHome home;
            if (c.running) {
                ASSERT_NO_FATAL_FAILURE(StartSession({"BARRIER"}, {"--io-timeout", "300"}, true));
                ASSERT_EQ(WaitForHost("BARRIER"), "1 ok");
                task->OnCancel();
                ASSERT_TRUE(RunUntilRecorded("WarnParent"));
            } else {
                // The host's "OK" and nothing more: the handshake waits for its two lines.
                ASSERT_NO_FATAL_FAILURE(StartSession({}, {"--silent-after", "1", "--io-timeout", "300"}, c.tls));
                ASSERT_EQ(WaitForHost("SILENT"), "1") << testHost->LastEvents();
                DestroyTask();
            }
            const std::string log = home.logText();
            EXPECT_NE(log.find(client), std::string::npos) << log;
            for (const char* blame : blames)
                EXPECT_EQ(log.find(blame), std::string::npos) << blame << "\n" << log;
        }
    }
}

TEST_F(HostSessionTest, TheLinkSpeedIsAskedForOnceUntilTheHostSwitches)
{
    struct Case {
        const char* name;
        Strings steps;
        const char* slow;  // requests of event 21
        const char* fast;  // requests of event 23
    };
    const Case cases[] = {
        {"no report, the host's link fast", {"PACKET RCTL 109 repeat=100"}, "1", "0"},
        // A delta with the slow-link flag 1 (and a payload: a bare 40-byte header is not
        // read), then a report above 5,242,880 bit/s.
        {"a fast report, the host's link slow",
         {"PACKET RCTL 104 u32:4,0,0,0,0,0,1,0 zeros:4", "BANDWIDTH bps=5242881", "PACKET RCTL 109 repeat=100"}, "0",
         "1"},
        // Between the two thresholds nothing is asked for.
        {"a report between the thresholds",
         {"PACKET RCTL 104 u32:4,0,0,0,0,0,1,0 zeros:4", "BANDWIDTH bps=5000000", "PACKET RCTL 109 repeat=100"}, "0",
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextSession();
        Strings steps = c.steps;
        steps.push_back("BARRIER");
        steps.push_back(std::string("EXPECT RCTL 305 u32:21 exact count=") + c.slow);
        steps.push_back(std::string("EXPECT RCTL 305 u32:23 exact count=") + c.fast);
        ASSERT_NO_FATAL_FAILURE(StartSession(steps));
        EXPECT_EQ(WaitForHost("EXPECT"), std::string("1 ok RCTL 305 15000000 count=") + c.slow);
        EXPECT_EQ(WaitForHost("EXPECT"), std::string("1 ok RCTL 305 17000000 count=") + c.fast);
    }
}

TEST_F(HostSessionTest, AnUnansweredLinkRequestIsRepeatedAfterFiveSeconds)
{
    ASSERT_NO_FATAL_FAILURE(StartSession({"PACKET RCTL 109 repeat=20", "SLEEP 3000", "PACKET RCTL 109 repeat=20",
                                          "BARRIER", "EXPECT RCTL 305 u32:21 exact count=1", "SLEEP 2500",
                                          "PACKET RCTL 109 repeat=20", "BARRIER",
                                          "EXPECT RCTL 305 u32:21 exact count=2"}));
    EXPECT_EQ(WaitForHost("EXPECT"), "1 ok RCTL 305 15000000 count=1");
    EXPECT_EQ(WaitForHost("EXPECT"), "1 ok RCTL 305 15000000 count=2");
}

TEST_F(HostSessionTest, PacketsWithdrawChatAndDrawModeAndTellTheToolbar)
{
    FakeToolbar toolbar;
    controller.toolbar = &toolbar;
    controller.parameters.m_nSupportsOptions = 1;
    ASSERT_NO_FATAL_FAILURE(StartSession({"SLEEP 200", "PACKET RCTL 121", "PACKET RCTL 122", "BARRIER"}));
    ASSERT_TRUE(RunUntilRecorded("SetState 2"));
    EXPECT_EQ(task->GetOptions().CHAT.load(), 1);
    EXPECT_EQ(task->GetOptions().DRAWMODE.load(), 1);
    EXPECT_EQ(WaitForHost("BARRIER"), "1 ok");
    EXPECT_EQ(task->GetOptions().CHAT.load(), 0);
    EXPECT_EQ(task->GetOptions().DRAWMODE.load(), 0);
    EXPECT_TRUE(controller.Has("ToolbarRemoveChat"));
    // The display's set-up gave the toolbar the chat option as it was then.
    EXPECT_EQ(toolbar.Calls(), Strings({"Init 01000", "EnableAdvanced 0", "RemoveChat"}));
    DestroyTask();
    controller.toolbar = nullptr;
}

// ---- The handshake's and the session's bounds at their real values (label slow) ----

class SlowHostSessionTest : public HostSessionTest {
protected:
    void SetUp() override
    {
        if (!km_test::SlowTestsEnabled())
            GTEST_SKIP() << "set KM_SLOW_TESTS=1 (ctest -L slow)";
        HostSessionTest::SetUp();
    }
    // Seconds from the host's receipt of the second text to the end of the handshake (the
    // host's own start, slow on a loaded machine, is left out).
    double TimeTheRefusal(const Strings& hostOptions)
    {
        StartSession({}, hostOptions);
        EXPECT_FALSE(WaitForHost("HANDSHAKE").empty());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(RunUntilRecorded("WarnParent", 90000));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TEST_F(SlowHostSessionTest, ASilentHostIsGivenUpAfterTwentySeconds)
{
    const double seconds = TimeTheRefusal({"--no-reply", "--io-timeout", "90"});
    EXPECT_GE(seconds, 19.0);
    EXPECT_LT(seconds, 25.0);
    EXPECT_FALSE(controller.Lines({"WriteLog Error occurred: "}).empty());
}

TEST_F(SlowHostSessionTest, AHostTricklingALineEveryFifteenSecondsIsGivenUpAfterAMinute)
{
    Strings options = {"--reply-delay", "15000", "--io-timeout", "90"};
    for (int i = 0; i < 6; ++i) {
        options.push_back("--reply");
        options.push_back("MSG|still working|");
    }
    const double seconds = TimeTheRefusal(options);
    EXPECT_GE(seconds, 59.0);
    EXPECT_LT(seconds, 66.0);
    EXPECT_TRUE(controller.Has("WriteLog The host did not finish the handshake within 60 seconds."));
    // The fourth comes at about the deadline itself.
    const size_t logged = controller.Lines({"WriteLog still working"}).size();
    EXPECT_GE(logged, 3u);
    EXPECT_LE(logged, 4u);
}

TEST_F(SlowHostSessionTest, TheHostsKeepAlivesCarryASessionOverLongSilences)
{
    // 25 s without a packet: past the client's 20 s read time-out, within two of the
    // host's keep-alives.
    ASSERT_NO_FATAL_FAILURE(StartSession({"SLEEP 25000", "BARRIER"}, {"--io-timeout", "30"}));
    EXPECT_EQ(WaitForHost("BARRIER", 40000), "1 ok");
    EXPECT_TRUE(task->IsSessionOk());
    EXPECT_FALSE(controller.Has("WarnParent"));
}

// A host that takes nothing for longer than the set-up steps' 20 s while a worker's sends
// wait for it keeps its session (a live host on a slow link is as slow): once it reads
// again, all of it arrives and the session goes on.
TEST_F(SlowHostSessionTest, AHostThatTakesNothingLongerThanTheSetUpStepsAllowKeepsItsSession)
{
    constexpr int kPackets = 256;  // 16 MiB: more than the connection takes while the host holds
    const test_files::TempDir dir("km-host-holds");
    const std::string go = dir / "go";
    ASSERT_NO_FATAL_FAILURE(StartSession({"BARRIER", "HOLD " + go,
                                          "EXPECT CLIP 999 count=" + std::to_string(kPackets) + " timeout=600000"},
                                         {"--rcvbuf", "4096", "--mss", "536"}));
    EXPECT_EQ(WaitForHost("BARRIER", 30000), "1 ok");
    std::atomic<int> sent{0};
    std::atomic<bool> finished{false};
    std::thread sender([&] {
        std::vector<unsigned char> packet(65536);
        PutU32(packet.data(), 999);
        PutU32(packet.data() + 4, static_cast<DWORD>(packet.size()));
        while (sent < kPackets && task->ChannelSend(kVChannelTagCLIP, packet.data(), static_cast<DWORD>(packet.size())))
            ++sent;
        finished = true;
    });
    EXPECT_EQ(WaitForHost("HOLD"), "1 on");
    // The session outlives the set-up steps' bound with the sends waiting all along (a
    // failed send ends them, and the session after them).
    EXPECT_FALSE(km_test::RunLoopUntil([&] { return finished.load(); }, static_cast<int>(kSetupTimeoutMs) + 5000))
        << sent << " sent\n" << testing::PrintToString(controller.Lines({"WriteLog"}));

    std::ofstream(go).close();
    EXPECT_EQ(WaitForHost("EXPECT"), "1 ok CLIP 999 count=" + std::to_string(kPackets));
    sender.join();
    EXPECT_EQ(sent, kPackets);
    EXPECT_TRUE(task->IsSessionOk());
}

}  // namespace
