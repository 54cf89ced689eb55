// kmtool xtcp connect carries its standard input to the peer and the peer's bytes to
// its standard output, then closes when both sides are done.
#include "xtcp_fixture.h"

using namespace stacktest;

TEST(KmtoolXtcp, ConnectCarriesStdinToThePeerAndThePeerToStdout)
{
    SegPeer peer({"--answer", "--echo", "--quiet"});
    ASSERT_NE(peer.port(), 0);
    mmtest::PeerProcess tool({KMTOOL_PATH, "xtcp", "connect", "--host", "127.0.0.1", "--port",
                              std::to_string(peer.port())},
                             true);
    ASSERT_TRUE(tool.WriteLine("first line"));
    EXPECT_EQ(tool.WaitForLine("first"), "first line") << "echoed back";
    ASSERT_TRUE(tool.WriteLine("second line"));
    EXPECT_EQ(tool.WaitForLine("second"), "second line");
    tool.CloseInput();
    EXPECT_EQ(tool.WaitExit(10000), 0) << "the peer closed after our FIN";
}

TEST(KmtoolXtcp, ANameThatDoesNotResolveIsAUsageError)
{
    mmtest::PeerProcess tool({KMTOOL_PATH, "xtcp", "connect", "--host", "no-such-host.invalid", "--port", "9"});
    EXPECT_EQ(tool.WaitExit(20000), 2);
    mmtest::PeerProcess usage({KMTOOL_PATH, "xtcp", "connect", "--port", "9"});
    EXPECT_EQ(usage.WaitExit(5000), 2);
}
