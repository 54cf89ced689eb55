// Receive, send, half-close and the queries of the xtcp interface. A handle is looked up
// under XTCPLOCK; receive and send then leave it (with their busy flag set) before they
// wait, so one receive and one send may run at once on a handle.
#include <algorithm>

#include "xtcp/stack/api/xtcp.h"
#include "xtcp/stack/api/xtcp_internal.h"
#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/tcp/tcp_usrreq.h"

namespace xtcp {

namespace {

constexpr int kSendChunkMinimum = 2048;  // a send waits until at least this much room (or all it has) is free
constexpr int kPoolRetryMs = 10;         // a send that found the mbuf pool empty tries again after this

// query(record) under XTCPLOCK for a known handle; -3 for an unknown one.
template <typename Query>
int with_record(int handle, Query query)
{
    MtxLocker hold(xtcp_interface_lock());
    XtcpHandleTable* table = xtcp_handle_table();
    xtcpConnection* conn = table ? table->Find(handle, xtcp_now_ms()) : nullptr;
    return conn ? query(conn) : -3;
}

// Claims the handle's busy flag under XTCPLOCK: the record, or null with the result
// (-3 unknown handle, -4 busy) in *result.
xtcpConnection* claim(int handle, std::atomic<uint32_t> xtcpConnection::*busy, int* result)
{
    xtcpConnection* claimed = nullptr;
    *result = with_record(handle, [&](xtcpConnection* conn) {
        if ((conn->*busy).load())
            return -4;
        (conn->*busy).store(1);
        claimed = conn;
        return 0;
    });
    return claimed;
}

void release(xtcpConnection* conn, std::atomic<uint32_t> xtcpConnection::*busy)
{
    MtxLocker hold(xtcp_interface_lock());
    (conn->*busy).store(0);
}

int64_t deadline_after(int timeoutMs)
{
    return xtcp_monotonic_ms() + std::max(timeoutMs, 0);
}

// Waits for the buffer's wake-up until deadline; the caller holds the buffer's lock,
// which is released for the wait. False when the deadline passed.
bool wait_on(sockbuf* sb, int64_t deadline)
{
    const int left = xtcp_remaining_ms(deadline);
    if (left <= 0)
        return false;
    sb->sb_flags |= SB_WAIT;
    mtx_unlock(&sb->sb_mtx);
    const int result = waitForCondition(sb, left);
    mtx_lock(&sb->sb_mtx);
    sb->sb_flags &= ~SB_WAIT;
    return result == 0 || xtcp_remaining_ms(deadline) > 0;
}

unsigned capacity_of(const sockbuf* sb)
{
    return std::min(sb->sb_hiwat, sb->sb_mbmax);
}

}  // namespace

}  // namespace xtcp

using namespace xtcp;

int xtcpRecv(int handle, char* buffer, int length, int timeout, int peek)
{
    int result = 0;
    xtcpConnection* conn = claim(handle, &xtcpConnection::receiveBusy, &result);
    if (!conn)
        return result;
    if (!buffer || length <= 0) {
        release(conn, &xtcpConnection::receiveBusy);
        return -1;
    }
    xtcp::socket* so = conn->so;
    sockbuf* sb = &so->so_rcv;
    const int64_t deadline = deadline_after(timeout);
    mtx_lock(&sb->sb_mtx);
    const auto finished = [&] { return (sb->sb_state & SBS_CANTRCVMORE) || conn->closing.load(); };
    while (sb->sb_cc == 0 && !finished() && !conn->receiveInterrupted.exchange(0)) {
        if (!wait_on(sb, deadline))
            break;
    }
    int copied = 0;
    bool windowUpdate = false;
    if (sb->sb_cc > 0) {
        copied = static_cast<int>(std::min<unsigned>(sb->sb_cc, static_cast<unsigned>(length)));
        m_copydata(sb->sb_mb, 0, copied, buffer);
        // The stack is asked to tell the peer of the room the read made only when the
        // buffer was more than half full: otherwise the window last advertised still
        // leaves the peer room, and the acknowledgements of what it sends carry the rest.
        windowUpdate = !peek && 2 * static_cast<unsigned long>(sb->sb_cc) > sb->sb_hiwat;
        if (!peek)
            sbdrop_locked(sb, copied);
        result = copied;
    } else {
        result = finished() ? 0 : -2;
    }
    mtx_unlock(&sb->sb_mtx);
    if (windowUpdate)
        tcp_usr_rcvd(so, 0);
    release(conn, &xtcpConnection::receiveBusy);
    return result;
}

