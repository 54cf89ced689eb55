/*
 * Encodes and decodes the matchmaker datagrams at fixed offsets: 16- and 32-bit fields are
 * little-endian, while addresses and ports are copied byte for byte in network order.
 * CheckDatagram runs its checks in the order Refusal lists them, and each one leans on those
 * before it: the size is checked before any field is read, and the type before its own length.
 * Only after every check does it copy the type's fields into a Datagram. Each builder writes a
 * header, either fresh from our ids (WriteHeader) or taken over from the received datagram
 * (ReuseHeader), then the payload, and returns the byte count to send.
 */
#include "xtcp/mm_wire.h"

#include <cstring>

namespace mmwire {

WORD ReadU16LE(const BYTE* at)
{
    return static_cast<WORD>(at[0] | (at[1] << 8));
}

DWORD ReadU32LE(const BYTE* at)
{
    return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) | (static_cast<DWORD>(at[2]) << 16) |
           (static_cast<DWORD>(at[3]) << 24);
}

void WriteU16LE(BYTE* at, WORD value)
{
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}

void WriteU32LE(BYTE* at, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}

Endpoint ReadEndpoint(const BYTE* at)
{
    // The bytes are already in network order, as a sockaddr_in holds them.
    Endpoint endpoint;
    std::memcpy(&endpoint.address, at, 4);
    std::memcpy(&endpoint.port, at + 4, 2);
    return endpoint;
}

void WriteEndpoint(BYTE* at, const Endpoint& endpoint)
{
    std::memcpy(at, &endpoint.address, 4);
    std::memcpy(at + 4, &endpoint.port, 2);
    // The endpoint field is 8 bytes wide: +24..+29 carry address and port, and the two trailing
    // bytes are zeroed so a 32-byte datagram is fully written.
    at[6] = 0;
    at[7] = 0;
}

namespace {

// Types a side only sends, such as ANSTCPLISTEN, MMCONNECT or MMRESULT, fall to the default and
// are refused as InvalidType.
bool IsReceivable(WORD type)
{
    switch (type) {
    case MMABORT: case REQTCPLISTEN: case REQTCPCONN: case TCPCANCEL: case REQANSTEST: case RESERVED10:
    case MMREQOPEN: case MMOPEN: case MMACKOPEN: case MMSYNCADDR: case MMREQOPENSEND:
        return true;
    default:
        return false;
    }
}

// Whether `size` is a length the (receivable) type has. REQANSTEST's count is read
// here, so the caller already knows the size covers +24..+25.
bool SizeFitsType(WORD type, const BYTE* data, size_t size)
{
    switch (type) {
    case MMABORT: case TCPCANCEL: case RESERVED10: case MMOPEN:
        return size == kSizeBare;
    case REQTCPLISTEN: case REQTCPCONN: case MMREQOPEN: case MMREQOPENSEND:
        return size == kSizeRequest;
    case MMACKOPEN: case MMSYNCADDR:
        return size == kSizeAddress;
    case REQANSTEST: {
        // At least 36 bytes, so one entry or more: a count of 2 needs 28 + 16 = 44 bytes, and a
        // bare 28-byte REQANSTEST is refused.
        if (size <= 35)
            return false;
        const size_t count = ReadU16LE(data + 24);
        return size == 28 + 8 * count;
    }
    default:
        return false;
    }
}

// Types whose source may be anyone: the peer's address is what the exchange finds out.
bool IsPeerType(WORD type)
{
    return type == MMOPEN || type == MMACKOPEN || type == MMSYNCADDR;
}

Check Refuse(Refusal refusal, DWORD error)
{
    return Check{refusal, error};
}

}  // namespace

