// CKMCSocket: the hand-over of a connection's reading side and the orderly close of the
// thread that owns the connection until it is done.
//
// The close waits for the host to take what was sent rather than for a fixed time: while
// the bytes it has not acknowledged keep falling (a slow host that still reads) it goes
// on, up to an overall bound; a host that takes nothing for a while is given up, and what
// it did not take is said. Only then does the close come, which with the host's data
// unread would answer with a reset that drops our send queue.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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
// The longest round of the wait: then it looks at the progress again.
constexpr DWORD kDeliveryRoundMs = 100;

// What is left until deadline (0 when passed), at most cap.
DWORD Until(uint64_t now, uint64_t deadline, DWORD cap)
{
    return now >= deadline ? 0 : static_cast<DWORD>(std::min<uint64_t>(deadline - now, cap));
}

}  // namespace

// The progress of the close: the most the host has acknowledged, since when, and since
// when all of it is acknowledged.
struct CKMCSocket::DeliveryWatch {
    OrderlyCloseBounds bounds;
    uint64_t bestAcknowledged = 0;
    uint64_t lastProgressMs = 0;
    uint64_t allAcknowledgedSinceMs = 0;  // 0: something is outstanding
    uint64_t unacknowledged = 0;          // at the last look
    bool known = false;                   // a look succeeded
    uint64_t dropped = 0;                 // bytes of the host read and dropped
    bool hostEnded = false;
};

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

bool CKMCSocket::GetOwnOutgoing(Outgoing* outgoing)
{
    outgoing->sent = m_ullRawSent.load();
    if (const int handle = m_xtcp; handle > 0) {
        _xtcpStats stats{};
        // Left untouched for a handle the stack no longer knows.
        stats.rcvCapacity = UINT32_MAX;
        xtcpGetStats(handle, &stats);
        if (stats.rcvCapacity == UINT32_MAX)
            return false;
        outgoing->unacknowledged = stats.sndBytes;
        return true;
    }
    CSectionLock transport(m_csTransport);
    int queued = 0;
    if (m_socket == INVALID_SOCKET || ::ioctl(m_socket, SIOCOUTQ, &queued) != 0 || queued < 0)
        return false;
    outgoing->unacknowledged = static_cast<uint64_t>(queued);
    // The FIN stands in the sequence as one byte until it is acknowledged.
    if (m_bSendingEnded && outgoing->unacknowledged > 0)
        --outgoing->unacknowledged;
    return true;
}

bool CKMCSocket::GetOutgoing(Outgoing* outgoing)
{
    *outgoing = Outgoing{};
    if (!GetOwnOutgoing(outgoing))
        return false;
    CSectionLock pointer(m_csTakeover);
    Outgoing next;
    if (CKMCSocket* takeover = m_pTakeover.load(); takeover && takeover->GetOutgoing(&next)) {
        outgoing->sent += next.sent;
        outgoing->unacknowledged += next.unacknowledged;
    }
    return true;
}

int CKMCSocket::CloseOrderly(const OrderlyCloseBounds& bounds, uint64_t* undeliveredBytes)
{
    const uint64_t start = MonotonicMilliseconds();
    DeliveryWatch watch;
    watch.bounds = bounds;
    if (!watch.bounds.deadlineMs)
        watch.bounds.deadlineMs = start + kOrderlyCloseOverallMs;
    watch.lastProgressMs = start;
    // The session's data went to a registered takeover socket: it closes the same way
    // first. Not under m_csTakeover, which an Abort takes meanwhile: the closing thread
    // owns the socket, so the pointer stands.
    CKMCSocket* next;
    {
        CSectionLock pointer(m_csTakeover);
        next = m_pTakeover.load();
    }
    uint64_t lostOnNext = 0;
    const bool nextDelivered = !next || next->CloseOrderly(watch.bounds, &lostOnNext) == 1;

    if (Outgoing outgoing; GetOwnOutgoing(&outgoing) && outgoing.unacknowledged > 0)
        Log(L"Close: waiting for the host to acknowledge %llu bytes.",
            static_cast<unsigned long long>(outgoing.unacknowledged));
    Delivery delivery;
    {
        // The reading side is this thread's from now on.
        CSectionLock recv(m_csRecv);
        m_bReadsInterrupted = 0;
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_readWakeFd, &count, sizeof count);
        // What was queued goes first: a full queue would hold the close alert back.
        delivery = AwaitDelivery(watch, false);
        if (delivery == Delivery::Delivered) {
            EndSendingSideForClose();
            Log(L"Close: the sending side ended; waiting for the host's end.");
            delivery = AwaitDelivery(watch, true);
        }
    }
    const bool delivered = delivery == Delivery::Delivered && nextDelivered;
    const uint64_t lost = (delivery == Delivery::Delivered ? 0 : watch.unacknowledged) + lostOnNext;
    if (undeliveredBytes)
        *undeliveredBytes = lost;
    const wchar_t* hostEnd = watch.hostEnded ? L"the host ended the connection" : L"the host did not end it";
    if (delivered) {
        Log(L"Orderly close: everything sent was acknowledged; %llu bytes from the host dropped, %ls.",
            static_cast<unsigned long long>(watch.dropped), hostEnd);
    } else {
        const wchar_t* why = delivery == Delivery::Stalled     ? L"the host took nothing for too long"
                             : delivery == Delivery::OutOfTime ? L"the close ran out of time"
                             : delivery == Delivery::Aborted   ? L"the close was aborted"
                             : delivery == Delivery::Failed    ? L"the connection failed"
                                                               : L"a takeover connection lost its part";
        if (watch.known || lostOnNext > 0)
            Log(L"Close without delivery (%ls): the host did not acknowledge %llu bytes of the socket's queue, which "
                L"the close drops; %llu bytes from the host dropped, %ls.",
                why, static_cast<unsigned long long>(lost), static_cast<unsigned long long>(watch.dropped), hostEnd);
        else
            Log(L"Close without delivery (%ls): the close drops what the socket's queue held (the transport could "
                L"not tell how much).",
                why);
    }
    {
        // Nothing more goes through the SSL side, and its destruction waits for nothing.
        CSectionLock sslSide(m_csSslSide);
        if (m_pSSL)
            m_pSSL->Abort();
    }
    bool hadTransport;
    {
        CSectionLock transport(m_csTransport);
        hadTransport = m_socket != INVALID_SOCKET;
    }
    // The stack drains the connection only on the closing thread: here, the end after
    // what it still holds, when that can still reach the host; otherwise a reset at once.
    const DWORD linger = delivery == Delivery::Delivered
                             ? Until(MonotonicMilliseconds(), watch.bounds.deadlineMs, kXtcpCloseLingerMs)
                             : 0;
    if (EndXtcpUnlocked(static_cast<int>(linger)))
        Log(linger > 0 ? L"XTCP close." : L"XTCP close (reset).");
    CSectionLock recv(m_csRecv);
    CSectionLock send(m_csSend);
    FinishCloseLocked(hadTransport);
    return delivered ? 1 : 0;
}

