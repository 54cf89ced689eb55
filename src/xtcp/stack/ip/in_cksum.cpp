#include "xtcp/stack/ip/in_cksum.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "xtcp/stack/buffers/mbuf.h"

namespace xtcp {

namespace {

uint32_t fold(uint64_t sum)
{
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum);
}

// The one's-complement sum of a run of bytes taken as big-endian 16-bit words starting
// at an even position (an odd last byte padded with zero). Summed in the host's order,
// 8 bytes at a time, and turned to big-endian once at the end (RFC 1071: the sum is
// independent of byte order up to a swap).
uint32_t run_sum(const uint8_t* p, size_t n)
{
    uint64_t sum = 0;
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        sum += (w & 0xFFFFFFFFu) + (w >> 32);
        p += 8;
        n -= 8;
    }
    while (n >= 2) {
        uint16_t w;
        std::memcpy(&w, p, 2);
        sum += w;
        p += 2;
        n -= 2;
    }
    if (n) {
        const uint8_t last[2] = {p[0], 0};
        uint16_t w;
        std::memcpy(&w, last, 2);
        sum += w;
    }
    return ntohs(static_cast<uint16_t>(fold(sum)));
}

uint16_t swap16(uint32_t v)
{
    return static_cast<uint16_t>(((v & 0xFF) << 8) | ((v >> 8) & 0xFF));
}

}  // namespace

uint16_t in_cksum_skip(const mbuf* m, int length, int skip)
{
    uint64_t sum = 0;
    int position = 0;  // offset in the chain of the current mbuf's first byte
    for (; m && position < length; position += m->m_len, m = m->m_next) {
        const int start = std::max(skip, position);
        const int end = std::min(length, position + m->m_len);
        if (start >= end)
            continue;
        const auto* bytes = reinterpret_cast<const uint8_t*>(m->m_data) + (start - position);
        const uint32_t partial = run_sum(bytes, static_cast<size_t>(end - start));
        // A run that starts at an odd offset of the checksummed range pairs its bytes the
        // other way round.
        sum += ((start - skip) & 1) ? swap16(partial) : partial;
    }
    return static_cast<uint16_t>(~fold(sum) & 0xFFFF);
}

uint16_t in_cksum_buffer(const void* data, int length)
{
    if (length <= 0)
        return 0xFFFF;
    return static_cast<uint16_t>(~run_sum(static_cast<const uint8_t*>(data), static_cast<size_t>(length)) & 0xFFFF);
}

}  // namespace xtcp
