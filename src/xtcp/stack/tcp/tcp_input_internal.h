// The parts of TCP input's acknowledgement processing that live apart from the state
// machine: round-trip samples, duplicate ACKs with fast retransmit and limited
// transmit, NewReno and SACK recovery, the congestion window. All run with the
// connection's PCB mutex held.
#pragma once

#include "xtcp/stack/tcp/tcp_header.h"

namespace xtcp {

struct tcpcb;
struct tcpopt;

// The largest round-trip sample taken, in ticks.
constexpr int kMaxRttSample = 1 << 20;
// Duplicate ACKs that start a fast retransmission.
constexpr int tcprexmtthresh = 3;

// A round-trip sample from the segment: the timestamp echo when there is one (refused
// from the future), else the timed segment when the acknowledgement covers it.
void tcp_ack_rtt_sample(tcpcb* tp, const tcpopt* to, tcp_seq ack);
// An acknowledgement soon after the first retransmission by time-out proves that
// retransmission spurious: the congestion state from before it comes back.
void tcp_ack_undo_spurious(tcpcb* tp);

// What a duplicate ACK asks of input.
enum class DupAck {
    WindowUpdate,  // go on to the window update
    Consumed,      // the ACK did its work (output ran): drop the segment
};
// A duplicate candidate (acknowledgement not after snd_una): counts it and runs fast
// retransmit, recovery's window inflation or limited transmit.
DupAck tcp_dupack(tcpcb* tp, const tcphdr* th, int tlen, unsigned long tiwin);

// The slow-start threshold after a loss: half the window (RFC 5681), or, when more, the
// part of the flight that did not sit in a queue (the flight times the shortest round
// trip over the smoothed one), so that on a path whose losses are not congestion a random
// drop no longer halves the window. At least two segments.
unsigned long tcp_loss_ssthresh(const tcpcb* tp);
// Enters SACK recovery (the window cut to tcp_loss_ssthresh) and retransmits from the
// first hole.
void tcp_sack_recovery_start(tcpcb* tp);

// An acknowledgement of new data: partial ACKs during recovery retransmit the next
// hole; one at or after snd_recover ends recovery's window. Resets the duplicate count.
void tcp_ack_recovery(tcpcb* tp, const tcphdr* th);
// The congestion window opens for acked bytes of new data outside recovery (RFC 5681,
// counting bytes as RFC 3465 does).
void tcp_ack_open_cwnd(tcpcb* tp, unsigned long acked);

}  // namespace xtcp
