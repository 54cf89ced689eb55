// The client against the independent test peers: the Python mediator server and the
// host-role peer, started on loopback for each test and stopped after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "mm_test_support.h"
#include "peer_process.h"

using namespace mmtest;

namespace {

// Given to the host peer with --cid and to OpenRun, so both join the same connection.
constexpr uint32_t kPeersCid = 4242;

std::string MediatorScript()
{
    return std::string(KM_SOURCE_DIR) + "/tools/mediator/main.py";
}

// Lowercase hex for --sid, two digits a byte: 0x0a gives "0a"; the 3-byte buffer holds both digits
// and the terminator.
std::string HexOf(const Bytes& bytes)
{
    std::string text;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        text += digits;
    }
    return text;
}

// Parses the last number of a line like "MEDIATOR LISTENING 127.0.0.1 40000".
int LastNumber(const std::string& line)
{
    const size_t space = line.rfind(' ');
    return space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
}

class MmPeersTest : public ::testing::Test {
protected:
    // Starts the mediator with extra switches; false when Python could not run it.
    bool StartMediator(std::vector<std::string> switches = {})
    {
        // Port 0 lets the system choose; the real port is read back from the LISTENING line.
        std::vector<std::string> arguments{KM_PYTHON, MediatorScript(), "server", "--port", "0"};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        mediator_ = std::make_unique<PeerProcess>(arguments);
        // Python's start-up can take seconds on a loaded machine.
        const std::string line = mediator_->WaitForLine("MEDIATOR LISTENING");
        mediatorPort_ = LastNumber(line);
        return mediatorPort_ > 0;
    }

    bool StartHost(std::vector<std::string> switches = {})
    {
        // Needs mediatorPort_, so StartMediator must have run first.
        std::vector<std::string> arguments{KM_PYTHON, MediatorScript(), "host",
                                           "--server", "127.0.0.1:" + std::to_string(mediatorPort_),
                                           "--sid", HexOf(sid_), "--cid", std::to_string(kPeersCid),
                                           "--timeout-ms", std::to_string(km_test::kProcessWaitMs)};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        host_ = std::make_unique<PeerProcess>(arguments);
        // The host's bound port, later matched against run.peer.
        hostPort_ = LastNumber(host_->WaitForLine("HOSTPEER BOUND"));
        return hostPort_ > 0;
    }

    void UseServer(unsigned timeoutMs)
    {
        // Uses mediatorPort_, so it belongs after StartMediator.
        ASSERT_EQ(MM_useServer(&ctx_, "127.0.0.1", mediatorPort_, timeoutMs), 0);
    }

    MM_Context ctx_{};
    Bytes sid_ = SessionId();
    std::unique_ptr<PeerProcess> mediator_;
    std::unique_ptr<PeerProcess> host_;
    int mediatorPort_ = 0;
    int hostPort_ = 0;
};

// A caller socket with room for a burst of datagrams from a fast sender.
SOCKET RoomySocket()
{
    SOCKET s = MM_socket();
    const int size = 1 << 20;
    // 1 MiB of receive buffer keeps a burst of malformed datagrams in the kernel until the client
    // reads it, so each one is counted toward the limit of 256.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    return s;
}

}  // namespace

TEST_F(MmPeersTest, ClientAndHostMeetThroughTheMediatorAndTalkOverThePath)
{
    ASSERT_TRUE(StartMediator()) << "mediator did not start";
    ASSERT_TRUE(StartHost({"--echo", "3"})) << "host peer did not start";
    UseServer(km_test::kProcessWaitMs);
    OpenRun run(&ctx_, sid_, kPeersCid);
    run.Join();
    ASSERT_NE(run.result, INVALID_SOCKET) << "error " << run.error;
    EXPECT_EQ(run.isTcp, 0);
    EXPECT_EQ(ntohs(run.peer.sin_port), hostPort_);
    EXPECT_EQ(run.peer.sin_addr.s_addr, inet_addr("127.0.0.1"));
    // On loopback the MMSYNCADDR address is the client socket's own local address.
    EXPECT_TRUE(SameEndpoint(run.localPublic, LocalOf(run.result)));

    const std::string hostResult = host_->WaitForLine("HOSTPEER RESULT");
    EXPECT_EQ(hostResult.rfind("HOSTPEER RESULT OK", 0), 0u) << hostResult;
    std::ostringstream expectedPeer;
    expectedPeer << "peer=127.0.0.1:" << ntohs(LocalOf(run.result).sin_port);
    // The host must report the client's local port as its peer, so both ends agree on one path.
    EXPECT_NE(hostResult.find(expectedPeer.str()), std::string::npos) << hostResult;

    ASSERT_EQ(send(run.result, "through the hole", 16, 0), 16);
    pollfd p{run.result, POLLIN, 0};
    // Waits up to kProcessWaitMs for the host's echo.
    ASSERT_EQ(poll(&p, 1, km_test::kProcessWaitMs), 1) << "no echo";
    char buffer[64];
    ASSERT_EQ(recv(run.result, buffer, sizeof(buffer), 0), 16);
    EXPECT_EQ(std::string(buffer, 16), "through the hole");
}

