// CKMCSocket::CloseOrderly against a peer that keeps sending while it reads: what the
// socket still had queued when it closed reaches the peer whole, although data of the
// peer lay unread in the socket (a close with unread data answers with a reset, and a
// reset drops what the peer has not taken yet), also when the peer takes it more slowly
// than any fixed bound would allow. A peer that stops reading is given up once it has
// taken nothing for the close's no-progress bound: the result says so, and the log names
// the bytes lost. An Abort from another thread ends the close in any of its waits. A
// host that resets the connection, or goes silent until the transport gives it up,
// during the close makes a failed close that names the bytes it never acknowledged. Over
// TCP on loopback, and over xtcp to a kmtool xtcp-bridge, whose stream end the same peer
// drives.
#include <gtest/gtest.h>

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
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../xtcp/stack/debug_capture.h"
#include "base/kmc_exception.h"
#include "loopback.h"
#include "recording_log.h"
#include "support/thread_names.h"
#include "support/waits.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/xtcp_refcount.h"
#include "xtcp/stack/api/xtcp.h"
#include "support/slow_tests.h"
#include "xtcp_bridge_peer.h"
#include "xtcp_manual_clock.h"

namespace {

// What the socket sends before it closes: far more than the peer takes at once.
constexpr size_t kQueuedBytes = 1024 * 1024;
constexpr size_t kChunk = 4096;

// The far end: sends without pause (non-blocking, so it never waits for our reads), reads
// a chunk at a time with a pause after each (or nothing while told so), and ends its own
// side once ours has ended.
class StreamingSlowPeer {
public:
    StreamingSlowPeer(int fd, int readPauseMs) : m_fd(fd), m_pauseMs(readPauseMs)
    {
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] { Run(); });
    }
    ~StreamingSlowPeer()
    {
        m_stop = true;
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Stops reading, or reads again from now on without pause.
    void SetReading(bool reading)
    {
        m_pauseMs = 0;
        m_reading = reading;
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
    // The peer's host goes: a reset at once, or after the end of its sending side (which
    // our side reads as the host's end first).
    void Reset(bool endFirst)
    {
        m_stop = true;
        m_thread.join();
        m_thread = std::thread([] {});
        if (endFirst) {
            ::shutdown(m_fd, SHUT_WR);
            // The close reads the end meanwhile (on a loaded machine perhaps only the
            // reset, which fails the close all the same).
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        const linger abortive{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    void Run()
    {
        std::vector<char> chunk(kChunk, 'S');
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(km_test::kProcessWaitMs);
        bool writing = true;
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            const bool reading = m_reading;
            pollfd p{m_fd, static_cast<short>((reading ? POLLIN : 0) | (writing ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            // A slow peer: one chunk each way at most, then a pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(m_pauseMs.load(), 1)));
            if (writing && (p.revents & POLLOUT)) {
                const ssize_t n = ::send(m_fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0)
                    m_sent += static_cast<size_t>(n);
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    writing = false;
            }
            if (reading && (p.revents & (POLLIN | POLLERR | POLLHUP))) {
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
    std::atomic<int> m_pauseMs;
    std::atomic<bool> m_reading{true};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_sent{0};
    size_t m_received = 0;
    bool m_sawEnd = false;
    int m_error = 0;
};

struct Transport {
    const char* name;
    bool xtcp;
};

// Test lists name the transport, not the struct's bytes.
void PrintTo(const Transport& transport, std::ostream* out)
{
    *out << transport.name;
}

class OrderlyCloseFixture : public ::testing::Test {
protected:
    void SetUp() override { CKMCException::ClearException(); }
    void TearDown() override
    {
        m_socket.reset();
        m_peer.reset();
        m_bridge.reset();
        CKMCException::ClearException();
        EXPECT_EQ(XTCPReferences(), 0);
        EXPECT_EQ(km_test::CountThreadsNamed({"xtcp-timer", "xtcp-receiver"}), 0u) << "the stack's threads are gone";
    }

    // The socket, connected over TCP or xtcp to a peer that streams to it and reads one
    // chunk per pause.
    void Connect(bool xtcp, int readPauseMs)
    {
        m_socket = std::make_unique<CKMCSocket>(&m_context, 0);
        // A send waits as long as a slow peer needs.
        const uint32_t noLimit = 0;
        m_socket->SetSockOpt(SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&noLimit), sizeof noLimit);
        if (!xtcp) {
            transport_test::LoopbackPair pair = transport_test::MakeLoopbackPair();
            ASSERT_GE(pair.client, 0);
            m_peer = std::make_unique<StreamingSlowPeer>(pair.peer, readPauseMs);
            ASSERT_EQ(m_socket->Create(pair.client, 0, nullptr, nullptr, nullptr), 1);
        } else {
            m_bridge = std::make_unique<transport_test::XtcpBridgePeer>();
            ASSERT_TRUE(m_bridge->Connect(*m_socket)) << "the xtcp connection to the bridge";
            m_peer = std::make_unique<StreamingSlowPeer>(m_bridge->TakeStream(), readPauseMs);
        }
        // The peer's data lies unread on our side before the close.
        ASSERT_TRUE(km_test::WaitUntil([&] { return m_peer->Sent() > 0; }));
    }

    // The peer reads nothing more, and over xtcp the bridge stops: nothing more of ours is
    // acknowledged (a TCP peer's kernel takes what fits its buffer), until TakeAgain.
    void StopTaking()
    {
        m_peer->SetReading(false);
        if (m_bridge)
            m_bridge->Stop();
    }
    void TakeAgain()
    {
        if (m_bridge)
            m_bridge->Continue();
        m_peer->SetReading(true);
    }

    // kQueuedBytes into the socket, which still holds some of them when it returns.
    void SendQueue()
    {
        std::vector<unsigned char> data(kQueuedBytes, 'C');
        ASSERT_EQ(m_socket->Send(data.data(), static_cast<ULONG>(data.size())), static_cast<int>(data.size()));
        CKMCSocket::Outgoing outgoing;
        ASSERT_TRUE(m_socket->GetOutgoing(&outgoing));
        ASSERT_GT(outgoing.unacknowledged, 0u) << "nothing was left in the send queue to lose";
    }

    // The peer stops taking with some of the queue unacknowledged, which stays so; *queued
    // grows by what is sent for it. A TCP peer's kernel takes what fits its buffer: when
    // it took all before it stopped (a loaded machine), a little more goes, which the empty
    // send queue takes at once and the peer no longer does. Over xtcp the acknowledgements
    // the bridge sent just before it stopped may still be on their way and take the rest:
    // the queue goes out whole first, and the little more only once the bridge has stopped.
    void StopTakingWithSomethingUnacknowledged(size_t* queued)
    {
        CKMCSocket::Outgoing outgoing;
        if (m_bridge) {
            ASSERT_TRUE(km_test::WaitUntil(
                [&] { return m_socket->GetOutgoing(&outgoing) && outgoing.unacknowledged == 0; }))
                << "the bridge took the queue";
        }
        StopTaking();
        ASSERT_TRUE(m_socket->GetOutgoing(&outgoing));
        if (!m_bridge && outgoing.unacknowledged > 0)
            return;
        const std::vector<unsigned char> more(16 * 1024, 'M');
        ASSERT_EQ(m_socket->Send(more.data(), static_cast<ULONG>(more.size())), static_cast<int>(more.size()));
        *queued += more.size();
    }

    // Set before the stack starts, it goes after the stack has stopped.
    std::optional<transport_test::XtcpManualClock> m_clock;
    CKMContext m_context;
    std::unique_ptr<CKMCSocket> m_socket;
    std::unique_ptr<transport_test::XtcpBridgePeer> m_bridge;
    std::unique_ptr<StreamingSlowPeer> m_peer;
};

class SocketOrderlyCloseTest : public OrderlyCloseFixture, public ::testing::WithParamInterface<Transport> {
protected:
    void Connect(int readPauseMs) { OrderlyCloseFixture::Connect(GetParam().xtcp, readPauseMs); }
};

TEST_P(SocketOrderlyCloseTest, TheWholeSendQueueArrivesWhileThePeerHasUnreadDataForUs)
{
    ASSERT_NO_FATAL_FAILURE(Connect(1));
    ASSERT_NO_FATAL_FAILURE(SendQueue());
    EXPECT_EQ(m_socket->CloseOrderly(), 1);
    EXPECT_EQ(m_peer->WaitForEnd(), kQueuedBytes);
    EXPECT_TRUE(m_peer->SawEnd()) << "the peer's error: " << m_peer->Error();
}

// The peer takes 4 KiB every 40 ms (100 KiB/s): over TCP, taking what the close still
// holds lasts about twice the 5 s of reading and dropping that the close once gave it
// before it closed with a reset that dropped the rest (over xtcp the stack's own queue is
// small and went within the old bounds too; there the test holds the close's outcome).
TEST_P(SocketOrderlyCloseTest, APeerThatReadsSlowerThanAnyFixedBoundWouldAllowGetsEverything)
{
    transport_test::RecordingLog log;
    ASSERT_NO_FATAL_FAILURE(Connect(40));
    ASSERT_NO_FATAL_FAILURE(SendQueue());
    EXPECT_EQ(m_socket->CloseOrderly(), 1);
    EXPECT_EQ(m_peer->WaitForEnd(), kQueuedBytes);
    EXPECT_TRUE(m_peer->SawEnd()) << "the peer's error: " << m_peer->Error();
    EXPECT_TRUE(log.Contains(L"Orderly close: everything sent was acknowledged"));
}

// A peer that stops taking anything: the close gives up after its no-progress bound
// (shortened here), returns 0 and logs the bytes the peer did not acknowledge; it never
// calls the close orderly. What the peer had acknowledged it still gets afterwards, and
// with the bytes said lost it makes up the whole queue (over xtcp, segments on their way
// to the stopped bridge, which it takes when it goes on, count as lost too).
TEST_P(SocketOrderlyCloseTest, APeerThatStopsTakingIsGivenUpAndTheLogNamesTheBytesLost)
{
    transport_test::RecordingLog log;
    ASSERT_NO_FATAL_FAILURE(Connect(20));
    ASSERT_NO_FATAL_FAILURE(SendQueue());
    size_t queued = kQueuedBytes;
    ASSERT_NO_FATAL_FAILURE(StopTakingWithSomethingUnacknowledged(&queued));
    CKMCSocket::OrderlyCloseBounds bounds;
    bounds.noProgressMs = 300;
    CKMCSocket::CloseOutcome outcome;
    EXPECT_EQ(m_socket->CloseOrderly(bounds, &outcome), 0);
    EXPECT_EQ(outcome.end, CKMCSocket::CloseEnd::Stalled);
    const uint64_t lost = outcome.unacknowledged;
    EXPECT_GT(lost, 0u);
    EXPECT_LE(lost, queued);
    EXPECT_TRUE(log.Contains(L"Close without delivery (the host took nothing for too long): the host did not "
                             L"acknowledge " +
                             std::to_wstring(lost) + L" bytes of the socket's queue, which the close drops"));
    EXPECT_FALSE(log.Contains(L"Orderly close"));
    TakeAgain();
    const size_t received = m_peer->WaitForEnd();
    if (GetParam().xtcp) {
        EXPECT_GE(received + lost, queued) << "what arrived and what was said lost";
    } else {
        EXPECT_EQ(received + lost, queued) << "what arrived and what was said lost";
    }
}

// An Abort from another thread while the close waits for the peer's acknowledgements, or,
// over xtcp, while the stack lingers for its end: the close returns at once, the one
// thread that closes the xtcp handle drops the stack's reference only after its close has
// left the stack, and no thread of the stack is left. (The abort once closed the handle a
// second time and stopped the stack under the close still lingering in it.)
TEST_P(SocketOrderlyCloseTest, AnAbortEndsTheCloseInEachOfItsWaits)
{
    enum class Wait { Acknowledgements, Linger };
    for (const Wait wait : {Wait::Acknowledgements, Wait::Linger}) {
        if (wait == Wait::Linger && !GetParam().xtcp)
            continue;
        SCOPED_TRACE(wait == Wait::Linger ? "in the linger" : "waiting for the acknowledgements");
        transport_test::RecordingLog log;
        stacktest::DebugCapture stack;
        CKMCSocket::OrderlyCloseBounds bounds;
        if (wait == Wait::Acknowledgements) {
            ASSERT_NO_FATAL_FAILURE(Connect(20));
            ASSERT_NO_FATAL_FAILURE(SendQueue());
        } else {
            // Everything acknowledged, then a peer that acknowledges nothing: the end of our
            // side waits in the stack's linger.
            ASSERT_NO_FATAL_FAILURE(Connect(1));
            unsigned char data[1000] = {};
            ASSERT_EQ(m_socket->Send(data, sizeof data), static_cast<int>(sizeof data));
            ASSERT_TRUE(km_test::WaitUntil([&] {
                CKMCSocket::Outgoing outgoing;
                return m_socket->GetOutgoing(&outgoing) && outgoing.unacknowledged == 0;
            }));
            bounds.hostEndMs = 1;
        }
        size_t queued = kQueuedBytes;
        if (wait == Wait::Acknowledgements)
            ASSERT_NO_FATAL_FAILURE(StopTakingWithSomethingUnacknowledged(&queued));
        else
            StopTaking();
        std::atomic<int> result{-1};
        std::thread closer([&] { result = m_socket->CloseOrderly(bounds); });
        const bool waiting = km_test::WaitUntil([&] {
            // The linger itself has begun: a cut that comes before it ends the close without one.
            return wait == Wait::Linger ? stack.Contains("Waiting to send pending data")
                                        : log.Contains(L"Close: waiting for the host to acknowledge");
        });
        EXPECT_TRUE(waiting) << "the close reached its wait";
        m_socket->Abort();
        EXPECT_TRUE(km_test::WaitUntil([&] { return result.load() >= 0; })) << "the close returned";
        closer.join();
        EXPECT_EQ(result.load(), wait == Wait::Linger ? 1 : 0) << "delivered only when all was acknowledged";
        if (wait == Wait::Linger) {
            EXPECT_TRUE(stack.Contains("(linger cut)"));
        }
        m_socket.reset();
        m_peer.reset();
        m_bridge.reset();
        EXPECT_EQ(XTCPReferences(), 0);
        EXPECT_EQ(km_test::CountThreadsNamed({"xtcp-timer", "xtcp-receiver"}), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, SocketOrderlyCloseTest,
                         ::testing::Values(Transport{"TCP", false}, Transport{"xtcp", true}),
                         [](const ::testing::TestParamInfo<Transport>& info) { return std::string(info.param.name); });

// How the host goes while the close waits for it to acknowledge the rest.
enum class HostGoes {
    SilentPastTheStacksDrop,  // xtcp: acknowledges nothing more until the stack gives it up
    Restarts,                 // xtcp: dies and comes back, answering the rest with a reset
    Resets,                   // TCP: resets the connection
    EndsThenResets,           // TCP: ends its side, which our side reads, then resets
};

struct DropCase {
    const char* name;
    bool xtcp;
    HostGoes how;
    // The stack's drop on its own clock (18 s; the slow suite), else on a clock that the
    // test steps through the same bounds.
    bool realTime;
    CKMCSocket::CloseEnd end;
    const wchar_t* why;
};

void PrintTo(const DropCase& c, std::ostream* out)
{
    *out << c.name;
}

class SocketDroppedCloseTest : public OrderlyCloseFixture, public ::testing::WithParamInterface<DropCase> {};

// A connection that the host reset or the stack dropped during the close delivered
// nothing more: the close fails, names how, and the log names the bytes that were not
// acknowledged when the connection ended; it never calls the close orderly or says that
// the host ended the connection. (Over xtcp the stack empties its queue when it drops a
// connection and ends it as at the host's FIN: the close once took the empty queue for
// everything acknowledged and the end for the host's, and logged an orderly close.)
TEST_P(SocketDroppedCloseTest, IsAFailedCloseAndTheLogNamesTheBytesNotAcknowledged)
{
    const DropCase& c = GetParam();
    if (c.realTime && !km_test::SlowTestsEnabled())
        GTEST_SKIP() << "real-time run: set KM_SLOW_TESTS (label slow)";
    transport_test::RecordingLog log;
    const bool steppedClock = c.how == HostGoes::SilentPastTheStacksDrop && !c.realTime;
    if (steppedClock)
        m_clock.emplace();
    ASSERT_NO_FATAL_FAILURE(Connect(c.xtcp, 1));
    ASSERT_NO_FATAL_FAILURE(SendQueue());
    size_t queued = kQueuedBytes;
    ASSERT_NO_FATAL_FAILURE(StopTakingWithSomethingUnacknowledged(&queued));
    // Over xtcp the host took the whole queue before it stopped: what follows it never
    // acknowledges.
    const uint64_t neverAcknowledged = queued - kQueuedBytes;

    CKMCSocket::CloseOutcome outcome;
    std::atomic<int> result{-1};
    std::thread closer([&] { result = m_socket->CloseOrderly(CKMCSocket::OrderlyCloseBounds{}, &outcome); });
    const bool waiting = km_test::WaitUntil([&] { return log.Contains(L"Close: waiting for the host to acknowledge"); });
    EXPECT_TRUE(waiting) << "the close waits for the host";
    const auto returned = [&] { return result.load() >= 0; };
    switch (c.how) {
    case HostGoes::SilentPastTheStacksDrop:
        if (steppedClock) {
            // Its keep-alive gives the host up 18 s after it last heard from it.
            EXPECT_TRUE(m_clock->RunUntil(returned, 2500)) << "the stack dropped the connection by 25 s";
        }
        break;
    case HostGoes::Restarts:
        EXPECT_TRUE(m_bridge->Restart());
        break;
    case HostGoes::Resets:
    case HostGoes::EndsThenResets:
        m_peer->Reset(c.how == HostGoes::EndsThenResets);
        break;
    }
    // Only a fault reaches the close's own bounds (30 s without progress).
    if (!km_test::WaitUntil(returned))
        m_socket->Abort();
    closer.join();

    EXPECT_EQ(result.load(), 0) << "a connection that ended delivered nothing more";
    EXPECT_EQ(outcome.end, c.end);
    if (c.xtcp) {
        EXPECT_EQ(outcome.unacknowledged, neverAcknowledged);
    } else {
        EXPECT_GT(outcome.unacknowledged, 0u);
    }
    EXPECT_TRUE(log.Contains(L"Close without delivery (" + std::wstring(c.why) + L"): the host did not acknowledge " +
                             std::to_wstring(outcome.unacknowledged) +
                             L" bytes of the socket's queue, lost with the connection"));
    EXPECT_FALSE(log.Contains(L"Orderly close"));
    EXPECT_FALSE(log.Contains(L"the host ended the connection"));
}

using End = CKMCSocket::CloseEnd;
INSTANTIATE_TEST_SUITE_P(
    Hosts, SocketDroppedCloseTest,
    ::testing::Values(
        DropCase{"XtcpSilentPastTheStacksDrop", true, HostGoes::SilentPastTheStacksDrop, false, End::HostSilent,
                 L"the host stopped answering and the connection timed out"},
        DropCase{"XtcpSilentPastTheStacksDropInRealTime", true, HostGoes::SilentPastTheStacksDrop, true,
                 End::HostSilent, L"the host stopped answering and the connection timed out"},
        DropCase{"XtcpRestartsAndResets", true, HostGoes::Restarts, false, End::HostReset,
                 L"the host reset the connection"},
        DropCase{"TcpResets", false, HostGoes::Resets, false, End::HostReset, L"the host reset the connection"},
        DropCase{"TcpEndsThenResets", false, HostGoes::EndsThenResets, false, End::HostReset,
                 L"the host reset the connection"}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
