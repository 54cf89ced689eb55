// CKMCSocket::CloseOrderly against a peer that keeps sending and reads slowly: what the
// socket still had queued when it closed reaches the peer whole, although data of the
// peer lay unread in the socket (a close with unread data answers with a reset, and a
// reset drops what the peer has not taken yet). Over TCP on loopback, and over xtcp to
// a kmtool xtcp-bridge, whose stream end the same peer drives.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../xtcp/peer_process.h"
#include "base/kmc_exception.h"
#include "loopback.h"
#include "support/waits.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/xtcp_refcount.h"

namespace {

// What the socket sends before it closes: far more than the peer takes at once.
constexpr size_t kQueuedBytes = 1024 * 1024;
constexpr size_t kChunk = 4096;

// The far end: sends without pause (non-blocking, so it never waits for our reads), reads
// a chunk at a time with a pause, and ends its own side once ours has ended.
class StreamingSlowPeer {
public:
    explicit StreamingSlowPeer(int fd) : m_fd(fd)
    {
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] { Run(); });
    }
    ~StreamingSlowPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    // Waits for the end of our side (or a failure); the bytes that arrived.
    size_t WaitForEnd()
    {
        m_thread.join();
        m_thread = std::thread([] {});
        return m_received;
    }
    bool SawEnd() const { return m_sawEnd; }
    int Error() const { return m_error; }
    size_t Sent() const { return m_sent.load(); }

private:
    void Run()
    {
        std::vector<char> chunk(kChunk, 'S');
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(km_test::kThreadWaitMs);
        bool writing = true;
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            // A slow peer: one chunk each way at most, then a pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (writing && (p.revents & POLLOUT)) {
                const ssize_t n = ::send(m_fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0)
                    m_sent += static_cast<size_t>(n);
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    writing = false;
            }
            if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
                const ssize_t n = ::recv(m_fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
                if (n > 0) {
                    m_received += static_cast<size_t>(n);
                } else if (n == 0) {
                    m_sawEnd = true;
                    ::shutdown(m_fd, SHUT_WR);
                    return;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    m_error = errno;
                    return;
                }
            }
        }
    }

    int m_fd;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_sent{0};
    size_t m_received = 0;
    bool m_sawEnd = false;
    int m_error = 0;
};

sockaddr_in LoopbackUdp(int* fd, bool inherited)
{
    *fd = ::socket(AF_INET, SOCK_DGRAM | (inherited ? 0 : SOCK_CLOEXEC), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(*fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

std::string Endpoint(const sockaddr_in& address)
{
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

class SocketOrderlyCloseTest : public ::testing::Test {
protected:
    void SetUp() override { CKMCException::ClearException(); }
    void TearDown() override
    {
        CKMCException::ClearException();
        EXPECT_EQ(XTCPReferences(), 0);
    }

    // The socket sends kQueuedBytes and closes in order while the peer streams to it.
    void SendAndClose(CKMCSocket& socket, StreamingSlowPeer& peer)
    {
        // The peer's data lies unread on our side before the close.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(km_test::kThreadWaitMs);
        while (peer.Sent() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(peer.Sent(), 0u);
        std::vector<unsigned char> data(kQueuedBytes, 'C');
        ASSERT_EQ(socket.Send(data.data(), static_cast<ULONG>(data.size())), static_cast<int>(data.size()));
        if (socket.GetXtcpHandle() == 0) {
            int queued = 0;
            ASSERT_EQ(ioctl(socket.GetSocket(), SIOCOUTQ, &queued), 0);
            ASSERT_GT(queued, 0) << "nothing was left in the send queue to lose";
        }
        EXPECT_EQ(socket.CloseOrderly(), 1);
    }

    CKMContext context;
};

TEST_F(SocketOrderlyCloseTest, TheWholeSendQueueArrivesWhileThePeerHasUnreadDataForUs)
{
    const struct {
        const char* name;
        bool xtcp;
    } cases[] = {{"TCP", false}, {"xtcp", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKMCException::ClearException();
        auto socket = std::make_unique<CKMCSocket>(&context, 0);
        std::unique_ptr<StreamingSlowPeer> peer;
        std::unique_ptr<mmtest::PeerProcess> bridge;
        if (!c.xtcp) {
            transport_test::LoopbackPair pair = transport_test::MakeLoopbackPair();
            ASSERT_GE(pair.client, 0);
            peer = std::make_unique<StreamingSlowPeer>(pair.peer);
            ASSERT_EQ(socket->Create(pair.client, 0, nullptr, nullptr, nullptr), 1);
        } else {
            int streams[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, streams), 0);
            int bridgeUdp = -1, ourUdp = -1;
            const sockaddr_in bridgeAddress = LoopbackUdp(&bridgeUdp, true);
            sockaddr_in ourAddress = LoopbackUdp(&ourUdp, false);
            bridge = std::make_unique<mmtest::PeerProcess>(std::vector<std::string>{
                KMTOOL_PATH, "xtcp-bridge", "--udp-fd", std::to_string(bridgeUdp), "--stream-fd",
                std::to_string(streams[1]), "--local", Endpoint(bridgeAddress), "--remote", Endpoint(ourAddress),
                "--timeout", std::to_string(km_test::kThreadWaitMs)});
            ::close(bridgeUdp);
            ::close(streams[1]);
            fcntl(streams[0], F_SETFD, FD_CLOEXEC);
            peer = std::make_unique<StreamingSlowPeer>(streams[0]);
            sockaddr_in remote = bridgeAddress;
            ASSERT_EQ(socket->CreateXTCP(ourUdp, &ourAddress, &remote, 0, nullptr, nullptr, nullptr), 1)
                << "the xtcp connection to the bridge";
            ASSERT_EQ(bridge->WaitForLine("XTCP-BRIDGE CONNECTED", mmtest::kPeerLineWaitMs), "XTCP-BRIDGE CONNECTED");
        }

        ASSERT_NO_FATAL_FAILURE(SendAndClose(*socket, *peer));

        EXPECT_EQ(peer->WaitForEnd(), kQueuedBytes);
        EXPECT_TRUE(peer->SawEnd()) << "the peer's error: " << peer->Error();
        socket.reset();
    }
}

}  // namespace
