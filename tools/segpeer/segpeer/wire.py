"""Datagrams of the xtcp stack, built and parsed by hand with struct.

A datagram is a 20-byte IPv4-format header, a TCP header with options, and the data.
Rules of the format:
  * byte 7 (low byte of the fragment field) carries the marker 0x80;
  * the header checksum (bytes 10-11) is the Internet checksum of the WHOLE datagram,
    computed with itself and the TCP checksum field (bytes 36-37) set to 0;
  * the TCP checksum field is sent as 0;
  * a datagram without the marker and with checksum 0 is taken unchecked.
"""

import dataclasses
import socket
import struct

IP_HDRLEN = 20
TCP_HDRLEN = 20
MIN_DATAGRAM = IP_HDRLEN + TCP_HDRLEN
MARK = 0x80
PROTO_TCP = 6

FLAG_BITS = (("F", 0x01), ("S", 0x02), ("R", 0x04), ("P", 0x08), ("A", 0x10), ("U", 0x20))

_IP = struct.Struct("!BBHHHBBH4s4s")
_TCP = struct.Struct("!HHIIBBHHH")


class FormatError(ValueError):
    """A datagram or a description that does not fit the format."""


def checksum(data):
    """RFC 1071: one's complement of the one's-complement sum of big-endian 16-bit words."""
    if len(data) % 2:
        data = bytes(data) + b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def flags_text(bits):
    return "".join(letter for letter, bit in FLAG_BITS if bits & bit) or "-"


def parse_flags(text):
    bits = 0
    for letter in text:
        if letter == "-":
            continue
        for name, bit in FLAG_BITS:
            if name == letter.upper():
                bits |= bit
                break
        else:
            raise FormatError("unknown flag %r" % letter)
    return bits


def encode_options(text):
    """'mss=1348,ws=2,sackok,ts=5:0,sack=100-200:300-400,nop,eol,raw=0a0b' to bytes,
    padded with NOPs to a multiple of 4."""
    out = bytearray()
    for item in filter(None, (part.strip() for part in (text or "").split(","))):
        name, _, value = item.partition("=")
        if name == "mss":
            out += struct.pack("!BBH", 2, 4, int(value, 0))
        elif name == "ws":
            out += struct.pack("!BBB", 3, 3, int(value, 0))
        elif name == "sackok":
            out += b"\x04\x02"
        elif name == "ts":
            tsval, _, tsecr = value.partition(":")
            out += struct.pack("!BBII", 8, 10, int(tsval, 0), int(tsecr or "0", 0))
        elif name == "sack":
            blocks = [block.split("-") for block in value.split(":") if block]
            out += struct.pack("!BB", 5, 2 + 8 * len(blocks))
            for start, end in blocks:
                out += struct.pack("!II", int(start, 0), int(end, 0))
        elif name == "nop":
            out += b"\x01"
        elif name == "eol":
            out += b"\x00"
        elif name == "raw":
            out += bytes.fromhex(value)
        else:
            raise FormatError("unknown option %r" % name)
    while len(out) % 4:
        out += b"\x01"
    return bytes(out)


def decode_options(raw):
    """Option bytes to the text form of encode_options (NOP padding shown as 'nop')."""
    items = []
    i = 0
    while i < len(raw):
        kind = raw[i]
        if kind == 0:
            items.append("eol")
            break
        if kind == 1:
            items.append("nop")
            i += 1
            continue
        if i + 1 >= len(raw) or raw[i + 1] < 2 or i + raw[i + 1] > len(raw):
            items.append("bad=" + raw[i:].hex())
            break
        length = raw[i + 1]
        body = raw[i + 2:i + length]
        if kind == 2 and length == 4:
            items.append("mss=%d" % struct.unpack("!H", body)[0])
        elif kind == 3 and length == 3:
            items.append("ws=%d" % body[0])
        elif kind == 4 and length == 2:
            items.append("sackok")
        elif kind == 8 and length == 10:
            items.append("ts=%d:%d" % struct.unpack("!II", body))
        elif kind == 5 and (length - 2) % 8 == 0:
            pairs = [struct.unpack("!II", body[j:j + 8]) for j in range(0, len(body), 8)]
            items.append("sack=" + ":".join("%d-%d" % pair for pair in pairs))
        else:
            items.append("raw=" + raw[i:i + length].hex())
        i += length
    return ",".join(items)


