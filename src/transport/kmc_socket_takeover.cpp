// CKMCSocket's takeover: a second connection to the same host takes over the session's
// connection without the session noticing. Takeover moves the sending side at once,
// Switch2TO moves the receiving side (and the transport) once the host has ended the
// old connection, and "TOClose" closes the old connection ten seconds later.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/kmc_exception.h"
#include "platform/kernel/thread_start.h"
#include "platform/time/mono_clock.h"
#include "platform/time/win_time.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/negotiation_wire.h"
#include "transport/ssl_handler.h"
#include "transport/xtcp_refcount.h"
#include "xtcp/stack/api/xtcp.h"

namespace {

constexpr int kMsgHandoffActive = 398;
// The pause that stands in for "SYNC" below takeover level 2.
constexpr DWORD kUnsyncedPauseMs = 1000;
constexpr DWORD kPauseStepMs = 20;

}  // namespace

bool CKMCSocket::HasParkedConnection()
{
    std::lock_guard<std::mutex> hold(m_parkedLock);
    return m_oldSocket != INVALID_SOCKET || m_oldXtcp > 0 || m_pOldSSL;
}

int CKMCSocket::Takeover(CKMCSocket* next)
{
    if (!next || next == this || m_bClosing || m_bAborted)
        return 0;
    // No Send of the session runs during the move.
    CSectionLock send(m_csSend, false);
    if (!LockSendForSwitch(send))
        return 0;
    if (m_pTakeover.load() || next->HasTakeover() || HasParkedConnection())
        return 0;
    {
        // From here until next is adopted or refused, a close or a drop ends the switch
        // by aborting next.
        CSectionLock pointer(m_csTakeover);
        if (TakeoverRefusedLocked())
            return 0;
        m_pCandidate = next;
    }
    Log(L"Takeover socket registered: %s", next->GetAddressText().GetString());
    const bool synced = SyncWithTakeover(next);
    {
        CSectionLock pointer(m_csTakeover);
        m_pCandidate = nullptr;
        // Whatever happened meanwhile to either socket decides now.
        if (!synced || TakeoverRefusedLocked() || next->m_bAborted)
            return 0;
        // The session's own time-outs apply to its traffic on the new connection.
        next->m_nRecvTimeout = m_nRecvTimeout.load();
        next->m_nSendTimeout = m_nSendTimeout.load();
        m_pTakeover = next;
    }
    EndSendingSide();
    Log(L"Switched send to takeover socket.");
    if (CKMContext* context = SwitchContext()) {
        const DWORD elapsed = GetTickCount() - m_dwCreated;
        CString text;
        if (next->GetXtcpHandle() > 0)
            text.Format(L"%u/%u", static_cast<unsigned>(next->GetMMAttempt()), static_cast<unsigned>(elapsed));
        else
            text.Format(L"%u", static_cast<unsigned>(elapsed));
        context->ConnLog(context->GetMsg(kMsgHandoffActive, 1, text.GetString()));
    }
    return 1;
}

bool CKMCSocket::LockSendForSwitch(CSectionLock& send)
{
    if (send.TryLock())
        return true;
    // A Send blocked on a host that reads nothing holds the lock up to the send time-out:
    // a close or a drop that must not wait that long ends the switch instead.
    Log(L"Takeover waits for a send under way.");
    std::unique_lock<std::mutex> wait(m_switchLock);
    for (;;) {
        const unsigned ends = m_nSwitchEnds;
        wait.unlock();
        bool refused;
        {
            CSectionLock pointer(m_csTakeover);
            refused = TakeoverRefusedLocked();
        }
        if (refused) {
            Log(L"Takeover refused while it waited for a send under way.");
            return false;
        }
        if (send.TryLock())
            return true;
        wait.lock();
        m_switchChanged.wait_for(wait, std::chrono::milliseconds(kSendLockRetryMs),
                                 [&] { return m_nSwitchEnds != ends; });
    }
}

void CKMCSocket::WakeSwitchWaitingForSend()
{
    {
        std::lock_guard<std::mutex> hold(m_switchLock);
        ++m_nSwitchEnds;
    }
    m_switchChanged.notify_all();
}

CKMCSocket::SwitchHold::SwitchHold(CKMCSocket& socket) : m_socket(socket)
{
    std::lock_guard<std::mutex> hold(socket.m_switchLock);
    ++socket.m_nSwitchHolds;
}

