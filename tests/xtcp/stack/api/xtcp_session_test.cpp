// Connections against the segment peer: the handshake and the buffers it sizes, a small
// write that leaves at once, the reset and the graceful close, a close's linger cut, the
// persist probes of a closed window, and the interface's return codes.
#include <atomic>
#include <chrono>
#include <thread>

#include "xtcp/stack/api/xtcp_internal.h"
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp_fixture.h"

using namespace stacktest;

namespace {

class XtcpSession : public XtcpTest {
protected:
    // Waits (up to 5 s) until nothing sent is left unacknowledged.
    static bool WaitAcknowledged(int handle)
    {
        for (int i = 0; i < 500; ++i) {
            _xtcpStats stats{};
            xtcpGetStats(handle, &stats);
            if (stats.sndBytes == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The connection record behind a handle (for looking at its flags).
    static xtcp::xtcpConnection* Record(int handle)
    {
        xtcp::MtxLocker hold(xtcp::xtcp_interface_lock());
        xtcp::XtcpHandleTable* table = xtcp::xtcp_handle_table();
        return table ? table->Find(handle, xtcp::xtcp_now_ms()) : nullptr;
    }

    // Connects through a peer without answer mode: the test plays the handshake. The SYN's
    // fields in *syn; the handle.
    int HandshakeByHand(SegPeer& peer, const std::string& synAck, std::map<std::string, std::string>* syn,
                        int ticksBeforeAnswer = 0)
    {
        std::atomic<int> handle{0};
        std::thread opener([&] { handle = ConnectTo(peer.port()); });
        *syn = peer.NextRecv();
        if (ticksBeforeAnswer && clock_) {
            clock_->WaitUntilTicking(km_test::kThreadWaitMs);
            clock_->Advance(ticksBeforeAnswer);
        }
        const uint32_t seq = static_cast<uint32_t>(std::stoul((*syn)["seq"]));
        const std::string tuple = "src=127.0.0.1 dst=127.0.0.1 sport=" + std::to_string(peer.port()) +
                                  " dport=" + (*syn)["sport"];
        peer.Command("send " + tuple + " seq=5000 ack=" + std::to_string(seq + 1) + " " + synAck);
        opener.join();
        tuple_ = tuple;
        return handle.load();
    }

    // A connection through a peer without answer mode whose window is open, the first
    // sequence number of our data in *ours; the handle.
    int OpenByHand(SegPeer& peer, uint32_t* ours)
    {
        std::map<std::string, std::string> syn;
        const int h = HandshakeByHand(peer, "flags=SA win=65535 opts=mss=1348", &syn);
        if (h > 0) {
            EXPECT_EQ(peer.NextRecv()["flags"], "A");
            *ours = static_cast<uint32_t>(std::stoul(syn["seq"])) + 1;
        }
        return h;
    }

    std::string tuple_;
};

}  // namespace

TEST_F(XtcpSession, OneByteLeavesAtOnceAndAResetCloseSendsOneRstAck)
{
    StartStack(true);  // no tick ever runs: nothing here waits for a timer
    SegPeer peer({"--answer", "--synack-opts", "mss=1348,ws=2,sackok"});
    ASSERT_NE(peer.port(), 0);
    const int h = ConnectTo(peer.port());
    ASSERT_GT(h, 0);
    EXPECT_EQ(peer.NextRecv()["flags"], "S");
    auto ack = peer.NextRecv();
    EXPECT_EQ(ack["flags"], "A");
    EXPECT_EQ(ack["ack"], "1001") << "the peer's SYN acknowledged";
    EXPECT_EQ(ack["opts"], "-") << "no timestamps: the peer did not offer them";

    _xtcpStats stats{};
    xtcpGetStats(h, &stats);
    EXPECT_EQ(stats.sndCapacity, 66052u) << "49 segments of 1348";
    EXPECT_EQ(stats.rcvCapacity, 132104u) << "98 segments of 1348";

    const uint64_t sentBefore = xtcp::xtcpSent.load();
    char byte = 'x';
    ASSERT_EQ(xtcpSend(h, &byte, 1, 1000), 0);
    EXPECT_EQ(xtcp::xtcpSent.load(), sentBefore + 1) << "the byte left inside the call";
    auto data = peer.NextRecv();
    EXPECT_EQ(data["flags"], "PA");
    EXPECT_EQ(data["data"], "78");
    ASSERT_TRUE(WaitAcknowledged(h));

    EXPECT_EQ(xtcpClose(h, 0), 0);
    auto reset = peer.NextRecv();
    EXPECT_EQ(reset["flags"], "RA");
    EXPECT_EQ(reset["seq"], std::to_string(std::stoul(data["seq"]) + 1));
    EXPECT_TRUE(peer.NextRecv(500).empty()) << "exactly one segment";

    // The handle is gone for every call.
    char buffer[4];
    EXPECT_EQ(xtcpRecv(h, buffer, 4, 0, 0), -3);
    EXPECT_EQ(xtcpSend(h, buffer, 4, 0), -3);
    EXPECT_EQ(xtcpAvailable(h), -3);
    EXPECT_EQ(xtcpShutdown(h), -3);
    EXPECT_EQ(xtcpGetError(h), -3);
    EXPECT_EQ(xtcpClose(h, 0), -3);
    _xtcpStats untouched{};
    untouched.ticks = 12345;
    xtcpGetStats(h, &untouched);
    EXPECT_EQ(untouched.ticks, 12345u);
}

TEST_F(XtcpSession, CloseWithLingerSendsAFinAndEndsWhenThePeerCloses)
{
    StartStack(true);
    SegPeer peer({"--answer"});
    ASSERT_NE(peer.port(), 0);
    const int h = ConnectTo(peer.port());
    ASSERT_GT(h, 0);
    peer.NextRecv();
    peer.NextRecv();
    const std::string text = "bye";
    ASSERT_EQ(xtcpSend(h, const_cast<char*>(text.data()), 3, km_test::kThreadWaitMs), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(xtcpClose(h, 2 * km_test::kProcessWaitMs), 0);  // a linger beyond the test's bound
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(km_test::kProcessWaitMs))
        << "the close ended with the connection, not at the linger";
    auto segment = peer.NextRecv();
    EXPECT_EQ(segment["data"], "627965");
    segment = peer.NextRecv();
    EXPECT_EQ(segment["flags"], "FA");
    auto last = peer.NextRecv();
    EXPECT_EQ(last["flags"], "A") << "the peer's FIN acknowledged";
    EXPECT_EQ(last["ack"], "1002");
    EXPECT_TRUE(peer.NextRecv(300).empty()) << "no reset after a graceful close";
}

TEST_F(XtcpSession, AZeroWindowGetsOneBytePersistProbesFromFiveSeconds)
{
    StartStack(true);
    AdvanceIdle(5);
    SegPeer peer({});
    ASSERT_NE(peer.port(), 0);
    std::map<std::string, std::string> syn;
    // A round trip of 3 ticks: the probe interval comes out at its 5 s floor.
    const int h = HandshakeByHand(peer, "flags=SA win=0 opts=mss=1348", &syn, 3);
    ASSERT_GT(h, 0);
    EXPECT_EQ(peer.NextRecv()["flags"], "A");
    char byte = 'z';
    ASSERT_EQ(xtcpSend(h, &byte, 1, 1000), 0) << "queued; the window is closed";
    EXPECT_EQ(clock_->Advance(499), 499);
    EXPECT_TRUE(peer.NextRecv(300).empty()) << "nothing goes into a closed window";
    EXPECT_EQ(clock_->Advance(1), 1);
    auto probe = peer.NextRecv();
    EXPECT_EQ(probe["data"], "7a") << "one byte at 5 s";
    EXPECT_EQ(probe["seq"], std::to_string(std::stoul(syn["seq"]) + 1));
    // The peer answers the probe as a closed window does: the byte not taken.
    peer.Command("send " + tuple_ + " seq=5001 ack=" + probe["seq"] + " flags=A win=0");
    EXPECT_EQ(peer.NextRecv(300).count("data"), 0u) << "the answer is not answered";
    EXPECT_EQ(clock_->Advance(500), 500);
    auto second = peer.NextRecv();
    EXPECT_EQ(second["data"], "7a") << "and again 5 s later";
    EXPECT_EQ(second["seq"], probe["seq"]);
    EXPECT_EQ(xtcpClose(h, 0), 0);
}

TEST_F(XtcpSession, ReturnCodesOfReceiveAndSend)
{
    StartStack(true);
    SegPeer peer({});
    ASSERT_NE(peer.port(), 0);
    uint32_t ours = 0;
    const int h = OpenByHand(peer, &ours);
    ASSERT_GT(h, 0);

    EXPECT_EQ(xtcpSend(h, nullptr, 0, 0), 0) << "nothing to send";
    EXPECT_EQ(xtcpRecv(h, nullptr, 0, 0, 0), -1);

    // One receive waits; a second one is refused at once while a send goes through.
    std::atomic<int> received{0};
    char buffer[16] = {};
    // The longest time-out a caller passes (2^31 - 1 ms) is a real wait, not an overflow.
    std::thread reader([&] { received = xtcpRecv(h, buffer, 3, 0x7FFFFFFF, 0); });
    while (!Record(h)->receiveBusy.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    char other[4];
    EXPECT_EQ(xtcpRecv(h, other, 4, 60000, 0), -4);
    char byte = 'q';
    EXPECT_EQ(xtcpSend(h, &byte, 1, 1000), 0);
    EXPECT_EQ(peer.NextRecv()["data"], "71");

    peer.Command("send " + tuple_ + " seq=5001 ack=" + std::to_string(ours + 1) + " flags=PA data=68656c6c6f");
    reader.join();
    EXPECT_EQ(received.load(), 3) << "at most the length asked for";
    ASSERT_TRUE(clock_->WaitUntilTicking(km_test::kThreadWaitMs)) << "the timer thread, woken by the connection";
    EXPECT_EQ(clock_->Advance(10), 10);
    EXPECT_EQ(peer.NextRecv()["ack"], "5006") << "the delayed ACK after 100 ms";
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_EQ(xtcpAvailable(h), 2);
    char rest[8] = {};
    EXPECT_EQ(xtcpRecv(h, rest, 8, 0, 1), 2) << "peek";
    EXPECT_EQ(xtcpRecv(h, rest, 8, 0, 0), 2);
    EXPECT_EQ(std::string(rest, 2), "lo");
    EXPECT_EQ(xtcpRecv(h, rest, 8, 50, 0), -2) << "time-out";
    EXPECT_EQ(xtcpGetError(h), 0);

    // A reset exactly at the edge of the window ends the connection with 54.
    peer.Command("send " + tuple_ + " seq=5006 ack=" + std::to_string(ours + 1) + " flags=R");
    EXPECT_EQ(xtcpRecv(h, rest, 8, km_test::kProcessWaitMs, 0), 0) << "closed";
    EXPECT_EQ(xtcpGetError(h), 10054);
    EXPECT_EQ(xtcpSend(h, &byte, 1, 1000), -1) << "the connection can send no more";

    // The error mapping: 10000 + n for 21..89, else 0.
    const struct {
        int error;
        int reported;
    } cases[] = {{0, 0}, {20, 0}, {21, 10021}, {60, 10060}, {89, 10089}, {90, 0}};
    for (const auto& c : cases) {
        xtcp::xtcpConnection* conn = Record(h);
        {
            xtcp::MtxLocker hold(&conn->so->so_rcv.sb_mtx);
            conn->so->so_error = c.error;
        }
        EXPECT_EQ(xtcpGetError(h), c.reported) << c.error;
    }
    EXPECT_EQ(xtcpClose(h, 0), 0);
}

TEST_F(XtcpSession, AReadAnnouncesTheRoomItMadeOnlyWhenTheBufferWasMoreThanHalfFull)
{
    StartStack(true);
    SegPeer peer({});
    ASSERT_NE(peer.port(), 0);
    std::map<std::string, std::string> syn;
    const int h = HandshakeByHand(peer, "flags=SA win=65535 opts=mss=1348,ws=2", &syn);
    ASSERT_GT(h, 0);
    EXPECT_EQ(peer.NextRecv()["flags"], "A");
    const std::string ours = std::to_string(std::stoul(syn["seq"]) + 1);
    uint32_t seq = 5001;
    int buffered = 0;
    // Segments of 1,000 bytes into the receive buffer (of 132,104); the window in the
    // last acknowledgement once all of them are in and acknowledged.
    auto fill = [&](int segments) {
        const std::string data(2000, 'a');
        for (int i = 0; i < segments; ++i) {
            peer.Command("send " + tuple_ + " seq=" + std::to_string(seq) + " ack=" + ours + " flags=A data=" + data);
            seq += 1000;
        }
        buffered += 1000 * segments;
        for (int i = 0; i < 3000 && xtcpAvailable(h) < buffered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(xtcpAvailable(h), buffered);
        EXPECT_TRUE(clock_->WaitUntilTicking(km_test::kThreadWaitMs));
        EXPECT_EQ(clock_->Advance(10), 10);  // the delayed acknowledgement
        std::map<std::string, std::string> last, next;
        while (!(next = peer.NextRecv(300)).empty())
            last = next;
        EXPECT_EQ(last["ack"], std::to_string(seq));
        return std::stoi(last["win"]);
    };
    std::vector<char> buffer(16000);
    fill(30);
    ASSERT_EQ(xtcpRecv(h, buffer.data(), 16000, 0, 0), 16000);
    buffered -= 16000;
    EXPECT_TRUE(peer.NextRecv(300).empty()) << "less than half full: the window advertised leaves room";

    const int window = fill(55);
    ASSERT_EQ(xtcpRecv(h, buffer.data(), 16000, 0, 0), 16000);
    auto update = peer.NextRecv();
    EXPECT_EQ(update["flags"], "A");
    EXPECT_EQ(update["ack"], std::to_string(seq));
    EXPECT_EQ(std::stoi(update["win"]), window + 16000 / 4) << "the room the read made, scaled by 4";
    EXPECT_EQ(xtcpClose(h, 0), 0);
}

// A close that lingers for data the peer never acknowledges is still the stack's until its
// teardown is done: a cut (before the close or during its linger) makes it reset and
// return at once, and the stack's stop cuts it and waits for it before it tears anything
// down. (The stop once tore the stack down under a close still in its linger: the close's
// thread went on in freed locks and tables.)
TEST_F(XtcpSession, ACutOrTheStacksStopEndsACloseInItsLingerWithAReset)
{
    enum class End { CutBeforeTheClose, CutDuringTheLinger, StackStopDuringTheLinger };
    const struct {
        const char* name;
        End end;
    } cases[] = {{"a cut before the close", End::CutBeforeTheClose},
                 {"a cut during the linger", End::CutDuringTheLinger},
                 {"the stack's stop during the linger", End::StackStopDuringTheLinger}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartStack(true);
        SegPeer peer({});
        ASSERT_NE(peer.port(), 0);
        std::map<std::string, std::string> syn;
        const int h = HandshakeByHand(peer, "flags=SA win=65535 opts=mss=1348", &syn);
        ASSERT_GT(h, 0);
        EXPECT_EQ(peer.NextRecv()["flags"], "A");
        char data[] = "never acknowledged";
        ASSERT_EQ(xtcpSend(h, data, static_cast<int>(sizeof data - 1), 1000), 0);
        EXPECT_EQ(peer.NextRecv()["flags"], "PA");
        if (c.end == End::CutBeforeTheClose) {
            EXPECT_EQ(xtcpCutLinger(h), 0) << "marked on the open handle";
        }

        log_.Clear();
        std::atomic<bool> closed{false};
        int result = -99;
        // A linger far beyond the test's bound: only the cut or the stop ends it.
        std::thread closer([&] {
            result = xtcpClose(h, 2 * km_test::kProcessWaitMs);
            closed = true;
        });
        if (c.end != End::CutBeforeTheClose) {
            EXPECT_TRUE(km_test::WaitUntil([&] { return log_.Has(std::to_string(h) + ": Waiting to send pending data"); }))
                << "the close lingers";
            if (c.end == End::CutDuringTheLinger) {
                EXPECT_EQ(xtcpCutLinger(h), 0) << "the close under way is reachable by its handle";
            } else {
                xtcpCleanup();
            }
        }
        EXPECT_TRUE(km_test::WaitUntil([&] { return closed.load(); })) << "the close returned";
        if (!closed)
            xtcpCutLinger(h);  // the thread must end before the test goes on
        closer.join();
        EXPECT_EQ(result, 0);
        bool reset = false;
        for (auto segment = peer.NextRecv(); !segment.empty() && !reset; segment = peer.NextRecv(300))
            reset = segment["flags"].find('R') != std::string::npos;
        EXPECT_TRUE(reset) << "the connection was reset";
        EXPECT_EQ(xtcpCutLinger(h), -3) << "gone once its teardown is done";
        xtcpCleanup();
        EXPECT_EQ(xtcp::mbuf_inuse(), 0);
    }
}

// What a dropped connection did not deliver: the stack empties the send buffer when it
// drops a connection, so the stats keep what the buffer held, and the error says how it
// went (a reset from the peer, also one after its own end; a peer silent until the
// keep-alive gives it up); an end in order keeps nothing and leaves no error. Every
// receive after the end gives 0 alike. (The drop once left no trace of the bytes, and a
// reset after the peer's end no error: the user took the empty buffer for everything
// acknowledged and the end for the peer's.)
TEST_F(XtcpSession, ADroppedConnectionKeepsWhatItNeverDeliveredAndWhy)
{
    enum class Ends { InOrder, PeerSilent, PeerResets, PeerResetsAfterItsEnd };
    const struct {
        const char* name;
        Ends how;
        int error;
        uint32_t dropped;
    } cases[] = {
        {"an end in order", Ends::InOrder, 0, 0},
        {"a peer silent past the keep-alive", Ends::PeerSilent, 10060, 3000},
        {"a reset from the peer", Ends::PeerResets, 10054, 3000},
        {"a reset after the peer's own end", Ends::PeerResetsAfterItsEnd, 10054, 3000},
    };
    StartStack(true);
    AdvanceIdle(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SegPeer peer({});
        ASSERT_NE(peer.port(), 0);
        uint32_t ours = 0;
        const int h = OpenByHand(peer, &ours);
        ASSERT_GT(h, 0);
        const auto peerSends = [&](uint32_t seq, uint32_t ack, const std::string& flags) {
            peer.Command("send " + tuple_ + " seq=" + std::to_string(seq) + " ack=" + std::to_string(ack) +
                         " flags=" + flags);
        };
        char buffer[8];
        if (c.how == Ends::PeerResetsAfterItsEnd) {
            peerSends(5001, ours, "FA");
            EXPECT_EQ(xtcpRecv(h, buffer, sizeof buffer, km_test::kProcessWaitMs, 0), 0) << "the peer's end";
            EXPECT_EQ(xtcpGetError(h), 0);
        }
        std::vector<char> data(3000, 'd');
        ASSERT_EQ(xtcpSend(h, data.data(), static_cast<int>(data.size()), 1000), 0);
        const auto dropped = [&] { return xtcpGetError(h) != 0; };
        switch (c.how) {
        case Ends::InOrder:
            peerSends(5001, ours + 3000, "A");
            ASSERT_TRUE(WaitAcknowledged(h));
            ASSERT_EQ(xtcpShutdown(h), 0);
            peerSends(5001, ours + 3001, "FA");
            EXPECT_EQ(xtcpRecv(h, buffer, sizeof buffer, km_test::kProcessWaitMs, 0), 0) << "the peer's end";
            break;
        case Ends::PeerSilent:
            // Its keep-alive gives the peer up 18 s after it last heard from it.
            ASSERT_TRUE(clock_->WaitUntilTicking(km_test::kThreadWaitMs));
            for (int ran = 0; ran < 2500 && !dropped(); ran += 100)
                clock_->Advance(100);
            break;
        case Ends::PeerResets:
            peerSends(5001, ours, "R");
            break;
        case Ends::PeerResetsAfterItsEnd:
            // Our data and FIN are out when the reset comes (LAST_ACK).
            ASSERT_EQ(xtcpShutdown(h), 0);
            peerSends(5002, ours, "R");
            break;
        }
        if (c.error != 0) {
            EXPECT_TRUE(km_test::WaitUntil(dropped));
        }
        // The drop sets the error a moment before the socket is disconnected: the
        // receive waits for that.
        EXPECT_EQ(xtcpRecv(h, buffer, sizeof buffer, km_test::kProcessWaitMs, 0), 0);
        EXPECT_EQ(xtcpGetError(h), c.error);
        _xtcpStats stats{};
        xtcpGetStats(h, &stats);
        EXPECT_EQ(stats.sndBytes, 0u);
        EXPECT_EQ(stats.sndDropped, c.dropped);
        EXPECT_EQ(xtcpClose(h, 0), 0);
    }
}
