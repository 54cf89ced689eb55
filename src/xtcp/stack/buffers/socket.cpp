/*
 * Creates, connects, wakes and frees the stack's sockets. socreate finds the protocol, has soalloc
 * build a zeroed socket with both buffers, and attaches it; soreserve then sets the buffers'
 * limits. The state changes set so_state or the buffers' sb_state and, except soisconnecting, call
 * the wake-ups, and each *_locked wake-up releases the buffer mutex it was called with. A
 * thread-local input run holds wake-ups and output back until soinput_run_end. Teardown goes
 * sofree, then sorflush, then sodealloc.
 */
#include "xtcp/stack/buffers/socket.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "xtcp/stack/ip/protosw.h"
#include "xtcp/stack/pcb/in_pcb.h"
#include "xtcp/stack/runtime/stack_locks.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

uint64_t so_gencnt = 0;
int numopensockets = 0;

void* mallocz(int size)
{
    // Sizes of 0 or less give null. calloc's zero fill leaves every pointer null and every count
    // 0.
    return size > 0 ? std::calloc(1, static_cast<size_t>(size)) : nullptr;
}

socket* soalloc(int)
{
    auto* so = static_cast<socket*>(mallocz(sizeof(socket)));
    if (!so)
        return nullptr;
    // sockbuf_init leaves sb_mtx initialised when it fails, so each failure path destroys it; the
    // second path also undoes all of so_snd.
    if (!sockbuf_init(&so->so_snd, "so_snd")) {
        mtx_destroy(&so->so_snd.sb_mtx);
        std::free(so);
        return nullptr;
    }
    if (!sockbuf_init(&so->so_rcv, "so_rcv")) {
        mtx_destroy(&so->so_rcv.sb_mtx);
        sockbuf_destroy_lock(&so->so_snd);
        sockbuf_destroy_wakeup(&so->so_snd);
        std::free(so);
        return nullptr;
    }
    // calloc left 0 here, and sofree closes any so_udpfd of 0 or more.
    so->so_udpfd = -1;
    MtxLocker hold(&so_global_mtx);
    so->so_gencnt = ++so_gencnt;
    ++numopensockets;
    return so;
}

int socreate(int, socket** out, int, int protocol, ucred*, thread* td, unsigned udpSocket, xtcpConnection* conn)
{
    *out = nullptr;
    const protosw* pr = pffindproto(protocol);
    if (!pr || !pr->pr_usrreqs || !pr->pr_usrreqs->pru_attach)
        return XTCP_EPROTONOSUPPORT;
    socket* so = soalloc(0);
    if (!so)
        return XTCP_ENOBUFS;
    so->so_udpfd = static_cast<int>(udpSocket);
    so->so_conn = conn;
    so->so_proto = pr;
    so->so_count = 1;
    const int error = pr->pr_usrreqs->pru_attach(so, protocol, td);
    if (error) {
        // The caller keeps its descriptor: it was never the socket's to close.
        so->so_udpfd = -1;
        // Cleared so that sodealloc leaves the connection record's socket pointer alone.
        so->so_conn = nullptr;
        sbrelease(&so->so_snd, so);
        sbrelease(&so->so_rcv, so);
        sodealloc(so);
        return error;
    }
    *out = so;
    return 0;
}

int soreserve(socket* so, unsigned long sendSpace, unsigned long receiveSpace)
{
    // Both buffer mutexes are held for the whole reservation, the receive mutex taken first.
    MtxLocker holdReceive(&so->so_rcv.sb_mtx);
    MtxLocker holdSend(&so->so_snd.sb_mtx);
    if (!sbreserve_locked(&so->so_snd, sendSpace, so, nullptr))
        return XTCP_ENOBUFS;
    // A refused receive size undoes the send reservation. A refused send size has changed nothing.
    if (!sbreserve_locked(&so->so_rcv, receiveSpace, so, nullptr)) {
        sbrelease_locked(&so->so_snd, so);
        return XTCP_ENOBUFS;
    }
    // Defaults when unset: 1 byte for reading, and MCLBYTES of room for writing, cut to the send
    // mark when the buffer is smaller.
    if (so->so_rcv.sb_lowat == 0)
        so->so_rcv.sb_lowat = 1;
    if (so->so_snd.sb_lowat == 0)
        so->so_snd.sb_lowat = MCLBYTES;
    if (static_cast<unsigned>(so->so_snd.sb_lowat) > so->so_snd.sb_hiwat)
        so->so_snd.sb_lowat = static_cast<int>(so->so_snd.sb_hiwat);
    return 0;
}

