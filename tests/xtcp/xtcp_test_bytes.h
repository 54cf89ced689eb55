// Datagram bytes for the matchmaker tests, built field by field so that the tests
// do not lean on the builders they check.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace mmtest {

using Bytes = std::vector<uint8_t>;

inline void PutU16LE(Bytes& d, size_t at, uint16_t v)
{
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32LE(Bytes& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint16_t GetU16LE(const Bytes& d, size_t at)
{
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

inline uint32_t GetU32LE(const Bytes& d, size_t at)
{
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

// Address (network order, as in_addr_t) and port (host order) as a payload holds them.
inline void PutEndpoint(Bytes& d, size_t at, in_addr_t address, uint16_t port)
{
    std::memcpy(&d[at], &address, 4);
    d[at + 4] = static_cast<uint8_t>(port >> 8);
    d[at + 5] = static_cast<uint8_t>(port);
}

inline Bytes SessionId()
{
    Bytes sid(16);
    for (size_t i = 0; i < sid.size(); ++i)
        sid[i] = static_cast<uint8_t>(0xA0 + i * 7);
    return sid;
}

// A datagram of `size` bytes with a correct header and a zero payload.
inline Bytes Make(size_t size, uint16_t type, const Bytes& sid, uint32_t cid)
{
    Bytes d(size < 24 ? 24 : size);
    PutU16LE(d, 0, static_cast<uint16_t>(size));
    PutU16LE(d, 2, type);
    std::memcpy(&d[4], sid.data(), 16);
    PutU32LE(d, 20, cid);
    return d;
}

inline Bytes OpenRequest(uint16_t type, const Bytes& sid, uint32_t cid, in_addr_t address, uint16_t firstPort,
                         uint16_t step, uint16_t count)
{
    Bytes d = Make(36, type, sid, cid);
    PutEndpoint(d, 24, address, firstPort);
    PutU16LE(d, 32, step);
    PutU16LE(d, 34, count);
    return d;
}

}  // namespace mmtest
