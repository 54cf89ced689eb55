// VuvovEvazo datagrams: the 24-byte little-endian header shared by every datagram
// between a side, the matchmaker server and the peer, the checks a received datagram
// must pass, and the builders of the datagrams a side sends. Pure functions over
// bytes, so the parser can be tested and fuzzed without sockets.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "platform/system/win_types.h"

namespace mmwire {

constexpr size_t kHeaderSize = 24;
constexpr size_t kSessionIdSize = 16;
// A side never needs more: the largest datagram it accepts (REQANSTEST with 8
// entries) is 92 bytes.
constexpr size_t kReceiveBufferSize = 92;
constexpr size_t kMaxOpenPorts = 8;
constexpr size_t kMaxTestEntries = 8;
// Set on the datagrams a non-client side sends to the server and as test datagrams.
constexpr WORD kRoleMask = 0x8000;
// The fixed value at +32 of MMCONNECT.
constexpr WORD kConnectVersion = 6;

// Datagram types.
constexpr WORD MMABORT = 0;
constexpr WORD REQTCPLISTEN = 2;
constexpr WORD ANSTCPLISTEN = 3;
constexpr WORD ANSTCPACCEPT = 4;
constexpr WORD REQTCPCONN = 5;
constexpr WORD ANSTCPCONN = 6;
constexpr WORD TCPCANCEL = 7;
constexpr WORD REQANSTEST = 8;
constexpr WORD ANSTEST = 9;
constexpr WORD RESERVED10 = 10;
constexpr WORD MMREQOPEN = 12;
constexpr WORD MMOPEN = 14;
constexpr WORD MMACKOPEN = 15;
constexpr WORD MMSYNCADDR = 16;
constexpr WORD MMCONNECT = 17;
constexpr WORD MMREQOPENSEND = 19;
constexpr WORD MMOPENSENT = 20;
constexpr WORD MMRESULT = 21;

// Sizes of the datagrams with a fixed length.
constexpr size_t kSizeBare = 24;        // 0, 7, 9, 10, 14, 20
constexpr size_t kSizeAnswer = 28;      // 3, 4, 6, 21
constexpr size_t kSizeAddress = 32;     // 15, 16
constexpr size_t kSizeRequest = 36;     // 2, 5, 12, 17, 19

// An IPv4 address and port exactly as they stand in a sockaddr_in: network order.
struct Endpoint {
    in_addr_t address = 0;
    in_port_t port = 0;
};

// What a received datagram says, filled only for the fields its type has.
struct Datagram {
    WORD type = 0;
    size_t size = 0;
    Endpoint endpoint;     // 2, 5, 12, 19: the peer; 15, 16: the carried address
    WORD wait = 0;         // 2, 5: milliseconds
    WORD portStep = 0;     // 12, 19
    WORD portCount = 0;    // 12, 19 (at most kMaxOpenPorts)
    size_t testCount = 0;  // 8
    Endpoint tests[kMaxTestEntries];
};

// Why a received datagram was refused; the order is the order of the checks.
enum class Refusal {
    None,
    SizeMismatch,              // under 24 bytes, or the length field is not the size
    IdMismatch,                // session or connection id not ours
    InvalidType,               // a type a side never receives
    TypeSizeMismatch,          // a size the type does not have
    TooManyPorts,              // MMREQOPEN / MMREQOPENSEND naming more than 8 ports
    SyncAddrToServerSide,      // MMSYNCADDR on the non-client side
    Reserved,                  // type 10: valid form, never processed
    ControlFromInvalidAddress, // a server's datagram from anywhere else
};

struct Check {
    Refusal refusal = Refusal::None;
    DWORD error = 0;  // the code the refusal leaves: 10040, 12, 13, 1 or 10049
};

// Checks one received datagram of `size` bytes (the real size, also when it was
// larger than any buffer) against our ids and role. `fromServer` tells whether its
// source is the server's address and port. On success fills `out`.
Check CheckDatagram(const BYTE* data, size_t size, const BYTE* sessionId, DWORD connectionId, bool isClient,
                    bool fromServer, Datagram* out);

// Little-endian and raw field access with explicit offsets.
WORD ReadU16LE(const BYTE* at);
DWORD ReadU32LE(const BYTE* at);
void WriteU16LE(BYTE* at, WORD value);
void WriteU32LE(BYTE* at, DWORD value);

// The 24-byte header: length, type, session id, connection id.
void WriteHeader(BYTE* out, WORD length, WORD type, const BYTE* sessionId, DWORD connectionId);
// Copies the received header and puts a new length and type in it: the replies carry
// the ids that were checked.
void ReuseHeader(BYTE* out, const BYTE* received, WORD length, WORD type);
// Writes an address and port (network order) at `at`, followed by 2 unused bytes.
void WriteEndpoint(BYTE* at, const Endpoint& endpoint);
Endpoint ReadEndpoint(const BYTE* at);

// MMCONNECT: registration with the local address and port. Returns its size (36).
size_t BuildConnect(BYTE* out, const BYTE* sessionId, DWORD connectionId, WORD mask, const Endpoint& local);
// MMRESULT with the code the side ended with (28 bytes).
size_t BuildResult(BYTE* out, const BYTE* sessionId, DWORD connectionId, WORD mask, DWORD code);
// A 24-byte datagram on the received header (MMOPEN, ANSTEST, MMOPENSENT).
size_t BuildBare(BYTE* out, const BYTE* received, WORD type);
// MMACKOPEN or MMSYNCADDR carrying an address (32 bytes) on the received header.
size_t BuildWithEndpoint(BYTE* out, const BYTE* received, WORD type, const Endpoint& endpoint);
// ANSTCPLISTEN with the listening port, network order (28 bytes).
size_t BuildListenAnswer(BYTE* out, const BYTE* received, WORD mask, in_port_t port);
// ANSTCPACCEPT or ANSTCPCONN with 1 for success, 0 for failure (28 bytes).
size_t BuildTcpAnswer(BYTE* out, const BYTE* received, WORD type, bool ok);

// The peer ports of an MMREQOPEN: first, first + step, ... in 16-bit arithmetic
// (host order in, host order out).
WORD OpenPort(WORD first, WORD step, size_t index);

}  // namespace mmwire
