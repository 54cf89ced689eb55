// TIME_WAIT: a connection that has seen both FINs gives up its control block and its
// socket for a small record, which answers the peer's retransmitted FIN until the slow
// timer ends it. The record hangs off the connection's PCB (inp_ppcb, with INP_TIMEWAIT
// in inp_vflag); the PCB stays in the hashes so that input still finds it.
//
// Records wait on two lists in order of expiry: list 0 for a time-out of at most one
// MSL (a fresh record: 1 tick, so it ends at the next slow-timer pass), list 1 for the
// 2 MSL that a retransmitted FIN earns. Lists and records are guarded by the TCP
// layer's global mutex.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "xtcp/stack/runtime/queue.h"
#include "xtcp/stack/tcp/tcp_header.h"

namespace xtcp {

struct inpcb;
struct mbuf;
struct tcpcb;
struct tcpopt;
struct ucred;
struct xtcpConnection;

struct tcptw {
    inpcb* tw_inpcb;          // null once closed
    tcp_seq snd_nxt;
    tcp_seq rcv_nxt;
    tcp_seq iss;
    tcp_seq irs;
    uint32_t cc_recv;
    uint32_t cc_send;
    uint16_t last_win;        // the last window advertised, already scaled down
    uint16_t tw_so_options;   // always 0
    ucred* tw_cred;           // always none
    uint32_t t_recent;        // the peer's timestamp to echo; 0 without timestamps
    int t_starttime;
    int tw_time;              // tick at which the record expires; 0 while unlisted
    tailq_entry<tcptw> tw_2msl;
    int tw_list;              // the list it waits on, -1 while unlisted
};

// Takes the connection into TIME_WAIT (from CLOSING or FIN_WAIT_2): a record replaces
// the control block, an ACK goes out when one is owed, and the record waits for the next
// slow-timer pass. Called with the global mutex and the PCB's held; returns with the
// PCB's released (the global one stays held). Without memory for a record (and none to
// reuse) the connection is closed at once.
void tcp_twstart(tcpcb* tp);
// Sends a bare segment with the record's numbers and the given flags (an ACK carries the
// timestamp when the connection used them). A record's PCB has no socket: the segment
// leaves through the connection `via` (the one whose UDP socket received what is being
// answered). 0, or 55 without a header buffer.
int tcp_twrespond(tcptw* tw, int flags, xtcpConnection* via = nullptr);
// Ends the record: the PCB is detached (a hold of its mutex goes with it). With reuse the
// record is returned for a new TIME_WAIT, else freed and null returned.
tcptw* tcp_twclose(tcptw* tw, int reuse);
// Ends a TIME_WAIT record that holds these four values, so that a new connection of
// another connection record may take them (that record's datagrams come in on another
// UDP socket, so the old record could never answer for it). Under the global mutex.
void tcp_twrelease(in_addr faddr, uint16_t fport, in_addr laddr, uint16_t lport);
// Whether both sequence spaces moved past the record since it began (nothing calls it).
bool tcp_twrecycleable(const tcptw* tw);

// A segment for a TIME_WAIT PCB (its record in inp_ppcb), with the global mutex and the
// PCB's held (to: the parsed options when the segment carries SYN; no option changes
// the answer, since no connection agrees on CC). 1: a SYN beyond the record ended it;
// the caller looks the segment up again (still holding the global mutex; m is
// untouched). 0: the segment was taken (answered or dropped); both mutexes are released
// and m freed.
int tcp_twcheck(inpcb* inp, tcpopt* to, tcphdr* th, mbuf* m, int tlen);

// Lists the record to expire `timeout` ticks from now (rearm: it is unlisted first).
void tcp_timer_2msl_reset(tcptw* tw, int timeout, int rearm);
void tcp_timer_2msl_stop(tcptw* tw);
// Ends expired records (reuse 0), or takes the oldest record for reuse (reuse 1: the
// record is returned, none when both lists are empty).
tcptw* tcp_timer_2msl_tw(int reuse);

// The slow timer, every half second: recomputes the idle limit and ends expired
// TIME_WAIT records. tcp_timer_init empties the lists and starts it; tcp_timer_fini
// stops it and ends every record left (the stack's stop).
void tcp_timer_init();
void tcp_timer_fini();
void pfslowtimo(void* unused);
void tcp_slowtimo();

// Records waiting now (diagnostics and tests).
int tcp_tw_count();

}  // namespace xtcp
