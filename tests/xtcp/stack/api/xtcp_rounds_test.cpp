// Many opens and closes, and the stack stopped and started again: nothing is left behind
// (descriptors, buffers, connections).
#include "xtcp_fixture.h"

using namespace stacktest;

namespace {

// Adds nothing to the fixture; each test below starts its own stack and peer and checks that its
// counts come back to where they were.
class XtcpRounds : public XtcpTest {};

}  // namespace

TEST_F(XtcpRounds, HundredConnectCloseRoundsLeaveDescriptorsAndBuffersAsTheyWere)
{
    StartStack();
    SegPeer peer({"--answer", "--quiet"});
    ASSERT_NE(peer.port(), 0);
    // The baseline is taken after the stack and the peer are up, so their own descriptors and
    // buffers are in it and only what a round leaves behind shows as a difference.
    const int descriptors = OpenDescriptors();
    const int buffers = xtcp::mbuf_inuse();
    for (int round = 0; round < 100; ++round) {
        const int h = ConnectTo(peer.port());
        ASSERT_GT(h, 0) << "round " << round;
        // Every other round closes gracefully (the peer answers the FIN), the rest reset.
        ASSERT_EQ(xtcpClose(h, round % 2 ? 2000 : 0), 0);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(xtcp::mbuf_inuse(), buffers);
}

TEST_F(XtcpRounds, CleanupResetsWhatIsOpenAndTheStackStartsAgain)
{
    StartStack();
    SegPeer peer({"--answer"});
    ASSERT_NE(peer.port(), 0);
    const int descriptors = OpenDescriptors();
    const int first = ConnectTo(peer.port());
    ASSERT_GT(first, 0);
    xtcpCleanup();
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the open connection's socket was closed";
    // After the cleanup the old handle answers -3, the same code as a closed handle, even though
    // it was never closed.
    EXPECT_EQ(xtcpRecv(first, nullptr, 0, 0, 0), -3);
    ASSERT_EQ(xtcpInit(), 1);
    EXPECT_EQ(xtcpInit(), 1) << "a running stack is left as it is";
    const int second = ConnectTo(peer.port());
    ASSERT_GT(second, first) << "numbers go on: an old handle never names a new connection";
    char byte = 'k';
    EXPECT_EQ(xtcpSend(second, &byte, 1, 1000), 0);
    EXPECT_EQ(xtcpClose(second, 0), 0);
    bool sawReset = false;
    // The first read waits up to 1000 ms, later ones 300 ms, so the loop ends at the first silence
    // after the close.
    for (auto fields = peer.NextRecv(1000); !fields.empty(); fields = peer.NextRecv(300))
        sawReset = sawReset || fields["flags"] == "RA";
    EXPECT_TRUE(sawReset);
}
