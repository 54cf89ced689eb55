// Input as far as it goes here: a segment no PCB takes is answered with a reset through
// the UDP socket it came in on (the answer built without a connection), and a forged
// timestamp echo cannot push the round-trip estimate out of its fields.
#include "tcp_fixture.h"
#include "xtcp/stack/tcp/tcp_reass.h"

using namespace stacktest;
using namespace xtcp;

namespace {

// Adds nothing to TcpTest, so each test starts from the fresh connection its SetUp builds.
class TcpInput : public TcpTest {};

}  // namespace

TEST_F(TcpInput, ASegmentNoConnectionTakesGetsAResetBackThroughItsUdpSocket)
{
    // The connection's PCB is bound nowhere: nothing takes the segment.
    Input({100, 0, TH_SYN, 65535, {}, {'a', 'b'}});
    // The spec fields run seq, ack, flags, win, options, data; a segment without ACK is answered
    // with sequence 0 and an acknowledgement of 100 + 1 + 2.
    const SegmentView reset = Next();
    ASSERT_TRUE(reset.valid);
    EXPECT_EQ(reset.flags, TH_RST | TH_ACK);
    EXPECT_EQ(reset.seq, 0u);
    EXPECT_EQ(reset.ack, 103u) << "the SYN and the two bytes";
    EXPECT_EQ(reset.sport, ntohs(udpAddress_.sin_port)) << "the ports swapped";
    EXPECT_EQ(reset.dport, ntohs(peerAddress_.sin_port));
    EXPECT_EQ(reset.win, 0);
    EXPECT_TRUE(reset.data.empty());

    // An ACK gets a reset at its acknowledgement number; a reset gets nothing.
    Input({100, 777, TH_ACK, 65535, {}, {}});
    // The reset to a bare ACK carries no ACK flag and takes the incoming acknowledgement 777 as
    // its sequence.
    const SegmentView second = Next();
    EXPECT_EQ(second.flags, TH_RST);
    EXPECT_EQ(second.seq, 777u);
    Input({100, 777, TH_RST | TH_ACK, 65535, {}, {}});
    // No reset answers a reset; NothingSent waits its default 100 ms for a datagram.
    EXPECT_TRUE(NothingSent());
}

TEST_F(TcpInput, AForgedTimestampEchoGivesABoundedRoundTrip)
{
    Establish(1000, 5000, 65535, 1000);
    // With both timestamp flags set, the connection's segments carry timestamps and the echoes in
    // incoming ACKs feed the round-trip estimate.
    Locked([&] { tp_->t_flags |= TF_REQ_TSTMP | TF_RCVD_TSTMP; });
    ASSERT_EQ(Send({'a', 'b'}), 0);
    // The data segment is read off the peer socket only so later reads see just what the ACKs
    // provoke.
    Next();
    // An echo half the clock's range in the past (our timestamps run one ahead of the
    // ticks), then one from the future.
    const std::vector<uint8_t> old = {1, 1, 8, 10, 0, 0, 0, 9, 0x80, 0, 0, 2};
    // Two NOPs, then kind 8 length 10 holding tsval and the echo as big-endian words;
    // acknowledgement 1001 covers only 'a' of the two bytes sent at 1000 and 1001.
    Input({5000, 1001, TH_ACK, 65535, old, {}});
    EXPECT_EQ(tp_->t_srtt, (1 << 20) * 32) << "the largest sample the fields hold";
    EXPECT_EQ(tp_->t_rxtcur, 6400) << "64 s at most";
    ASSERT_EQ(Send({'c'}), 0);
    Next();
    const std::vector<uint8_t> future = {1, 1, 8, 10, 0, 0, 0, 10, 0x7F, 0, 0, 0};
    // 1003 covers 'b' at 1001, left open by the earlier acknowledgement, and the 'c' sent at 1002.
    Input({5000, 1003, TH_ACK, 65535, future, {}});
    // The one counted update is the bounded sample taken from the old echo.
    EXPECT_EQ(tp_->t_rttupdated, 1ul) << "no sample from the future";
}

