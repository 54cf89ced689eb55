// Loss recovery with SACK on the fake tick: the clock never moves, so whatever is
// retransmitted was sent by acknowledgement processing, never by the retransmit timer.
// A single loss in a window held to a few segments by the bandwidth limit, a loss at
// the window's tail behind another, reports carried by an acknowledgement of new data or
// by data, a retransmission lost in its turn, and the report of a receiver that
// half-closed.
#include "tcp_fixture.h"
#include "xtcp/stack/tcp/tcp_input_internal.h"
#include "xtcp/stack/tcp/tcp_probe.h"
#include "xtcp/stack/tcp/tcp_stat.h"

using namespace stacktest;
using namespace xtcp;

namespace {

constexpr uint32_t kIss = 1000;   // our first data byte
constexpr uint32_t kPeer = 5000;  // the peer's next byte
constexpr unsigned kSeg = 1000;   // the MSS

uint32_t SegmentAt(int n)
{
    return kIss + static_cast<uint32_t>(n) * kSeg;
}

class TcpRecovery : public TcpTest {
protected:
    // An established connection with SACK whose flight is held to `flight` segments by
    // the bandwidth limit (as on a short path), with `queued` segments (and `tail` bytes
    // more) waiting to go.
    void Start(int flight, int queued, size_t tail = 0)
    {
        Establish(kIss, kPeer, 65535, kSeg);
        Locked([&] {
            tp_->sack_enable = 1;
            tp_->t_flags |= TF_SACK_PERMIT;
            tp_->snd_bwnd = static_cast<unsigned long>(flight) * kSeg;
        });
        timeouts_ = tcpstat.tcps_rexmttimeo.load();
        ASSERT_EQ(Send(std::vector<uint8_t>(static_cast<size_t>(queued) * kSeg + tail, 0x33)), 0);
        for (int i = 0; i < flight; ++i)
            ASSERT_EQ(Next().seq, SegmentAt(i)) << "segment " << i;
        ASSERT_TRUE(NothingSent(50)) << "the flight is full";
    }

    // An ACK of `ack` reporting the blocks [start, end) as received.
    void Ack(uint32_t ack, const std::vector<std::pair<uint32_t, uint32_t>>& blocks = {}, uint16_t win = 65535)
    {
        SegmentSpec s;
        s.seq = kPeer;
        s.ack = ack;
        s.win = win;
        if (!blocks.empty())
            s.options = SackOption(blocks);
        Input(s);
    }

    // Segment 0 missing, the peer reports segments 1, 2 and 3 in turn: three duplicates.
    void ThreeDuplicatesForSegmentZero()
    {
        for (int last = 2; last <= 4; ++last)
            Ack(SegmentAt(0), {{SegmentAt(1), SegmentAt(last)}});
    }

    // The sequence numbers of the data segments sent now.
    std::vector<uint32_t> Sent()
    {
        std::vector<uint32_t> seqs;
        for (SegmentView v = Next(100); v.valid; v = Next(50)) {
            if (!v.data.empty())
                seqs.push_back(v.seq);
        }
        return seqs;
    }

    void ExpectNoTimeout() { EXPECT_EQ(tcpstat.tcps_rexmttimeo.load(), timeouts_) << "a retransmission by time-out"; }

    uint32_t timeouts_ = 0;
};

}  // namespace

TEST_F(TcpRecovery, ASingleLossInASmallWindowIsRepairedByFastRetransmit)
{
    Start(4, 20);
    // Segment 0 is lost. Each report of a later segment lets a new one out, although the
    // bandwidth limit holds the flight at four: without them the window would not yield
    // the three duplicates fast retransmit needs.
    Ack(SegmentAt(0), {{SegmentAt(1), SegmentAt(2)}});
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(4)}) << "limited transmit, first duplicate";
    Ack(SegmentAt(0), {{SegmentAt(1), SegmentAt(3)}});
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(5)}) << "limited transmit, second duplicate";
    Ack(SegmentAt(0), {{SegmentAt(1), SegmentAt(4)}});
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(0)}) << "fast retransmit at the third";
    EXPECT_TRUE(IN_FASTRECOVERY(tp_));

    // The full acknowledgement ends recovery with nothing left in flight: the window is
    // ssthresh (half of it, the path having shown no queue), not the empty flight, which
    // would have to slow-start back.
    Ack(SegmentAt(6));
    EXPECT_FALSE(IN_FASTRECOVERY(tp_));
    EXPECT_EQ(tp_->snd_cwnd, tp_->snd_ssthresh);
    EXPECT_EQ(tp_->snd_ssthresh, 5ul * kSeg);
    EXPECT_EQ(Sent(), (std::vector<uint32_t>{SegmentAt(6), SegmentAt(7), SegmentAt(8), SegmentAt(9), SegmentAt(10)}));
    ExpectNoTimeout();
}