int xtcpSend(int handle, char* data, int length, int timeout)
{
    int result = 0;
    xtcpConnection* conn = claim(handle, &xtcpConnection::sendBusy, &result);
    if (!conn)
        return result;
    if (length < 0 || (length > 0 && !data)) {
        release(conn, &xtcpConnection::sendBusy);
        return -1;
    }
    xtcp::socket* so = conn->so;
    sockbuf* sb = &so->so_snd;
    const int64_t deadline = deadline_after(timeout);
    const auto finished = [&] { return (sb->sb_state & SBS_CANTSENDMORE) || conn->closing.load(); };
    int remaining = length;
    while (remaining > 0 && result == 0) {
        mtx_lock(&sb->sb_mtx);
        long space = sbspace(sb);
        // A full buffer is refilled a quarter at a time: the stack wakes this writer
        // once that much room is free (the low-water mark), not on every acknowledgement.
        const int wanted = std::min(remaining, std::max(kSendChunkMinimum, static_cast<int>(sb->sb_hiwat / 4)));
        if (space < std::min(remaining, kSendChunkMinimum))
            sb->sb_lowat = wanted;
        while (!finished() && space < std::min(remaining, kSendChunkMinimum)) {
            if (!wait_on(sb, deadline)) {
                result = -2;
                break;
            }
            space = sbspace(sb);
        }
        if (finished())
            result = -1;
        mtx_unlock(&sb->sb_mtx);
        if (result != 0)
            break;
        const int count = static_cast<int>(std::min<long>(remaining, space));
        mbuf* chain = m_devget(data, count, 0, nullptr);
        if (!chain) {
            // The pool is empty for the moment: acknowledgements free buffers.
            if (xtcp_remaining_ms(deadline) <= 0) {
                result = -2;
                break;
            }
            mtx_lock(&sb->sb_mtx);
            wait_on(sb, std::min(deadline, xtcp_monotonic_ms() + kPoolRetryMs));
            mtx_unlock(&sb->sb_mtx);
            continue;
        }
        if (tcp_usr_send(so, 0, chain, nullptr, nullptr) != 0) {
            result = -1;
            break;
        }
        data += count;
        remaining -= count;
    }
    release(conn, &xtcpConnection::sendBusy);
    return result;
}

int xtcpAvailable(int handle)
{
    return with_record(handle, [](xtcpConnection* conn) {
        MtxLocker hold(&conn->so->so_rcv.sb_mtx);
        return static_cast<int>(conn->so->so_rcv.sb_cc);
    });
}

int xtcpInterruptRecv(int handle)
{
    return with_record(handle, [](xtcpConnection* conn) {
        conn->receiveInterrupted.store(1);
        xtcp_wake_waiters(conn->so);
        return 0;
    });
}

int xtcpShutdown(int handle)
{
    return with_record(handle, [handle](xtcpConnection* conn) {
        xtcpDebug("%d: xtcpShutdown\n", handle);
        return tcp_usr_shutdown(conn->so) == 0 ? 0 : -1;
    });
}

int xtcpGetError(int handle)
{
    return with_record(handle, [](xtcpConnection* conn) {
        MtxLocker hold(&conn->so->so_rcv.sb_mtx);
        const int error = conn->so->so_error;
        return error >= 21 && error <= 89 ? 10000 + error : 0;
    });
}

void xtcpGetStats(int handle, _xtcpStats* stats)
{
    if (!stats)
        return;
    with_record(handle, [stats](xtcpConnection* conn) {
        xtcp::socket* so = conn->so;
        {
            MtxLocker hold(&so->so_rcv.sb_mtx);
            stats->rcvCapacity = capacity_of(&so->so_rcv);
            stats->rcvBytes = so->so_rcv.sb_cc;
        }
        {
            MtxLocker hold(&so->so_snd.sb_mtx);
            stats->sndCapacity = capacity_of(&so->so_snd);
            stats->sndBytes = so->so_snd.sb_cc;
            stats->sndDropped = so->so_snddropped;
        }
        stats->ticks = static_cast<uint32_t>(ticks.load());
        return 0;
    });
}
