// CKMCSocket: the hand-over of a connection's reading side and the orderly close of the
// thread that owns the connection until it is done.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "platform/time/monotonic_time.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"
#include "xtcp/stack/api/xtcp.h"

namespace {

// One read of the bytes that are dropped.
constexpr int kDropChunk = 16 * 1024;
// xtcp: the receive timed out or was interrupted.
constexpr int kXtcpTimedOut = -2;

}  // namespace

void CKMCSocket::InterruptReads()
{
    m_bReadsInterrupted = 1;
    const uint64_t one = 1;
    // A full counter is as good as a signal.
    [[maybe_unused]] const ssize_t written = ::write(m_readWakeFd, &one, sizeof one);
    if (const int handle = m_xtcp; handle > 0)
        xtcpInterruptRecv(handle);
}

void CKMCSocket::ForgetContext()
{
    m_bMain = 0;
    m_bReport = 0;
    {
        std::unique_lock<std::shared_mutex> context(m_contextLogLock);
        m_pContext = nullptr;
    }
    CSectionLock pointer(m_csTakeover);
    if (CKMCSocket* next = m_pTakeover.load())
        next->ForgetContext();
}

int CKMCSocket::CloseOrderly(DWORD boundMs)
{
    const uint64_t deadline = MonotonicMilliseconds() + boundMs;
    // The session's data went to a registered takeover socket: it closes the same way.
    ForwardToTakeover(static_cast<int (CKMCSocket::*)()>(&CKMCSocket::CloseOrderly));
    {
        // Nothing else sends now: the alert follows every record made before it, also
        // one that is only partly written.
        CSectionLock send(m_csSend);
        CSectionLock sslSide(m_csSslSide);
        if (m_pSSL)
            m_pSSL->Close(0);
    }
    bool hadTransport;
    if (const int handle = m_xtcp; handle > 0) {
        hadTransport = false;
        xtcpShutdown(handle);
    } else {
        CSectionLock transport(m_csTransport);
        hadTransport = m_socket != INVALID_SOCKET;
        if (hadTransport)
            win_shutdown(m_socket, SHUT_WR);
    }
    bool ended = false;
    uint64_t dropped;
    {
        // The reading side is this thread's from now on.
        CSectionLock recv(m_csRecv);
        m_bReadsInterrupted = 0;
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_readWakeFd, &count, sizeof count);
        dropped = DropUntilEnd(deadline, &ended);
    }
    Log(L"Orderly close: %llu bytes from the host dropped, %ls.", static_cast<unsigned long long>(dropped),
        ended ? L"the host ended the connection" : L"the host did not end it in time");
    {
        // Nothing more goes through the SSL side, and its destruction waits for nothing.
        CSectionLock sslSide(m_csSslSide);
        if (m_pSSL)
            m_pSSL->Abort();
    }
    // The stack drains the connection only on the closing thread: here, the FIN after
    // what it still holds.
    const bool hadXtcp = EndXtcpUnlocked(kXtcpCloseLingerMs);
    if (hadXtcp)
        Log(L"XTCP close.");
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    FinishCloseLocked(hadTransport);
    return 1;
}

uint64_t CKMCSocket::DropUntilEnd(uint64_t deadlineMs, bool* ended)
{
    unsigned char chunk[kDropChunk];
    uint64_t dropped = 0;
    while (!m_bAborted) {
        const uint64_t now = MonotonicMilliseconds();
        if (now >= deadlineMs)
            break;
        const DWORD left = static_cast<DWORD>(deadlineMs - now);
        int n;
        if (const int handle = m_xtcp; handle > 0) {
            n = xtcpRecv(handle, reinterpret_cast<char*>(chunk), kDropChunk, static_cast<int>(left), 0);
            // A time-out, or an interrupt left from the hand-over: the deadline decides.
            if (n == kXtcpTimedOut)
                continue;
        } else {
            n = TryRecvRaw(chunk, kDropChunk);
            if (n == kRawWouldBlock) {
                if (WaitRaw(false, left) < 0)
                    break;
                continue;
            }
        }
        if (n == 0) {
            *ended = true;
            break;
        }
        if (n < 0)
            break;
        dropped += static_cast<uint64_t>(n);
    }
    return dropped;
}