TEST_F(TcpRecovery, ALossAtTheTailBehindAnotherIsRepairedOnThePartialAck)
{
    Start(6, 6);
    // Segments 0 and 5 are lost; nothing after 5 was sent, so no report can show it.
    ThreeDuplicatesForSegmentZero();
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(0)});
    Ack(SegmentAt(0), {{SegmentAt(1), SegmentAt(5)}});
    // The retransmission arrives: the acknowledgement stops at segment 5, short of the
    // recovery point, which repairs it at once.
    Ack(SegmentAt(5));
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(5)});
    EXPECT_TRUE(IN_FASTRECOVERY(tp_));
    Ack(SegmentAt(6));
    EXPECT_FALSE(IN_FASTRECOVERY(tp_));
    EXPECT_EQ(tp_->snd_una, SegmentAt(6));
    ExpectNoTimeout();
}

TEST_F(TcpRecovery, TheTailRepairCarriesDataOnlyBeforeTheFin)
{
    Start(6, 5, 500);  // segment 5 is the last, of 500 bytes
    ASSERT_EQ(tcp_usr_shutdown(so_), 0);
    const SegmentView fin = Next();
    ASSERT_TRUE(fin.valid);
    ASSERT_TRUE(fin.flags & TH_FIN);
    // Segments 0 and 5 and the FIN are lost; the partial ACK names segment 5.
    ThreeDuplicatesForSegmentZero();
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(0)});
    Ack(SegmentAt(5));
    const SegmentView repair = Next();
    ASSERT_TRUE(repair.valid);
    EXPECT_EQ(repair.seq, SegmentAt(5));
    EXPECT_EQ(repair.data.size(), 500u) << "the segment's data, and no byte for the FIN";
    Ack(SegmentAt(5) + 500);
    EXPECT_EQ(tp_->snd_una, SegmentAt(5) + 500);
}

TEST_F(TcpRecovery, ReportsCountAsDuplicatesWhateverTheirWindowOrAcknowledgement)
{
    Start(5, 20);
    // Segment 1 is lost. The acknowledgement of segment 0 already reports segment 2
    // (the receiver's delayed ACK went out with it): the first duplicate.
    Ack(SegmentAt(1), {{SegmentAt(2), SegmentAt(3)}}, 60000);
    EXPECT_EQ(tp_->t_dupacks, 1);
    Sent();
    // The report of segment 3 is lost; the next comes with a window the reader opened
    // and shows three segments beyond the hole: it is lost, on the second duplicate.
    Ack(SegmentAt(1), {{SegmentAt(2), SegmentAt(5)}}, 64000);
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(1)});
    EXPECT_TRUE(IN_FASTRECOVERY(tp_));
    EXPECT_EQ(tp_->snd_wnd, 64000ul) << "the window is taken in as well";
    ExpectNoTimeout();
}

