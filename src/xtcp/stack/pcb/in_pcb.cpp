/*
 * Keeps the PCB table of the TCP layer. in_pcballoc puts a new PCB on the table's list, and
 * in_pcbbind takes the local end and enters the PCB, through in_pcbinshash, into a port group and
 * a connection-hash bucket. Input finds it again with in_pcblookup_hash or, limited to one
 * connection record, with in_pcblookup_conn; both go through the same lookup. in_pcbrehash moves a
 * PCB after its endpoints change, and in_pcbdetach takes it off every list and frees it. None of
 * these functions takes ipi_mtx itself, and list changes advance the table's generation count
 * ipi_gencnt.
 */
#include "xtcp/stack/pcb/in_pcb.h"

#include <cstdlib>

#include "xtcp/stack/buffers/socket.h"
#include "xtcp/stack/runtime/stack_locks.h"
#include "xtcp/stack/runtime/xtcp_connection.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

namespace {

bool same_endpoints(const inpcb* inp, in_addr faddr, uint16_t fport, in_addr laddr, uint16_t lport)
{
    return inp->inp_inc.inc_faddr.s_addr == faddr.s_addr && inp->inp_inc.inc_laddr.s_addr == laddr.s_addr &&
           inp->inp_inc.inc_fport == fport && inp->inp_inc.inc_lport == lport;
}

// The look-up of in_pcblookup_hash; with an owner, PCBs of other connections are passed
// over as if they were not there.
inpcb* lookup(inpcbinfo* pcbinfo, in_addr faddr, uint16_t fport, in_addr laddr, uint16_t lport, int wildcard,
              bool filtered, int owner)
{
    // With filtered false every PCB belongs. With it true only PCBs whose inp_conn equals owner
    // belong, so a PCB of another connection record is skipped even when its four values match
    // exactly.
    const auto belongs = [&](const inpcb* inp) { return !filtered || inp->inp_conn == owner; };
    // The exact pass looks only in the bucket of the segment's own four values, which is the
    // bucket in_pcbinshash and in_pcbrehash put a PCB in.
    list_head<inpcb>& bucket = pcbinfo->ipi_hashbase[INP_PCBHASH(faddr, lport, fport, pcbinfo->ipi_hashmask)];
    for (inpcb* inp = bucket.lh_first; inp; inp = inp->inp_hash.le_next) {
        if (same_endpoints(inp, faddr, fport, laddr, lport) && belongs(inp))
            return inp;
    }
    if (!wildcard)
        return nullptr;
    // anyLocal keeps the last PCB with local address 0 met in the bucket. A PCB bound to laddr
    // itself returns at once, so it wins over any wildcard one whatever the list order.
    inpcb* anyLocal = nullptr;
    // A PCB without a foreign end hashes with faddr 0 and fport 0, so its bucket is ntohs(lport) &
    // mask: for local port 80 and mask 511 that is bucket 80.
    list_head<inpcb>& listening =
        pcbinfo->ipi_hashbase[INP_PCBHASH(in_addr{INADDR_ANY}, lport, 0, pcbinfo->ipi_hashmask)];
    for (inpcb* inp = listening.lh_first; inp; inp = inp->inp_hash.le_next) {
        // Other PCBs share this bucket by hash collision, and PCBs with a foreign end are passed
        // over.
        if (inp->inp_inc.inc_faddr.s_addr != INADDR_ANY || inp->inp_inc.inc_lport != lport || !belongs(inp))
            continue;
        if (inp->inp_inc.inc_laddr.s_addr == laddr.s_addr)
            return inp;
        if (inp->inp_inc.inc_laddr.s_addr == INADDR_ANY)
            anyLocal = inp;
    }
    return anyLocal;
}

}  // namespace

void* hashinit(int elements, malloc_type*, unsigned long* mask)
{
    if (elements <= 0) {
        panic("hashinit: bad elements");
        return nullptr;
    }
    // The size is the largest power of two not above elements: 100 gives 64 and mask 63, and 1
    // gives 1 and mask 0. Any hash value ANDed with the mask therefore indexes inside the table.
    long size = 1;
    while (size * 2 <= elements)
        size *= 2;
    // Every list head is one null pointer, whatever its element type.
    void* table = std::calloc(static_cast<size_t>(size), sizeof(list_head<inpcb>));
    // When calloc fails, *mask is left as it was.
    if (table)
        *mask = static_cast<unsigned long>(size - 1);
    return table;
}

