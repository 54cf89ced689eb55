// The TCP header: 20 bytes (RFC 793 layout, big-endian on the wire), then at most 40
// bytes of options. The stack works on a host-order copy (tcphdr) read from and written
// to the segment's bytes explicitly, never on a struct laid over them. Ports stay in
// network order, as the PCBs keep them.
#pragma once

#include <cstdint>

#include "xtcp/stack/tcp/tcp_seq.h"

namespace xtcp {

constexpr int TCP_HDRLEN = 20;
constexpr int TCP_MAXOLEN = 40;          // option bytes a header can carry
constexpr int TCPIP_HDRLEN = 40;         // IPv4-format header and TCP header
constexpr int TCP_SUM_FIELD = 16;        // offset of the checksum in the TCP header

// Header flags.
constexpr uint8_t TH_FIN = 0x01;
constexpr uint8_t TH_SYN = 0x02;
constexpr uint8_t TH_RST = 0x04;
constexpr uint8_t TH_PUSH = 0x08;
constexpr uint8_t TH_ACK = 0x10;
constexpr uint8_t TH_URG = 0x20;
constexpr uint8_t TH_FLAGS = TH_FIN | TH_SYN | TH_RST | TH_ACK | TH_URG;

// Option kinds and lengths.
constexpr uint8_t TCPOPT_EOL = 0;
constexpr uint8_t TCPOPT_NOP = 1;
constexpr uint8_t TCPOPT_MAXSEG = 2;
constexpr uint8_t TCPOLEN_MAXSEG = 4;
constexpr uint8_t TCPOPT_WINDOW = 3;
constexpr uint8_t TCPOLEN_WINDOW = 3;
constexpr uint8_t TCPOPT_SACK_PERMITTED = 4;
constexpr uint8_t TCPOLEN_SACK_PERMITTED = 2;
constexpr uint8_t TCPOPT_SACK = 5;
constexpr uint8_t TCPOLEN_SACK = 8;      // one block
constexpr uint8_t TCPOPT_TIMESTAMP = 8;
constexpr uint8_t TCPOLEN_TIMESTAMP = 10;
constexpr uint8_t TCPOLEN_TSTAMP_APPA = TCPOLEN_TIMESTAMP + 2;  // with two NOPs before it
constexpr uint8_t TCPOPT_CC = 11;
constexpr uint8_t TCPOPT_CCNEW = 12;
constexpr uint8_t TCPOPT_CCECHO = 13;
constexpr uint8_t TCPOLEN_CC = 6;

constexpr int TCP_MAX_WINSHIFT = 14;
constexpr unsigned long TCP_MAXWIN = 65535;
constexpr int TCP_MAX_SACK = 3;          // blocks in one segment

struct tcphdr {
    uint16_t th_sport;  // network order
    uint16_t th_dport;  // network order
    tcp_seq th_seq;
    tcp_seq th_ack;
    uint8_t th_x2;      // the reserved low 4 bits of byte 12
    uint8_t th_off;     // header length in 32-bit words
    uint8_t th_flags;
    uint16_t th_win;
    uint16_t th_sum;
    uint16_t th_urp;
};

// Reads and writes the 20 header bytes at p.
void tcp_read_header(const uint8_t* p, tcphdr* out);
void tcp_write_header(uint8_t* p, const tcphdr& th);

}  // namespace xtcp