TEST_F(TcpRecovery, DataFromThePeerCarriesDuplicatesToo)
{
    Start(4, 20);
    // Both ends send: each of the peer's segments carries its report of segment 0's loss.
    std::vector<uint32_t> sent;
    for (uint32_t i = 0; i < 3; ++i) {
        SegmentSpec s;
        s.seq = kPeer + 100 * i;
        s.ack = SegmentAt(0);
        s.options = SackOption({{SegmentAt(1), SegmentAt(2 + static_cast<int>(i))}});
        s.data.assign(100, 0x55);
        Input(s);
        for (uint32_t seq : Sent())
            sent.push_back(seq);
    }
    EXPECT_EQ(sent, (std::vector<uint32_t>{SegmentAt(4), SegmentAt(5), SegmentAt(0)}))
        << "limited transmit twice, then the fast retransmit";
    EXPECT_TRUE(IN_FASTRECOVERY(tp_));
    EXPECT_EQ(tp_->rcv_nxt, kPeer + 300) << "and the data is taken in";
    ExpectNoTimeout();
}

TEST_F(TcpRecovery, ALostRetransmissionIsSentAgain)
{
    Start(4, 20);
    ThreeDuplicatesForSegmentZero();
    std::vector<uint32_t> sent = Sent();
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent.back(), SegmentAt(0));
    // The retransmission is lost too. Each further duplicate lets new data out, and the
    // peer reports it; once data sent well after the retransmission is reported while
    // segment 0 stays missing, segment 0 goes again.
    const uint32_t sentBeforeRetransmission = tp_->snd_recover;
    uint32_t reported = SegmentAt(5);
    bool again = false;
    for (int i = 0; i < 12 && !again; ++i) {
        reported = std::max(reported, tp_->snd_max);
        Ack(SegmentAt(0), {{SegmentAt(1), reported}});
        for (uint32_t seq : Sent())
            again = again || seq == SegmentAt(0);
    }
    EXPECT_TRUE(again) << "reported up to " << reported << ", sent before the retransmission " << sentBeforeRetransmission;
    EXPECT_GT(reported, sentBeforeRetransmission + 2 * kSeg) << "not before the margin";
    Ack(tp_->snd_max);
    EXPECT_FALSE(IN_FASTRECOVERY(tp_));
    ExpectNoTimeout();
}

TEST_F(TcpRecovery, AHalfClosedReceiverStillReportsWhatItHolds)
{
    Establish(kIss, kPeer, 65535, kSeg);
    Locked([&] {
        tp_->sack_enable = 1;
        tp_->t_flags |= TF_SACK_PERMIT;
        tp_->t_state = TCPS_FIN_WAIT_2;
        tp_->snd_una = tp_->snd_nxt = tp_->snd_max = kIss + 1;  // our FIN acknowledged
    });
    SegmentSpec late;
    late.seq = kPeer + 1000;
    late.ack = kIss + 1;
    late.data.assign(500, 0x44);
    Input(late);
    const SegmentView ack = Next();
    ASSERT_TRUE(ack.valid);
    EXPECT_EQ(ack.ack, kPeer);
    EXPECT_EQ(ack.sackBlocks, (std::vector<std::pair<uint32_t, uint32_t>>{{kPeer + 1000, kPeer + 1500}}));
}

TEST_F(TcpRecovery, ForgedAcknowledgementsAndReportsOutsideWhatWasSentAreIgnored)
{
    Start(4, 20);
    const uint32_t forgedBefore = tcpstat.tcps_rcvforged.load();
    Ack(SegmentAt(0), {{SegmentAt(1), SegmentAt(2)}});
    Ack(SegmentAt(0), {{SegmentAt(1), SegmentAt(3)}});
    Sent();
    ASSERT_EQ(tp_->t_dupacks, 2);
    // Segments from someone who knows the connection's ends but not what was sent: a
    // report beyond snd_max, one reaching back further than any window, a block that
    // ends before it starts, and acknowledgements far in the past.
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> forgedReports = {
        {{SegmentAt(1), tp_->snd_max + 5000}},
        {{SegmentAt(1), SegmentAt(2)}, {kIss - 200000, kIss - 100000}},
        {{SegmentAt(3), SegmentAt(2)}},
    };
    for (const auto& blocks : forgedReports)
        Ack(SegmentAt(0), blocks);
    Ack(kIss - 1000000, {});
    Ack(kIss - 3000000, {{SegmentAt(1), SegmentAt(4)}});
    EXPECT_EQ(tcpstat.tcps_rcvforged.load() - forgedBefore, 5u);
    EXPECT_EQ(tp_->t_dupacks, 2) << "neither counted nor resetting the count";
    EXPECT_FALSE(IN_FASTRECOVERY(tp_));
    EXPECT_EQ(tp_->rcv_lastsack, SegmentAt(3)) << "the scoreboard took nothing from them";
    EXPECT_TRUE(Sent().empty());
    // An old acknowledgement within the window (overtaken on the way) resets nothing.
    Ack(kIss - 10);
    EXPECT_EQ(tp_->t_dupacks, 2);
    // The peer's real third duplicate still starts the fast retransmit.
    Ack(SegmentAt(0), {{SegmentAt(1), SegmentAt(4)}});
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(0)});
    EXPECT_TRUE(IN_FASTRECOVERY(tp_));
    ExpectNoTimeout();
}

