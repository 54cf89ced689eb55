/*
 * Keeps the per-peer host cache, a hash from peer IPv4 address to an entry of metrics, TAO values
 * and a lifetime. tcp_hc_lookup and tcp_hc_insert both return an entry with its bucket mutex held.
 * Readers go through read_entry, which renews the lifetime and unlocks. Writers go through
 * lookup_or_insert, then touch_updated, which moves the entry to the front of its bucket and
 * unlocks. tcp_hc_init must run before any of these, and it arms tcp_hc_purge, which rearms itself
 * after every pass.
 */
#include "xtcp/stack/pcb/tcp_hostcache.h"

#include <new>

#include "xtcp/stack/runtime/clock.h"
#include "xtcp/stack/tcp/tcp_stat.h"

namespace xtcp {

tcp_hostcache_t tcp_hostcache;
callout tcp_hc_callout;

namespace {

unsigned hc_hash(in_addr address)
{
    const uint32_t a = address.s_addr;
    // The address is folded with two shifts and masked with hashmask (511 for 512 buckets), so the
    // index always falls within hashbase.
    return (a ^ (a >> 7) ^ (a >> 17)) & tcp_hostcache.hashmask;
}

// The entry of the peer with its bucket locked, or null with the bucket unlocked.
hc_metrics* tcp_hc_lookup(const in_conninfo* inc)
{
    hc_head* head = &tcp_hostcache.hashbase[hc_hash(inc->inc_faddr)];
    mtx_lock(&head->hch_mtx);
    for (hc_metrics* e = head->hch_bucket.tqh_first; e; e = e->rmx_q.tqe_next) {
        if (e->ip4.s_addr == inc->inc_faddr.s_addr)
            return e;
    }
    mtx_unlock(&head->hch_mtx);
    return nullptr;
}

// A new entry for the peer at the front of its bucket, the bucket locked; null (bucket
// unlocked) when there is no memory and nothing to reuse.
hc_metrics* tcp_hc_insert(const in_conninfo* inc)
{
    hc_head* head = &tcp_hostcache.hashbase[hc_hash(inc->inc_faddr)];
    mtx_lock(&head->hch_mtx);
    hc_metrics* e = nullptr;
    // cache_limit is 512 * 30 = 15360, so the whole cache can be full before this bucket is. An
    // entry of this bucket is then recycled, and an empty bucket yields no entry at all.
    if (head->hch_length >= tcp_hostcache.bucket_limit || tcp_hostcache.cache_count >= tcp_hostcache.cache_limit) {
        // Full: the least recently used entry of the bucket is reused.
        e = tailq_last<&hc_metrics::rmx_q>(head->hch_bucket);
        if (!e) {
            mtx_unlock(&head->hch_mtx);
            return nullptr;
        }
        tailq_remove<&hc_metrics::rmx_q>(head->hch_bucket, e);
        --head->hch_length;
        --tcp_hostcache.cache_count;
        ++tcpstat.tcps_hc_bucketoverflow;
    } else {
        e = new (std::nothrow) hc_metrics;
        if (!e) {
            mtx_unlock(&head->hch_mtx);
            return nullptr;
        }
    }
    *e = hc_metrics{};
    e->ip4 = inc->inc_faddr;
    e->rmx_head = head;
    // A new entry starts with the full lifetime of 3600 s.
    e->rmx_expire = tcp_hostcache.expire;
    tailq_insert_head<&hc_metrics::rmx_q>(head->hch_bucket, e);
    ++head->hch_length;
    ++tcp_hostcache.cache_count;
    ++tcpstat.tcps_hc_added;
    return e;
}

hc_metrics* lookup_or_insert(const in_conninfo* inc)
{
    hc_metrics* e = tcp_hc_lookup(inc);
    return e ? e : tcp_hc_insert(inc);
}

// After an update: renewed, counted, moved to the front, bucket unlocked.
void touch_updated(hc_metrics* e)
{
    ++e->rmx_updates;
    e->rmx_expire = tcp_hostcache.expire;
    hc_head* head = e->rmx_head;
    tailq_remove<&hc_metrics::rmx_q>(head->hch_bucket, e);
    // Moving the entry to the head keeps hch_bucket in recency order, which the tail reuse in
    // tcp_hc_insert relies on.
    tailq_insert_head<&hc_metrics::rmx_q>(head->hch_bucket, e);
    mtx_unlock(&head->hch_mtx);
}

// Hands the peer's entry to `read` (a hit: counted, lifetime renewed); false for an
// unknown peer.
template <typename Read>
bool read_entry(const in_conninfo* inc, Read read)
{
    hc_metrics* e = tcp_hc_lookup(inc);
    if (!e)
        return false;
    // A read also renews the lifetime, so a peer that is looked up often stays cached without
    // updates.
    ++e->rmx_hits;
    e->rmx_expire = tcp_hostcache.expire;
    read(*e);
    // `read` runs while the bucket mutex is held, and the mutex is released only after it returns.
    mtx_unlock(&e->rmx_head->hch_mtx);
    return true;
}

uint32_t averaged(uint32_t old, uint32_t update)
{
    // Zero means no value yet, so the first update is taken whole, and later ones move the value
    // halfway: old 100 and update 60 give 80. The 64-bit sum keeps two large values from wrapping.
    return old == 0 ? update : static_cast<uint32_t>((static_cast<uint64_t>(old) + update) / 2);
}

}  // namespace

bool tcp_hc_init()
{
    tcp_hostcache.hashsize = TCP_HOSTCACHE_HASHSIZE;
    tcp_hostcache.hashmask = TCP_HOSTCACHE_HASHSIZE - 1;
    tcp_hostcache.bucket_limit = TCP_HOSTCACHE_BUCKETLIMIT;
    tcp_hostcache.cache_limit = TCP_HOSTCACHE_HASHSIZE * TCP_HOSTCACHE_BUCKETLIMIT;
    tcp_hostcache.expire = TCP_HOSTCACHE_EXPIRE;
    tcp_hostcache.cache_count = 0;
    tcp_hostcache.hashbase = new (std::nothrow) hc_head[tcp_hostcache.hashsize];
    if (!tcp_hostcache.hashbase)
        return false;
    for (unsigned i = 0; i < tcp_hostcache.hashsize; ++i) {
        tcp_hostcache.hashbase[i].hch_length = 0;
        mtx_init(&tcp_hostcache.hashbase[i].hch_mtx, "tcp_hc_entry", nullptr, 0);
    }
    callout_init(&tcp_hc_callout, 1);
    // The first purge comes 300 s after init; multiplying by hz converts seconds to callout ticks.
    callout_reset(&tcp_hc_callout, TCP_HOSTCACHE_PRUNE * hz, tcp_hc_purge, nullptr);
    return true;
}

void tcp_hc_dealloc()
{
    if (!tcp_hostcache.hashbase)
        return;
    for (unsigned i = 0; i < tcp_hostcache.hashsize; ++i) {
        hc_head& head = tcp_hostcache.hashbase[i];
        // Entries are deleted here without taking their bucket mutex.
        while (hc_metrics* e = head.hch_bucket.tqh_first) {
            tailq_remove<&hc_metrics::rmx_q>(head.hch_bucket, e);
            delete e;
        }
        mtx_destroy(&head.hch_mtx);
    }
    delete[] tcp_hostcache.hashbase;
    tcp_hostcache.hashbase = nullptr;
    tcp_hostcache.cache_count = 0;
}

void tcp_hc_get(const in_conninfo* inc, hc_metrics_lite* out)
{
    // An unknown peer reads as all zeros, the same value tcp_hc_update treats as no value.
    if (!read_entry(inc, [out](const hc_metrics& e) { *out = e.rmx; }))
        *out = hc_metrics_lite{};
}

uint32_t tcp_hc_getmtu(const in_conninfo* inc)
{
    uint32_t mtu = 0;
    // An unknown peer gives an MTU of 0.
    read_entry(inc, [&mtu](const hc_metrics& e) { mtu = e.rmx.rmx_mtu; });
    return mtu;
}

void tcp_hc_gettao(const in_conninfo* inc, rmxp_tao* out)
{
    if (!read_entry(inc, [out](const hc_metrics& e) { *out = e.tao; }))
        *out = rmxp_tao{};
}

void tcp_hc_updatemtu(const in_conninfo* inc, unsigned long mtu)
{
    hc_metrics* e = lookup_or_insert(inc);
    if (!e)
        return;
    // The MTU replaces the old value instead of being averaged.
    e->rmx.rmx_mtu = static_cast<uint32_t>(mtu);
    touch_updated(e);
}

void tcp_hc_update(const in_conninfo* inc, const hc_metrics_lite* update)
{
    hc_metrics* e = lookup_or_insert(inc);
    if (!e)
        return;
    // A zero field in the update leaves the cached value untouched; only the RTT, RTT variance and
    // ssthresh updates are counted in tcpstat.
    if (update->rmx_rtt) {
        e->rmx.rmx_rtt = averaged(e->rmx.rmx_rtt, update->rmx_rtt);
        ++tcpstat.tcps_cachedrtt;
    }
    if (update->rmx_rttvar) {
        e->rmx.rmx_rttvar = averaged(e->rmx.rmx_rttvar, update->rmx_rttvar);
        ++tcpstat.tcps_cachedrttvar;
    }
    if (update->rmx_ssthresh) {
        e->rmx.rmx_ssthresh = averaged(e->rmx.rmx_ssthresh, update->rmx_ssthresh);
        ++tcpstat.tcps_cachedssthresh;
    }
    if (update->rmx_bandwidth)
        e->rmx.rmx_bandwidth = averaged(e->rmx.rmx_bandwidth, update->rmx_bandwidth);
    if (update->rmx_cwnd)
        e->rmx.rmx_cwnd = averaged(e->rmx.rmx_cwnd, update->rmx_cwnd);
    if (update->rmx_sendpipe)
        e->rmx.rmx_sendpipe = averaged(e->rmx.rmx_sendpipe, update->rmx_sendpipe);
    if (update->rmx_recvpipe)
        e->rmx.rmx_recvpipe = averaged(e->rmx.rmx_recvpipe, update->rmx_recvpipe);
    touch_updated(e);
}

void tcp_hc_updatetao(const in_conninfo* inc, int field, uint32_t count, uint16_t mss)
{
    hc_metrics* e = lookup_or_insert(inc);
    if (!e)
        return;
    // An unknown field changes no TAO value, but the entry is still renewed and counted as
    // updated.
    switch (field) {
    case TCP_HC_TAO_CC:
        e->tao.tao_cc = count;
        break;
    case TCP_HC_TAO_CCSENT:
        e->tao.tao_ccsent = count;
        break;
    case TCP_HC_TAO_MSSOPT:
        e->tao.tao_mssopt = mss;
        break;
    default:
        break;
    }
    touch_updated(e);
}

void tcp_hc_purge(void*)
{
    for (unsigned i = 0; i < tcp_hostcache.hashsize; ++i) {
        hc_head& head = tcp_hostcache.hashbase[i];
        // Each bucket is locked in turn, never all at once, so lookups in other buckets go on
        // during a pass.
        MtxLocker hold(&head.hch_mtx);
        hc_metrics* e = head.hch_bucket.tqh_first;
        while (e) {
            hc_metrics* next = e->rmx_q.tqe_next;
            // With a lifetime of 3600 s and 300 s taken per pass, an unused entry reaches 0 after
            // twelve passes and is removed on the thirteenth. That is 3600 to 3900 s after its
            // last use, depending on when the first pass falls.
            if (e->rmx_expire <= 0) {
                tailq_remove<&hc_metrics::rmx_q>(head.hch_bucket, e);
                delete e;
                --head.hch_length;
                --tcp_hostcache.cache_count;
            } else {
                e->rmx_expire -= TCP_HOSTCACHE_PRUNE;
            }
            e = next;
        }
    }
    // Rearming at the end schedules the next pass 300 s after this one finishes.
    callout_reset(&tcp_hc_callout, TCP_HOSTCACHE_PRUNE * hz, tcp_hc_purge, nullptr);
}

}  // namespace xtcp