CKMCSocket::SwitchHold::~SwitchHold()
{
    // Notified under the lock: once the count is 0 the socket may go at once.
    std::lock_guard<std::mutex> hold(m_socket.m_switchLock);
    if (--m_socket.m_nSwitchHolds == 0)
        m_socket.m_switchChanged.notify_all();
}

void CKMCSocket::WaitForSwitchHolds()
{
    // Without a bound of its own: the close before this has ended a switch still waiting
    // (for the send lock, "SYNC" or the pause), and what a switch does after that is
    // bounded (the old connection's close alert, 2 s).
    std::unique_lock<std::mutex> hold(m_switchLock);
    m_switchChanged.wait(hold, [this] { return m_nSwitchHolds == 0; });
}

CKMContext* CKMCSocket::SwitchContext() const
{
    std::shared_lock<std::shared_mutex> context(m_contextLogLock);
    return m_pContext;
}

bool CKMCSocket::SyncWithTakeover(CKMCSocket* next)
{
    const CKMContext* context = SwitchContext();
    const int level = context ? context->m_nTakeoverLevel : 0;
    if (level < 2) {
        // The host switches on its own after a moment; a closing or aborted socket (this
        // one or next) ends the pause early.
        const uint64_t end = MonotonicMilliseconds() + kUnsyncedPauseMs;
        while (MonotonicMilliseconds() < end && !m_bClosing && !m_bAborted && !next->m_bAborted)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseStepMs));
        return true;
    }
    // Bounded, so that a silent host cannot hold the send lock (and a drop or the
    // destruction waiting for this thread) for longer.
    next->SetRecvDeadline(MonotonicMilliseconds() + kSyncTimeoutMs);
    next->WriteOS(CString(kSyncLine));
    const CString reply = CKMCException::GetException() ? CString() : next->ReadIS();
    next->SetRecvDeadline(0);
    if (CKMCException::GetException() || reply != L"SYNC") {
        Log(L"Takeover sync failed. %s", reply.GetString());
        return false;
    }
    return true;
}

bool CKMCSocket::TakeoverRefusedLocked() const
{
    return m_bTakeoversRefused || m_nClosesUnderWay > 0 || m_bClosing || m_bAborted || !m_bConnected;
}

void CKMCSocket::RefuseTakeovers()
{
    {
        CSectionLock pointer(m_csTakeover);
        m_bTakeoversRefused = true;
        if (m_pCandidate)
            m_pCandidate->Abort();
    }
    WakeSwitchWaitingForSend();
}

CKMCSocket::TakeoverBar::TakeoverBar(CKMCSocket& socket) : m_socket(socket)
{
    {
        CSectionLock pointer(socket.m_csTakeover);
        ++socket.m_nClosesUnderWay;
        if (socket.m_pCandidate)
            socket.m_pCandidate->Abort();
    }
    socket.WakeSwitchWaitingForSend();
    if (const std::function<void()>* step = socket.m_afterCloseLooksAtTakeover.load())
        (*step)();
}

CKMCSocket::TakeoverBar::~TakeoverBar()
{
    CSectionLock pointer(m_socket.m_csTakeover);
    --m_socket.m_nClosesUnderWay;
}

void CKMCSocket::EndSendingSide()
{
    // The host reads the old connection up to this end, then the new one: no byte of
    // the session is read twice or lost.
    if (m_bUseSSL && m_pSSL) {
        m_pSSL->Close(0);
        return;
    }
    if (const int handle = m_xtcp; handle > 0) {
        xtcpShutdown(handle);
        return;
    }
    CSectionLock transport(m_csTransport);
    if (m_socket != INVALID_SOCKET)
        win_shutdown(m_socket, SHUT_WR);
}

