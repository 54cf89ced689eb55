// A takeover's switch that finds the session's send lock taken by a Send blocked on a host
// that reads nothing (the session's send time-out is minutes): a refusal (the hand-over's
// and the drop's), a close or an abort ends the switch's wait for that lock at once, and
// the hand-over's MainSocketDestroyed returns without waiting for the blocked Send. A
// switch that is still running when the hand-over stops waiting keeps the main socket
// until it is done: the socket's destruction waits for it. The hand-over returns within
// its bound while the "Takeover" thread is still busy after the refusal.
//
// The peers are loopback TCP pairs that the test drives; the switch runs on a thread of
// the test (TryTakeover, or the socket's Takeover), as on the "Takeover" thread, except
// in the last test, where the real thread meets the TLS test host.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/kmc_exception.h"
#include "loopback.h"
#include "platform/support/test_files.h"
#include "recording_context.h"
#include "recording_log.h"
#include "support/waits.h"
#include "testhost_fixture.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"

namespace {

using transport_test::LoopbackPair;
using transport_test::MakeLoopbackPair;
using transport_test::PeerRead;
using transport_test::PeerWrite;
using transport_test::operator+;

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
    // The direct socket as the context holds it.
    CKMCSocket* PeekDirect()
    {
        CSectionLock hold(m_csLock);
        return m_pDirectSocket;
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

// ---- The hand-over while the takeover thread is busy ----

// The hand-over's bound (MainSocketDestroyed's, kSwitchEndWaitMs) plus a moment for its own
// work: a few lock takes and aborts, a few milliseconds, or the end of a wait that ran to
// the bound. 900 ms is well over a hundred times that work, room for a machine at several
// times its cores' load; a MainSocketDestroyed that waits for the busy thread in any of its
// steps waits as long as the thread's close of the refused direct connection, which gives
// the host's close alert kCloseAlertTimeoutMs (2 s), longer than the bound plus this.
constexpr DWORD kHandOverMomentMs = 900;
static_assert(CKMContext::kSwitchEndWaitMs + kHandOverMomentMs < CSSLHandler::kCloseAlertTimeoutMs);

constexpr DWORD kHandOverCid = 4242;

// The page goes while the "Takeover" thread's switch, with the relay's "OK", waits for the
// send lock behind the blocked Send. At level 1 the host has handed the direct connection
// over to the relay's session with that "OK" and reads nothing more on it, so the thread,
// refused, is busy closing that connection: its close alert is never answered. The
// hand-over's MainSocketDestroyed returns within its bound plus a moment, whether it comes
// right after the refusal (as in the hand-over) or once the thread has begun that close.
// Before, the thread held the context lock across that close, and MainSocketDestroyed
// waited for the thread to its bound and then for the lock, or for the lock alone: 2 s.
TEST(SwitchBehindABlockedSend, MainSocketDestroyedKeepsItsBoundWhileTheRefusedSwitchsThreadIsBusy)
{
    for (const bool afterTheCloseBegan : {false, true}) {
        SCOPED_TRACE(afterTheCloseBegan ? "once the thread closes the direct connection" : "right after the refusal");
        // Declared first: the thread may reach them until the context's end has waited for it.
        // Once it has begun, the close waits on until MainSocketDestroyed is timed: a wait
        // for the thread then lasts the close alert's whole wait, however busy the machine.
        std::atomic<bool> closing{false};
        std::atomic<bool> timing{false};
        const std::function<void()> closeBegins = [&] {
            closing = true;
            if (afterTheCloseBegan)
                km_test::WaitUntil([&] { return timing.load(); });
        };
        transport_test::RecordingLog log;
        SwitchingContext context;
        transport_test::PrepareNatContext(context, L"handover-sid", kHandOverCid, L"00112233445566778899AABBCCDDEEFF",
                                          1);
        test_files::TempDir gate("km-takeover-gate");
        const std::string answerTheTakeover = gate / "answer";
        transport_test::TestHost host(
            std::vector<std::string>{"--takeover-level", "1", "--takeover-hold", answerTheTakeover} +
            transport_test::Script({"TCPCONN listen timeout=300"}));
        context.m_nPort = static_cast<DWORD>(host.port());
        context.m_strKMCert = CString(std::wstring(host.cert().begin(), host.cert().end()).c_str());
        // The relay, which announces the connection id: the host offers it the direct connection.
        std::unique_ptr<CKMCSocket> relay(context.ConnectSocket());
        ASSERT_TRUE(relay);
        ASSERT_EQ(host.Event("SETCID"), "1 " + std::to_string(kHandOverCid));
        // The session's connection as the context's main socket, its Send blocked.
        BlockedSendConnection session(&context);
        ASSERT_TRUE(session.Start());
        context.Install(&session.socket, nullptr);

        // From here on the hand-over always comes, so that the context lets go of the socket.
        EXPECT_NE(context.TryP2P(), nullptr);
        EXPECT_EQ(host.Event("TAKEOVERHOLD"), "3 on");
        // The direct connection waits for the host's answer; its close, after the refusal,
        // is the thread's.
        if (CKMCSocket* direct = context.PeekDirect())
            direct->m_afterCloseLooksAtTakeover = &closeBegins;
        std::ofstream(answerTheTakeover).close();
        EXPECT_EQ(host.Event("OFFERED"), "1 to=3");
        EXPECT_TRUE(km_test::WaitUntil([&] { return log.Contains(kSwitchWaits); }));

        std::atomic<bool> closeBegan{false};
        std::atomic<long long> destroyedMs{-1};
        BoundedCall handOver([&] {
            session.socket.RefuseTakeovers();
            closeBegan = !afterTheCloseBegan || km_test::WaitUntil([&] { return closing.load(); });
            const auto start = std::chrono::steady_clock::now();
            timing = true;
            context.MainSocketDestroyed(&session.socket);
            destroyedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                              .count();
        });
        EXPECT_TRUE(handOver.Finished()) << "MainSocketDestroyed waits for the takeover thread";
        handOver.Join();
        EXPECT_TRUE(closeBegan) << "the refused thread never closed the direct connection";
        EXPECT_LT(destroyedMs, static_cast<long long>(CKMContext::kSwitchEndWaitMs + kHandOverMomentMs));
        EXPECT_TRUE(context.WaitForTakeoverThread(km_test::kProcessWaitMs));
        EXPECT_TRUE(log.Contains(L"Takeover refused while it waited for a send under way."));
        EXPECT_FALSE(context.LoggedPart(L"Handoff connection active"));
        EXPECT_FALSE(session.socket.HasTakeover());
        session.socket.Abort();
        relay.reset();
        CSSLHandler::SSL_Cleanup();
        CKMCException::ClearException();
    }
}

}  // namespace