TEST_F(TcpRecovery, AWhollyOldSegmentDoesNotSetTheTimestampToEcho)
{
    Establish(kIss, kPeer, 65535, kSeg);
    Locked([&] {
        tp_->t_flags |= TF_REQ_TSTMP | TF_RCVD_TSTMP;
        tp_->ts_recent = 100;
    });
    const auto timestamp = [](uint32_t value) {
        std::vector<uint8_t> o = {1, 1, 8, 10};
        for (const uint32_t v : {value, 0u}) {
            for (int shift = 24; shift >= 0; shift -= 8)
                o.push_back(static_cast<uint8_t>(v >> shift));
        }
        return o;
    };
    SegmentSpec old;
    old.seq = kPeer - 3000;
    old.ack = kIss;
    old.options = timestamp(0x70000000);
    old.data.assign(100, 0x11);
    Input(old);
    EXPECT_EQ(tp_->ts_recent, 100u) << "a forged far-ahead timestamp would make PAWS drop the peer";
    SegmentSpec next;
    next.seq = kPeer;
    next.ack = kIss;
    next.options = timestamp(200);
    next.data.assign(100, 0x22);
    Input(next);
    EXPECT_EQ(tp_->rcv_nxt, kPeer + 100) << "the peer's segment is taken";
    EXPECT_EQ(tp_->ts_recent, 200u);
}

// The probe timer on the manual clock: a round trip of 20 ms (two ticks) and a
// retransmit time-out of a second, so that a probe (after two round trips) comes long
// before the retransmit timer.
class TcpLossProbe : public TcpRecovery {
protected:
    void StartMeasured(int flight, int queued)
    {
        Start(flight, queued);
        Locked([&] {
            tp_->t_srtt = 2 << TCP_RTT_SHIFT;
            tp_->t_rxtcur = 100;
        });
    }
    int ProbeTimeout()
    {
        int ticks = 0;
        Locked([&] { ticks = tcp_probe_timeout(tp_); });
        return ticks;
    }
};

TEST_F(TcpLossProbe, ALostTailIsRepairedByTheProbeWithoutTheTimer)
{
    StartMeasured(4, 4);
    // Segments 2 and 3, the last ones, are lost: no later segment can report them.
    Ack(SegmentAt(2));
    EXPECT_TRUE(Sent().empty());
    const int timeout = ProbeTimeout();
    EXPECT_EQ(timeout, 4) << "two round trips";
    Advance(timeout - 1);
    EXPECT_TRUE(Sent().empty()) << "no probe before two round trips";
    Advance(1);
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(3)}) << "the last segment again";
    // Its report shows segment 2 missing: recovery starts at once, one duplicate ACK
    // being enough after a probe.
    Ack(SegmentAt(2), {{SegmentAt(3), SegmentAt(4)}});
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(2)});
    EXPECT_TRUE(IN_FASTRECOVERY(tp_));
    Ack(SegmentAt(4));
    EXPECT_FALSE(IN_FASTRECOVERY(tp_));
    EXPECT_EQ(tp_->snd_una, tp_->snd_max);
    ExpectNoTimeout();
}