void hashdestroy(void* table, malloc_type*, unsigned long)
{
    std::free(table);
}

int in_pcballoc(socket* so, inpcbinfo* pcbinfo, const char* type)
{
    auto* inp = static_cast<inpcb*>(mallocz(sizeof(inpcb)));
    if (!inp)
        return XTCP_ENOBUFS;
    // Every PCB takes a new generation number from the table's counter; in_pcbremlists and
    // in_pcbdetach advance the counter again.
    inp->inp_gencnt = ++pcbinfo->ipi_gencnt;
    inp->inp_pcbinfo = pcbinfo;
    inp->inp_socket = so;
    // A PCB made without a socket or a connection record gets inp_conn 0 and descriptor -1.
    inp->inp_conn = so && so->so_conn ? so->so_conn->number : 0;
    inp->inp_inc.inc_udpfd = so ? so->so_udpfd : -1;
    mtx_init(&inp->inp_mtx, "inp", type, 0);
    list_insert_head<&inpcb::inp_list>(pcbinfo->ipi_listhead, inp);
    ++pcbinfo->ipi_count;
    if (so)
        so->so_pcb = inp;
    return 0;
}

int in_pcbbind_setup(inpcb*, const sockaddr_in* local, uint32_t* laddr, uint16_t* lport, ucred*)
{
    *laddr = local ? local->sin_addr.s_addr : INADDR_ANY;
    *lport = local ? local->sin_port : 0;
    return 0;
}

int in_pcbbind(inpcb* inp, const sockaddr_in* local, ucred* cred)
{
    // Only a PCB with no local address and no local port may be bound.
    if (inp->inp_inc.inc_lport || inp->inp_inc.inc_laddr.s_addr != INADDR_ANY)
        return XTCP_EINVAL;
    uint32_t laddr;
    uint16_t lport;
    // The setup step always returns 0 here: a null local gives address 0 and port 0.
    in_pcbbind_setup(inp, local, &laddr, &lport, cred);
    inp->inp_inc.inc_laddr.s_addr = laddr;
    inp->inp_inc.inc_lport = lport;
    const int error = in_pcbinshash(inp);
    if (error) {
        inp->inp_inc.inc_laddr.s_addr = INADDR_ANY;
        inp->inp_inc.inc_lport = 0;
        // Any other failure of in_pcbinshash, which can only be ENOBUFS, comes out as EAGAIN.
        return error == XTCP_EADDRINUSE ? XTCP_EADDRINUSE : XTCP_EAGAIN;
    }
    if (!local || lport == 0)
        inp->inp_flags |= INP_ANONPORT;
    return 0;
}

int in_pcbinshash(inpcb* inp)
{
    inpcbinfo* pcbinfo = inp->inp_pcbinfo;
    const in_conninfo& inc = inp->inp_inc;
    // Two PCBs with the same four values would share every datagram: the second is refused.
    inpcb* twin = lookup(pcbinfo, inc.inc_faddr, inc.inc_fport, inc.inc_laddr, inc.inc_lport, 0, false, 0);
    if (twin && twin != inp)
        return XTCP_EADDRINUSE;

    list_head<inpcbport>& portBucket = pcbinfo->ipi_porthashbase[INP_PCBPORTHASH(inc.inc_lport, pcbinfo->ipi_porthashmask)];
    inpcbport* phd = portBucket.lh_first;
    // Port groups that share a bucket are told apart by their exact port.
    while (phd && phd->phd_port != inc.inc_lport)
        phd = phd->phd_hash.le_next;
    if (!phd) {
        // A port group is made on first use of its port; in_pcbremlists frees it when its last PCB
        // leaves.
        phd = static_cast<inpcbport*>(mallocz(sizeof(inpcbport)));
        if (!phd)
            return XTCP_ENOBUFS;
        phd->phd_port = inc.inc_lport;
        list_insert_head<&inpcbport::phd_hash>(portBucket, phd);
    }
    inp->inp_phd = phd;
    list_insert_head<&inpcb::inp_portlist>(phd->phd_pcblist, inp);
    list_head<inpcb>& bucket =
        pcbinfo->ipi_hashbase[INP_PCBHASH(inc.inc_faddr, inc.inc_lport, inc.inc_fport, pcbinfo->ipi_hashmask)];
    list_insert_head<&inpcb::inp_hash>(bucket, inp);
    return 0;
}

