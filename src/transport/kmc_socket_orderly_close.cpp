// CKMCSocket: the hand-over of a connection's reading side and the orderly close of the
// thread that owns the connection until it is done.
//
// The close waits for the host to take what was sent rather than for a fixed time: while
// the bytes it has not acknowledged keep falling (a slow host that still reads) it goes
// on, up to an overall bound; a host that takes nothing for a while is given up, and what
// it did not take is said. Only then does the close come, which with the host's data
// unread would answer with a reset that drops our send queue. A connection that the host
// resets, or that the transport gives up on, meanwhile delivers nothing more: it is a
// failed close, whatever the transport's emptied queue or a read of its end seem to say.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/errors/last_error.h"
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

// Why a close did not deliver everything, for its log line.
const wchar_t* Why(CKMCSocket::CloseEnd end)
{
    switch (end) {
    case CKMCSocket::CloseEnd::Stalled:
        return L"the host took nothing for too long";
    case CKMCSocket::CloseEnd::OutOfTime:
        return L"the close ran out of time";
    case CKMCSocket::CloseEnd::Aborted:
        return L"the close was aborted";
    case CKMCSocket::CloseEnd::HostReset:
        return L"the host reset the connection";
    case CKMCSocket::CloseEnd::HostSilent:
        return L"the host stopped answering and the connection timed out";
    default:
        return L"the connection failed";
    }
}

