// The Internet checksum (RFC 1071) over an mbuf chain.
#pragma once

#include <cstdint>

namespace xtcp {

struct mbuf;

// The checksum of bytes [skip, length) of the chain: the one's complement of the one's-
// complement sum of its 16-bit big-endian words (an odd last byte padded with zero),
// carried correctly across mbufs that end at odd offsets. Returned as the value to write
// big-endian into the header. Bytes beyond the chain count as absent.
uint16_t in_cksum_skip(const mbuf* m, int length, int skip);
inline uint16_t in_cksum(const mbuf* m, int length) { return in_cksum_skip(m, length, 0); }

// The same over a flat buffer.
uint16_t in_cksum_buffer(const void* data, int length);

}  // namespace xtcp
