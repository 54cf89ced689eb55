/*
 * Keeps socket buffers: an mbuf chain from sb_mb to sb_mbtail, with sb_cc counting its data bytes
 * and sb_mbcnt the storage charged for them. Appends go through sbcompress, which packs small
 * mbufs into the tail or links and charges new ones with sballoc. Removals go through
 * sbdrop_locked, which trims or frees from the front and uncharges with sbfree; sbflush and
 * sbrelease empty a buffer through it. waitForCondition waits on the wake-up pair that
 * sockbuf_init creates.
 */
#include "xtcp/stack/buffers/sockbuf.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

bool sockbuf_init(sockbuf* sb, const char* name)
{
    mtx_init(&sb->sb_mtx, name, nullptr, 0);
    pthread_condattr_t attributes;
    if (pthread_condattr_init(&attributes) != 0)
        return false;
    // The condition's clock must be the one waitForCondition reads with clock_gettime, since its
    // deadlines are absolute times on that clock.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    const int condResult = pthread_cond_init(&sb->sb_wakecond, &attributes);
    pthread_condattr_destroy(&attributes);
    if (condResult != 0)
        return false;
    // On any failure sb_mtx stays initialised; soalloc destroys it.
    if (pthread_mutex_init(&sb->sb_wakemtx, nullptr) != 0) {
        pthread_cond_destroy(&sb->sb_wakecond);
        return false;
    }
    sb->sb_signalled = 0;
    return true;
}

void sockbuf_destroy_lock(sockbuf* sb)
{
    mtx_destroy(&sb->sb_mtx);
}

void sockbuf_destroy_wakeup(sockbuf* sb)
{
    pthread_cond_destroy(&sb->sb_wakecond);
    pthread_mutex_destroy(&sb->sb_wakemtx);
}

int sbreserve_locked(sockbuf* sb, unsigned long size, socket*, thread*)
{
    if (size > sb_max_adj)
        return 0;
    chgsbsize(nullptr, &sb->sb_hiwat, static_cast<unsigned>(size), 0);
    // Example: size 65536 gives 524288 of storage, cut to sb_max (262144); size 16384 gives
    // 131072, which is kept.
    const unsigned long storage = size * sb_efficiency;
    sb->sb_mbmax = static_cast<unsigned>(storage < sb_max ? storage : sb_max);
    if (static_cast<unsigned>(sb->sb_lowat) > sb->sb_hiwat)
        sb->sb_lowat = static_cast<int>(sb->sb_hiwat);
    return 1;
}

int chgsbsize(void*, unsigned* highWater, unsigned size, long long)
{
    *highWater = size;
    return 1;
}

void sbappendstream(sockbuf* sb, mbuf* m)
{
    MtxLocker hold(&sb->sb_mtx);
    sbappendstream_locked(sb, m);
}

void sbappendstream_locked(sockbuf* sb, mbuf* m)
{
    if (!m)
        return;
    m->m_nextpkt = nullptr;
    // A stream is one record: the chain goes behind the current tail, and the head stays the
    // record.
    sbcompress(sb, m, sb->sb_mbtail);
    sb->sb_lastrecord = sb->sb_mb;
}

void sbcompress(sockbuf* sb, mbuf* m, mbuf* n)
{
    int eor = 0;
    while (m) {
        eor |= m->m_flags & M_EOR;
        if (m->m_len == 0) {
            // An empty mbuf is dropped, unless it carries the only end-of-record mark
            // that a following mbuf of its type could not take over.
            mbuf* o = m->m_next ? m->m_next : n;
            if (eor == 0 || (o && o->m_type == m->m_type)) {
                if (sb->sb_lastrecord == m)
                    sb->sb_lastrecord = m->m_next;
                m = m_free(m);
                continue;
            }
        }
        // Coalescing: a small mbuf (at most a quarter cluster) of the tail's type that fits the
        // tail's trailing space is copied in and freed. Its bytes count in sb_cc and sb_ctl, but
        // no storage is charged, since its own mbuf is gone.
        if (n && !(n->m_flags & M_EOR) && M_WRITABLE(n) && m->m_len <= MCLBYTES / 4 &&
            m->m_len <= M_TRAILINGSPACE(n) && n->m_type == m->m_type) {
            std::memcpy(n->m_data + n->m_len, m->m_data, static_cast<size_t>(m->m_len));
            n->m_len += m->m_len;
            sb->sb_cc += static_cast<unsigned>(m->m_len);
            if (sb_is_control(m->m_type))
                sb->sb_ctl += static_cast<unsigned>(m->m_len);
            m = m_free(m);
            continue;
        }
        if (n)
            n->m_next = m;
        else
            sb->sb_mb = m;
        sb->sb_mbtail = m;
        sballoc(sb, m);
        n = m;
        // End-of-record marks are cleared on each linked mbuf and put back once, on the last one,
        // after the loop. m's successor is read before n->m_next is cut.
        m->m_flags &= ~M_EOR;
        m = m->m_next;
        n->m_next = nullptr;
    }
    // A mark with no mbuf left to carry it is lost.
    if (eor) {
        if (n)
            n->m_flags |= eor;
        else
            xtcpDebug("semi-panic: sbcompress\n");
    }
}

