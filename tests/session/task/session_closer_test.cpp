// CSessionCloser with a real input sender, multiplexer and socket, over TCP, TLS and
// xtcp, against a host that stopped taking what the client sends while data is queued:
// the module's end (EndAll) right at the hand-over, during the write-out, while the close
// waits for the host (reading and dropping what it sends) and, over xtcp, in the stack's
// linger. It returns after the closes' grace and a moment, with no thread of the
// library left and the xtcp stack released. (It once closed the xtcp handle a second time
// and stopped the stack under the closing thread still lingering in it: the process
// aborted.) And the close's one line in the log: everything delivered to a host that
// reads, or, from one that stopped, how many bytes it did not receive and where they
// were.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../../transport/loopback.h"
#include "../../transport/recording_log.h"
#include "../../transport/testhost_fixture.h"
#include "../../transport/xtcp_bridge_peer.h"
#include "../../xtcp/stack/debug_capture.h"
#include "base/kmc_exception.h"
#include "session/channels/vchannel.h"
#include "session/input/mouse_packet_sender.h"
#include "session/task/session_closer.h"
#include "support/thread_names.h"
#include "support/waits.h"
#include "toolkit_test_support.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"
#include "transport/xtcp_refcount.h"
#include "xtcp/stack/api/xtcp.h"

namespace {

// The threads of a close: its own, the multiplexer's and the sender's, the xtcp stack's.
const std::vector<std::string> kCloseThreads = {"SessionClose", "VChannel",   "MousePacketSend",
                                                "xtcp-timer",   "xtcp-receiver", "TOClose"};

enum class Link { Tcp, Tls, Xtcp };
enum class Moment { HandOver, WriteOut, WaitForTheHost, Linger };

// The session's side before the hand-over: the sender writes into the multiplexer.
class SessionTarget : public IMousePacketTarget {
public:
    int IsV5() override { return 1; }
    int IsSlowLink() override { return 0; }
    int SendPackets(DWORD, const unsigned char*, DWORD) override { return 0; }
};

class SessionCloserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKMCException::ClearException();
        CSSLHandler::SSL_Init();
        m_threadsBefore = km_test::CountThreadsNamed(kCloseThreads);
    }
    void TearDown() override
    {
        // Whatever a failure left running ends before the peers go.
        CSessionCloser::EndAll(0);
        ReleasePeers();
        CSSLHandler::SSL_Cleanup();
        CKMCException::ClearException();
    }

    // The bounds back to the product's, and the peers gone (a stopped one let go on first).
    void ReleasePeers()
    {
        CSessionCloser::SetBoundsForTests(CSessionCloser::Bounds{});
        m_reader.reset();
        if (m_host)
            kill(m_host->pid(), SIGCONT);
        m_host.reset();
        m_bridge.reset();
        if (m_peer >= 0)
            ::close(m_peer);
        m_peer = -1;
    }

    // A socket connected over the link, with the multiplexer and the running sender on
    // it, as a session has them when it hands them over.
    void Connect(Link link)
    {
        m_socket = std::make_unique<CKMCSocket>(&m_context, 0);
        switch (link) {
        case Link::Tcp: {
            transport_test::LoopbackPair pair = transport_test::MakeLoopbackPair();
            ASSERT_GE(pair.client, 0);
            m_peer = pair.peer;
            ASSERT_EQ(m_socket->Create(pair.client, 0, nullptr, nullptr, nullptr), 1);
            break;
        }
        case Link::Tls: {
            m_host = std::make_unique<transport_test::TestHost>(std::vector<std::string>{});
            ASSERT_GT(m_host->port(), 0);
            const std::wstring pin(m_host->cert().begin(), m_host->cert().end());
            ASSERT_EQ(m_socket->Create(m_host->Connect(), 1, pin.c_str(), nullptr, nullptr), 1);
            break;
        }
        case Link::Xtcp:
            m_bridge = std::make_unique<transport_test::XtcpBridgePeer>();
            ASSERT_TRUE(m_bridge->Connect(*m_socket));
            break;
        }
        m_socket->ForgetContext();
        m_channel = std::make_shared<CVChannel>(m_socket.get(), 1);
        ASSERT_TRUE(m_channel->RegisterChannel(kVChannelTagCLIP, nullptr, nullptr, 1, 65536));
        m_sender = std::make_unique<CRCMousePacketSender>();
        m_sender->Init(&m_target);
        m_sender->SendThrough(m_channel);
        ASSERT_TRUE(m_sender->Start());
    }

    // The host takes nothing more: a TCP peer that never reads (its kernel takes what fits
    // its buffer), the TLS host and the xtcp bridge stopped.
    void StopTheHost(Link link)
    {
        if (link == Link::Tls)
            kill(m_host->pid(), SIGSTOP);
        else if (link == Link::Xtcp)
            m_bridge->Stop();
    }

    // A thread that reads the bridge's stream end and drops it.
    void ReadTheBridgesStream()
    {
        const int stream = m_bridge->Stream();
        m_reader = std::make_unique<Reader>(stream);
    }

    void Queue(size_t bytes)
    {
        const std::vector<unsigned char> data(bytes, 'q');
        ASSERT_TRUE(m_sender->PostPackets(kVChannelTagCLIP, data.data(), static_cast<DWORD>(data.size())));
    }

    void Launch()
    {
        m_channelSeen = m_channel.get();
        CSessionCloser::Launch(std::move(m_sender), std::move(m_channel), std::move(m_socket));
    }

    // Reads and drops what arrives on fd; at its end, ends the sending side too.
    class Reader {
    public:
        explicit Reader(int fd)
            : m_thread([this, fd] {
                  char buffer[16384];
                  while (!m_stop) {
                      pollfd p{fd, POLLIN, 0};
                      if (::poll(&p, 1, 50) == 1 && ::recv(fd, buffer, sizeof buffer, 0) <= 0) {
                          ::shutdown(fd, SHUT_WR);
                          return;
                      }
                  }
              })
        {
        }
        ~Reader()
        {
            m_stop = true;
            m_thread.join();
        }

    private:
        std::atomic<bool> m_stop{false};
        std::thread m_thread;
    };

    CKMContext m_context;
    SessionTarget m_target;
    std::unique_ptr<CKMCSocket> m_socket;
    std::shared_ptr<CVChannel> m_channel;
    std::unique_ptr<CRCMousePacketSender> m_sender;
    CVChannel* m_channelSeen = nullptr;  // valid until the close is ended
    std::unique_ptr<transport_test::TestHost> m_host;
    std::unique_ptr<transport_test::XtcpBridgePeer> m_bridge;
    std::unique_ptr<Reader> m_reader;
    int m_peer = -1;
    size_t m_threadsBefore = 0;
};

