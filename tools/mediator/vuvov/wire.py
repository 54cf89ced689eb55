"""VuvovEvazo datagram format: the 24-byte header and the typed payloads.

Header (all datagrams, to and from the mediator and between the two sides):
    +0  u16 LE  total length of the datagram
    +2  u16 LE  type; the non-client (host) side sets bit 15 on the types it
                sends to the mediator (3, 4, 6, 17, 20, 21) and on ANSTEST (9)
    +4  16      session id, compared byte for byte
    +20 u32 LE  connection id
IPv4 addresses and ports inside payloads are in network byte order; counts,
steps and waits are little-endian.  Every parser checks the length before it
reads a field.
"""

import ipaddress
import struct

HEADER_LEN = 24
RECV_BUFFER = 92          # the largest datagram a side accepts
ROLE_MASK = 0x8000        # set by the non-client side on its mediator datagrams
SID_LEN = 16

MMABORT = 0
REQTCPLISTEN = 2
ANSTCPLISTEN = 3
ANSTCPACCEPT = 4
REQTCPCONN = 5
ANSTCPCONN = 6
TCPCANCEL = 7
REQANSTEST = 8
ANSTEST = 9
RESERVED10 = 10
MMREQOPEN = 12
MMOPEN = 14
MMACKOPEN = 15
MMSYNCADDR = 16
MMCONNECT = 17
MMREQOPENSEND = 19
MMOPENSENT = 20
MMRESULT = 21

NAMES = {
    MMABORT: "MMABORT", REQTCPLISTEN: "REQTCPLISTEN", ANSTCPLISTEN: "ANSTCPLISTEN",
    ANSTCPACCEPT: "ANSTCPACCEPT", REQTCPCONN: "REQTCPCONN", ANSTCPCONN: "ANSTCPCONN",
    TCPCANCEL: "TCPCANCEL", REQANSTEST: "REQANSTEST", ANSTEST: "ANSTEST",
    RESERVED10: "RESERVED10", MMREQOPEN: "MMREQOPEN", MMOPEN: "MMOPEN",
    MMACKOPEN: "MMACKOPEN", MMSYNCADDR: "MMSYNCADDR", MMCONNECT: "MMCONNECT",
    MMREQOPENSEND: "MMREQOPENSEND", MMOPENSENT: "MMOPENSENT", MMRESULT: "MMRESULT",
}

# Types a side accepts and the exact length of each (REQANSTEST is 28 + 8n).
SIDE_ACCEPTS = {MMABORT: 24, TCPCANCEL: 24, RESERVED10: 24, MMOPEN: 24,
                REQTCPLISTEN: 36, REQTCPCONN: 36, MMREQOPEN: 36, MMREQOPENSEND: 36,
                MMACKOPEN: 32, MMSYNCADDR: 32, REQANSTEST: None}
# Types the mediator accepts (bare type, role bit removed) and their lengths.
MEDIATOR_ACCEPTS = {MMCONNECT: 36, MMOPENSENT: 24, MMRESULT: 28,
                    ANSTCPLISTEN: 28, ANSTCPACCEPT: 28, ANSTCPCONN: 28, ANSTEST: 24}
# Types that carry the role bit when the non-client side sends them.
MASKED_TYPES = {ANSTCPLISTEN, ANSTCPACCEPT, ANSTCPCONN, ANSTEST, MMCONNECT,
                MMOPENSENT, MMRESULT}
MAX_OPEN_PORTS = 8
MAX_TEST_ENTRIES = 8


class WireError(ValueError):
    """A datagram that fails a check; `code` is the error number a side records."""

    def __init__(self, code, reason):
        super().__init__(reason)
        self.code = code
        self.reason = reason


class Datagram:
    """A parsed datagram: header fields plus the payload bytes after them."""

    __slots__ = ("length", "raw_type", "sid", "cid", "payload")

    def __init__(self, length, raw_type, sid, cid, payload):
        self.length = length
        self.raw_type = raw_type
        self.sid = sid
        self.cid = cid
        self.payload = payload

    @property
    def type(self):
        return self.raw_type & ~ROLE_MASK

    @property
    def masked(self):
        return bool(self.raw_type & ROLE_MASK)

    @property
    def name(self):
        return NAMES.get(self.type, "type %u" % self.type)


def addr_bytes(address):
    """Dotted IPv4 text to its 4 network-order bytes."""
    return ipaddress.IPv4Address(address).packed


def parse_networks(texts):
    """IPv4 networks ("172.31.0.0/16") from their texts; ValueError on a bad one."""
    return tuple(ipaddress.IPv4Network(text) for text in texts or ())


def is_allowed(address, networks=()):
    """Whether dotted IPv4 text names a loopback address or one inside `networks`,
    the addresses a test explicitly made (network namespaces of its own)."""
    try:
        ip = ipaddress.IPv4Address(address)
    except ValueError:
        return False
    return ip.is_loopback or any(ip in network for network in networks)


def addr_text(data):
    if len(data) != 4:
        raise WireError(13, "address field is not 4 bytes")
    return str(ipaddress.IPv4Address(bytes(data)))


def header(length, raw_type, sid, cid):
    if len(sid) != SID_LEN:
        raise ValueError("session id must be 16 bytes")
    return struct.pack("<HH", length, raw_type) + bytes(sid) + struct.pack("<I", cid & 0xFFFFFFFF)


