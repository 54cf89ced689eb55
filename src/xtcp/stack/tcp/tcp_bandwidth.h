// Two small mechanisms beside the main TCP path: the bandwidth limit (off by default),
// which estimates a connection's delivery rate from its ACKs and caps the data in flight
// at about one bandwidth-delay product (snd_bwnd, which output takes into the send
// window), and the segment-size cut after a datagram turned out too large for the path.
#pragma once

#include <cstdint>

#include "xtcp/stack/tcp/tcp_header.h"

namespace xtcp {

struct inpcb;
struct tcpcb;

extern int tcp_inflight_enable;    // 0: the limit is off unless switched on
extern int tcp_inflight_debug;     // debug lines a second; 0: none
extern int tcp_inflight_min;       // 6144 bytes
extern int64_t tcp_inflight_max;   // 65535 << 14 bytes
extern int tcp_inflight_stab;      // slack in tenths of a segment: 20 = two segments

// Called for every ACK of new data (ack: the acknowledged sequence number), with the
// connection locked. All arithmetic is 64-bit.
void tcp_xmit_bandwidth_limit(tcpcb* tp, tcp_seq ack);

// Lowers the segment size to what the path's MTU allows and retransmits from snd_una at
// the new size. Nothing delivers size errors in this stack, so nothing calls it.
inpcb* tcp_mtudisc(inpcb* inp, int error);

}  // namespace xtcp