const char* Name(Link link)
{
    return link == Link::Tcp ? "TCP" : link == Link::Tls ? "TLS" : "xtcp";
}

const char* Name(Moment moment)
{
    switch (moment) {
    case Moment::HandOver:
        return "at the hand-over";
    case Moment::WriteOut:
        return "during the write-out";
    case Moment::WaitForTheHost:
        return "while the close waits for the host";
    case Moment::Linger:
        return "in the stack's linger";
    }
    return "";
}

TEST_F(SessionCloserTest, TheModulesEndEndsEveryCloseAtAnyMomentAndLeavesNoThread)
{
    const Link links[] = {Link::Tcp, Link::Tls, Link::Xtcp};
    const Moment moments[] = {Moment::HandOver, Moment::WriteOut, Moment::WaitForTheHost, Moment::Linger};
    for (const Link link : links) {
        for (const Moment moment : moments) {
            if (moment == Moment::Linger && link != Link::Xtcp)
                continue;
            SCOPED_TRACE(std::string(Name(link)) + ", " + Name(moment));
            transport_test::RecordingLog log;
            stacktest::DebugCapture stack;
            ASSERT_NO_FATAL_FAILURE(Connect(link));
            if (moment == Moment::Linger) {
                // All of ours acknowledged, then a host that acknowledges nothing: the
                // end of our side waits in the stack's linger (the wait for the host's
                // end shortened).
                ReadTheBridgesStream();
                ASSERT_NO_FATAL_FAILURE(Queue(16 * 1024));
                ASSERT_TRUE(m_sender->WaitUntilSent(km_test::kThreadWaitMs));
                ASSERT_TRUE(m_channel->WaitUntilSent(km_test::kThreadWaitMs));
                ASSERT_TRUE(km_test::WaitUntil([&] {
                    CKMCSocket::Outgoing outgoing;
                    return m_socket->GetOutgoing(&outgoing) && outgoing.unacknowledged == 0;
                }));
                CSessionCloser::Bounds bounds;
                bounds.hostEndMs = 1;
                CSessionCloser::SetBoundsForTests(bounds);
                StopTheHost(link);
            } else {
                StopTheHost(link);
                // More than the way to the host holds, so the write-out stays busy; a
                // little for the wait for the host.
                ASSERT_NO_FATAL_FAILURE(Queue(moment == Moment::WaitForTheHost ? 16 * 1024 : 4 * 1024 * 1024));
            }
            Launch();
            bool reached = true;
            switch (moment) {
            case Moment::HandOver:
                break;
            case Moment::WriteOut:
                reached = km_test::WaitUntil([&] {
                    return km_test::CountThreadsNamed({"SessionClose"}) > 0 && m_channelSeen->GetQueuedBytes() > 0;
                });
                break;
            case Moment::WaitForTheHost:
                reached = km_test::WaitUntil([&] {
                    return log.Contains(L"Close: waiting for the host to acknowledge") ||
                           log.Contains(L"Close: the sending side ended");
                });
                break;
            case Moment::Linger:
                reached = km_test::WaitUntil([&] { return stack.Contains("xtcpClose, lingering for"); });
                break;
            }
            EXPECT_TRUE(reached) << "the close got there";
            const auto start = std::chrono::steady_clock::now();
            CSessionCloser::EndAll(100);
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            RecordProperty(std::string("EndAllMs.") + Name(link) + "." + std::to_string(static_cast<int>(moment)),
                           static_cast<int>(took.count()));
            EXPECT_LE(km_test::CountThreadsNamed(kCloseThreads), m_threadsBefore) << "a thread of the close is left";
            EXPECT_EQ(XTCPReferences(), 0);
            if (moment == Moment::Linger) {
                EXPECT_TRUE(stack.Contains("(linger cut)"));
            }
            ReleasePeers();
        }
    }
}

