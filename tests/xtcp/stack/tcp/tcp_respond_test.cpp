// The answer built without a connection: a segment no PCB takes is answered with a reset
// through the UDP socket it came in on, its addresses and ports swapped.
#include "tcp_fixture.h"

using namespace stacktest;
using namespace xtcp;

namespace {

class TcpRespond : public TcpTest {};

}  // namespace

TEST_F(TcpRespond, ASegmentNoConnectionTakesGetsAResetBackThroughItsUdpSocket)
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
