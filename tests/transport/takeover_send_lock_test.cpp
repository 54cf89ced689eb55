// A takeover's switch that finds the session's send lock taken by a Send blocked on a host
// that reads nothing (the session's send time-out is minutes): a refusal (the hand-over's
// and the drop's), a close or an abort ends the switch's wait for that lock at once, and
// the hand-over's MainSocketDestroyed returns without waiting for the blocked Send. A
// switch that is still running when the hand-over stops waiting keeps the main socket
// until it is done: the socket's destruction waits for it.
//
// The peers are loopback TCP pairs that the test drives; the switch runs on a thread of
// the test (TryTakeover, or the socket's Takeover), as on the "Takeover" thread.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/kmc_exception.h"
#include "loopback.h"
#include "recording_context.h"
#include "recording_log.h"
#include "support/waits.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace {

using transport_test::LoopbackPair;
using transport_test::MakeLoopbackPair;
using transport_test::PeerRead;
using transport_test::PeerWrite;

// Long enough that only the fault waits for it: the tests' own bounds end first.
constexpr DWORD kMinutesOfSendTimeout = 10 * 60 * 1000;
// More than the socket's send buffer and the peer's receive buffer hold.
constexpr size_t kBlockingSendBytes = 8 * 1024 * 1024;
constexpr wchar_t kSwitchWaits[] = L"Takeover waits for a send under way.";

// The bytes the peer has received and not read.
int Unread(int peer)
{
    int count = 0;
    return ::ioctl(peer, FIONREAD, &count) == 0 ? count : -1;
}

// Runs `call` on a thread of its own; Finished tells whether it returned within the bound.
class BoundedCall {
public:
    explicit BoundedCall(std::function<void()> call)
        : m_thread([this, call = std::move(call)] {
              call();
              m_done = true;
          })
    {
    }
    ~BoundedCall() { Join(); }
    bool Finished(int timeoutMs = km_test::kThreadWaitMs)
    {
        return km_test::WaitUntil([this] { return m_done.load(); }, timeoutMs);
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// The session's connection (plain TCP to a peer that reads nothing until told) and a
// writer whose Send is blocked on it, holding the send lock.
class BlockedSendConnection {
public:
    explicit BlockedSendConnection(CKMContext* context) : socket(context, 0) {}
    ~BlockedSendConnection()
    {
        // Ends the Send if nothing else did, so that the writer can be joined.
        socket.Abort();
        if (m_writer.joinable())
            m_writer.join();
        if (m_pair.peer >= 0)
            ::close(m_pair.peer);
    }

    // Connects and starts the writer; false when the Send did not begin.
    bool Start()
    {
        m_pair = MakeLoopbackPair();
        if (m_pair.peer < 0 || socket.Create(m_pair.client, 0, nullptr, nullptr, nullptr) != 1)
            return false;
        const int smallBuffer = 64 * 1024;
        socket.SetSockOpt(SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&smallBuffer), sizeof smallBuffer);
        socket.SetSockOpt(SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&kMinutesOfSendTimeout),
                          sizeof kMinutesOfSendTimeout);
        m_writer = std::thread([this] {
            const std::vector<unsigned char> block(kBlockingSendBytes, 'x');
            CKMCException::ClearException();
            sent = socket.Send(block.data(), static_cast<ULONG>(block.size()));
            CKMCException::ClearException();
            sendEnded = true;
        });
        // The Send holds the send lock from its start; the first bytes tell it has begun.
        return km_test::WaitUntil([this] { return Unread(m_pair.peer) > 0; });
    }
    // The peer reads everything the writer sends; true when all of it came.
    bool PeerTakesItAll()
    {
        return PeerRead(m_pair.peer, kBlockingSendBytes).size() == kBlockingSendBytes && WriterEnded();
    }
    bool WriterEnded() { return km_test::WaitUntil([this] { return sendEnded.load(); }); }

    CKMCSocket socket;
    std::atomic<int> sent{-1};
    std::atomic<bool> sendEnded{false};

private:
    LoopbackPair m_pair;
    std::thread m_writer;
};

// ---- The socket's switch ----

// A connected socket to a peer of its own, for the switch to adopt.
class TakeoverCandidate {
public:
    TakeoverCandidate()
    {
        m_pair = MakeLoopbackPair();
        if (m_pair.peer >= 0)
            connected = socket->Create(m_pair.client, 0, nullptr, nullptr, nullptr) == 1;
    }
    ~TakeoverCandidate()
    {
        if (m_pair.peer >= 0)
            ::close(m_pair.peer);
    }
    // Refused, the candidate is still the caller's; adopted, the main socket's.
    void Settle(bool adopted)
    {
        if (adopted)
            socket.release();
    }
    // The peer's end, for the answers of a context's takeover request.
    int Peer() const { return m_pair.peer; }

