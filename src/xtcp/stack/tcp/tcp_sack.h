// Selective acknowledgement: the parts input drives (tcp_var.h declares what output
// and the timers use). All run with the connection's PCB mutex held.
#pragma once

#include <atomic>
#include <cstdint>

#include "xtcp/stack/tcp/tcp_header.h"

namespace xtcp {

struct tcpcb;

// Caps on the sender's scoreboard: holes per connection and in all. SACK blocks that
// would need a hole beyond them are ignored.
extern int tcp_sack_maxholes;        // 128
extern int tcp_sack_globalmaxholes;  // 65536
extern std::atomic<int> tcp_sack_globalholes;

// Rebuilds the receiver's report after new data was taken in: blocks rcv_nxt passed
// leave, the last segment's range [rcv_laststart, rcv_lastend) goes first.
void tcp_update_sack_list(tcpcb* tp);
// Reads one SACK option (cp at its kind byte, optlen its whole length) into the
// scoreboard; 1 when the option was ignored, 0 when used, 2 when a block lies outside
// what was sent (a forged segment: nothing is taken from it).
int tcp_sack_option(tcpcb* tp, const tcphdr* th, const uint8_t* cp, int optlen);
// Frees the holes the cumulative acknowledgement covers.
void tcp_del_sackholes(tcpcb* tp, const tcphdr* th);
// Whether the first hole (at snd_una) counts as lost: more than two segments' worth of
// data beyond it was reported received, however few duplicate ACKs carried the reports,
// or a loss probe sent after it was.
bool tcp_sack_first_hole_lost(const tcpcb* tp);
// With no hole left during recovery, the segment at ack (short of snd_recover) becomes
// one: it was lost too. True when a hole was made.
bool tcp_sack_hole_at(tcpcb* tp, tcp_seq ack);
// Every retransmission the holes had is taken as lost: they are to be sent again. The
// number of holes concerned.
int tcp_sack_forget_retransmissions(tcpcb* tp);
// A partial ACK during SACK recovery: one more retransmission (of the segment at the
// acknowledgement when no hole is left), then the congestion window deflated by what
// was acknowledged.
void tcp_sack_partialack(tcpcb* tp, const tcphdr* th);

}  // namespace xtcp
