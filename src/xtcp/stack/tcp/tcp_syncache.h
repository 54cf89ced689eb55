// The listening socket's side of the handshake, as TCP input calls it: a SYN for a
// listening socket goes to syncache_add, the ACK that should complete a handshake to
// syncache_expand, a reset to syncache_chkrst, any other ACK to syncache_badack. Input
// holds the TCP layer's global mutex and the listening PCB's mutex around every call.
#pragma once

namespace xtcp {

struct in_conninfo;
struct mbuf;
struct socket;
struct tcphdr;
struct tcpopt;

// A SYN for the listening socket *sop (th in host order, to its parsed options). 0: drop
// the segment (the caller frees it). 1: handled, the chain consumed and *sop set to none.
int syncache_add(in_conninfo* inc, tcpopt* to, tcphdr* th, socket** sop, mbuf* m);
// The ACK of a handshake. 0: answer with a reset. 1: *sop is the connection now in
// SYN_RECEIVED (input goes on with the segment), or none with the chain consumed.
int syncache_expand(in_conninfo* inc, tcphdr* th, socket** sop, mbuf* m);
void syncache_chkrst(in_conninfo* inc, tcphdr* th);
void syncache_badack(in_conninfo* inc);

}  // namespace xtcp
