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
    EXPECT_EQ(tool.WaitExit(), 0) << "the peer closed after our FIN";
}

TEST(KmtoolXtcp, ANameThatDoesNotResolveIsAUsageError)
{
    mmtest::PeerProcess tool({KMTOOL_PATH, "xtcp", "connect", "--host", "no-such-host.invalid", "--port", "9"});
    EXPECT_EQ(tool.WaitExit(), 2);
    mmtest::PeerProcess usage({KMTOOL_PATH, "xtcp", "connect", "--port", "9"});
    EXPECT_EQ(usage.WaitExit(), 2);
}

namespace {

// kmtool with its standard error on its standard output, so that its reasons can be read.
mmtest::PeerProcess Kmtool(const std::vector<std::string>& arguments)
{
    std::string line = "exec";
    for (const std::string& a : arguments)
        line += " '" + a + "'";
    return mmtest::PeerProcess({"/bin/sh", "-c", line + " 2>&1"}, true);
}

}  // namespace

TEST(KmtoolXtcp, ADroppedConnectionEndsTheCommandWithTheStacksErrorWhileInputIsStillOpen)
{
    SegPeer peer({"--answer"});
    ASSERT_NE(peer.port(), 0);
    mmtest::PeerProcess tool = Kmtool({KMTOOL_PATH, "xtcp", "connect", "--host", "127.0.0.1", "--port",
                                       std::to_string(peer.port())});
    auto syn = peer.NextRecv();  // kmtool starting
    ASSERT_EQ(syn["flags"], "S");
    ASSERT_FALSE(peer.NextRecv().empty()) << "the handshake's ACK";
    // Data from its input shows the command connected (a reset before that would fail
    // the connect instead).
    ASSERT_TRUE(tool.WriteLine("connected"));
    ASSERT_NE(peer.NextRecv()["len"], "0");
    // The peer resets the connection at the edge of the window: the stack drops it.
    ASSERT_TRUE(peer.Command("send src=" + syn["dst"] + " dst=" + syn["src"] + " sport=" + syn["dport"] +
                             " dport=" + syn["sport"] + " seq=1001 flags=R"));
    const std::string reason = tool.WaitForLine("kmtool: ");
    EXPECT_NE(reason.find("xtcp connection ended"), std::string::npos) << reason;
    EXPECT_NE(reason.find("error 10054"), std::string::npos) << reason;
    EXPECT_EQ(tool.WaitExit(), 1) << "ends although its standard input is still open";
}

TEST(KmtoolXtcp, ListenTakesOnlyAConnectionRequestAsItsPeer)
{
    sockaddr_in listenAddress{};
    const int probe = LoopbackUdp(&listenAddress);
    close(probe);
    const std::string port = std::to_string(ntohs(listenAddress.sin_port));
    mmtest::PeerProcess listener = Kmtool({KMTOOL_PATH, "xtcp", "listen", "--port", port, "--bind", "127.0.0.1"});
    // Stray datagrams first: junk of a segment's size, and a well-formed segment that
    // opens nothing (a bare ACK).
    sockaddr_in strayAddress{};
    const int stray = LoopbackUdp(&strayAddress);
    std::vector<uint8_t> junk(60, 0x5a);
    std::vector<uint8_t> ack(40, 0);
    ack[0] = 0x45;
    ack[3] = 40;
    ack[9] = 6;
    ack[32] = 0x50;
    ack[33] = 0x10;
    // (Sent until the listener, which may take a while to start, reports one.)
    bool ignored = false;
    for (int attempt = 0; attempt < 300 && !ignored; ++attempt) {
        for (const auto* d : {&junk, &ack})
            sendto(stray, d->data(), d->size(), 0, reinterpret_cast<const sockaddr*>(&listenAddress),
                   sizeof(listenAddress));
        ignored = !listener.WaitForLine("kmtool: ignoring a datagram", 100).empty();
    }
    close(stray);
    ASSERT_TRUE(ignored);
    mmtest::PeerProcess connector = Kmtool({KMTOOL_PATH, "xtcp", "connect", "--host", "127.0.0.1", "--port", port});
    ASSERT_TRUE(connector.WriteLine("over the first request"));
    EXPECT_EQ(listener.WaitForLine("over the"), "over the first request");
    ASSERT_TRUE(listener.WriteLine("and back"));
    EXPECT_EQ(connector.WaitForLine("and back"), "and back");
    connector.CloseInput();
    listener.CloseInput();
    EXPECT_EQ(connector.WaitExit(), 0);
    EXPECT_EQ(listener.WaitExit(), 0);
}