namespace {

// The receive run open on this thread (soinput_run_begin): its held-back wake-ups, each
// buffer once, and whether output is due.
struct InputRun {
    socket* so = nullptr;
    bool output = false;
    int count = 0;
    // Room for four buffers: once it is full, defer_wakeup declines and the caller signals at
    // once.
    sockbuf* buffers[4] = {};
};
thread_local InputRun t_run;

void signal_waiter(sockbuf* sb)
{
    // The flag is set under sb_wakemtx before the broadcast, so a waiter that has not yet started
    // waiting sees it and returns at once.
    pthread_mutex_lock(&sb->sb_wakemtx);
    sb->sb_signalled = 1;
    pthread_cond_broadcast(&sb->sb_wakecond);
    pthread_mutex_unlock(&sb->sb_wakemtx);
}

bool defer_wakeup(sockbuf* sb)
{
    InputRun& r = t_run;
    // Outside a run nothing is held back. Inside one, any buffer is held back, not only the
    // buffers of the run's socket.
    if (!r.so)
        return false;
    for (int i = 0; i < r.count; ++i) {
        if (r.buffers[i] == sb)
            return true;
    }
    if (r.count == static_cast<int>(std::size(r.buffers)))
        return false;
    r.buffers[r.count++] = sb;
    return true;
}

}  // namespace

void sowakeup(socket*, sockbuf* sb)
{
    // sb_mtx is released before signalling, so the signal never holds both mutexes.
    mtx_unlock(&sb->sb_mtx);
    if (!defer_wakeup(sb))
        signal_waiter(sb);
}

void soinput_run_begin(socket* so)
{
    t_run.so = so;
}

void soinput_run_end()
{
    InputRun& r = t_run;
    socket* const so = r.so;
    const bool output = r.output;
    // The run is closed before pru_rcvd, so output and wake-ups that pru_rcvd itself causes happen
    // at once instead of waiting for a run that is ending.
    r.so = nullptr;
    r.output = false;
    if (output && so && so->so_proto && so->so_proto->pr_usrreqs && so->so_proto->pr_usrreqs->pru_rcvd)
        so->so_proto->pr_usrreqs->pru_rcvd(so, 0);
    for (int i = 0; i < r.count; ++i)
        signal_waiter(r.buffers[i]);
    r.count = 0;
}

bool soinput_defer_output(socket* so)
{
    InputRun& r = t_run;
    if (!so || r.so != so)
        return false;
    r.output = true;
    return true;
}

bool soinput_take_output(socket* so)
{
    InputRun& r = t_run;
    if (!so || r.so != so || !r.output)
        return false;
    // Clearing the mark stops soinput_run_end from asking pru_rcvd again.
    r.output = false;
    return true;
}

void sorwakeup_locked(socket* so)
{
    // Either branch releases so_rcv's mutex.
    if (sb_notify(&so->so_rcv))
        sowakeup(so, &so->so_rcv);
    else
        mtx_unlock(&so->so_rcv.sb_mtx);
}

void sowwakeup_locked(socket* so)
{
    if (sb_notify(&so->so_snd))
        sowakeup(so, &so->so_snd);
    else
        mtx_unlock(&so->so_snd.sb_mtx);
}

void sowwakeup_acked_locked(socket* so)
{
    // Example: mark 16384 with 15000 held, storage not the limit, gives room 1384. With a
    // low-water mark of 4096 nothing wakes; after an acknowledgement leaves 12000 held, room 4384
    // wakes the writer.
    if (sb_notify(&so->so_snd) && sbspace(&so->so_snd) >= so->so_snd.sb_lowat)
        sowakeup(so, &so->so_snd);
    else
        mtx_unlock(&so->so_snd.sb_mtx);
}

void sorwakeup(socket* so)
{
    mtx_lock(&so->so_rcv.sb_mtx);
    sorwakeup_locked(so);
}

void sowwakeup(socket* so)
{
    mtx_lock(&so->so_snd.sb_mtx);
    sowwakeup_locked(so);
}

void soisconnecting(socket* so)
{
    MtxLocker hold(&so->so_rcv.sb_mtx);
    so->so_state &= ~(SS_ISCONNECTED | SS_ISCONNECTING | SS_ISDISCONNECTING);
    so->so_state |= SS_ISCONNECTING;
}

void soisconnected(socket* so)
{
    mtx_lock(&so->so_rcv.sb_mtx);
    so->so_state &= ~(SS_ISCONNECTING | SS_ISDISCONNECTING | SS_ISCONFIRMING);
    so->so_state |= SS_ISCONNECTED;
    // sorwakeup_locked releases so_rcv's mutex before sowwakeup takes so_snd's, so the two are not
    // held together.
    sorwakeup_locked(so);
    sowwakeup(so);
}

void soisdisconnecting(socket* so)
{
    mtx_lock(&so->so_rcv.sb_mtx);
    so->so_state &= ~SS_ISCONNECTING;
    so->so_state |= SS_ISDISCONNECTING;
    so->so_rcv.sb_state |= SBS_CANTRCVMORE;
    sorwakeup_locked(so);
    mtx_lock(&so->so_snd.sb_mtx);
    so->so_snd.sb_state |= SBS_CANTSENDMORE;
    sowwakeup_locked(so);
}

