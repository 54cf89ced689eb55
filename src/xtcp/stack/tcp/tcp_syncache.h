// The SYN cache: a listening socket answers a SYN with SYN|ACK from a small entry and
// builds the connection only when the peer's ACK completes the handshake. The entry's
// answer is sent again after 3, 9 and 21 s (four timer queues, one per retransmission)
// and the entry is dropped at 45 s. When entries had to be pushed out for room, an ACK
// can still complete through a SYN cookie carried in our initial sequence number.
//
// One listening socket serves one connection: the connection built is the listening
// socket itself, which stops listening. Everything here runs under the TCP layer's
// global mutex.
#pragma once

#include <cstdint>

#include "xtcp/stack/pcb/in_pcb.h"
#include "xtcp/stack/runtime/callout.h"
#include "xtcp/stack/runtime/queue.h"
#include "xtcp/stack/tcp/tcp_header.h"

namespace xtcp {

struct mbuf;
struct socket;
struct tcpcb;
struct tcpopt;

// sc_flags
constexpr uint8_t SCF_NOOPT = 0x01;
constexpr uint8_t SCF_WINSCALE = 0x02;
constexpr uint8_t SCF_TIMESTAMP = 0x04;
constexpr uint8_t SCF_CC = 0x08;
constexpr uint8_t SCF_UNREACH = 0x10;  // an unreachable report came: answers go without DF
constexpr uint8_t SCF_SACK = 0x80;

struct syncache {
    uint64_t sc_inp_gencnt;     // the listening PCB's generation when made or refreshed
    tcpcb* sc_tp;               // the listening control block
    mbuf* sc_ipopts;            // always none
    in_conninfo sc_inc;
    uint32_t sc_tsrecent;
    uint32_t sc_cc_send;
    uint32_t sc_cc_recv;
    tcp_seq sc_irs;
    tcp_seq sc_iss;
    int sc_rxttime;             // tick at which the answer is due again
    uint16_t sc_rxtslot;        // retransmissions so far = timer queue
    uint16_t sc_peer_mss;       // 0 without an MSS option
    uint16_t sc_wnd;
    uint8_t sc_request_r_scale; // the shift this side asks for
    uint8_t sc_requested_s_scale;  // the shift the peer asked for
    uint8_t sc_flags;
    tailq_entry<syncache> sc_hash;
    tailq_entry<syncache> sc_timerq;
};

struct syncache_head {
    tailq_head<syncache> sch_bucket;
    unsigned sch_length;
};

constexpr int SYNCACHE_HASHSIZE = 512;
constexpr int SYNCACHE_BUCKETLIMIT = 30;
constexpr int SYNCACHE_MAXREXMTS = 3;

struct tcp_syncache_t {
    syncache_head* hashbase;
    unsigned hashsize;
    unsigned hashmask;
    unsigned bucket_limit;
    unsigned cache_count;
    unsigned cache_limit;
    unsigned rexmt_limit;
    uint32_t hash_secret;
    tailq_head<syncache> timerq[SYNCACHE_MAXREXMTS + 1];
    callout tt_timerq[SYNCACHE_MAXREXMTS + 1];
};

extern tcp_syncache_t tcp_syncache;
extern int tcp_syncookies;  // 1: our initial sequence numbers are cookies
// The segment sizes a cookie can carry, by its 2-bit class.
extern const int tcp_msstab[4];

// At the TCP layer's start: the bucket array (false without memory) and fresh secrets
// from the system's CSPRNG (hash and cookie secrets, never shared between processes).
bool syncache_init();
// At its stop: every entry and the bucket array are freed.
void syncache_dealloc();

syncache* syncache_lookup(const in_conninfo* inc, syncache_head** schp);
// A SYN for the listening socket *sop: 0 drops it; 1 when it was answered or dropped
// here (the chain consumed, *sop = none).
int syncache_add(const in_conninfo* inc, const tcpopt* to, const tcphdr* th, socket** sop, mbuf* m);
// The ACK of a handshake: 0 asks the caller for a reset; 1 otherwise, with *sop the
// connected socket (the listening one, now in SYN_RECEIVED) or none (m then freed).
int syncache_expand(const in_conninfo* inc, const tcphdr* th, socket** sop, mbuf* m);
// A RST for a listening socket; an ACK that fits no entry; an unreachable report.
void syncache_chkrst(const in_conninfo* inc, const tcphdr* th);
void syncache_badack(const in_conninfo* inc);
void syncache_unreach(const in_conninfo* inc, const tcphdr* th);
// Sends the entry's SYN|ACK (m: the received chain, freed). 0, or 55 without a buffer.
int syncache_respond(syncache* sc, mbuf* m);
socket* syncache_socket(syncache* sc, socket* lso, mbuf* m);
void syncache_drop(syncache* sc, syncache_head* sch);
void syncache_free(syncache* sc);
void syncache_timer(void* slot);
// Drops every entry of a listening control block that goes away or stops listening.
void syncache_purge(const tcpcb* tp);

// Entries cached now (diagnostics and tests).
unsigned syncache_count();

}  // namespace xtcp