// The close's one line: everything delivered to a host that reads (and ends its side
// after ours), or, from a host that stopped reading (the no-progress bound shortened),
// how many bytes it did not receive, as the sum of where they were. (The close once
// called a write-out that only reached the kernel's queue sent, and said nothing of what
// its reset dropped.)
TEST_F(SessionCloserTest, TheCloseSaysInOneLineWhetherEverythingReachedTheHost)
{
    for (const bool reads : {true, false}) {
        SCOPED_TRACE(reads ? "a host that reads" : "a host that stopped reading");
        toolkit_test::LogHome home;
        ASSERT_NO_FATAL_FAILURE(Connect(Link::Tcp));
        if (reads) {
            m_reader = std::make_unique<Reader>(m_peer);
        } else {
            CSessionCloser::Bounds bounds;
            bounds.noProgressMs = 300;
            CSessionCloser::SetBoundsForTests(bounds);
        }
        ASSERT_NO_FATAL_FAILURE(Queue(4 * 1024 * 1024));
        Launch();
        EXPECT_TRUE(CSessionCloser::WaitForAll(km_test::kThreadWaitMs));
        const std::string text = home.logText();
        const std::regex lost("closed after [0-9]+ ms without delivering all it queued \\(the host took nothing for "
                              "too long\\): the host did not receive ([0-9]+) bytes \\(([0-9]+) in the sender's "
                              "queue, ([0-9]+) in the multiplexer's rings, ([0-9]+) in the socket's queue\\)");
        std::smatch found;
        const bool saysLost = std::regex_search(text, found, lost);
        if (reads) {
            EXPECT_EQ(home.logCount("everything the session queued reached the host"), 1u) << text;
            EXPECT_FALSE(saysLost);
        } else {
            ASSERT_TRUE(saysLost) << text;
            const uint64_t total = std::stoull(found[1]);
            EXPECT_GT(total, 0u);
            EXPECT_EQ(std::stoull(found[2]) + std::stoull(found[3]) + std::stoull(found[4]), total);
            EXPECT_EQ(home.logCount("reached the host"), 0u);
        }
        CSessionCloser::EndAll(0);
        CSessionCloser::SetBoundsForTests(CSessionCloser::Bounds{});
        m_reader.reset();
        ::close(m_peer);
        m_peer = -1;
    }
}

}  // namespace
