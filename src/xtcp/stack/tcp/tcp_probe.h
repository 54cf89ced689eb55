// Loss probes (after RFC 8985): while data is outstanding and two round trips pass
// without an acknowledgement of new data or a new report, a lost tail or a lost
// retransmission is the likely cause, and the retransmit timer (at least 230 ms, far
// more than a round trip on most paths, and backing off) would be slow to find it. The
// probe timer then sends one segment that makes the receiver report what it holds (new
// data, else the last segment again), or starts recovery when the reports already show
// data beyond the first hole; in a recovery that stalled it sends the first hole again.
// The retransmit timer stays the last resort. Everything on the wire is standard TCP.
// All run with the connection's PCB mutex held.
#pragma once

namespace xtcp {

struct tcpcb;

extern int tcp_do_probe;  // 1; 0 leaves loss to the duplicate ACKs and the retransmit timer

// The probe's time-out in ticks: two smoothed round trips (at least two ticks), plus the
// peer's delayed-ACK time when a single segment is out, doubled for each probe already
// sent without progress.
int tcp_probe_timeout(const tcpcb* tp);
// Arms the probe timer after a transmission of data or an acknowledgement of new data or
// a new report; stops it when nothing is outstanding, without SACK, while persisting or
// backing off, or when the retransmit timer would come first.
void tcp_probe_arm(tcpcb* tp);
// What the expired probe timer does (its callback holds the connection's locks).
void tcp_probe_fire(tcpcb* tp);

}  // namespace xtcp