TEST_F(TcpLossProbe, AProbeCarriesNewDataWhenThereIsSome)
{
    StartMeasured(4, 20);
    Ack(SegmentAt(2));
    Sent();
    uint32_t next = 0;
    Locked([&] {
        tp_->snd_bwnd = 2 * kSeg;  // the flight is full: nothing goes on its own
        next = tp_->snd_max;
    });
    Advance(ProbeTimeout());
    EXPECT_EQ(Sent(), std::vector<uint32_t>{next}) << "new data makes the receiver report as well";
    ExpectNoTimeout();
}

TEST_F(TcpLossProbe, ALostRetransmissionIsSentAgainWithoutTheTimerWhenNothingElseFlows)
{
    StartMeasured(4, 4);
    ThreeDuplicatesForSegmentZero();
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(0)});
    // The retransmission is lost and no new data is left to bring reports: only time can
    // tell.
    const int timeout = ProbeTimeout();
    Advance(timeout - 1);
    EXPECT_TRUE(Sent().empty());
    Advance(1);
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(0)});
    Ack(SegmentAt(4));
    EXPECT_FALSE(IN_FASTRECOVERY(tp_));
    ExpectNoTimeout();
}

TEST_F(TcpLossProbe, ReportsBeyondAHoleStartRecoveryWhenTooFewDuplicatesCome)
{
    StartMeasured(4, 4);
    // Segment 0 is lost and only one report of a later segment arrives.
    Ack(SegmentAt(0), {{SegmentAt(1), SegmentAt(2)}});
    EXPECT_TRUE(Sent().empty());
    Advance(ProbeTimeout());
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(0)}) << "two round trips later the hole counts as lost";
    EXPECT_TRUE(IN_FASTRECOVERY(tp_));
    Ack(SegmentAt(4));
    ExpectNoTimeout();
}

TEST_F(TcpLossProbe, ARetransmitTimeOutStillComesWhenProbesGetNoAnswer)
{
    StartMeasured(4, 4);
    Ack(SegmentAt(2));
    const int timeout = ProbeTimeout();
    Advance(timeout);
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(3)});
    // Two more probes, each after twice the wait of the one before, then no more.
    Advance(2 * timeout);
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(3)});
    Advance(4 * timeout);
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(3)});
    EXPECT_EQ(tcpstat.tcps_rexmttimeo.load(), timeouts_);
    Advance(100 - 7 * timeout);
    EXPECT_EQ(tcpstat.tcps_rexmttimeo.load(), timeouts_ + 1) << "the timer stays the last resort";
    EXPECT_EQ(Sent(), std::vector<uint32_t>{SegmentAt(2)});
}

TEST_F(TcpRecovery, ALossHalvesTheWindowOnlyAsFarAsTheFlightSatInAQueue)
{
    Establish(kIss, kPeer, 65535, kSeg);
    struct Case {
        int rttlow;             // shortest sample, ticks plus one (0: none)
        int srtt;               // ticks x 32
        unsigned long flight;   // segments
        unsigned long cwnd;     // segments
        unsigned long ssthresh; // segments
    } cases[] = {
        {0, 0, 40, 40, 20},        // no round trip measured: half the window
        {1, 32, 40, 40, 20},       // shorter than a tick: nothing to compare, half
        {6, 5 * 32, 40, 40, 40},   // no queue: the whole flight
        {6, 10 * 32, 40, 40, 20},  // half the round trip queued: half the flight
        {6, 8 * 32, 40, 40, 25},   // ... three eighths of it
        {6, 20 * 32, 40, 40, 20},  // a deep queue: never below half the window
        {6, 5 * 32, 1, 1, 2},      // at least two segments
    };
    for (const Case& c : cases) {
        unsigned long ssthresh = 0;
        Locked([&] {
            tp_->t_rttlow = c.rttlow;
            tp_->t_srtt = c.srtt;
            tp_->snd_max = tp_->snd_una + static_cast<uint32_t>(c.flight * kSeg);
            tp_->snd_cwnd = c.cwnd * kSeg;
            ssthresh = tcp_loss_ssthresh(tp_);
            tp_->snd_max = tp_->snd_una;
        });
        EXPECT_EQ(ssthresh, c.ssthresh * kSeg) << "rttlow " << c.rttlow << ", srtt " << c.srtt;
    }
}