void CKMCSocket::Switch2TO()
{
    CSectionLock send(m_csSend);
    CSectionLock pointer(m_csTakeover);
    CKMCSocket* next = m_pTakeover.load();
    if (!next)
        return;
    Log(L"Takeover complete, closing original connection.");

    // Park the old transport; its SSL side sends and reports nothing more.
    {
        std::lock_guard<std::mutex> parked(m_parkedLock);
        {
            CSectionLock transport(m_csTransport);
            m_oldSocket = m_socket;
            m_socket = INVALID_SOCKET;
        }
        {
            // An end of the handle that another thread (an abort) has claimed stays its
            // own: that thread closes it and drops its stack reference, so the park must
            // not do either a second time.
            std::lock_guard<std::mutex> end(m_xtcpEndLock);
            const int handle = m_xtcp.exchange(0);
            m_oldXtcp = handle == m_xtcpEndHandle ? 0 : handle;
        }
        CSectionLock sslSide(m_csSslSide);
        if (m_pSSL)
            m_pSSL->Abort();
        m_pOldSSL = m_pSSL;
        m_pSSL = nullptr;
        m_bStopTOClose = false;
    }

    // Adopt the new transport with everything that describes it.
    {
        CSectionLock nextRecv(next->m_csRecv);
        CSectionLock nextSend(next->m_csSend);
        SOCKET socket;
        {
            CSectionLock transport(next->m_csTransport);
            socket = next->m_socket;
            next->m_socket = INVALID_SOCKET;
        }
        {
            CSectionLock transport(m_csTransport);
            m_socket = socket;
        }
        m_bXtcpEnding = 0;
        // How the old transport ended says nothing of the new one.
        m_nConnectionError = next->m_nConnectionError.load();
        {
            // Likewise a handle of next whose end a thread of next's has claimed.
            std::lock_guard<std::mutex> end(next->m_xtcpEndLock);
            const int handle = next->m_xtcp.exchange(0);
            m_xtcp = handle == next->m_xtcpEndHandle ? 0 : handle;
        }
        CSSLHandler* ssl;
        {
            CSectionLock sslSide(next->m_csSslSide);
            ssl = next->m_pSSL;
            next->m_pSSL = nullptr;
        }
        if (ssl)
            ssl->SetTransport(this);
        {
            CSectionLock sslSide(m_csSslSide);
            m_pSSL = ssl;
        }
        m_bUseSSL = next->m_bUseSSL;
        m_nMMAttempt = next->m_nMMAttempt;
        CString error, address;
        std::string requested;
        DWORD localIP, remoteIP;
        int localPort, remotePort;
        {
            CSectionLock state(next->m_csState);
            error = next->m_strError;
            address = next->m_szAddress;
            requested = next->m_strRequestedHost;
            localIP = next->m_dwLocalIP;
            remoteIP = next->m_dwRemoteIP;
            localPort = next->m_nLocalPort;
            remotePort = next->m_nRemotePort;
        }
        {
            CSectionLock state(m_csState);
            // The old connection's end is no error of the new one.
            m_strError = error;
            wcsncpy(m_szAddress, address.GetString(), 63);
            m_szAddress[63] = L'\0';
            m_strRequestedHost = requested;
            m_dwLocalIP = localIP;
            m_dwRemoteIP = remoteIP;
            m_nLocalPort = localPort;
            m_nRemotePort = remotePort;
        }
        m_bConnected = next->m_bConnected.load();
        next->m_bConnected = 0;
    }
    m_pTakeover = nullptr;
    // Its destructor finds no transport left.
    delete next;

    if (m_toCloseThread.joinable())
        m_toCloseThread.join();
    try {
        m_toCloseThread = std::thread([this] {
            NameStartedThread("TOClose");
            TOClose();
        });
    } catch (const std::system_error&) {
        // No thread: the close waits here.
        TOClose();
    }
}

void CKMCSocket::TOClose()
{
    {
        std::unique_lock<std::mutex> parked(m_parkedLock);
        m_toCloseWake.wait_for(parked, std::chrono::milliseconds(kOldConnectionLingerMs),
                               [this] { return m_bStopTOClose; });
        // The destructor closes the parked connection itself.
        if (m_bStopTOClose)
            return;
    }
    CloseParked();
    Log(L"Takeover complete, original connection closed.");
}

void CKMCSocket::CloseParked()
{
    SOCKET socket;
    int handle;
    CSSLHandler* ssl;
    {
        std::lock_guard<std::mutex> parked(m_parkedLock);
        socket = m_oldSocket;
        handle = m_oldXtcp;
        ssl = m_pOldSSL;
        m_oldSocket = INVALID_SOCKET;
        m_oldXtcp = 0;
        m_pOldSSL = nullptr;
    }
    if (socket != INVALID_SOCKET) {
        win_shutdown(socket, SHUT_RDWR);
        win_closesocket(socket);
    }
    if (handle > 0) {
        xtcpClose(handle, 0);
        XTCPCleanup();
    }
    delete ssl;
}

void CKMCSocket::ForwardToTakeover(int (CKMCSocket::*end)())
{
    CSectionLock pointer(m_csTakeover);
    if (CKMCSocket* next = m_pTakeover.load())
        (next->*end)();
}
