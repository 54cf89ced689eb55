// CKMCSocket over xtcp against the segment peer answering as a simple TCP peer: the
// creation, the address text, reads and writes, options, the stack's reference count,
// and an Abort that ends a handshake the peer never answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../xtcp/peer_process.h"
#include "base/kmc_exception.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/xtcp_refcount.h"

namespace {

// Runs the segment peer script with "serve --quiet" and the given options, then waits for its
// "SEGPEER LISTENING" line. The port is the last space-separated word of that line. If the line
// never comes, the port stays 0, which each test rejects with ASSERT_GT.
class SegmentPeer {
public:
    explicit SegmentPeer(std::vector<std::string> options)
        : m_process([&] {
              std::vector<std::string> a = {KM_PYTHON, std::string(KM_SOURCE_DIR) + "/tools/segpeer/main.py", "serve",
                                            "--quiet"};
              a.insert(a.end(), options.begin(), options.end());
              return a;
          }(), true)
    {
        const std::string line = m_process.WaitForLine("SEGPEER LISTENING", mmtest::kPeerLineWaitMs);
        if (!line.empty())
            m_port = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(' ') + 1)));
    }
    uint16_t port() const { return m_port; }

private:
    mmtest::PeerProcess m_process;
    uint16_t m_port = 0;
};

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A loopback UDP socket and its address.
int LoopbackUdp(sockaddr_in* bound)
{
    // Binding to port 0 lets the system choose the port, and getsockname writes the chosen address
    // back into bound.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    *bound = Loopback(0);
    socklen_t length = sizeof *bound;
    ::bind(fd, reinterpret_cast<sockaddr*>(bound), sizeof *bound);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(bound), &length);
    return fd;
}

class SocketXtcpTest : public ::testing::Test {
protected:
    void SetUp() override { CKMCException::ClearException(); }
    // Every test must leave the shared xtcp stack with no references once its sockets are gone.
    void TearDown() override
    {
        CKMCException::ClearException();
        EXPECT_EQ(XTCPReferences(), 0);
    }
    CKMContext context;
};

TEST_F(SocketXtcpTest, PlainStreamOverXtcp)
{
    SegmentPeer peer({"--answer", "--echo"});
    ASSERT_GT(peer.port(), 0);
    sockaddr_in local{}, second{};
    sockaddr_in remote = Loopback(peer.port());
    CKMCSocket socket(&context, 0);
    ASSERT_EQ(socket.CreateXTCP(LoopbackUdp(&local), &local, &remote, 0, L"", L"", nullptr), 1)
        << socket.GetErrorText().GetString();
    EXPECT_TRUE(socket.IsConnected());
    EXPECT_GT(socket.GetXtcpHandle(), 0);
    const std::wstring address = socket.GetAddressText().GetString();
    EXPECT_EQ(address, L"XTCP 127.0.0.1:" + std::to_wstring(ntohs(local.sin_port)) + L" ; 127.0.0.1:" +
                           std::to_wstring(peer.port()));
    // Only the time-outs are options of an xtcp socket.
    const int one = 1;
    // An option other than the time-outs returns 0. A time-out with an 8-byte length is rejected
    // with -1.
    EXPECT_EQ(socket.SetSockOpt(6, 1, reinterpret_cast<const char*>(&one), 4), 0);
    EXPECT_EQ(socket.SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, "12345678", 8), -1);
    const DWORD fiveSeconds = 5000;
    EXPECT_EQ(socket.SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&fiveSeconds), 4), 0);

    socket.WriteOS(L"echo me\n");
    EXPECT_EQ(socket.ReadIS(), CString(L"echo me"));
    EXPECT_EQ(CKMCException::GetException(), nullptr);

    // A second xtcp socket shares the stack; it stops after the last one.
    CKMCSocket other(&context, 0);
    sockaddr_in remoteAgain = Loopback(peer.port());
    ASSERT_EQ(other.CreateXTCP(LoopbackUdp(&second), &second, &remoteAgain, 0, L"", L"", nullptr), 1);
    EXPECT_EQ(XTCPReferences(), 2);
    other.Close();
    EXPECT_EQ(XTCPReferences(), 1);
    EXPECT_EQ(other.GetXtcpHandle(), 0);
    socket.Close();
    EXPECT_EQ(XTCPReferences(), 0);
    EXPECT_EQ(socket.GetAddressText(), CString(L"Unknown"));
}

TEST_F(SocketXtcpTest, AbortEndsAHandshakeThatIsNeverAnswered)
{
    // With no options the peer never answers, so CreateXTCP would wait in the handshake. Abort
    // from the other thread after 500 ms must make it return 0 well within 5 s.
    SegmentPeer peer({});  // receives, never answers
    ASSERT_GT(peer.port(), 0);
    sockaddr_in local{};
    sockaddr_in remote = Loopback(peer.port());
    CKMCSocket socket(&context, 0);
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        socket.Abort();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.CreateXTCP(LoopbackUdp(&local), &local, &remote, 0, L"", L"", nullptr), 0);
    // The stack alone would wait at least 17 s for an answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    aborter.join();
    EXPECT_FALSE(socket.IsConnected());
}

TEST_F(SocketXtcpTest, AbortedSocketRefusesAndClosesTheDescriptor)
{
    // After Abort, CreateXTCP is refused, and it still closes the UDP descriptor it was given. The
    // failing F_GETFD on that descriptor proves it was closed.
    CKMCSocket socket(&context, 0);
    socket.Abort();
    sockaddr_in local{};
    sockaddr_in remote = Loopback(9);
    const int fd = LoopbackUdp(&local);
    EXPECT_EQ(socket.CreateXTCP(fd, &local, &remote, 0, L"", L"", nullptr), 0);
    // The call owned the descriptor: it is closed.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

}  // namespace
