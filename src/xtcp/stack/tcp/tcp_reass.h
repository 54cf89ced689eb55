// Limits of the reassembly queues of out-of-order segments (the queues themselves are
// TCP input's): at most tcp_reass_maxqlen segments per connection, and fewer than
// tcp_reass_maxseg in all. Counted under the TCP layer's global mutex.
#pragma once

namespace xtcp {

extern int tcp_reass_maxseg;    // 228 after tcp_reass_init
extern int tcp_reass_qsize;     // segments queued in all
extern int tcp_reass_maxqlen;   // 48
extern int tcp_reass_overflows;

void tcp_reass_init();

struct tcpcb;
struct tcphdr;
struct mbuf;

// Queues an out-of-order segment (th: its host-order header, m: its data, *tlenp: its
// length; th null: nothing to queue) and delivers what now lies at rcv_nxt. Returns the
// FIN flag of the last segment delivered, else 0; *tlenp becomes 0 when the segment was
// dropped (a queue limit, or no memory). Caller holds the PCB's mutex and the global one.
int tcp_reass(tcpcb* tp, tcphdr* th, int* tlenp, mbuf* m);

}  // namespace xtcp