TEST_F(MmPeersTest, SilentMediatorFailsAfterTheTimeOutWithNothingLeftOpen)
{
    ASSERT_TRUE(StartMediator({"--silent"}));
    ASSERT_TRUE(StartHost());
    UseServer(400);
    // Counted before MM_socket() so the caller's socket must be closed too.
    const int before = CountOpenDescriptors();
    {
        OpenRun run(&ctx_, sid_, kPeersCid, 1, MM_socket());
        run.Join();
        EXPECT_EQ(run.result, INVALID_SOCKET);
        EXPECT_EQ(run.error, 10060u);
        // 20 ms of slack below the 400 ms time-out.
        EXPECT_GE(run.elapsedMs, 380);
        EXPECT_LT(run.elapsedMs, km_test::kProcessWaitMs) << "the time-out in seconds rather than milliseconds";
    }
    EXPECT_EQ(CountOpenDescriptors(), before);
}

TEST_F(MmPeersTest, AbortFromTheMediatorCancels)
{
    ASSERT_TRUE(StartMediator({"--abort"}));
    ASSERT_TRUE(StartHost());
    UseServer(km_test::kProcessWaitMs);
    OpenRun run(&ctx_, sid_, kPeersCid);
    run.Join();
    EXPECT_EQ(run.result, INVALID_SOCKET);
    // The mediator's abort ends the run with 1223, as the scripted abort does.
    EXPECT_EQ(run.error, 1223u);
}

TEST_F(MmPeersTest, MalformedDatagramsAreBorneUpToTheLimit)
{
    ASSERT_TRUE(StartMediator({"--malformed", "length-mismatch", "--malformed-count", "255"}));
    ASSERT_TRUE(StartHost());
    UseServer(km_test::kProcessWaitMs);
    // 255 length-mismatch datagrams stay under the limit and the exchange completes.
    OpenRun run(&ctx_, sid_, kPeersCid, 1, RoomySocket());
    run.Join();
    EXPECT_NE(run.result, INVALID_SOCKET) << "error " << run.error;
}

TEST_F(MmPeersTest, TheTwoHundredFiftySixthMalformedDatagramEndsTheRendezvous)
{
    ASSERT_TRUE(StartMediator({"--malformed", "bad-sid", "--malformed-count", "256"}));
    ASSERT_TRUE(StartHost());
    UseServer(km_test::kProcessWaitMs);
    OpenRun run(&ctx_, sid_, kPeersCid, 1, RoomySocket());
    run.Join();
    EXPECT_EQ(run.result, INVALID_SOCKET);
    // A bad session id in 256 datagrams reaches the limit and ends with error 4.
    EXPECT_EQ(run.error, 4u);
}

TEST_F(MmPeersTest, AnswersFromAWrongSourceAreNotObeyed)
{
    ASSERT_TRUE(StartMediator({"--wrong-source"}));
    ASSERT_TRUE(StartHost());
    // 600 ms is the whole budget: ignored MMREQOPENs leave nothing to do but time out.
    UseServer(600);
    OpenRun run(&ctx_, sid_, kPeersCid);
    run.Join();
    EXPECT_EQ(run.result, INVALID_SOCKET);
    EXPECT_EQ(run.error, 10060u) << "MMREQOPEN from another port was counted, not followed";
}

namespace {

struct TcpModeCase {
    // Passed to the mediator's --tcp switch; name becomes the test's suffix.
    const char* mode;
    const char* name;
};

class MmPeersTcpTest : public MmPeersTest, public ::testing::WithParamInterface<TcpModeCase> {};

}  // namespace

// The mediator arranges a TCP connection instead of the UDP path: the client either
// connects to the listening host or listens for it.
TEST_P(MmPeersTcpTest, MediatorArrangedTcpConnectionIsReturned)
{
    ASSERT_TRUE(StartMediator({"--tcp", GetParam().mode}));
    ASSERT_TRUE(StartHost({"--echo", "3"}));
    UseServer(km_test::kProcessWaitMs);
    OpenRun run(&ctx_, sid_, kPeersCid);
    run.Join();
    ASSERT_NE(run.result, INVALID_SOCKET) << "error " << run.error;
    EXPECT_EQ(run.isTcp, 1);
    EXPECT_TRUE(SameEndpoint(run.localPublic, LocalOf(run.result)));
    const std::string hostResult = host_->WaitForLine("HOSTPEER RESULT");
    EXPECT_NE(hostResult.find("OK"), std::string::npos) << hostResult;
    // host-listens makes the mediator log ANSTCPCONN, client-listens ANSTCPACCEPT; either must
    // report ok=1.
    EXPECT_TRUE(mediator_->WaitForLine(std::string("MEDIATOR ") +
                                       (std::string(GetParam().mode) == "host-listens" ? "ANSTCPCONN" : "ANSTCPACCEPT"))
                    .find("ok=1") != std::string::npos);

    int type = 0;
    socklen_t length = sizeof(type);
    // SO_TYPE confirms a stream socket, not the UDP one of the other path.
    getsockopt(run.result, SOL_SOCKET, SO_TYPE, &type, &length);
    EXPECT_EQ(type, SOCK_STREAM);

    ASSERT_EQ(send(run.result, "stream", 6, 0), 6);
    pollfd p{run.result, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, km_test::kProcessWaitMs), 1) << "no echo";
    char buffer[16];
    ASSERT_EQ(recv(run.result, buffer, sizeof(buffer), 0), 6);
    EXPECT_EQ(std::string(buffer, 6), "stream");
}

// The runs are named Modes/MmPeersTcpTest.MediatorArrangedTcpConnectionIsReturned/ClientConnects
// and .../ClientListens.
INSTANTIATE_TEST_SUITE_P(Modes, MmPeersTcpTest,
                         ::testing::Values(TcpModeCase{"host-listens", "ClientConnects"},
                                           TcpModeCase{"client-listens", "ClientListens"}),
                         [](const ::testing::TestParamInfo<TcpModeCase>& info) { return info.param.name; });