    std::unique_ptr<CKMCSocket> socket = std::make_unique<CKMCSocket>(nullptr, 0);
    bool connected = false;

private:
    LoopbackPair m_pair;
};

// Each end of the switch's wait: the refusal leaves the session's Send alone (the peer
// then takes every byte of it); a close and an abort end that Send too.
TEST(SwitchBehindABlockedSend, ARefusalACloseOrAnAbortEndsTheWaitForTheSendLock)
{
    const struct {
        const char* name;
        std::function<void(CKMCSocket&)> end;
        bool sendGoesOn;
    } cases[] = {
        {"RefuseTakeovers", [](CKMCSocket& socket) { socket.RefuseTakeovers(); }, true},
        {"Close", [](CKMCSocket& socket) { socket.Close(); }, false},
        {"CloseWithoutWaiting", [](CKMCSocket& socket) { socket.CloseWithoutWaiting(); }, false},
        {"Abort", [](CKMCSocket& socket) { socket.Abort(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport_test::RecordingLog log;
        BlockedSendConnection session(nullptr);
        ASSERT_TRUE(session.Start());
        TakeoverCandidate next;
        ASSERT_TRUE(next.connected);

        std::atomic<int> switched{-1};
        BoundedCall takeover([&] { switched = session.socket.Takeover(next.socket.get()); });
        EXPECT_TRUE(km_test::WaitUntil([&] { return log.Contains(kSwitchWaits); }));
        c.end(session.socket);
        EXPECT_TRUE(takeover.Finished()) << "the switch still waits for the send lock";
        if (c.sendGoesOn) {
            EXPECT_TRUE(session.PeerTakesItAll());
            EXPECT_EQ(session.sent, static_cast<int>(kBlockingSendBytes));
        }
        // Whatever still waits ends with the abort.
        session.socket.Abort();
        takeover.Join();
        EXPECT_EQ(switched, 0);
        EXPECT_FALSE(session.socket.HasTakeover());
        next.Settle(switched == 1);
    }
}

// ---- The context's switch and the hand-over ----

// A context whose sockets the test installs; its report of a completed switch can be held
// until the test lets it go.
class SwitchingContext : public transport_test::RecordingContext {
public:
    SwitchingContext()
    {
        LoadMsgs();
        m_nTakeoverLevel = 2;
    }
    void Install(CKMCSocket* main, CKMCSocket* direct)
    {
        CSectionLock hold(m_csLock);
        m_pMainSocket = main;
        m_pDirectSocket = direct;
    }
    // The direct socket, taken back from the context (a refused switch returns it there).
    CKMCSocket* TakeDirect()
    {
        CSectionLock hold(m_csLock);
        CKMCSocket* direct = m_pDirectSocket;
        m_pDirectSocket = nullptr;
        return direct;
    }
    void ConnLog(const wchar_t* text) override
    {
        RecordingContext::ConnLog(text);
        if (!text || !std::wstring(text).starts_with(L"Handoff connection active"))
            return;
        std::unique_lock<std::mutex> hold(m_reportLock);
        m_bInReport = true;
        m_reportChanged.notify_all();
        m_reportChanged.wait_for(hold, std::chrono::milliseconds(km_test::kProcessWaitMs),
                                 [this] { return !m_bHoldReport; });
    }
    void HoldReports()
    {
        std::lock_guard<std::mutex> hold(m_reportLock);
        m_bHoldReport = true;
    }
    bool WaitUntilInReport()
    {
        std::unique_lock<std::mutex> hold(m_reportLock);
        return m_reportChanged.wait_for(hold, std::chrono::milliseconds(km_test::kThreadWaitMs),
                                        [this] { return m_bInReport; });
    }
    void ReleaseReports()
    {
        {
            std::lock_guard<std::mutex> hold(m_reportLock);
            m_bHoldReport = false;
        }
        m_reportChanged.notify_all();
    }

private:
    std::mutex m_reportLock;
    std::condition_variable m_reportChanged;
    bool m_bHoldReport = false;
    bool m_bInReport = false;
};

// The relay's answer to the takeover request: "OK" and two lines the client ignores.
constexpr char kTakeoverAccepted[] = "OK\n\n\n";

// The page goes while the takeover's switch waits for the send lock behind the blocked
// Send: the hand-over's two steps (RefuseTakeovers, then MainSocketDestroyed, on the
// browser's thread) return, the switch is refused and the direct socket is the
// context's again. Before, MainSocketDestroyed waited for the switch, and the switch for
// the send lock, until the Send's time-out.
TEST(SwitchBehindABlockedSend, TheHandOverEndsASwitchWaitingForTheSendLock)
{
    transport_test::RecordingLog log;
    SwitchingContext context;
    BlockedSendConnection session(&context);
    ASSERT_TRUE(session.Start());
    TakeoverCandidate direct;
    ASSERT_TRUE(direct.connected);
    ASSERT_TRUE(PeerWrite(direct.Peer(), kTakeoverAccepted));
    context.Install(&session.socket, direct.socket.get());

    std::atomic<int> switched{-1};
    BoundedCall takeover([&] { switched = context.TryTakeover(); });
    EXPECT_TRUE(km_test::WaitUntil([&] { return log.Contains(kSwitchWaits); }));
    BoundedCall handOver([&] {
        session.socket.RefuseTakeovers();
        context.MainSocketDestroyed(&session.socket);
    });
    EXPECT_TRUE(handOver.Finished()) << "MainSocketDestroyed waits for the blocked Send";
    EXPECT_TRUE(takeover.Finished());

    // Whatever still waits ends with the abort.
    session.socket.Abort();
    handOver.Join();
    takeover.Join();
    EXPECT_EQ(switched, 0);
    EXPECT_FALSE(session.socket.HasTakeover());
    EXPECT_FALSE(context.LoggedPart(L"Handoff connection active"));
    EXPECT_EQ(context.TakeDirect(), direct.socket.get());
    direct.Settle(switched == 1);
}

// A switch that had already moved the sending side when the page went is still busy (here
// in its report) as the hand-over stops waiting for it: MainSocketDestroyed returns within
// its own bound, and the main socket, handed on, is destroyed only once the switch has let
// go of it. Before, MainSocketDestroyed waited as long as the switch.
TEST(SwitchBehindABlockedSend, ASwitchStillBusyAfterTheHandOverKeepsTheMainSocketUntilItIsDone)
{
    transport_test::RecordingLog log;
    SwitchingContext context;
    LoopbackPair mainPair = MakeLoopbackPair();
    ASSERT_GE(mainPair.peer, 0);
    auto* main = new CKMCSocket(&context, 0);
    ASSERT_EQ(main->Create(mainPair.client, 0, nullptr, nullptr, nullptr), 1);
    TakeoverCandidate direct;
    ASSERT_TRUE(direct.connected);
    // "SYNC" answered at once: the switch goes through.
    ASSERT_TRUE(PeerWrite(direct.Peer(), std::string(kTakeoverAccepted) + "SYNC\n"));
    context.Install(main, direct.socket.get());
    context.HoldReports();

    std::atomic<bool> deleted{false};
    std::atomic<bool> deletedWhileSwitching{false};
    const std::function<void()> afterSwitch = [&] { deletedWhileSwitching = deleted.load(); };
    context.m_afterMainSocketTakeover = &afterSwitch;
    std::atomic<int> switched{-1};
    BoundedCall takeover([&] { switched = context.TryTakeover(); });
    ASSERT_TRUE(context.WaitUntilInReport());

    BoundedCall handOver([&] {
        main->RefuseTakeovers();
        context.MainSocketDestroyed(main);
    });
    const bool handedOver = handOver.Finished();
    EXPECT_TRUE(handedOver) << "MainSocketDestroyed waits as long as the switch";
    if (!handedOver)
        context.ReleaseReports();
    handOver.Join();
    main->ForgetContext();
    // The closing thread's part: the socket goes while the switch still reports.
    BoundedCall closing([&] {
        delete main;
        deleted = true;
    });
    // The destruction has closed the adopted connection and waits for the switch.
    EXPECT_TRUE(km_test::WaitUntil([&] { return log.Contains(L"TCP close."); }));
    context.ReleaseReports();
    EXPECT_TRUE(takeover.Finished());
    EXPECT_TRUE(closing.Finished());
    takeover.Join();
    closing.Join();
    context.m_afterMainSocketTakeover = nullptr;
    EXPECT_EQ(switched, 1);
    EXPECT_FALSE(deletedWhileSwitching) << "the main socket went while the switch still used it";
    direct.Settle(switched == 1);
    ::close(mainPair.peer);
}

}  // namespace