def parse_header(data):
    """Checks size and length field; returns a Datagram (type not yet checked)."""
    if len(data) < HEADER_LEN:
        raise WireError(10040, "size mismatch (shorter than the header)")
    length, raw_type = struct.unpack_from("<HH", data, 0)
    if length != len(data):
        raise WireError(10040, "size mismatch (length field %u, received %u)" % (length, len(data)))
    sid = bytes(data[4:20])
    (cid,) = struct.unpack_from("<I", data, 20)
    return Datagram(length, raw_type, sid, cid, bytes(data[HEADER_LEN:]))


def check_side_type(dgram):
    """Type and size checks a side applies to a received datagram (bare type)."""
    t = dgram.raw_type
    if t not in SIDE_ACCEPTS:
        raise WireError(13, "invalid type: %u" % t)
    want = SIDE_ACCEPTS[t]
    if want is None:  # REQANSTEST: more than 35 bytes and exactly 28 + 8n
        if dgram.length <= 35 or (dgram.length - 28) % 8 != 0:
            raise WireError(13, "type: %u, size mismatch" % t)
        count = struct.unpack_from("<H", dgram.payload, 0)[0]
        if count < 1 or count > MAX_TEST_ENTRIES or dgram.length != 28 + 8 * count:
            raise WireError(13, "type: %u, size mismatch" % t)
    elif dgram.length != want:
        raise WireError(13, "type: %u, size mismatch" % t)
    if t in (MMREQOPEN, MMREQOPENSEND) and open_request(dgram)[3] > MAX_OPEN_PORTS:
        raise WireError(13, "too many ports")


def check_mediator_type(dgram):
    """Type and size checks the mediator applies (role bit allowed)."""
    t = dgram.type
    if dgram.masked and t not in MASKED_TYPES:
        raise WireError(13, "role bit on type %u" % t)
    want = MEDIATOR_ACCEPTS.get(t)
    if want is None:
        raise WireError(13, "invalid type: %u" % dgram.raw_type)
    if dgram.length != want:
        raise WireError(13, "type: %u, size mismatch" % t)


def _addr_port(payload, offset=0):
    if len(payload) < offset + 6:
        raise WireError(13, "payload too short for an address")
    address = addr_text(payload[offset:offset + 4])
    (port,) = struct.unpack_from("!H", payload, offset + 4)
    return address, port


# Builders.  Each returns the complete datagram bytes.

def mmconnect(sid, cid, address, port, masked):
    body = addr_bytes(address) + struct.pack("!H", port) + b"\0\0" + struct.pack("<H", 6) + b"\0\0"
    t = MMCONNECT | (ROLE_MASK if masked else 0)
    return header(36, t, sid, cid) + body


def parse_mmconnect(dgram):
    address, port = _addr_port(dgram.payload)
    return address, port


def open_request_bytes(sid, cid, address, first_port, step, count, raw_type=MMREQOPEN):
    body = (addr_bytes(address) + struct.pack("!H", first_port) + b"\0\0"
            + struct.pack("<HH", step & 0xFFFF, count & 0xFFFF))
    return header(36, raw_type, sid, cid) + body


def open_request(dgram):
    """MMREQOPEN / MMREQOPENSEND payload: (address, first port, step, count)."""
    if len(dgram.payload) != 12:
        raise WireError(13, "type: %u, size mismatch" % dgram.raw_type)
    address, first = _addr_port(dgram.payload)
    step, count = struct.unpack_from("<HH", dgram.payload, 8)
    return address, first, step, count


def open_ports(first, step, count):
    """The ports an open request names: p(0) = first, p(i+1) = p(i) + step (16-bit)."""
    ports, port = [], first
    for _ in range(count):
        ports.append(port)
        port = (port + step) & 0xFFFF
    return ports


def bare(dgram_bytes, new_type, length=HEADER_LEN):
    """Reuses a received header with another type and length (no payload)."""
    return struct.pack("<HH", length, new_type) + bytes(dgram_bytes[4:HEADER_LEN])


def with_address(dgram_bytes, new_type, address, port):
    """A 32-byte datagram (MMACKOPEN, MMSYNCADDR) reusing a received header."""
    return bare(dgram_bytes, new_type, 32) + addr_bytes(address) + struct.pack("!H", port) + b"\0\0"


def address_payload(dgram):
    """MMACKOPEN / MMSYNCADDR payload: (address, port)."""
    return _addr_port(dgram.payload)


def mmresult(sid, cid, code, masked):
    t = MMRESULT | (ROLE_MASK if masked else 0)
    return header(28, t, sid, cid) + struct.pack("<I", code & 0xFFFFFFFF)


def parse_u32(dgram):
    if len(dgram.payload) < 4:
        raise WireError(13, "payload too short")
    return struct.unpack_from("<I", dgram.payload, 0)[0]


def simple(sid, cid, raw_type):
    return header(HEADER_LEN, raw_type, sid, cid)


def answer(dgram_bytes, raw_type, value, port_field=False):
    """ANSTCPLISTEN (port, network order) or ANSTCPACCEPT / ANSTCPCONN (byte)."""
    if port_field:
        body = struct.pack("!H", value) + b"\0\0"
    else:
        body = bytes([value & 0xFF]) + b"\0\0\0"
    return bare(dgram_bytes, raw_type, 28) + body


def test_entries(dgram):
    """REQANSTEST entries: list of (address, port)."""
    (count,) = struct.unpack_from("<H", dgram.payload, 0)
    entries = []
    for i in range(count):
        entries.append(_addr_port(dgram.payload, 4 + 8 * i))
    return entries


def parse_sid(text):
    """32 hex digits to the 16-byte session id."""
    data = bytes.fromhex(text)
    if len(data) != SID_LEN:
        raise ValueError("session id must be 32 hex digits")
    return data
