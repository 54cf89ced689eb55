// Output: the SYN's headers and options, the send decision (a full segment despite
// NOPUSH, window updates), the SACK blocks that fit, silly-window avoidance, a reset
// without data, the out-of-buffers path and the persist timer's time-outs.
#include "tcp_fixture.h"

using namespace stacktest;
using namespace xtcp;

namespace {

class TcpOutput : public TcpTest {};

std::vector<uint8_t> Filled(size_t size, uint8_t value = 0x5A)
{
    return std::vector<uint8_t>(size, value);
}

}  // namespace

TEST_F(TcpOutput, TheSynCarriesItsOptionsInOrderAndNoData)
{
    // Data queued before connecting waits for the handshake.
    const std::vector<uint8_t> early = Filled(100);
    mbuf* m = m_devget(reinterpret_cast<const char*>(early.data()), 100, 0, nullptr);
    ASSERT_EQ(tcp_usr_send(so_, 0, m, &peerAddress_, &udpAddress_), 0) << "an implied connect";
    const Bytes d = ReceiveDatagram(peer_);
    const SegmentView syn = ViewSegment(d);
    ASSERT_TRUE(syn.valid);
    EXPECT_EQ(syn.flags, TH_SYN);
    EXPECT_TRUE(syn.data.empty());
    // The 44 bytes are a 20-byte header plus 24 option bytes: MSS 4, NOP NOP SACK-permitted 4, NOP
    // window scale 4, and NOP NOP timestamp 12.
    EXPECT_EQ(syn.dataOffset, 44);
    // MSS; NOP NOP SACK-permitted; NOP window scale 2; NOP NOP timestamp.
    const std::vector<uint8_t> head = {2, 4, static_cast<uint8_t>(syn.mss >> 8), static_cast<uint8_t>(syn.mss),
                                       1, 1, 4, 2, 1, 3, 3, 2, 1, 1, 8, 10};
    // Only the first 16 option bytes are compared; the last eight, the timestamp's two values, are
    // left out.
    EXPECT_EQ(std::vector<uint8_t>(syn.options.begin(), syn.options.begin() + 16), head);
    // The datagram starts at its IP header, whose byte 6 holds the flags; 0x40 is the
    // don't-fragment bit.
    EXPECT_EQ(d[6], 0x40) << "don't fragment";
    EXPECT_EQ(d[7], 0x80) << "the marker";
    EXPECT_EQ(d[8], 64) << "TTL";
    EXPECT_EQ(ntohs(udpAddress_.sin_port), syn.sport);
    EXPECT_EQ(tp_->snd_wnd, 4096ul);
    EXPECT_EQ(tp_->t_state, TCPS_SYN_SENT);
    EXPECT_EQ(DueIn(tp_->tt_rexmt), 300);
    EXPECT_EQ(DueIn(tp_->tt_keep), 1000);
}

TEST_F(TcpOutput, AFullSegmentGoesDespiteNoPushAndLessWaits)
{
    // Our data starts at 1000 and the peer's at 5000, the peer's window is 65535 and the MSS 1000,
    // so 1000 queued bytes make a full segment.
    Establish(1000, 5000, 65535, 1000);
    tp_->t_flags |= TF_NOPUSH;
    ASSERT_EQ(Send(Filled(999)), 0);
    EXPECT_TRUE(NothingSent()) << "less than a segment waits while NOPUSH is set";
    // This byte brings the queue to exactly one MSS, so the segment goes even with TF_NOPUSH set,
    // and it carries PUSH.
    ASSERT_EQ(Send(Filled(1)), 0);
    const SegmentView full = Next();
    EXPECT_EQ(full.data.size(), 1000u);
    EXPECT_EQ(full.seq, 1000u);
    EXPECT_EQ(full.flags, TH_ACK | TH_PUSH);
    // Sending data arms the retransmit timer at the current time-out, t_rxtcur.
    EXPECT_EQ(DueIn(tp_->tt_rexmt), tp_->t_rxtcur) << "the retransmit timer runs";
}

TEST_F(TcpOutput, LargeWritesGoOutInSegmentsOfTheMss)
{
    Establish(1000, 5000, 65535, 1000);
    ASSERT_EQ(Send(Filled(2500)), 0);
    std::vector<size_t> sizes;
    // The loop ends at the first invalid view, when no further segment arrives.
    for (SegmentView s = Next(); s.valid; s = Next(100))
        sizes.push_back(s.data.size());
    // 2500 bytes at an MSS of 1000 split as 1000, 1000 and 500, leaving snd_max at 1000 + 2500 =
    // 3500.
    EXPECT_EQ(sizes, (std::vector<size_t>{1000, 1000, 500}));
    EXPECT_EQ(tp_->snd_max, 3500u);
}

