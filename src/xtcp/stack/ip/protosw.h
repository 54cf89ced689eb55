// The protocol switch: what the datagram layer and the sockets know of a transport
// protocol. The TCP layer registers its entry when it starts; a datagram that passes the
// receive filter goes to pr_input of the protocol its header names, and a new socket is
// attached through pru_attach.
#pragma once

namespace xtcp {

struct mbuf;
struct socket;
struct thread;

struct pr_usrreqs {
    int (*pru_attach)(socket* so, int protocol, thread* td);
    int (*pru_abort)(socket* so);
    int (*pru_rcvd)(socket* so, int flags);  // output that is due (after data was read or taken in)
};

struct protosw {
    short pr_protocol;
    void (*pr_input)(mbuf* m, int offset);  // consumes the chain; offset: IP header bytes
    const struct pr_usrreqs* pr_usrreqs;
};

// Registers (or, with null, removes) the entry for its protocol number.
void pf_register(const protosw* pr);
void pf_unregister(int protocol);
// The entry for a protocol number, or null.
const protosw* pffindproto(int protocol);

}  // namespace xtcp
