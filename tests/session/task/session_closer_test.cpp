// CSessionCloser with a real input sender, multiplexer and socket, over TCP, TLS and
// xtcp, against a host that stopped taking what the client sends while data is queued:
// the module's end (EndAll) right at the hand-over, during the write-out, while the close
// waits for the host (reading and dropping what it sends) and, over xtcp, in the stack's
// linger. It returns after the closes' grace and a moment (within a bound only a fault
// reaches), with no thread of the library left and the xtcp stack released. (It once
// closed the xtcp handle a second time and stopped the stack under the closing thread
// still lingering in it: the process aborted.) And the close's one line in the log, for
// each way a close ends: everything delivered, or why not and how many bytes the host
// did not receive and where they were.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../../transport/loopback.h"
#include "../../transport/recording_log.h"
#include "../../transport/testhost_fixture.h"
#include "../../transport/xtcp_bridge_peer.h"
#include "../../transport/xtcp_manual_clock.h"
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

    // The bounds back to the product's, and the peers gone (a stopped one let go on first);
    // the stack, stopped by now, back on its own clock.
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
        m_clock.reset();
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

    // Reads and drops what arrives on fd; at its end, ends the sending side too (unless
    // told to leave it open: a host that never ends the connection).
    class Reader {
    public:
        explicit Reader(int fd, bool endsItsSide = true)
            : m_thread([this, fd, endsItsSide] {
                  char buffer[16384];
                  while (!m_stop) {
                      pollfd p{fd, POLLIN, 0};
                      if (::poll(&p, 1, 50) == 1 && ::recv(fd, buffer, sizeof buffer, 0) <= 0) {
                          if (endsItsSide)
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

    // The xtcp stack's clock when the test steps it (set before the stack starts).
    std::optional<transport_test::XtcpManualClock> m_clock;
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
    // What the closes get before the abort, and the most the rest of the end may take: the
    // abort ends every wait at once (the end comes back a few milliseconds after the grace
    // on an idle machine), and its few thread switches and joins take far less than 3 s
    // even at several times the cores' load, while every wait that the abort fails to cut
    // lies beyond it: the stack's linger and the wait for the host's end (5 s each), the
    // bounded waits for a close that does not end (10 s).
    constexpr long kGraceMs = 100;
    constexpr long kEndAllMarginMs = 3000;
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
                // The linger itself has begun: a cut that comes before it ends the close
                // without one.
                reached = km_test::WaitUntil([&] { return stack.Contains("Waiting to send pending data"); });
                break;
            }
            EXPECT_TRUE(reached) << "the close got there";
            const auto start = std::chrono::steady_clock::now();
            CSessionCloser::EndAll(kGraceMs);
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            EXPECT_LT(took.count(), kGraceMs + kEndAllMarginMs) << "the module's end waited for a close";
            // A worker counts as joined before its POSIX thread has left the process, which a
            // loaded machine can see for a moment. A close that went on past the end would
            // still hold the stack (checked just below) and have held the end past its bound.
            EXPECT_TRUE(
                km_test::WaitUntil([&] { return km_test::CountThreadsNamed(kCloseThreads) <= m_threadsBefore; }))
                << "a thread of the close is left";
            EXPECT_EQ(XTCPReferences(), 0);
            if (moment == Moment::Linger) {
                EXPECT_TRUE(stack.Contains("(linger cut)"));
            }
            ReleasePeers();
        }
    }
}

// How the host behaves while the session's connection closes.
enum class HostDoes {
    Reads,                        // reads everything and ends its side after ours
    StopsReading,                 // takes nothing more (the no-progress bound shortened)
    ResetsDuringTheClose,         // the connection reset as the close writes out
    RestartsDuringTheClose,       // xtcp: dies and comes back, answering with a reset
    GoesSilentPastTheStacksDrop,  // xtcp: acknowledges nothing until the stack gives it up
    ReadsAllButTheModuleEnds,     // takes everything, never ends its side; the module ends
};

struct LineCase {
    const char* name;
    Link link;
    HostDoes host;
    // The line's words after "the connection of the session that ended is closed after
    // N ms" (a pattern); a loss line's figures are checked as a sum of where they were.
    std::string says;
};

// The close's one line, for each way it ends: everything delivered to a host that reads;
// else why not, in the cause's own words (the host's reset, a host that stopped
// answering, no progress, the module's end), with how many bytes the host did not
// receive as the sum of where they were, "at least" after a reset (what the host
// acknowledged and had not read is lost too); and nothing said lost when all was
// acknowledged before the module's end aborted the close. (The close once said
// everything reached a host whose connection the xtcp stack had dropped or that had
// reset it, blamed a reset on the host not taking the data in time, and said that a
// close aborted after all was acknowledged had lost 0 bytes.)
TEST_F(SessionCloserTest, TheCloseSaysInOneLineHowItEnded)
{
    const auto lost = [](const std::string& why, const std::string& bound = "") {
        return " without delivering all it queued \\(" + why + "\\): the host did not receive " + bound +
               "([0-9]+) bytes \\(([0-9]+) in the sender's queue, ([0-9]+) in the multiplexer's rings, ([0-9]+) in "
               "the socket's queue\\)";
    };
    const std::string reset = lost("the host reset the connection", "at least ");
    const LineCase cases[] = {
        {"TCP, a host that reads", Link::Tcp, HostDoes::Reads, ": everything the session queued reached the host"},
        {"TCP, a host that stops reading", Link::Tcp, HostDoes::StopsReading,
         lost("the host took nothing for too long")},
        {"TCP, a host that resets", Link::Tcp, HostDoes::ResetsDuringTheClose, reset},
        {"TLS, a host that dies", Link::Tls, HostDoes::ResetsDuringTheClose, reset},
        {"xtcp, a host that restarts", Link::Xtcp, HostDoes::RestartsDuringTheClose, reset},
        {"xtcp, a host silent past the stack's drop", Link::Xtcp, HostDoes::GoesSilentPastTheStacksDrop,
         lost("the host stopped answering and the connection timed out")},
        {"TCP, the module's end after everything was acknowledged", Link::Tcp, HostDoes::ReadsAllButTheModuleEnds,
         ", cut short \\(the plug-in's end aborted it\\): the host had acknowledged everything the session "
         "queued\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit_test::LogHome home;
        transport_test::RecordingLog log;
        if (c.host == HostDoes::GoesSilentPastTheStacksDrop)
            m_clock.emplace();
        ASSERT_NO_FATAL_FAILURE(Connect(c.link));
        size_t queue = c.link == Link::Xtcp ? 64 * 1024 : 4 * 1024 * 1024;
        switch (c.host) {
        case HostDoes::Reads:
            m_reader = std::make_unique<Reader>(m_peer);
            break;
        case HostDoes::StopsReading: {
            CSessionCloser::Bounds bounds;
            bounds.noProgressMs = 300;
            CSessionCloser::SetBoundsForTests(bounds);
            break;
        }
        case HostDoes::ReadsAllButTheModuleEnds:
            m_reader = std::make_unique<Reader>(m_peer, false);
            queue = 16 * 1024;
            break;
        default:
            // It takes nothing more of ours from now on.
            StopTheHost(c.link);
            break;
        }
        ASSERT_NO_FATAL_FAILURE(Queue(queue));
        Launch();
        // The closing thread writes out, or (what the stack holds of it) waits for the host.
        const auto closing = [&] {
            return km_test::CountThreadsNamed({"SessionClose"}) > 0 &&
                   (m_channelSeen->GetQueuedBytes() > 0 || log.Contains(L"Close: waiting for the host to acknowledge"));
        };
        switch (c.host) {
        case HostDoes::ResetsDuringTheClose:
            EXPECT_TRUE(km_test::WaitUntil(closing));
            if (c.link == Link::Tls) {
                // Its system resets what it had not read.
                kill(m_host->pid(), SIGKILL);
            } else {
                const linger abortive{1, 0};
                ::setsockopt(m_peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
                ::close(m_peer);
                m_peer = -1;
            }
            break;
        case HostDoes::RestartsDuringTheClose:
            EXPECT_TRUE(km_test::WaitUntil(closing));
            EXPECT_TRUE(m_bridge->Restart());
            break;
        case HostDoes::GoesSilentPastTheStacksDrop:
            EXPECT_TRUE(km_test::WaitUntil(closing));
            // The stack gives the host up 18 s after it last heard from it.
            EXPECT_TRUE(m_clock->RunUntil([] { return CSessionCloser::WaitForAll(0); }, 2500));
            break;
        case HostDoes::ReadsAllButTheModuleEnds:
            EXPECT_TRUE(km_test::WaitUntil([&] { return log.Contains(L"waiting for the host's end"); }));
            CSessionCloser::EndAll(0);
            break;
        default:
            break;
        }
        EXPECT_TRUE(CSessionCloser::WaitForAll(km_test::kThreadWaitMs));
        const std::string text = home.logText();
        EXPECT_EQ(home.logCount("the connection of the session that ended is closed after"), 1u) << text;
        std::smatch found;
        const bool saysIt = std::regex_search(
            text, found, std::regex("the connection of the session that ended is closed after [0-9]+ ms" + c.says));
        ASSERT_TRUE(saysIt) << text;
        if (c.host != HostDoes::Reads) {
            EXPECT_EQ(home.logCount("reached the host"), 0u) << text;
        }
        if (found.size() == 5) {
            const uint64_t total = std::stoull(found[1]);
            EXPECT_GT(total, 0u);
            EXPECT_EQ(std::stoull(found[2]) + std::stoull(found[3]) + std::stoull(found[4]), total);
        }
        CSessionCloser::EndAll(0);
        ReleasePeers();
    }
}

}  // namespace