void CKMCSocket::EndSendingSideForClose()
{
    {
        // Nothing else sends now: the alert follows every record made before it, also
        // one that is only partly written.
        CSectionLock send(m_csSend);
        CSectionLock sslSide(m_csSslSide);
        if (m_pSSL)
            m_pSSL->Close(0);
    }
    if (const int handle = m_xtcp; handle > 0) {
        xtcpShutdown(handle);
        return;
    }
    CSectionLock transport(m_csTransport);
    if (m_socket != INVALID_SOCKET) {
        m_bSendingEnded = true;
        win_shutdown(m_socket, SHUT_WR);
    }
}

CKMCSocket::Delivery CKMCSocket::AwaitDelivery(DeliveryWatch& watch, bool untilHostEnd)
{
    const OrderlyCloseBounds& bounds = watch.bounds;
    for (;;) {
        if (m_bAborted)
            return Delivery::Aborted;
        Outgoing outgoing;
        if (!GetOwnOutgoing(&outgoing))
            return Delivery::Failed;
        const uint64_t now = MonotonicMilliseconds();
        watch.known = true;
        watch.unacknowledged = outgoing.unacknowledged;
        if (outgoing.Acknowledged() > watch.bestAcknowledged) {
            watch.bestAcknowledged = outgoing.Acknowledged();
            watch.lastProgressMs = now;
        }
        DWORD round = kDeliveryRoundMs;
        if (outgoing.unacknowledged == 0) {
            if (!watch.allAcknowledgedSinceMs)
                watch.allAcknowledgedSinceMs = now;
            if (!untilHostEnd || watch.hostEnded)
                return Delivery::Delivered;
            // All of ours is there: the host's end keeps its short bound.
            const uint64_t endBy = std::min(watch.allAcknowledgedSinceMs + bounds.hostEndMs, bounds.deadlineMs);
            if (now >= endBy)
                return Delivery::Delivered;
            round = Until(now, endBy, round);
        } else {
            watch.allAcknowledgedSinceMs = 0;
            if (now - watch.lastProgressMs >= bounds.noProgressMs)
                return Delivery::Stalled;
            if (now >= bounds.deadlineMs)
                return Delivery::OutOfTime;
            round = Until(now, std::min(watch.lastProgressMs + bounds.noProgressMs, bounds.deadlineMs), round);
        }
        if (!DropRound(watch, std::max<DWORD>(round, 1)))
            return m_bAborted ? Delivery::Aborted : Delivery::Failed;
    }
}

bool CKMCSocket::DropRound(DeliveryWatch& watch, DWORD roundMs)
{
    unsigned char chunk[kDropChunk];
    if (!watch.hostEnded) {
        if (const int handle = m_xtcp; handle > 0) {
            const int n = xtcpRecv(handle, reinterpret_cast<char*>(chunk), kDropChunk, static_cast<int>(roundMs), 0);
            // A time-out, or an interrupt left from the hand-over: the next round decides.
            if (n == kXtcpTimedOut)
                return true;
            if (n < 0)
                return false;
            if (n == 0)
                watch.hostEnded = true;
            watch.dropped += static_cast<uint64_t>(n);
            return true;
        }
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(roundMs)) <= 0 || fds[1].revents != 0)
            return true;
        for (;;) {
            const int n = TryRecvRaw(chunk, kDropChunk);
            if (n == kRawWouldBlock)
                return true;
            if (n < 0)
                return false;
            if (n == 0) {
                watch.hostEnded = true;
                break;
            }
            watch.dropped += static_cast<uint64_t>(n);
        }
    }
    // Nothing more to read: the wait is for the acknowledgements alone (Abort and Close
    // wake it).
    pollfd wake{m_wakeFd, POLLIN, 0};
    ::poll(&wake, 1, static_cast<int>(roundMs));
    return true;
}
