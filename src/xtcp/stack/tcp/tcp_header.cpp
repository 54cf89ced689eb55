/*
 * Copies the 20 fixed TCP header bytes between wire order and the host-order tcphdr. Ports are
 * copied byte for byte and stay in network order, while sequence, acknowledgement, window,
 * checksum and urgent fields are converted.
 */
#include "xtcp/stack/tcp/tcp_header.h"

#include <cstring>

#include "xtcp/stack/ip/ip.h"

namespace xtcp {

void tcp_read_header(const uint8_t* p, tcphdr* out)
{
    std::memcpy(&out->th_sport, p, 2);
    std::memcpy(&out->th_dport, p + 2, 2);
    out->th_seq = get_be32(p + 4);
    out->th_ack = get_be32(p + 8);
    // Byte 12 holds the data offset in its high nibble and the reserved bits in its low one.
    out->th_off = static_cast<uint8_t>(p[12] >> 4);
    out->th_x2 = static_cast<uint8_t>(p[12] & 0x0F);
    out->th_flags = p[13];
    out->th_win = get_be16(p + 14);
    out->th_sum = get_be16(p + 16);
    out->th_urp = get_be16(p + 18);
}

void tcp_write_header(uint8_t* p, const tcphdr& th)
{
    std::memcpy(p, &th.th_sport, 2);
    std::memcpy(p + 2, &th.th_dport, 2);
    put_be32(p + 4, th.th_seq);
    put_be32(p + 8, th.th_ack);
    p[12] = static_cast<uint8_t>(th.th_off << 4 | (th.th_x2 & 0x0F));
    p[13] = th.th_flags;
    put_be16(p + 14, th.th_win);
    put_be16(p + 16, th.th_sum);
    put_be16(p + 18, th.th_urp);
}

}  // namespace xtcp