void soisdisconnected(socket* so)
{
    mtx_lock(&so->so_rcv.sb_mtx);
    so->so_state &= ~(SS_ISCONNECTING | SS_ISCONNECTED | SS_ISDISCONNECTING);
    so->so_state |= SS_ISDISCONNECTED;
    so->so_rcv.sb_state |= SBS_CANTRCVMORE;
    sorwakeup_locked(so);
    mtx_lock(&so->so_snd.sb_mtx);
    so->so_snd.sb_state |= SBS_CANTSENDMORE;
    // The unsent bytes are counted before the drop empties the send buffer.
    so->so_snddropped += so->so_snd.sb_cc;
    sbdrop_locked(&so->so_snd, static_cast<int>(so->so_snd.sb_cc));
    sowwakeup_locked(so);
}

void socantsendmore(socket* so)
{
    mtx_lock(&so->so_snd.sb_mtx);
    socantsendmore_locked(so);
}

void socantsendmore_locked(socket* so)
{
    so->so_snd.sb_state |= SBS_CANTSENDMORE;
    sowwakeup_locked(so);
}

void socantrcvmore(socket* so)
{
    mtx_lock(&so->so_rcv.sb_mtx);
    socantrcvmore_locked(so);
}

void socantrcvmore_locked(socket* so)
{
    so->so_rcv.sb_state |= SBS_CANTRCVMORE;
    sorwakeup_locked(so);
}

void sorflush(socket* so)
{
    sockbuf* sb = &so->so_rcv;
    mtx_lock(&sb->sb_mtx);
    // sb_lock only sets a flag. socantrcvmore_locked releases the mutex through its wake-up, so
    // the mutex is taken again before the contents are moved.
    sb->sb_flags |= SB_NOINTR;
    sb_lock(sb);
    socantrcvmore_locked(so);
    mtx_lock(&sb->sb_mtx);
    sb_unlock(sb);
    // Move the contents aside and clear the buffer, keeping its lock, wake-up pair and
    // state; then release what was moved.
    sockbuf moved{};
    moved.sb_mb = sb->sb_mb;
    moved.sb_mbtail = sb->sb_mbtail;
    moved.sb_lastrecord = sb->sb_lastrecord;
    moved.sb_cc = sb->sb_cc;
    moved.sb_hiwat = sb->sb_hiwat;
    moved.sb_mbcnt = sb->sb_mbcnt;
    moved.sb_mbmax = sb->sb_mbmax;
    moved.sb_ctl = sb->sb_ctl;
    moved.sb_flags = 0;
    sb->sb_mb = sb->sb_mbtail = sb->sb_lastrecord = nullptr;
    sb->sb_cc = sb->sb_hiwat = sb->sb_mbcnt = sb->sb_mbmax = sb->sb_ctl = 0;
    sb->sb_lowat = 0;
    sb->sb_flags = 0;
    mtx_unlock(&sb->sb_mtx);
    // moved is local to this call, so its release needs no lock, and its own sb_mtx is never
    // taken.
    sbrelease_locked(&moved, so);
}

void sofree(socket* so)
{
    if (so->so_udpfd >= 0) {
        ::close(so->so_udpfd);
        so->so_udpfd = -1;
    }
    // so_rcv's mutex is given up here because sorflush takes it again.
    mtx_unlock(&so->so_rcv.sb_mtx);
    mtx_unlock(&accept_mtx);
    mtx_lock(&so->so_snd.sb_mtx);
    so->so_snd.sb_flags |= SB_NOINTR;
    so->so_snd.sb_state |= SBS_CANTSENDMORE;
    sbrelease_locked(&so->so_snd, so);
    mtx_unlock(&so->so_snd.sb_mtx);
    sorflush(so);
    sodealloc(so);
}

void sodealloc(socket* so)
{
    {
        MtxLocker hold(&so_global_mtx);
        so->so_gencnt = ++so_gencnt;
        --numopensockets;
    }
    so->so_rcv.sb_hiwat = 0;
    so->so_snd.sb_hiwat = 0;
    sockbuf_destroy_lock(&so->so_snd);
    sockbuf_destroy_lock(&so->so_rcv);
    // Back-links are cleared only when they still point at this socket.
    if (so->so_conn && so->so_conn->so == so)
        so->so_conn->so = nullptr;
    if (so->so_pcb && so->so_pcb->inp_socket == so)
        so->so_pcb->inp_socket = nullptr;
    sockbuf_destroy_wakeup(&so->so_snd);
    sockbuf_destroy_wakeup(&so->so_rcv);
    std::free(so);
}

socket* sonewconn(socket*, int)
{
    xtcpDebug("TODO: sonewconn\n");
    return nullptr;
}

int soabort(socket*)
{
    xtcpDebug("TODO: soabort\n");
    return 0;
}

void sohasoutofband(socket*)
{
    xtcpDebug("TODO: sohasoutofband\n");
}

}  // namespace xtcp
