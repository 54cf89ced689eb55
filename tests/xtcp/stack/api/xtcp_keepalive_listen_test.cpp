// Through the interface: keep-alive after a transfer when the peer goes silent (on the
// manual clock; in real time when KM_SLOW_TESTS is set), and the passive open through
// xtcpListen, both against the segment peer.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "xtcp/stack/api/xtcp_internal.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/tcp/tcp_var.h"
#include "xtcp_fixture.h"
#include "support/slow_tests.h"

using namespace stacktest;

namespace {

class XtcpKeepAlive : public XtcpTest {
protected:
    // Connects to an answering peer, moves a little data each way, then the peer goes
    // silent. Returns the handle.
    int TransferThenBlackhole(SegPeer& peer)
    {
        const int h = ConnectTo(peer.port());
        EXPECT_GT(h, 0);
        if (h <= 0)
            return h;
        peer.NextRecv();  // SYN
        peer.NextRecv();  // ACK
        char text[] = "ping";
        EXPECT_EQ(xtcpSend(h, text, 4, 1000), 0);
        char echo[8] = {};
        EXPECT_EQ(xtcpRecv(h, echo, sizeof(echo), km_test::kProcessWaitMs, 0), 4);
        peer.NextRecv();  // the data
        peer.Command("blackhole on");
        return h;
    }

    // The TCP state of the handle's connection, -1 without one.
    static int State(int handle)
    {
        xtcp::MtxLocker hold(xtcp::xtcp_interface_lock());
        xtcp::XtcpHandleTable* table = xtcp::xtcp_handle_table();
        xtcp::xtcpConnection* conn = table ? table->Find(handle, xtcp::xtcp_now_ms()) : nullptr;
        if (!conn)
            return -1;
        xtcp::INP_INFO_WLOCK(&xtcp::tcbinfo);
        xtcp::inpcb* inp = conn->so->so_pcb;
        xtcp::tcpcb* tp = inp ? xtcp::intotcpcb(inp) : nullptr;
        const int state = tp ? tp->t_state : -1;
        xtcp::INP_INFO_WUNLOCK(&xtcp::tcbinfo);
        return state;
    }
};

}  // namespace

