// Input as far as it goes here: a segment no PCB takes is answered with a reset through
// the UDP socket it came in on (the answer built without a connection), and a forged
// timestamp echo cannot push the round-trip estimate out of its fields.
#include "tcp_fixture.h"

using namespace stacktest;
using namespace xtcp;

namespace {

class TcpInput : public TcpTest {};

}  // namespace

TEST_F(TcpInput, ASegmentNoConnectionTakesGetsAResetBackThroughItsUdpSocket)
{
    // The connection's PCB is bound nowhere: nothing takes the segment.
    Input({100, 0, TH_SYN, 65535, {}, {'a', 'b'}});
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
    const SegmentView second = Next();
    EXPECT_EQ(second.flags, TH_RST);
    EXPECT_EQ(second.seq, 777u);
    Input({100, 777, TH_RST | TH_ACK, 65535, {}, {}});
    EXPECT_TRUE(NothingSent());
}

TEST_F(TcpInput, AForgedTimestampEchoGivesABoundedRoundTrip)
{
    Establish(1000, 5000, 65535, 1000);
    Locked([&] { tp_->t_flags |= TF_REQ_TSTMP | TF_RCVD_TSTMP; });
    ASSERT_EQ(Send({'a', 'b'}), 0);
    Next();
    // An echo half the clock's range in the past, then one from the future.
    const std::vector<uint8_t> old = {1, 1, 8, 10, 0, 0, 0, 9, 0x80, 0, 0, 1};
    Input({5000, 1001, TH_ACK, 65535, old, {}});
    EXPECT_EQ(tp_->t_srtt, (1 << 20) * 32) << "the largest sample the fields hold";
    EXPECT_EQ(tp_->t_rxtcur, 6400) << "64 s at most";
    ASSERT_EQ(Send({'c'}), 0);
    Next();
    const std::vector<uint8_t> future = {1, 1, 8, 10, 0, 0, 0, 10, 0x7F, 0, 0, 0};
    Input({5000, 1003, TH_ACK, 65535, future, {}});
    EXPECT_EQ(tp_->t_rttupdated, 1ul) << "no sample from the future";
}