// The connection itself ended (rather than the close giving up on it).
bool ConnectionEnded(CKMCSocket::CloseEnd end)
{
    return end == CKMCSocket::CloseEnd::HostReset || end == CKMCSocket::CloseEnd::HostSilent ||
           end == CKMCSocket::CloseEnd::Failed;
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
        // A drop empties the stack's queue: what it discarded never reached the host.
        outgoing->unacknowledged = static_cast<uint64_t>(stats.sndBytes) + stats.sndDropped;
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

int CKMCSocket::CloseOrderly(const OrderlyCloseBounds& bounds, CloseOutcome* outcome)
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
    CloseOutcome onNext;
    onNext.end = CloseEnd::Delivered;
    if (next)
        next->CloseOrderly(watch.bounds, &onNext);

    if (Outgoing outgoing; GetOwnOutgoing(&outgoing) && outgoing.unacknowledged > 0)
        Log(L"Close: waiting for the host to acknowledge %llu bytes.",
            static_cast<unsigned long long>(outgoing.unacknowledged));
    CloseEnd end;
    {
        // The reading side is this thread's from now on.
        CSectionLock recv(m_csRecv);
        m_bReadsInterrupted = 0;
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_readWakeFd, &count, sizeof count);
        // What was queued goes first: a full queue would hold the close alert back.
        end = AwaitDelivery(watch, false);
        if (end == CloseEnd::Delivered) {
            EndSendingSideForClose();
            Log(L"Close: the sending side ended; waiting for the host's end.");
            end = AwaitDelivery(watch, true);
        }
    }
    // A connection that failed: how, as far as its transport said.
    if (end == CloseEnd::Failed)
        end = GetFailure();
    const bool delivered = end == CloseEnd::Delivered && onNext.end == CloseEnd::Delivered;
    const uint64_t lost = (end == CloseEnd::Delivered ? 0 : watch.unacknowledged) + onNext.unacknowledged;
    if (outcome) {
        outcome->end = end != CloseEnd::Delivered ? end : onNext.end;
        outcome->unacknowledged = lost;
    }
    // A connection that failed after the host's end was no end in order.
    const wchar_t* hostEnd = !watch.hostEnded        ? L"the host did not end it"
                             : ConnectionEnded(end) ? L"the host had ended its side"
                                                    : L"the host ended the connection";
    const auto dropped = static_cast<unsigned long long>(watch.dropped);
    if (delivered) {
        Log(L"Orderly close: everything sent was acknowledged; %llu bytes from the host dropped, %ls.", dropped,
            hostEnd);
    } else {
        const wchar_t* why = end != CloseEnd::Delivered ? Why(end) : L"a takeover connection lost its part";
        if (!watch.known && onNext.unacknowledged == 0)
            Log(L"Close without delivery (%ls): the close drops what the socket's queue held (the transport could "
                L"not tell how much).",
                why);
        else if (lost == 0)
            // Nothing of ours is missing: only the end was not as it should be.
            Log(L"Close cut short (%ls): the host acknowledged all the data sent; %llu bytes from the host dropped, "
                L"%ls.",
                why, dropped, hostEnd);
        else
            Log(L"Close without delivery (%ls): the host did not acknowledge %llu bytes of the socket's queue, %ls; "
                L"%llu bytes from the host dropped, %ls.",
                why, static_cast<unsigned long long>(lost),
                ConnectionEnded(end) ? L"lost with the connection" : L"which the close drops", dropped, hostEnd);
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
    const DWORD linger = end == CloseEnd::Delivered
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

CKMCSocket::CloseEnd CKMCSocket::AwaitDelivery(DeliveryWatch& watch, bool untilHostEnd)
{
    const OrderlyCloseBounds& bounds = watch.bounds;
    for (;;) {
        if (m_bAborted)
            return CloseEnd::Aborted;
        Outgoing outgoing;
        if (!GetOwnOutgoing(&outgoing))
            return CloseEnd::Failed;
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
                return CloseEnd::Delivered;
            // All of ours is there: the host's end keeps its short bound.
            const uint64_t endBy = std::min(watch.allAcknowledgedSinceMs + bounds.hostEndMs, bounds.deadlineMs);
            if (now >= endBy)
                return CloseEnd::Delivered;
            round = Until(now, endBy, round);
        } else {
            watch.allAcknowledgedSinceMs = 0;
            if (now - watch.lastProgressMs >= bounds.noProgressMs)
                return CloseEnd::Stalled;
            if (now >= bounds.deadlineMs)
                return CloseEnd::OutOfTime;
            round = Until(now, std::min(watch.lastProgressMs + bounds.noProgressMs, bounds.deadlineMs), round);
        }
        if (!DropRound(watch, std::max<DWORD>(round, 1))) {
            if (m_bAborted)
                return CloseEnd::Aborted;
            // What the transport held unacknowledged when the connection ended.
            if (Outgoing last; GetOwnOutgoing(&last))
                watch.unacknowledged = last.unacknowledged;
            return CloseEnd::Failed;
        }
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
            if (n == 0) {
                // The stack ends a dropped connection as it ends one at the host's FIN.
                if (NoteXtcpDrop(handle, L"xtcpRecv"))
                    return false;
                watch.hostEnded = true;
            }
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
    // Nothing more to read, but a reset (or a time-out) may still end the connection
    // before the rest is acknowledged.
    if (!HostEndedInOrder())
        return false;
    // The wait is for the acknowledgements alone (Abort and Close wake it).
    pollfd wake{m_wakeFd, POLLIN, 0};
    ::poll(&wake, 1, static_cast<int>(roundMs));
    return true;
}

bool CKMCSocket::HostEndedInOrder()
{
    if (const int handle = m_xtcp; handle > 0)
        return NoteXtcpDrop(handle, L"xtcpRecv") == 0;
    if (m_socket == INVALID_SOCKET)
        return true;
    // After the host's FIN the socket reads as ended for good; only a pending error
    // (POLLERR) tells of a reset since.
    pollfd socket{m_socket, 0, 0};
    if (::poll(&socket, 1, 0) <= 0 || !(socket.revents & POLLERR))
        return true;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error == 0)
        return true;
    errno = error;
    SetLastError(errno2WSA());
    NoteConnectionError(static_cast<int>(GetLastError()));
    CheckWSA(-1, L"recv");
    return false;
}