TEST_F(TcpOutput, AtMostThreeSackBlocksWithinFortyOptionBytes)
{
    for (const bool timestamps : {false, true}) {
        // Each pass uses a fresh connection, so the flags set on the first pass do not carry into
        // the second.
        MakeConnection();
        Establish();
        Locked([&] {
            tp_->t_flags |= TF_SACK_PERMIT | TF_ACKNOW;
            if (timestamps)
                tp_->t_flags |= TF_REQ_TSTMP | TF_RCVD_TSTMP;
            tp_->rcv_numsacks = 6;
            for (int i = 0; i < 6; ++i)
                tp_->sackblks[i] = {static_cast<tcp_seq>(6000 + 100 * i), static_cast<tcp_seq>(6050 + 100 * i)};
            // Blocks 0 and 2 to 5 remain, starting at 6000, 6200, 6300, 6400 and 6500; the report
            // must skip the zeroed block.
            tp_->sackblks[1] = {0, 0};  // an empty block is passed over
        });
        ASSERT_EQ(Output(), 0);
        const SegmentView ack = Next();
        ASSERT_TRUE(ack.valid);
        EXPECT_LE(ack.options.size(), 40u);
        EXPECT_EQ(ack.hasTimestamp, timestamps);
        // With timestamps, 12 bytes (two NOPs and 10) leave 28 of the 40 for SACK, and 2 + 8 × 3 =
        // 26 fits while four blocks (34) would not; without timestamps four would fit, yet three
        // are still expected.
        ASSERT_EQ(ack.sackBlocks.size(), 3u) << "timestamps " << timestamps;
        EXPECT_EQ(ack.sackBlocks[0], std::make_pair(6000u, 6050u));
        EXPECT_EQ(ack.sackBlocks[1], std::make_pair(6200u, 6250u));
        EXPECT_EQ(ack.sackBlocks[2], std::make_pair(6300u, 6350u));
    }
}

TEST_F(TcpOutput, ASmallWindowIsAdvertisedAsZeroAndAnAdvertisedOneNeverShrinks)
{
    Establish(1000, 5000, 65535, 1000);
    // TF_ACKNOW forces an ACK even with no data to send, and the lambda returns the window that
    // ACK carries.
    const auto advertised = [&] {
        Locked([&] { tp_->t_flags |= TF_ACKNOW; });
        EXPECT_EQ(Output(), 0);
        return Next().win;
    };
    // Fill the receive buffer to 500 bytes of room: less than a quarter and a segment.
    const unsigned room = 500;
    const std::vector<uint8_t> fill = Filled(so_->so_rcv.sb_hiwat - room);
    sbappendstream(&so_->so_rcv, m_devget(reinterpret_cast<const char*>(fill.data()), static_cast<int>(fill.size()),
                                          0, nullptr));
    // With rcv_adv at rcv_nxt nothing has been advertised beyond what was received, so the small
    // window may be sent as zero.
    Locked([&] { tp_->rcv_adv = tp_->rcv_nxt; });
    // 500 bytes of room are below one segment (1000) and below a quarter of the buffer, so zero is
    // advertised and TF_RXWIN0SENT is set.
    EXPECT_EQ(advertised(), 0);
    EXPECT_TRUE(tp_->t_flags & TF_RXWIN0SENT);
    // Moving rcv_adv 3000 past rcv_nxt stands for a window already advertised, which must still be
    // offered though only 500 bytes are free.
    Locked([&] { tp_->rcv_adv = tp_->rcv_nxt + 3000; });
    EXPECT_EQ(advertised(), 3000) << "what was advertised is not taken back";
    EXPECT_FALSE(tp_->t_flags & TF_RXWIN0SENT);
    sbflush(&so_->so_rcv);
}

