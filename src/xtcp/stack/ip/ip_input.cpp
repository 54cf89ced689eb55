// The receive filter and the hand-over of accepted datagrams to their protocol.
#include <atomic>

#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/ip/in_cksum.h"
#include "xtcp/stack/ip/ip.h"
#include "xtcp/stack/ip/protosw.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

namespace {

// Protocol numbers are one byte.
std::atomic<const protosw*> g_protocols[256];

}  // namespace

// The table is indexed by the low byte of pr_protocol, so a later registration for the same number
// replaces the earlier one; a null entry is ignored.
void pf_register(const protosw* pr)
{
    if (pr)
        g_protocols[static_cast<uint8_t>(pr->pr_protocol)].store(pr);
}

void pf_unregister(int protocol)
{
    if (protocol >= 0 && protocol < 256)
        g_protocols[protocol].store(nullptr);
}

// Null for a number outside 0 to 255 or one with nothing registered.
const protosw* pffindproto(int protocol)
{
    return protocol >= 0 && protocol < 256 ? g_protocols[protocol].load() : nullptr;
}

bool ip_accept_datagram(mbuf* m)
{
    // This is the packet header's length when the chain has one, else the bytes counted along the
    // chain; the two must agree below.
    const int size = (m->m_flags & M_PKTHDR) ? m->m_pkthdr.len : m_length(m);
    if (size < XTCP_MIN_DATAGRAM) {
        xtcpDebug("Dropping too small packet of size %d\n", size);
        return false;
    }
    uint8_t bytes[IP_HDRLEN];
    // This fails when the chain holds fewer than 20 bytes, which can happen when the packet
    // header's length overstates the chain.
    if (!m_copydata(m, 0, IP_HDRLEN, reinterpret_cast<char*>(bytes))) {
        xtcpDebug("Dropping too small packet of size %d\n", m_length(m));
        return false;
    }
    ip header;
    ip_read(bytes, &header);
    // TCP input trusts the header's length fields: they must describe this datagram.
    if (header.ip_v != IPVERSION || header.ip_hl != IP_HDRLEN / 4) {
        xtcpDebug("Dropping packet with bad header byte 0x%2.2x\n", bytes[0]);
        return false;
    }
    if (header.ip_len != size || m_length(m) != size) {
        xtcpDebug("Dropping packet of size %d with total length %d\n", size, header.ip_len);
        return false;
    }
    if (header.ip_p != IPPROTO_TCP) {
        xtcpDebug("Dropping packet of bogus type %d\n", header.ip_p);
        return false;
    }
    // An unmarked datagram with a zero checksum is taken unchecked; a marked one is always
    // verified, even when its checksum is zero.
    const bool marked = (bytes[IP_XTCP_MARK_BYTE] & IP_XTCP_MARK) != 0;
    if (!marked && header.ip_sum == 0)
        return true;
    static const char zero[2] = {0, 0};
    // The sender summed with this field at 0, so it is zeroed in the chain before summing; an
    // accepted datagram keeps it 0.
    m_copyback(m, IP_SUM_OFFSET, 2, zero);
    const uint16_t computed = in_cksum(m, size);
    if (computed != header.ip_sum) {
        xtcpDebug("Dropping bad packet of size %d (pktcksum: 0x%4.4x calcksum: 0x%4.4x).\n", size, header.ip_sum,
                  computed);
        return false;
    }
    return true;
}

void ip_input(mbuf* m)
{
    if (!ip_accept_datagram(m)) {
        m_freem(m);
        return;
    }
    // Only TCP is looked up, since the filter has already refused every other protocol.
    const protosw* pr = pffindproto(IPPROTO_TCP);
    if (!pr || !pr->pr_input) {
        m_freem(m);
        return;
    }
    // The chain passes to the protocol, with its TCP header at offset 20.
    pr->pr_input(m, IP_HDRLEN);
}

}  // namespace xtcp
