// Socket buffers: the byte stream of one direction of a connection, an mbuf chain with
// its byte and storage accounting, and the wait/wake-up pair on which the interface's
// callers sleep. Every *_locked operation expects sb_mtx held.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/runtime/mtx.h"

namespace xtcp {

struct socket;
struct thread;

// sb_flags
constexpr short SB_LOCK = 0x01;    // marked busy (never held across calls here)
constexpr short SB_WANT = 0x02;
constexpr short SB_WAIT = 0x04;    // a caller waits for a wake-up
constexpr short SB_SEL = 0x08;
constexpr short SB_ASYNC = 0x10;
constexpr short SB_UPCALL = 0x20;
constexpr short SB_NOINTR = 0x40;
constexpr short SB_AIO = 0x80;
constexpr short SB_KNOTE = 0x100;
constexpr short SB_NOTIFY = SB_WAIT | SB_SEL | SB_ASYNC | SB_UPCALL | SB_AIO | SB_KNOTE;  // 0x1BC

// sb_state
constexpr short SBS_CANTSENDMORE = 0x10;
constexpr short SBS_CANTRCVMORE = 0x20;
constexpr short SBS_RCVATMARK = 0x40;

constexpr unsigned long sb_max = 262144;
// The largest high-water mark whose storage limit (8 times the mark, at most sb_max)
// still fits: sb_max * MCLBYTES / (MSIZE + MCLBYTES).
constexpr unsigned long sb_max_adj = sb_max * MCLBYTES / (MSIZE + MCLBYTES);  // 233016
constexpr unsigned long sb_efficiency = 8;

struct sockbuf {
    mtx sb_mtx;              // "so_rcv" or "so_snd"
    mbuf* sb_mb;             // the chain
    mbuf* sb_mbtail;         // its last mbuf
    mbuf* sb_lastrecord;
    unsigned sb_cc;          // data bytes held
    unsigned sb_hiwat;       // capacity in data bytes
    unsigned sb_mbcnt;       // storage used: MSIZE per mbuf, and MCLBYTES per cluster
    unsigned sb_mbmax;       // storage limit
    unsigned sb_ctl;         // bytes of control mbufs
    int sb_lowat;
    short sb_flags;
    short sb_state;
    // The wake-up pair: an auto-reset event (a wake-up sets it, the next wait takes it).
    pthread_cond_t sb_wakecond;
    pthread_mutex_t sb_wakemtx;
    uint8_t sb_signalled;
};

inline bool sb_is_control(short type) { return type != MT_DATA && type != MT_HEADER && type != MT_OOBDATA; }

// Free space: the smaller of the bytes and the storage still allowed (may be negative).
inline long sbspace(const sockbuf* sb)
{
    const long bytes = static_cast<long>(sb->sb_hiwat) - static_cast<long>(sb->sb_cc);
    const long storage = static_cast<long>(sb->sb_mbmax) - static_cast<long>(sb->sb_mbcnt);
    return bytes < storage ? bytes : storage;
}

inline void sballoc(sockbuf* sb, const mbuf* m)
{
    sb->sb_cc += static_cast<unsigned>(m->m_len);
    if (sb_is_control(m->m_type))
        sb->sb_ctl += static_cast<unsigned>(m->m_len);
    sb->sb_mbcnt += MSIZE + ((m->m_flags & M_EXT) ? MCLBYTES : 0);
}

inline void sbfree(sockbuf* sb, const mbuf* m)
{
    sb->sb_cc -= static_cast<unsigned>(m->m_len);
    if (sb_is_control(m->m_type))
        sb->sb_ctl -= static_cast<unsigned>(m->m_len);
    sb->sb_mbcnt -= MSIZE + ((m->m_flags & M_EXT) ? MCLBYTES : 0);
}

inline bool sb_notify(const sockbuf* sb) { return (sb->sb_flags & SB_NOTIFY) != 0; }

// Creates and destroys the buffer's mutex (named) and wake-up pair.
bool sockbuf_init(sockbuf* sb, const char* name);
void sockbuf_destroy_lock(sockbuf* sb);
void sockbuf_destroy_wakeup(sockbuf* sb);

// Refused (0) above sb_max_adj; else the mark, the storage limit min(8 x size, sb_max)
// and a low-water mark no higher than the high-water mark; 1.
int sbreserve_locked(sockbuf* sb, unsigned long size, socket* so, thread* td);
// Stores size as the high-water mark (no per-user accounting); 1.
int chgsbsize(void* uidinfo, unsigned* highWater, unsigned size, long long limit);

void sbappendstream(sockbuf* sb, mbuf* m);
void sbappendstream_locked(sockbuf* sb, mbuf* m);
// Appends the chain m behind n (the buffer's last mbuf), coalescing small mbufs.
void sbcompress(sockbuf* sb, mbuf* m, mbuf* n);
// Removes length bytes from the front; more than the buffer holds is a broken invariant:
// the buffer is emptied.
void sbdrop(sockbuf* sb, int length);
void sbdrop_locked(sockbuf* sb, int length);
void sbflush(sockbuf* sb);
void sbflush_locked(sockbuf* sb);
void sbrelease(sockbuf* sb, socket* so);
void sbrelease_locked(sockbuf* sb, socket* so);
void sb_lock(sockbuf* sb);
void sb_unlock(sockbuf* sb);

// Waits for the buffer's wake-up: 0 when woken, ETIMEDOUT when timeoutMs passed
// (-1: no limit). A wake-up given while nobody waited ends the next wait at once.
// Deadlines are taken on the monotonic clock.
int waitForCondition(sockbuf* sb, int timeoutMs);

}  // namespace xtcp