TEST_F(TcpOutput, DrainingTheReceiveBufferSendsAWindowUpdate)
{
    Establish(1000, 5000, 65535, 1000);
    const std::vector<uint8_t> fill = Filled(so_->so_rcv.sb_hiwat);
    sbappendstream(&so_->so_rcv, m_devget(reinterpret_cast<const char*>(fill.data()), static_cast<int>(fill.size()),
                                          0, nullptr));
    Locked([&] { tp_->rcv_adv = tp_->rcv_nxt; });
    // After the drop the room is 1999 bytes, one short of two segments of 1000.
    sbdrop(&so_->so_rcv, 1999);
    EXPECT_EQ(tcp_usr_rcvd(so_, 0), 0);
    EXPECT_TRUE(NothingSent()) << "1999 bytes of room: below two segments";
    // The room is now 2000 bytes, two full segments, which is enough to send an update carrying
    // that window.
    sbdrop(&so_->so_rcv, 1);
    EXPECT_EQ(tcp_usr_rcvd(so_, 0), 0);
    const SegmentView update = Next();
    EXPECT_EQ(update.flags, TH_ACK);
    EXPECT_EQ(update.win, 2000);
    sbflush(&so_->so_rcv);
}

TEST_F(TcpOutput, AResetCarriesNoData)
{
    Establish(1000, 5000, 0, 1000);  // nothing may go: the data stays queued
    ASSERT_EQ(Send(Filled(300)), 0);
    EXPECT_TRUE(NothingSent());
    Locked([&] {
        // The window is opened before the drop, so the queued 300 bytes could go; the reset must
        // still carry none of them.
        tp_->snd_wnd = 65535;
        tp_ = tcp_drop(tp_, XTCP_ECONNABORTED);
    });
    const SegmentView reset = Next();
    EXPECT_EQ(reset.flags, TH_RST | TH_ACK);
    EXPECT_TRUE(reset.data.empty());
    // No segment follows the reset: the queued data is not sent after the drop.
    EXPECT_TRUE(NothingSent());
}

TEST_F(TcpOutput, SegmentsAreBuiltWithoutBuffersFromThePool)
{
    Establish(1000, 5000, 65535, 1000);
    const std::vector<uint8_t> data = Filled(2600);
    mbuf* chain = m_devget(reinterpret_cast<const char*>(data.data()), 2600, 0, nullptr);
    ASSERT_NE(chain, nullptr);
    std::vector<mbuf*> taken;
    // m_get is called until it fails, so the pool is empty while the segments below are built.
    while (mbuf* m = m_get(M_DONTWAIT, MT_DATA))
        taken.push_back(m);
    // A congestion window of 10000 lets all 2600 bytes go at once.
    tp_->snd_cwnd = 10000;
    ASSERT_EQ(tcp_usr_send(so_, 0, chain, nullptr, nullptr), 0);
    for (uint32_t seq : {1000u, 2000u, 3000u}) {
        const SegmentView segment = Next();
        EXPECT_EQ(segment.seq, seq);
        // The segments hold bytes 0–999, 1000–1999 and 2000–2599; std::min clamps the last one to
        // the 600 bytes left.
        EXPECT_EQ(segment.data, std::vector<uint8_t>(data.begin() + (seq - 1000),
                                                     data.begin() + std::min<uint32_t>(seq - 1000 + 1000, 2600)));
    }
    EXPECT_TRUE(NothingSent());
    // The congestion window would be cut only if building a segment had failed for want of
    // buffers.
    EXPECT_EQ(tp_->snd_cwnd, 10000ul) << "no out-of-buffers cut";
    // The taken buffers go back to the pool so later tests can use it.
    for (mbuf* m : taken)
        m_free(m);
}

TEST_F(TcpOutput, PersistTimeOutsStayBetweenFiveAndSixtySeconds)
{
    struct Case {
        int srtt, rttvar, shift;
        int due;
    } cases[] = {
        {0, 1200, 0, 620},     // no sample yet: (1200 / 2) + 20 slop
        {96, 24, 0, 500},      // a 3-tick round trip: the 5 s floor
        {96, 24, 5, 788},      // 24 x 32 + 20
        {0, 1200, 12, 6000},   // the 60 s ceiling
    };
    Establish();
    for (const Case& c : cases) {
        Locked([&] {
            callout_stop(&tp_->tt_persist);
            tp_->t_srtt = c.srtt;
            tp_->t_rttvar = c.rttvar;
            tp_->t_rxtshift = c.shift;
            tcp_setpersist(tp_);
        });
        EXPECT_EQ(DueIn(tp_->tt_persist), c.due) << c.srtt << "/" << c.rttvar << " shift " << c.shift;
        // tcp_setpersist raises t_rxtshift by one on each call, but never past TCP_MAXRXTSHIFT.
        EXPECT_EQ(tp_->t_rxtshift, c.shift < TCP_MAXRXTSHIFT ? c.shift + 1 : TCP_MAXRXTSHIFT);
    }
    Locked([&] { callout_stop(&tp_->tt_persist); });
}