@dataclasses.dataclass
class Segment:
    """One datagram's fields. Header fields left None are filled by build()."""
    src: str = "127.0.0.1"
    dst: str = "127.0.0.1"
    sport: int = 0
    dport: int = 0
    seq: int = 0
    ack: int = 0
    flags: int = 0
    win: int = 65535
    urp: int = 0
    options: bytes = b""
    data: bytes = b""
    tos: int = 0
    ident: int = 0
    off: int = 0x4000
    ttl: int = 64
    proto: int = PROTO_TCP
    mark: bool = True
    version: int = 4
    ihl: int = 5
    total_length: int = None
    data_offset: int = None
    tcp_sum: int = 0
    ip_sum: int = None   # None: by the rule; an int: exactly this value

    def text(self):
        return ("id=%d off=0x%04x ttl=%d src=%s dst=%s sport=%d dport=%d seq=%d ack=%d flags=%s win=%d "
                "urp=%d opts=%s len=%d data=%s" % (
                    self.ident, self.off, self.ttl, self.src, self.dst, self.sport, self.dport, self.seq,
                    self.ack, flags_text(self.flags), self.win, self.urp, decode_options(self.options) or "-",
                    len(self.data), self.data.hex() or "-"))


def build(seg):
    """The datagram bytes of a segment."""
    if len(seg.options) % 4 or len(seg.options) > 40:
        raise FormatError("options must be a multiple of 4 bytes, at most 40")
    data_offset = seg.data_offset if seg.data_offset is not None else (TCP_HDRLEN + len(seg.options)) // 4
    total = IP_HDRLEN + TCP_HDRLEN + len(seg.options) + len(seg.data)
    total_length = seg.total_length if seg.total_length is not None else total
    off = (seg.off & ~0x60) | MARK if seg.mark else seg.off & ~MARK
    ip_header = _IP.pack((seg.version << 4) | seg.ihl, seg.tos, total_length & 0xFFFF, seg.ident & 0xFFFF,
                         off & 0xFFFF, seg.ttl, seg.proto, 0, socket.inet_aton(seg.src), socket.inet_aton(seg.dst))
    tcp_header = _TCP.pack(seg.sport, seg.dport, seg.seq & 0xFFFFFFFF, seg.ack & 0xFFFFFFFF, (data_offset & 0xF) << 4,
                           seg.flags, seg.win, 0, seg.urp)
    datagram = bytearray(ip_header + tcp_header + seg.options + seg.data)
    if seg.ip_sum is None:
        value = checksum(bytes(datagram)) if seg.mark else 0
    else:
        value = seg.ip_sum
    struct.pack_into("!H", datagram, 10, value)
    struct.pack_into("!H", datagram, 36, seg.tcp_sum)
    return bytes(datagram)


def check(datagram):
    """Why the stack's receive filter refuses a datagram, or None when it takes it."""
    if len(datagram) < MIN_DATAGRAM:
        return "short"
    if datagram[0] != 0x45:
        return "header"
    if struct.unpack_from("!H", datagram, 2)[0] != len(datagram):
        return "length"
    if datagram[9] != PROTO_TCP:
        return "protocol"
    stored = struct.unpack_from("!H", datagram, 10)[0]
    if not datagram[7] & MARK and stored == 0:
        return None
    zeroed = bytearray(datagram)
    struct.pack_into("!H", zeroed, 10, 0)
    if checksum(bytes(zeroed)) != stored:
        return "checksum"
    return None


def parse(datagram):
    """The segment of a datagram that passes check(); FormatError otherwise (also for a
    TCP data offset outside the datagram)."""
    reason = check(datagram)
    if reason:
        raise FormatError(reason)
    vhl, tos, total, ident, off, ttl, proto, ip_sum, src, dst = _IP.unpack_from(datagram, 0)
    sport, dport, seq, ack, offset_byte, flags, win, tcp_sum, urp = _TCP.unpack_from(datagram, IP_HDRLEN)
    data_offset = offset_byte >> 4
    header_end = IP_HDRLEN + data_offset * 4
    if data_offset < 5 or header_end > len(datagram):
        raise FormatError("offset")
    return Segment(src=socket.inet_ntoa(src), dst=socket.inet_ntoa(dst), sport=sport, dport=dport, seq=seq, ack=ack,
                   flags=flags, win=win, urp=urp, options=bytes(datagram[IP_HDRLEN + TCP_HDRLEN:header_end]),
                   data=bytes(datagram[header_end:]), tos=tos, ident=ident, off=off, ttl=ttl, proto=proto,
                   mark=bool(off & MARK), version=vhl >> 4, ihl=vhl & 0xF, total_length=total,
                   data_offset=data_offset, tcp_sum=tcp_sum, ip_sum=ip_sum)