namespace {

std::vector<uint8_t> Filler(size_t n, uint8_t value = 'x')
{
    return std::vector<uint8_t>(n, value);
}

}  // namespace

TEST_F(TcpInput, ResetsAreTakenOnlyExactlyAtTheLastAcknowledgementSent)
{
    // Establish leaves rcv_nxt and last_ack_sent at 5000, so only a reset with sequence exactly
    // 5000 closes the connection.
    Establish(1000, 5000);
    Input({5001, 1000, TH_RST, 65535, {}, {}});
    EXPECT_EQ(tp_->t_state, TCPS_ESTABLISHED) << "inside the window, one past the edge: ignored";
    EXPECT_TRUE(NothingSent(50));
    Input({5000, 1000, TH_RST, 65535, {}, {}});
    // The reset takes the PCB away, so from here the test reads the socket and not tp_.
    EXPECT_EQ(so_->so_pcb, nullptr) << "closed";
    EXPECT_EQ(Error(), XTCP_ECONNRESET);
}

TEST_F(TcpInput, SegmentsThatChangeNothingButAreAnswered)
{
    struct Case {
        const char* what;
        SegmentSpec segment;
        bool answered;
    };
    // Timestamps on: ts_recent 100 came with the last segment.
    const std::vector<uint8_t> oldStamp = {1, 1, 8, 10, 0, 0, 0, 50, 0, 0, 0, 0};
    // Nothing has been sent, so snd_max is 1000 and an ACK of 1500 covers unsent data; an old
    // stamp on a segment without data gets no answer, unlike the data segment.
    const Case cases[] = {
        {"a PAWS-old data segment", {5000, 1000, TH_ACK, 65535, oldStamp, Filler(10)}, true},
        {"an ACK beyond snd_max", {5000, 1500, TH_ACK, 65535, {}, {}}, true},
        {"a PAWS-old pure ACK", {5000, 1000, TH_ACK, 65535, oldStamp, {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // MakeConnection drops the previous case's connection before building the next.
        MakeConnection();
        Establish(1000, 5000);
        Locked([&] {
            tp_->t_flags |= TF_REQ_TSTMP | TF_RCVD_TSTMP;
            tp_->ts_recent = 100;
            tp_->ts_recent_age = ticks.load();
        });
        Input(c.segment);
        // An answer is a bare ACK still at 5000; every case then checks that send, receive and the
        // receive buffer are untouched.
        if (c.answered) {
            const SegmentView ack = Next();
            ASSERT_TRUE(ack.valid);
            EXPECT_EQ(ack.flags, TH_ACK);
            EXPECT_EQ(ack.ack, 5000u) << "nothing taken";
            EXPECT_TRUE(ack.data.empty());
        } else {
            EXPECT_TRUE(NothingSent(50));
        }
        EXPECT_EQ(tp_->snd_una, 1000u);
        EXPECT_EQ(tp_->rcv_nxt, 5000u);
        EXPECT_EQ(so_->so_rcv.sb_cc, 0u);
    }
}

TEST_F(TcpInput, ADataOffsetBelowTwentyBytesIsDroppedWithoutAnAnswer)
{
    Establish(1000, 5000);
    // The header length field claims 16 bytes, under the 20 minimum, while Input still builds the
    // 20-byte header and puts the 4 data bytes after it.
    SegmentSpec sixteen{5000, 1000, TH_ACK, 65535, {}, Filler(4)};
    sixteen.dataOffset = 16;
    Input(sixteen);
    EXPECT_TRUE(NothingSent(50));
    EXPECT_EQ(tp_->rcv_nxt, 5000u);
}

TEST_F(TcpInput, OutOfOrderDataIsAcknowledgedAtOnceWithASackBlockAndDeliveredWhenTheGapFills)
{
    Establish(1000, 5000);
    // SACK permitted makes the out-of-order acknowledgements carry blocks.
    Locked([&] { tp_->t_flags |= TF_SACK_PERMIT; });
    // Bytes 5100..5199 leave 5000..5099 missing, so the ACK stays at 5000 and the block ends
    // exclusive at 5200.
    Input({5100, 1000, TH_ACK, 65535, {}, Filler(100, 'b')});
    const SegmentView ack = Next();
    ASSERT_TRUE(ack.valid);
    EXPECT_EQ(ack.ack, 5000u);
    ASSERT_EQ(ack.sackBlocks.size(), 1u);
    EXPECT_EQ(ack.sackBlocks[0], std::make_pair(5100u, 5200u));
    EXPECT_EQ(so_->so_rcv.sb_cc, 0u);

    // A second gap, 5200..5299, makes a second block, reported ahead of the older one.
    Input({5300, 1000, TH_ACK, 65535, {}, Filler(100, 'd')});
    const SegmentView second = Next();
    ASSERT_EQ(second.sackBlocks.size(), 2u);
    EXPECT_EQ(second.sackBlocks[0], std::make_pair(5300u, 5400u)) << "the newest block first";
    EXPECT_EQ(second.sackBlocks[1], std::make_pair(5100u, 5200u));

    // Filling 5000..5099 delivers it with the queued 5100..5199, 200 bytes, leaving only
    // 5300..5399 queued and reported.
    Input({5000, 1000, TH_ACK, 65535, {}, Filler(100, 'a')});
    const SegmentView filled = Next();
    EXPECT_EQ(filled.ack, 5200u) << "the gap and the queued segment after it";
    ASSERT_EQ(filled.sackBlocks.size(), 1u);
    EXPECT_EQ(filled.sackBlocks[0], std::make_pair(5300u, 5400u));
    EXPECT_EQ(so_->so_rcv.sb_cc, 200u);
    EXPECT_EQ(tp_->t_segqlen, 1);
}

TEST_F(TcpInput, TheFortyNinthQueuedOutOfOrderSegmentIsDropped)
{
    Establish(1000, 5000);
    const int overflows = tcp_reass_overflows;
    // One-byte segments at 5002, 5004, up to 5098 each leave a one-byte gap, so none merge and
    // each takes a queue entry until the limit turns one away.
    for (uint32_t i = 0; i < 49; ++i) {
        Input({5002 + 2 * i, 1000, TH_ACK, 65535, {}, Filler(1)});
        // Each is acknowledged at once; reading the ACK keeps the peer socket drained.
        Next();
    }
    EXPECT_EQ(tp_->t_segqlen, 48);
    EXPECT_EQ(tcp_reass_overflows, overflows + 1);
    // The segment at rcv_nxt still goes in and delivers the one behind it.
    Input({5000, 1000, TH_ACK, 65535, {}, Filler(2)});
    EXPECT_EQ(Next().ack, 5003u);
    EXPECT_EQ(tp_->t_segqlen, 47);
}

TEST_F(TcpInput, ThreeDuplicateAcksRetransmitOnceAfterTwoLimitedTransmissions)
{
    // NewReno and SACK each run on a fresh connection.
    for (const bool sack : {false, true}) {
        SCOPED_TRACE(sack ? "SACK" : "NewReno");
        MakeConnection();
        Establish(1000, 5000);
        Locked([&] {
            tp_->sack_enable = sack;
            if (sack)
                tp_->t_flags |= TF_SACK_PERMIT;
            // A 4000-byte window with the 1000-byte MSS lets four of the eight segments out, 1000
            // through 4999.
            tp_->snd_cwnd = 4000;
            tp_->snd_recover = tp_->iss;  // as the handshake leaves it
        });
        ASSERT_EQ(Send(Filler(8000)), 0);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(Next().seq, 1000u + 1000u * static_cast<uint32_t>(i));
        ASSERT_TRUE(NothingSent(50));

        // The first segment was lost; the peer reports the others as they arrive.
        const std::vector<uint8_t> none;
        // Each call acknowledges 1000 again; with SACK its block from 2000 grows one segment per
        // call, to 3000, 4000 and 5000.
        auto dup = [&](uint32_t sackedEnd) {
            Input({5000, 1000, TH_ACK, 65535, sack ? SackOption({{2000, sackedEnd}}) : none, {}});
        };
        // The first two duplicates each let one new segment out, at 5000 and 6000; the third
        // brings the retransmission of 1000..1999.
        dup(3000);
        SegmentView first = Next();
        EXPECT_EQ(first.seq, 5000u) << "limited transmit: new data";
        EXPECT_TRUE(NothingSent(50));
        dup(4000);
        EXPECT_EQ(Next().seq, 6000u);
        EXPECT_TRUE(NothingSent(50));
        dup(5000);
        const SegmentView again = Next();
        EXPECT_EQ(again.seq, 1000u) << "the fast retransmission";
        EXPECT_EQ(again.data.size(), 1000u);
        EXPECT_TRUE(NothingSent(50)) << "exactly one segment";
        EXPECT_TRUE(IN_FASTRECOVERY(tp_));
        // At least two segments of 1000 bytes.
        EXPECT_GE(tp_->snd_ssthresh, 2000ul);

        // The whole window acknowledged ends recovery.
        Input({5000, 7000, TH_ACK, 65535, {}, {}});
        EXPECT_FALSE(IN_FASTRECOVERY(tp_));
        // Draining what this ACK let out keeps it out of the next case's reads.
        while (Next(100).valid) {
        }
    }
}

TEST_F(TcpInput, ThePeersFinIsAcknowledgedAtOnceAndEndsTheReceiveSide)
{
    Establish(1000, 5000);
    // Three bytes at 5000..5002 and the FIN at 5003 give 5000 + 3 + 1 = 5004.
    Input({5000, 1000, TH_ACK | TH_FIN, 65535, {}, Filler(3, 'z')});
    const SegmentView ack = Next();
    EXPECT_EQ(ack.ack, 5004u) << "the data and the FIN";
    EXPECT_EQ(tp_->t_state, TCPS_CLOSE_WAIT);
    EXPECT_EQ(so_->so_rcv.sb_cc, 3u);
    EXPECT_TRUE(so_->so_rcv.sb_state & SBS_CANTRCVMORE);
}

namespace {

// Segments handed to input as one run of the receiver thread.
class InputRun {
public:
    // The constructor opens the run; End closes it once, and open_ keeps the destructor from
    // closing it again after an explicit End.
    explicit InputRun(xtcp::socket* so) { soinput_run_begin(so); }
    ~InputRun() { End(); }
    void End()
    {
        if (open_)
            soinput_run_end();
        open_ = false;
    }

private:
    bool open_ = true;
};

}  // namespace

// Six 100-byte segments cover 5000..5599; the acknowledgement waits for the run's end, which sends
// one ACK at 5600 and leaves no delayed-ACK timer active.
TEST_F(TcpInput, InOrderSegmentsOfARunGetOneAcknowledgementAtItsEnd)
{
    Establish(1000, 5000);
    InputRun run(so_);
    for (uint32_t i = 0; i < 6; ++i)
        Input({5000 + 100 * i, 1000, TH_ACK, 65535, {}, Filler(100)});
    EXPECT_TRUE(NothingSent(50)) << "while the run lasts";
    EXPECT_EQ(so_->so_rcv.sb_cc, 600u) << "the data is there already";
    run.End();
    EXPECT_EQ(Next().ack, 5600u);
    EXPECT_TRUE(NothingSent(50)) << "one acknowledgement";
    EXPECT_FALSE(callout_active(&tp_->tt_delack));
}

TEST_F(TcpInput, OutOfOrderDataInARunIsAcknowledgedAtOnce)
{
    Establish(1000, 5000);
    Locked([&] { tp_->t_flags |= TF_SACK_PERMIT; });
    InputRun run(so_);
    Input({5000, 1000, TH_ACK, 65535, {}, Filler(100)});
    Input({5100, 1000, TH_ACK, 65535, {}, Filler(100)});
    // 5300 skips 5200..5299, so this segment is acknowledged at once despite the run, at 5200 with
    // one block.
    Input({5300, 1000, TH_ACK, 65535, {}, Filler(100)});
    const SegmentView duplicate = Next();
    EXPECT_EQ(duplicate.ack, 5200u) << "covering the run's in-order data";
    ASSERT_EQ(duplicate.sackBlocks.size(), 1u);
    EXPECT_EQ(duplicate.sackBlocks[0], std::make_pair(5300u, 5400u));
    run.End();
    EXPECT_TRUE(NothingSent(50)) << "nothing was left to acknowledge";
}

TEST_F(TcpInput, AFastRetransmitInARunFirstSendsWhatTheRunsAcknowledgementsLetOut)
{
    // The global is saved here and put back at the end of the test.
    const int limitedTransmit = tcp_do_rfc3042;
    tcp_do_rfc3042 = 0;  // only the deferred output may send new data here
    // A peer window of 3000 with MSS 1000 lets out exactly the segments at 1000, 2000 and 3000.
    Establish(1000, 5000, 3000, 1000);
    Locked([&] { tp_->sack_enable = 0; });  // NewReno: the retransmission comes from snd_una
    ASSERT_EQ(Send(Filler(8000)), 0);
    for (uint32_t seq : {1000u, 2000u, 3000u})
        EXPECT_EQ(Next().seq, seq);
    ASSERT_TRUE(NothingSent(50)) << "the peer's window is full";
    {
        InputRun run(so_);
        // This ACK moves snd_una to 2000 and opens the window to 4000, so sending up to 6000 is
        // allowed, but output waits for the run; the three that follow repeat it exactly and count
        // as duplicates.
        Input({5000, 2000, TH_ACK, 4000, {}, {}});
        Input({5000, 2000, TH_ACK, 4000, {}, {}});
        Input({5000, 2000, TH_ACK, 4000, {}, {}});
        EXPECT_TRUE(NothingSent(50)) << "what the acknowledgement let out waits for the run's end";
        Input({5000, 2000, TH_ACK, 4000, {}, {}});
        // The third duplicate brings fast retransmit, which first sends the deferred 4000..5999
        // and then resends 2000..2999.
        EXPECT_EQ(Next().seq, 4000u) << "first what the window let out";
        EXPECT_EQ(Next().seq, 5000u);
        EXPECT_EQ(Next().seq, 2000u) << "then the retransmission";
        EXPECT_TRUE(IN_FASTRECOVERY(tp_));
    }
    EXPECT_TRUE(NothingSent(50)) << "the run's end had nothing left to send";
    tcp_do_rfc3042 = limitedTransmit;
}

TEST_F(TcpInput, TheCongestionWindowOpensByTheBytesAcknowledged)
{
    Establish(1000, 5000, 65535, 1000);
    Locked([&] { tp_->snd_cwnd = 30000; });
    ASSERT_EQ(Send(Filler(30000)), 0);
    while (Next(100).valid) {
    }
    struct Step {
        unsigned long cwnd, ssthresh;
        uint32_t ack;
        unsigned long after;
    };
    // In the last step 1000 × 1000 / 11000 truncates to 90, so the window grows from 11000 to
    // 11090.
    const Step steps[] = {
        {2000, 65535, 6000, 4000},     // slow start: five segments acknowledged, at most two opened
        {2000, 65535, 6500, 2500},     // half a segment opens half a segment
        {10000, 5000, 16500, 11000},   // beyond ssthresh: a window of bytes opens one segment
        {11000, 5000, 17500, 11090},   // one segment: a segment's share of the window
    };
    // Each step's acknowledged bytes are its ACK minus the one before, starting from 1000: 5000,
    // 500, 10000 and 1000.
    for (const Step& s : steps) {
        Locked([&] {
            tp_->snd_cwnd = s.cwnd;
            tp_->snd_ssthresh = s.ssthresh;
        });
        Input({5000, s.ack, TH_ACK, 65535, {}, {}});
        EXPECT_EQ(tp_->snd_cwnd, s.after) << "ACK " << s.ack;
        // Drains what the opened window let out so the next step reads only its own segments.
        while (Next(50).valid) {
        }
    }
}