void sbdrop(sockbuf* sb, int length)
{
    MtxLocker hold(&sb->sb_mtx);
    sbdrop_locked(sb, length);
}

void sbdrop_locked(sockbuf* sb, int length)
{
    // A negative length, or one above sb_cc, is reported and then clamped to sb_cc.
    if (length < 0 || static_cast<unsigned>(length) > sb->sb_cc) {
        panic("sbdrop");
        length = static_cast<int>(sb->sb_cc);
    }
    mbuf* m = sb->sb_mb;
    mbuf* next = m ? m->m_nextpkt : nullptr;
    // Whole mbufs are freed while length covers them, and the first longer one is trimmed at its
    // front. Example: mbufs of 100 and 200 bytes, length 150: the first is freed (50 left), and
    // the second becomes 150 bytes with m_data moved 50 on.
    while (length > 0) {
        if (!m) {
            if (!next) {
                // The byte count and the chain disagree: nothing more can be dropped.
                panic("sbdrop: chain shorter than its count");
                break;
            }
            m = next;
            next = m->m_nextpkt;
            continue;
        }
        if (m->m_len > length) {
            m->m_len -= length;
            m->m_data += length;
            sb->sb_cc -= static_cast<unsigned>(length);
            if (sb_is_control(m->m_type))
                sb->sb_ctl -= static_cast<unsigned>(length);
            break;
        }
        length -= m->m_len;
        sbfree(sb, m);
        m = m_free(m);
    }
    // Zero-length mbufs left at the front are freed too, so a drop of 0 still clears them.
    while (m && m->m_len == 0) {
        sbfree(sb, m);
        m = m_free(m);
    }
    if (m) {
        sb->sb_mb = m;
        m->m_nextpkt = next;
    } else {
        sb->sb_mb = next;
    }
    // An empty buffer clears its tail and record pointers.
    m = sb->sb_mb;
    if (!m) {
        sb->sb_mbtail = nullptr;
        sb->sb_lastrecord = nullptr;
    } else if (!m->m_nextpkt) {
        sb->sb_lastrecord = m;
    }
}

void sbflush(sockbuf* sb)
{
    MtxLocker hold(&sb->sb_mtx);
    sbflush_locked(sb);
}

void sbflush_locked(sockbuf* sb)
{
    if (sb->sb_flags & SB_LOCK)
        panic("sbflush_locked: locked");
    while (sb->sb_mbcnt) {
        // An empty mbuf at the front, with no bytes counted, still goes.
        if (!sb->sb_cc && (!sb->sb_mb || sb->sb_mb->m_len))
            break;
        // With sb_cc at 0 this only frees empty mbufs at the front. The loop ends when sb_mbcnt
        // reaches 0 or nothing more can go.
        sbdrop_locked(sb, static_cast<int>(sb->sb_cc));
    }
    if (sb->sb_cc || sb->sb_mb || sb->sb_mbcnt)
        xtcpDebug("sbflush_locked: cc %u || mb %p || mbcnt %u", sb->sb_cc, static_cast<void*>(sb->sb_mb),
                  sb->sb_mbcnt);
}

void sbrelease(sockbuf* sb, socket* so)
{
    MtxLocker hold(&sb->sb_mtx);
    sbrelease_locked(sb, so);
}

void sbrelease_locked(sockbuf* sb, socket*)
{
    sbflush_locked(sb);
    sb->sb_hiwat = 0;
    sb->sb_mbmax = 0;
}

void sb_lock(sockbuf* sb)
{
    sb->sb_flags |= SB_LOCK;
}

void sb_unlock(sockbuf* sb)
{
    sb->sb_flags &= ~SB_LOCK;
}

int waitForCondition(sockbuf* sb, int timeoutMs)
{
    int result = 0;
    pthread_mutex_lock(&sb->sb_wakemtx);
    if (timeoutMs < 0) {
        while (!sb->sb_signalled)
            pthread_cond_wait(&sb->sb_wakecond, &sb->sb_wakemtx);
    } else {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        // The deadline is now plus timeoutMs, with nanosecond overflow carried into the seconds.
        // Example: tv_nsec 900000000 and 1500 ms give ns 1400000000, so tv_sec grows by 2 and
        // tv_nsec becomes 400000000.
        const int64_t ns = static_cast<int64_t>(deadline.tv_nsec) + static_cast<int64_t>(timeoutMs % 1000) * 1000000;
        deadline.tv_sec += timeoutMs / 1000 + static_cast<time_t>(ns / 1000000000);
        deadline.tv_nsec = static_cast<long>(ns % 1000000000);
        // A return with result 0 and no flag set is a spurious wake-up and waits again. A wake-up
        // that arrives together with the timeout still counts as a wake-up.
        while (!sb->sb_signalled && result == 0)
            result = pthread_cond_timedwait(&sb->sb_wakecond, &sb->sb_wakemtx, &deadline);
        if (sb->sb_signalled)
            result = 0;
    }
    // Cleared on either outcome: one signal ends one wait, and other waiters woken by the same
    // broadcast wait on.
    sb->sb_signalled = 0;
    pthread_mutex_unlock(&sb->sb_wakemtx);
    return result;
}

}  // namespace xtcp