void in_pcbrehash(inpcb* inp)
{
    inpcbinfo* pcbinfo = inp->inp_pcbinfo;
    const in_conninfo& inc = inp->inp_inc;
    list_head<inpcb>& bucket =
        pcbinfo->ipi_hashbase[INP_PCBHASH(inc.inc_faddr, inc.inc_lport, inc.inc_fport, pcbinfo->ipi_hashmask)];
    // The old bucket needs no computing: the PCB is unlinked through its own entry and put at the
    // head of the bucket of its present four values.
    list_remove<&inpcb::inp_hash>(inp);
    list_insert_head<&inpcb::inp_hash>(bucket, inp);
}

inpcb* in_pcblookup_hash(inpcbinfo* pcbinfo, in_addr faddr, unsigned fport, in_addr laddr, unsigned lport,
                         int wildcard, void*)
{
    return lookup(pcbinfo, faddr, static_cast<uint16_t>(fport), laddr, static_cast<uint16_t>(lport), wildcard, false,
                  0);
}

inpcb* in_pcblookup_conn(inpcbinfo* pcbinfo, in_addr faddr, unsigned fport, in_addr laddr, unsigned lport,
                         int wildcard, const xtcpConnection* rcvif)
{
    // With no receiving connection, no PCB is found.
    if (!rcvif)
        return nullptr;
    return lookup(pcbinfo, faddr, static_cast<uint16_t>(fport), laddr, static_cast<uint16_t>(lport), wildcard, true,
                  rcvif->number);
}

void in_pcbremlists(inpcb* inp)
{
    inpcbinfo* pcbinfo = inp->inp_pcbinfo;
    inp->inp_gencnt = ++pcbinfo->ipi_gencnt;
    // Only a PCB with a local port or a port group was entered in the hashes; an unbound PCB is
    // only on the table's list.
    if (inp->inp_inc.inc_lport || inp->inp_phd) {
        list_remove<&inpcb::inp_hash>(inp);
        if (inpcbport* phd = inp->inp_phd) {
            list_remove<&inpcb::inp_portlist>(inp);
            // An emptied port group is unlinked and freed, so inp_phd is cleared to leave no
            // pointer to freed memory.
            if (!phd->phd_pcblist.lh_first) {
                list_remove<&inpcbport::phd_hash>(phd);
                std::free(phd);
            }
            inp->inp_phd = nullptr;
        }
    }
    list_remove<&inpcb::inp_list>(inp);
    --pcbinfo->ipi_count;
}

void in_pcbdetach(inpcb* inp)
{
    inp->inp_gencnt = ++inp->inp_pcbinfo->ipi_gencnt;
    in_pcbremlists(inp);
    if (socket* so = inp->inp_socket) {
        // Accept's mutex is taken before the receive-buffer lock. so_pcb is cleared only while it
        // still names this PCB.
        MtxLocker holdAccept(&accept_mtx);
        MtxLocker holdReceive(&so->so_rcv.sb_mtx);
        if (so->so_pcb == inp)
            so->so_pcb = nullptr;
    }
    inp->inp_socket = nullptr;
    inp->inp_vflag = 0;
    mtx_release_and_destroy(&inp->inp_mtx);
    std::free(inp);
}

sockaddr_in* in_sockaddr(uint16_t port, const in_addr* addr)
{
    auto* sin = static_cast<sockaddr_in*>(mallocz(sizeof(sockaddr_in)));
    // Null without memory; the port and address are stored as given, in network order.
    if (!sin)
        return nullptr;
    sin->sin_family = AF_INET;
    sin->sin_port = port;
    sin->sin_addr = *addr;
    return sin;
}

int in_pcbconnect(inpcb*, const sockaddr_in*, ucred*)
{
    xtcpDebug("TODO: in_pcbconnect\n");
    return 0;
}

int in_pcbconnect_setup(inpcb*, const sockaddr_in*, ucred*)
{
    xtcpDebug("TODO: in_pcbconnect_setup\n");
    return 0;
}

void in_pcbnotifyall(inpcbinfo*, in_addr, int, inpcb* (*)(inpcb*, int))
{
    xtcpDebug("TODO: in_pcbnotifyall\n");
}

}  // namespace xtcp