TEST_F(XtcpKeepAlive, ASilentPeerIsProbedFromTenSecondsAndTheReceiveEndsWith10060AtEighteen)
{
    StartStack(true);
    AdvanceIdle(5);
    SegPeer peer({"--answer", "--echo", "--stamp"});
    ASSERT_NE(peer.port(), 0);
    const int h = TransferThenBlackhole(peer);
    ASSERT_GT(h, 0);
    std::atomic<int> received{1};
    std::thread reader([&] {
        char buffer[8];
        received = xtcpRecv(h, buffer, sizeof(buffer), 0x7FFFFFFF, 0);
    });
    // Segments still owed (the echo's ACK) go first; then silence from our side too. (The
    // timer thread, woken by the connection, may not have begun ticking yet.)
    ASSERT_TRUE(clock_->WaitUntilTicking(km_test::kThreadWaitMs));
    ASSERT_EQ(clock_->Advance(20), 20);
    while (!peer.NextRecv(200).empty()) {
    }
    ASSERT_EQ(clock_->Advance(1000 - 20 - 1), 1000 - 20 - 1);
    EXPECT_TRUE(peer.NextRecv(200).empty()) << "nothing before 10 s";
    int probes = 0;
    for (int second = 10; second < 18; ++second) {
        ASSERT_EQ(clock_->Advance(second == 10 ? 1 : 100), second == 10 ? 1 : 100);
        auto probe = peer.NextRecv();
        EXPECT_EQ(probe["flags"], "A") << "probe at " << second << " s";
        probes += probe["flags"] == "A";
    }
    EXPECT_EQ(probes, 8);
    EXPECT_EQ(received.load(), 1) << "still waiting before 18 s";
    ASSERT_EQ(clock_->Advance(100), 100);
    // A drop that does not come fails the test instead of hanging it: the clock then
    // runs on until the receive ends.
    for (int waited = 0; received.load() == 1 && waited < 100; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(received.load(), 1) << "no drop at 18 s";
    for (int more = 0; received.load() == 1 && more < 50; ++more)
        clock_->Advance(100);
    reader.join();
    EXPECT_EQ(received.load(), 0);
    EXPECT_EQ(xtcpGetError(h), 10060);
    EXPECT_EQ(xtcpClose(h, 0), 0);
}

TEST_F(XtcpKeepAlive, AHalfClosedConnectionWhosePeerVanishesEndsWith10060AtEighteen)
{
    StartStack(true);
    AdvanceIdle(5);
    SegPeer peer({"--answer", "--echo", "--stamp", "--no-fin"});
    ASSERT_NE(peer.port(), 0);
    const int h = ConnectTo(peer.port());
    ASSERT_GT(h, 0);
    peer.NextRecv();  // SYN
    peer.NextRecv();  // ACK
    // Our side is shut down and the peer acknowledges the FIN without closing its own:
    // FIN_WAIT_2, with the user still reading.
    ASSERT_EQ(xtcpShutdown(h), 0);
    auto fin = peer.NextRecv();
    ASSERT_NE(fin["flags"].find('F'), std::string::npos);
    // The peer's acknowledgement comes in real time: the clock may only run once it is in.
    for (int i = 0; i < 3000 && State(h) != xtcp::TCPS_FIN_WAIT_2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(State(h), xtcp::TCPS_FIN_WAIT_2);
    peer.Command("blackhole on");
    std::atomic<int> received{1};
    std::thread reader([&] {
        char buffer[8];
        received = xtcpRecv(h, buffer, sizeof(buffer), 0x7FFFFFFF, 0);
    });
    ASSERT_TRUE(clock_->WaitUntilTicking(km_test::kThreadWaitMs));
    ASSERT_EQ(clock_->Advance(1000), 1000);
    EXPECT_EQ(peer.NextRecv()["flags"], "A") << "the first probe at 10 s";
    ASSERT_EQ(clock_->Advance(790), 790);
    for (int second = 11; second < 18; ++second)
        EXPECT_EQ(peer.NextRecv()["flags"], "A") << "probe at " << second << " s";
    for (int more = 0; received.load() == 1 && more < 500; ++more) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        clock_->Advance(1);
    }
    const bool dropped = received.load() != 1;
    EXPECT_TRUE(dropped) << "still waiting at 23 s";
    if (dropped) {
        EXPECT_EQ(xtcpGetError(h), 10060);
    }
    EXPECT_EQ(xtcpClose(h, 0), 0);  // ends a receive still waiting, rather than hanging the test
    reader.join();
    EXPECT_EQ(received.load(), 0);
}

TEST_F(XtcpKeepAlive, KeepAliveInRealTime)
{
    if (!km_test::SlowTestsEnabled())
        GTEST_SKIP() << "real-time run: set KM_SLOW_TESTS (label slow)";
    StartStack();
    SegPeer peer({"--answer", "--echo", "--stamp"});
    ASSERT_NE(peer.port(), 0);
    const int h = TransferThenBlackhole(peer);
    ASSERT_GT(h, 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> probeTimes;
    std::atomic<int> received{1};
    std::thread reader([&] {
        char buffer[8];
        received = xtcpRecv(h, buffer, sizeof(buffer), 60000, 0);
    });
    while (received.load() == 1) {
        auto line = peer.NextRecv(500);
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Bare ACKs still owed for the transfer go out at once; probes come from 10 s on.
        if (!line.empty() && line["flags"] == "A" && line["len"] == "0" && at > 5)
            probeTimes.push_back(at);
    }
    reader.join();
    const double ended = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(received.load(), 0);
    EXPECT_EQ(xtcpGetError(h), 10060);
    ASSERT_GE(probeTimes.size(), 7u);
    EXPECT_NEAR(probeTimes.front(), 10.0, 0.7);
    EXPECT_NEAR(probeTimes[1] - probeTimes[0], 1.0, 0.3);
    EXPECT_NEAR(ended, 18.0, 0.8);
    EXPECT_EQ(xtcpClose(h, 0), 0);
}

class XtcpListen : public XtcpTest {};

TEST_F(XtcpListen, TheListeningSocketBecomesTheConnectionWhenTheHandshakeCompletes)
{
    StartStack(true);
    SegPeer peer({});
    ASSERT_NE(peer.port(), 0);
    sockaddr_in local{};
    const int fd = LoopbackUdp(&local);
    sockaddr_in remote = Loopback(peer.port());
    std::atomic<int> handle{0};
    std::thread listener([&] { handle = xtcpListen(static_cast<unsigned>(fd), &local, &remote, 20000); });

    const std::string tuple = "src=127.0.0.1 dst=127.0.0.1 sport=" + std::to_string(peer.port()) +
                              " dport=" + std::to_string(ntohs(local.sin_port));
    peer.Command("peer 127.0.0.1:" + std::to_string(ntohs(local.sin_port)));
    // The receiver may not read yet when the first SYN comes: the peer sends it again.
    std::map<std::string, std::string> synAck;
    for (int i = 0; i < 50 && synAck.empty(); ++i) {
        peer.Command("send " + tuple + " seq=7000 flags=S win=65535 opts=mss=1200");
        synAck = peer.NextRecv(100);
    }
    ASSERT_EQ(synAck["flags"], "SA");
    EXPECT_EQ(synAck["ack"], "7001");
    const uint32_t iss = static_cast<uint32_t>(std::stoul(synAck["seq"]));
    peer.Command("send " + tuple + " seq=7001 ack=" + std::to_string(iss + 1) + " flags=PA data=6869");
    listener.join();
    const int h = handle.load();
    ASSERT_GT(h, 0);
    char buffer[4] = {};
    EXPECT_EQ(xtcpRecv(h, buffer, sizeof(buffer), km_test::kProcessWaitMs, 0), 2);
    EXPECT_EQ(std::string(buffer, 2), "hi");
    char reply[] = "ok";
    EXPECT_EQ(xtcpSend(h, reply, 2, 1000), 0);
    std::map<std::string, std::string> data;
    while (data.empty()) {
        auto s = peer.NextRecv();
        if (s.empty())
            break;
        if (s["len"] != "0")
            data = s;
    }
    EXPECT_EQ(data["data"], "6f6b");
    EXPECT_EQ(data["seq"], std::to_string(iss + 1));
    EXPECT_EQ(xtcpClose(h, 0), 0);
}
