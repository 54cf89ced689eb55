// The TCP host cache: what earlier connections learned about a peer address (path MTU,
// round-trip time and variance, congestion values), kept up to an hour after its last
// use so that a later connection to the same peer starts from it. 512 buckets of at most
// 30 entries, least recently used last; a purge every 300 s on the timer thread removes
// entries whose lifetime ran out.
#pragma once

#include <atomic>
#include <cstdint>

#include "xtcp/stack/pcb/in_pcb.h"
#include "xtcp/stack/runtime/callout.h"

namespace xtcp {

struct hc_metrics_lite {
    uint32_t rmx_mtu;
    uint32_t rmx_ssthresh;
    uint32_t rmx_rtt;
    uint32_t rmx_rttvar;
    uint32_t rmx_bandwidth;
    uint32_t rmx_cwnd;
    uint32_t rmx_sendpipe;
    uint32_t rmx_recvpipe;
};

struct rmxp_tao {
    uint32_t tao_cc;
    uint32_t tao_ccsent;
    uint16_t tao_mssopt;
};

struct hc_head;

struct hc_metrics {
    tailq_entry<hc_metrics> rmx_q;
    hc_head* rmx_head;
    in_addr ip4;
    hc_metrics_lite rmx;
    rmxp_tao tao;
    int rmx_expire;  // seconds of lifetime left
    uint32_t rmx_hits;
    uint32_t rmx_updates;
};

struct hc_head {
    tailq_head<hc_metrics> hch_bucket;  // most recently used first
    unsigned hch_length;
    mtx hch_mtx;  // "tcp_hc_entry"
};

constexpr int TCP_HOSTCACHE_HASHSIZE = 512;
constexpr int TCP_HOSTCACHE_BUCKETLIMIT = 30;
constexpr int TCP_HOSTCACHE_EXPIRE = 3600;  // seconds
constexpr int TCP_HOSTCACHE_PRUNE = 300;    // seconds

struct tcp_hostcache_t {
    hc_head* hashbase = nullptr;
    unsigned hashsize = 0;
    unsigned hashmask = 0;
    unsigned bucket_limit = 0;
    std::atomic<unsigned> cache_count{0};
    unsigned cache_limit = 0;
    int expire = 0;
};

extern tcp_hostcache_t tcp_hostcache;
extern callout tcp_hc_callout;

// TAO fields of tcp_hc_updatetao.
constexpr int TCP_HC_TAO_CC = 1;
constexpr int TCP_HC_TAO_CCSENT = 2;
constexpr int TCP_HC_TAO_MSSOPT = 3;

// Builds the buckets and arms the purge (the callout wheel must exist); false without
// memory.
bool tcp_hc_init();
// Frees every entry and the buckets; the timer thread must no longer run.
void tcp_hc_dealloc();

void tcp_hc_get(const in_conninfo* inc, hc_metrics_lite* out);
uint32_t tcp_hc_getmtu(const in_conninfo* inc);
void tcp_hc_gettao(const in_conninfo* inc, rmxp_tao* out);
void tcp_hc_updatemtu(const in_conninfo* inc, unsigned long mtu);
void tcp_hc_update(const in_conninfo* inc, const hc_metrics_lite* update);
void tcp_hc_updatetao(const in_conninfo* inc, int field, uint32_t count, uint16_t mss);
// One purge pass (the callout's work): entries without lifetime left go, the others lose
// TCP_HOSTCACHE_PRUNE seconds; then the purge is armed again.
void tcp_hc_purge(void*);

}  // namespace xtcp
