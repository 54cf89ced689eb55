// TIME_WAIT as TCP input reaches it: tcp_twstart when a connection enters it, and
// tcp_twcheck for a segment whose PCB holds a TIME_WAIT record.
#pragma once

namespace xtcp {

struct inpcb;
struct mbuf;
struct tcpcb;
struct tcphdr;
struct tcpopt;

// Ends the control block of a connection that enters TIME_WAIT (from CLOSING or
// FIN_WAIT_2), sending the ACK it owes. Caller holds the global mutex and the PCB's;
// the PCB's is released (or goes with the PCB).
void tcp_twstart(tcpcb* tp);
// A segment for a PCB in TIME_WAIT (to parsed only for a SYN). 1: the record was closed
// and the segment is to be looked up again (the global mutex still held, the chain
// kept). 0: the segment was consumed and both mutexes released.
int tcp_twcheck(inpcb* inp, tcpopt* to, tcphdr* th, mbuf* m, int tlen);

}  // namespace xtcp
