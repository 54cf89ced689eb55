// Datagrams of the stack's format built byte by byte for the tests, with a checksum
// written here apart from the stack's own.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <vector>

namespace stacktest {

// The RFC 1071 checksum of a flat buffer, the plain way: big-endian words, carries folded.
inline uint16_t ReferenceChecksum(const std::vector<uint8_t>& bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const uint32_t high = bytes[i];
        const uint32_t low = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        sum += high << 8 | low;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

struct DatagramFields {
    uint8_t versionAndLength = 0x45;
    uint16_t totalLength = 0;  // 0: the datagram's size
    uint16_t id = 0;
    uint8_t offHigh = 0x40;
    uint8_t offLow = 0x80;     // the marker
    uint8_t protocol = 6;
    enum { Right, Zero, Wrong } sum = Right;
    uint32_t src = 0x0A000001;
    uint32_t dst = 0x0A000002;
    uint16_t sport = 4000;
    uint16_t dport = 5000;
    uint32_t seq = 1;
    uint8_t flags = 0x10;
    std::vector<uint8_t> payload;
    size_t size = 0;           // 0: 40 + payload; else cut or padded with zeros to this
};

inline void Put16(std::vector<uint8_t>& d, size_t at, uint16_t v)
{
    d[at] = static_cast<uint8_t>(v >> 8);
    d[at + 1] = static_cast<uint8_t>(v);
}

inline void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    Put16(d, at, static_cast<uint16_t>(v >> 16));
    Put16(d, at + 2, static_cast<uint16_t>(v));
}

inline std::vector<uint8_t> Datagram(const DatagramFields& s)
{
    std::vector<uint8_t> d(40 + s.payload.size());
    std::copy(s.payload.begin(), s.payload.end(), d.begin() + 40);
    if (s.size)
        d.resize(s.size, 0);
    if (d.size() < 40)
        d.resize(40);  // written whole, cut below
    d[0] = s.versionAndLength;
    Put16(d, 4, s.id);
    d[6] = s.offHigh;
    d[7] = s.offLow;
    d[8] = 64;
    d[9] = s.protocol;
    Put32(d, 12, s.src);
    Put32(d, 16, s.dst);
    Put16(d, 20, s.sport);
    Put16(d, 22, s.dport);
    Put32(d, 24, s.seq);
    d[32] = 0x50;
    d[33] = s.flags;
    Put16(d, 34, 65535);
    const size_t size = s.size ? s.size : d.size();
    Put16(d, 2, s.totalLength ? s.totalLength : static_cast<uint16_t>(size));
    d.resize(size);
    if (s.sum != DatagramFields::Zero && d.size() >= 12) {
        const uint16_t sum = ReferenceChecksum(d);
        Put16(d, 10, s.sum == DatagramFields::Wrong ? static_cast<uint16_t>(sum ^ 0x0100) : sum);
    }
    return d;
}

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace stacktest