Check CheckDatagram(const BYTE* data, size_t size, const BYTE* sessionId, DWORD connectionId, bool isClient,
                    bool fromServer, Datagram* out)
{
    // The size is checked first so every later header read (+2..+23) stays inside data; the length
    // field at +0 must equal the received size exactly.
    if (!data || size < kHeaderSize || ReadU16LE(data) != size)
        return Refuse(Refusal::SizeMismatch, 10040);
    if (std::memcmp(data + 4, sessionId, kSessionIdSize) != 0 || ReadU32LE(data + 20) != connectionId)
        return Refuse(Refusal::IdMismatch, 12);
    const WORD type = ReadU16LE(data + 2);
    if (!IsReceivable(type))
        return Refuse(Refusal::InvalidType, 13);
    if (!SizeFitsType(type, data, size))
        return Refuse(Refusal::TypeSizeMismatch, 13);
    // Reading +34 stays inside the datagram, since SizeFitsType already held these types to 36
    // bytes.
    if ((type == MMREQOPEN || type == MMREQOPENSEND) && ReadU16LE(data + 34) > kMaxOpenPorts)
        return Refuse(Refusal::TooManyPorts, 13);
    if (type == MMSYNCADDR && !isClient)
        return Refuse(Refusal::SyncAddrToServerSide, 13);
    if (type == RESERVED10)
        return Refuse(Refusal::Reserved, 1);
    // MMOPEN, MMACKOPEN and MMSYNCADDR pass from any source; every other type must come from the
    // server.
    if (!IsPeerType(type) && !fromServer)
        return Refuse(Refusal::ControlFromInvalidAddress, 10049);

    Datagram parsed;
    parsed.type = type;
    parsed.size = size;
    switch (type) {
    case REQTCPLISTEN:
    case REQTCPCONN:
        parsed.endpoint = ReadEndpoint(data + 24);
        parsed.wait = ReadU16LE(data + 32);
        break;
    case MMREQOPEN:
    case MMREQOPENSEND:
        parsed.endpoint = ReadEndpoint(data + 24);
        parsed.portStep = ReadU16LE(data + 32);
        parsed.portCount = ReadU16LE(data + 34);
        break;
    case MMACKOPEN:
    case MMSYNCADDR:
        parsed.endpoint = ReadEndpoint(data + 24);
        break;
    case REQANSTEST:
        // SizeFitsType tied the count to the size, and the size to at most the buffer
        // when it came from a socket; the cap keeps any other caller inside the array.
        parsed.testCount = ReadU16LE(data + 24);
        if (parsed.testCount > kMaxTestEntries)
            return Refuse(Refusal::TypeSizeMismatch, 13);
        for (size_t i = 0; i < parsed.testCount; ++i)
            parsed.tests[i] = ReadEndpoint(data + 28 + 8 * i);
        break;
    default:
        break;
    }
    // A null out makes this a check alone; parsed is copied out only once every refusal has been
    // passed.
    if (out)
        *out = parsed;
    return Check{};
}

void WriteHeader(BYTE* out, WORD length, WORD type, const BYTE* sessionId, DWORD connectionId)
{
    WriteU16LE(out, length);
    WriteU16LE(out + 2, type);
    std::memcpy(out + 4, sessionId, kSessionIdSize);
    WriteU32LE(out + 20, connectionId);
}

void ReuseHeader(BYTE* out, const BYTE* received, WORD length, WORD type)
{
    // Bytes +4..+23 (session and connection id) are taken over; when the reply is built in the
    // received buffer itself they are already in place.
    if (out != received)
        std::memcpy(out + 4, received + 4, kHeaderSize - 4);
    WriteU16LE(out, length);
    WriteU16LE(out + 2, type);
}

size_t BuildConnect(BYTE* out, const BYTE* sessionId, DWORD connectionId, WORD mask, const Endpoint& local)
{
    // The mask is ORed into the type, so kRoleMask gives 0x8000 | 17 = 0x8011.
    WriteHeader(out, kSizeRequest, MMCONNECT | mask, sessionId, connectionId);
    WriteEndpoint(out + 24, local);
    WriteU16LE(out + 32, kConnectVersion);
    WriteU16LE(out + 34, 0);
    return kSizeRequest;
}

size_t BuildResult(BYTE* out, const BYTE* sessionId, DWORD connectionId, WORD mask, DWORD code)
{
    WriteHeader(out, kSizeAnswer, MMRESULT | mask, sessionId, connectionId);
    WriteU32LE(out + 24, code);
    return kSizeAnswer;
}

size_t BuildBare(BYTE* out, const BYTE* received, WORD type)
{
    ReuseHeader(out, received, kSizeBare, type);
    return kSizeBare;
}

size_t BuildWithEndpoint(BYTE* out, const BYTE* received, WORD type, const Endpoint& endpoint)
{
    ReuseHeader(out, received, kSizeAddress, type);
    WriteEndpoint(out + 24, endpoint);
    return kSizeAddress;
}

size_t BuildListenAnswer(BYTE* out, const BYTE* received, WORD mask, in_port_t port)
{
    ReuseHeader(out, received, kSizeAnswer, ANSTCPLISTEN | mask);
    // The port stays in network order here, unlike the little-endian header fields.
    std::memcpy(out + 24, &port, 2);
    out[26] = 0;
    out[27] = 0;
    return kSizeAnswer;
}

size_t BuildTcpAnswer(BYTE* out, const BYTE* received, WORD type, bool ok)
{
    ReuseHeader(out, received, kSizeAnswer, type);
    out[24] = ok ? 1 : 0;
    out[25] = out[26] = out[27] = 0;
    return kSizeAnswer;
}

WORD OpenPort(WORD first, WORD step, size_t index)
{
    // Wraps modulo 65536: first 65530, step 4, index 2 gives 65538, stored as 2; first 40000, step
    // 2, index 3 gives 40006.
    return static_cast<WORD>(first + static_cast<WORD>(step * index));
}

}  // namespace mmwire
