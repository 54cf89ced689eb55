// The datagram format: every TCP segment travels as one UDP datagram holding a whole
// IPv4-format packet, a 20-byte header followed by the TCP header, its options and the
// data. The header's fields are read and written big-endian in place through ip_read and
// ip_write (never by laying a struct over the bytes).
//
// The stack's own rules on that header: the low byte of the fragment field carries the
// marker bit 0x80 on every datagram the stack sends; the header checksum covers the
// whole datagram (header, TCP header and data), computed with it and the TCP checksum
// field set to 0; the TCP checksum field is always sent as 0.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>

namespace xtcp {

struct inpcb;
struct mbuf;

constexpr int IPVERSION = 4;
constexpr int IP_HDRLEN = 20;             // the only header length the stack sends or takes
constexpr int IP_MAXPACKET = 65535;
constexpr int XTCP_MIN_DATAGRAM = 40;     // IPv4-format header and a bare TCP header
constexpr uint16_t IP_DF = 0x4000;
constexpr uint8_t IP_XTCP_MARK = 0x80;    // in byte 7: the datagram's checksum is the stack's
constexpr int IP_XTCP_MARK_BYTE = 7;
constexpr int IP_SUM_OFFSET = 10;
constexpr int TCP_SUM_OFFSET = IP_HDRLEN + 16;  // the TCP checksum field in the datagram
constexpr int CSUM_TCP = 0x0002;          // csum_flags: the datagram layer finishes the checksum
constexpr uint8_t ip_defttl = 64;

// Host-order values of the 20-byte header (addresses keep their network-order bytes).
struct ip {
    uint8_t ip_v;
    uint8_t ip_hl;   // in 32-bit words
    uint8_t ip_tos;
    uint16_t ip_len;
    uint16_t ip_id;
    uint16_t ip_off;
    uint8_t ip_ttl;
    uint8_t ip_p;
    uint16_t ip_sum;
    in_addr ip_src;
    in_addr ip_dst;
};

inline uint16_t get_be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t get_be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
inline void put_be16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void put_be32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Reads and writes the 20 header bytes at p.
void ip_read(const uint8_t* p, ip* out);
void ip_write(uint8_t* p, const ip& header);

// A new start of the datagram layer: the packet counter and the statistics back to 0.
void ip_init();

// The packet counter: 0 when the stack starts; each outgoing packet carries the low 16
// bits of the next value, so the first carries 1.
uint16_t ip_newid();

// Statistics only.
extern std::atomic<uint64_t> xtcpSent;      // packets handed to the UDP socket
extern std::atomic<uint64_t> xtcpBytesOut;  // bytes sent
extern std::atomic<uint64_t> xtcpReceived;  // datagrams read
extern std::atomic<uint64_t> xtcpBytesIn;   // bytes read
extern std::atomic<uint64_t> xtcpDropped;   // datagrams given up after a full socket buffer

// Finishes and sends one packet (the chain starts with the 20-byte header the TCP layer
// filled): version and header length, identification, total length from the chain, the
// marker, the datagram checksum; then one UDP datagram to the PCB's connection peer
// (without a PCB: to the peer of the connection that received the chain, rcvif), at once
// or with the batch open on this thread (datagram_batch.h). The chain is consumed. Always 0: a packet that cannot be sent is lost like one lost on
// the network, and retransmission recovers it. IP options are never sent (a header
// longer than 20 bytes is refused by every receiver of this format).
int ip_output(mbuf* m, mbuf* opt, void* route, int flags, void* imo, inpcb* inp);

// A packet built in place rather than in a chain (ip_output copies its chain into one):
// room for its bytes, in the batch open on this thread or in a buffer kept per thread,
// which the caller fills, the 20-byte header first; send() then finishes and sends it by
// ip_output's rules through the socket's connection. Nothing else may be sent on the
// thread between the room's making and send(). A packet not sent is given up when it
// goes out of scope.
struct socket;
struct xtcpConnection;
class IpPacket {
public:
    IpPacket(socket* so, int length);
    ~IpPacket();
    IpPacket(const IpPacket&) = delete;
    IpPacket& operator=(const IpPacket&) = delete;

    uint8_t* bytes() const { return bytes_; }
    // Finishes the header as ip_output does and sends the packet (or leaves it in the
    // batch). Always 0, as ip_output.
    int send();

private:
    xtcpConnection* conn_ = nullptr;
    int fd_ = -1;
    int length_;
    uint8_t* bytes_ = nullptr;
    bool held_ = false;  // in the batch
    bool done_ = false;
};

// How many times a send that finds the socket buffer full is tried again (each after
// waiting up to 1 ms for room) before the packet is dropped.
constexpr int IP_SEND_RETRIES = 3;

// The function that puts a datagram on the wire (sendto by default); tests replace it.
using ip_send_function = long (*)(int fd, const void* data, unsigned length, int flags, unsigned address,
                                  unsigned short port);
void ip_set_send_function(ip_send_function function);

// The stack's UDP send wrapper: address and port in network order.
long sendto(int fd, const void* data, unsigned length, int flags, unsigned address, unsigned short port);

// The receive filter: whether a received datagram (a chain from m_devget, whose packet
// length is the size read) may go to TCP input. Refused datagrams are logged; the chain
// stays the caller's either way. An accepted datagram has its checksum field set to 0.
bool ip_accept_datagram(mbuf* m);
// The filter, then the datagram goes to its protocol's input (the chain consumed).
void ip_input(mbuf* m);

}  // namespace xtcp

// The MTU for TCP segments on the path of the UDP socket: the MTU of the interface that
// holds the socket's local address, less 112; 1188 when no interface matches (a socket
// bound to the wildcard address). remote and remotePort are not used.
int xtcpLocalMTU(unsigned udpSocket, in_addr* remote, unsigned short remotePort);
// The platform part of the MTU look-up; on Linux it has no state. xtcpUtilInit also
// resets the packet counter and the statistics for a new start of the stack.
int xtcpUtilInit();
void xtcpUtilCleanup();
