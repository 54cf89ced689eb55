// Whether a datagram opens an xtcp connection, for a listener that has to pick its peer
// from whatever arrives on its port before any connection exists.
#include "xtcp/stack/api/xtcp.h"
#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/tcp/tcp_header.h"

int xtcpIsOpeningSegment(const void* datagram, int length)
{
    using namespace xtcp;
    if (!datagram || length < XTCP_MIN_DATAGRAM || length > IP_MAXPACKET)
        return 0;
    mbuf* m = m_devget(static_cast<const char*>(datagram), length, 0, nullptr);
    if (!m)
        return 0;
    const bool accepted = ip_accept_datagram(m);
    m_freem(m);
    if (!accepted)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(datagram);
    const int headerLength = (bytes[IP_HDRLEN + 12] >> 4) * 4;
    const int flags = bytes[IP_HDRLEN + 13] & (TH_SYN | TH_ACK | TH_RST | TH_FIN);
    return flags == TH_SYN && headerLength >= TCP_HDRLEN && IP_HDRLEN + headerLength <= length;
}
