// Protocol control blocks: a connection's two endpoints, kept in the PCB table's
// connection hash (by all four values) and port hash (by local port), so that input finds
// the connection a segment belongs to. Addresses and ports are stored in network order,
// as they travel. The table's lists are guarded by its ipi_mtx (the TCP layer's global
// mutex); a PCB's own fields by its inp_mtx.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "xtcp/stack/runtime/mtx.h"
#include "xtcp/stack/runtime/queue.h"

namespace xtcp {

struct mbuf;
struct socket;
struct ucred;
struct xtcpConnection;
struct malloc_type;

// The identity of a connection.
struct in_conninfo {
    uint8_t inc_isipv6;  // always 0
    uint16_t inc_fport;
    uint16_t inc_lport;
    in_addr inc_faddr;
    in_addr inc_laddr;
    int inc_udpfd;       // the connection's UDP descriptor, for the MTU lookup
};

struct inpcb;

// The PCBs that share one local port.
struct inpcbport {
    list_entry<inpcbport> phd_hash;
    list_head<inpcb> phd_pcblist;
    uint16_t phd_port;
};

struct inpcbinfo {
    list_head<inpcb>* ipi_hashbase;          // connection hash
    unsigned long ipi_hashmask;
    list_head<inpcbport>* ipi_porthashbase;  // port hash
    unsigned long ipi_porthashmask;
    list_head<inpcb> ipi_listhead;           // every PCB of the table
    unsigned ipi_count;
    uint64_t ipi_gencnt;
    mtx ipi_mtx;
};

// inp_flags
constexpr int INP_ANONPORT = 0x40;  // bound without a port of its own
// inp_vflag
constexpr uint8_t INP_IPV4 = 0x1;
constexpr uint8_t INP_TIMEWAIT = 0x8;  // inp_ppcb is a TIME_WAIT record

struct inpcb {
    list_entry<inpcb> inp_hash;      // in its connection-hash bucket
    list_entry<inpcb> inp_list;      // in the table's list
    in_conninfo inp_inc;
    inpcbinfo* inp_pcbinfo;
    socket* inp_socket;              // null once detached
    void* inp_ppcb;                  // the TCP control block, or the TIME_WAIT record
    int inp_conn;                    // number of the connection record it belongs to (0: none)
    int inp_flags;
    uint8_t inp_vflag;
    uint8_t inp_ip_ttl;
    uint8_t inp_ip_tos;
    mbuf* inp_options;               // never set
    list_entry<inpcb> inp_portlist;  // in its port group
    inpcbport* inp_phd;
    uint64_t inp_gencnt;
    mtx inp_mtx;                     // "inp"
};

inline void INP_LOCK(inpcb* inp) { mtx_lock(&inp->inp_mtx); }
inline void INP_UNLOCK(inpcb* inp) { mtx_unlock(&inp->inp_mtx); }

// An array of the largest power of two of list heads not above `elements`, all empty;
// *mask = size - 1. Null for elements <= 0 (a broken invariant) or without memory.
void* hashinit(int elements, malloc_type* type, unsigned long* mask);
void hashdestroy(void* table, malloc_type* type, unsigned long mask);

inline unsigned long INP_PCBHASH(in_addr faddr, uint16_t lport, uint16_t fport, unsigned long mask)
{
    const uint32_t f = faddr.s_addr;
    return (f ^ (f >> 16) ^ ntohs(static_cast<uint16_t>(lport ^ fport))) & mask;
}
inline unsigned long INP_PCBPORTHASH(uint16_t lport, unsigned long mask) { return ntohs(lport) & mask; }

// A new PCB for the socket at the head of the table's list (caller holds ipi_mtx); 0 or
// ENOBUFS. The PCB belongs to the socket's connection record (see in_pcblookup_conn).
int in_pcballoc(socket* so, inpcbinfo* pcbinfo, const char* type);
// Takes the local address and port as given and enters the PCB into the hashes. EINVAL
// when it already has a local address or port; EADDRINUSE when a PCB with the same four
// values exists; EAGAIN when it cannot be entered. On failure the local end is cleared.
int in_pcbbind(inpcb* inp, const sockaddr_in* local, ucred* cred);
int in_pcbbind_setup(inpcb* inp, const sockaddr_in* local, uint32_t* laddr, uint16_t* lport, ucred* cred);
// Into its port group and connection-hash bucket; ENOBUFS, or EADDRINUSE for a
// duplicate of another PCB's four values.
int in_pcbinshash(inpcb* inp);
// Moves the PCB to the bucket of its current endpoints.
void in_pcbrehash(inpcb* inp);
// The PCB for a segment: the exact match of the four values; with wildcard set, failing
// that, a PCB without foreign end on the local port (one with the local address wins
// at once; else the last one with local address 0).
inpcb* in_pcblookup_hash(inpcbinfo* pcbinfo, in_addr faddr, unsigned fport, in_addr laddr, unsigned lport,
                         int wildcard, void* ifp);
// The same look-up among the PCBs of one connection only: a segment read on a
// connection's UDP socket (rcvif) reaches that connection's PCB and no other.
inpcb* in_pcblookup_conn(inpcbinfo* pcbinfo, in_addr faddr, unsigned fport, in_addr laddr, unsigned lport,
                         int wildcard, const xtcpConnection* rcvif);
void in_pcbremlists(inpcb* inp);
// Off the lists, the socket forgets it (under "Accept" and the receive-buffer lock), then
// freed; a hold of its mutex by the caller is released first.
void in_pcbdetach(inpcb* inp);
// A heap address record (family, port, address) for accept's caller, who frees it.
sockaddr_in* in_sockaddr(uint16_t port, const in_addr* addr);

// Not built in this stack (the TCP connect sets the foreign end and rehashes itself):
// each logs a line and returns 0.
int in_pcbconnect(inpcb* inp, const sockaddr_in* remote, ucred* cred);
int in_pcbconnect_setup(inpcb* inp, const sockaddr_in* remote, ucred* cred);
void in_pcbnotifyall(inpcbinfo* pcbinfo, in_addr faddr, int error, inpcb* (*notify)(inpcb*, int));

}  // namespace xtcp
