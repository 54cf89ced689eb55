"""Segments between the xtcp datagram format and real IPv4/TCP packets.

An xtcp datagram names its two ends by the UDP path (its own address and the shim's);
the kernel must see the TUN's addresses and its listener's port instead. Going to the
kernel, the marker bit goes, the header checksum covers the header only and the TCP
checksum is computed over the pseudo-header; coming back, the marker returns, the TCP
checksum field is 0 and the header checksum covers the whole datagram (the stack's rule,
segpeer/wire.py). Both checksums are computed afresh: every field they cover may change.
"""

import os
import socket
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "segpeer"))
from segpeer import wire  # noqa: E402

IP_HDRLEN = wire.IP_HDRLEN
SUM_OFFSET = 10
TCP_SUM_OFFSET = IP_HDRLEN + 16
SPORT_OFFSET = IP_HDRLEN
DPORT_OFFSET = IP_HDRLEN + 2
DF_BYTE = 0x40  # the don't-fragment bit in byte 6


class Ends:
    """The addresses and ports one direction writes into a packet (None: left as it is)."""

    def __init__(self, src, dst, sport=None, dport=None):
        self.src = socket.inet_aton(src)
        self.dst = socket.inet_aton(dst)
        self.sport = sport
        self.dport = dport


def _rewrite_ends(packet, ends):
    packet[12:16] = ends.src
    packet[16:20] = ends.dst
    if ends.sport is not None:
        struct.pack_into("!H", packet, SPORT_OFFSET, ends.sport)
    if ends.dport is not None:
        struct.pack_into("!H", packet, DPORT_OFFSET, ends.dport)


def _tcp_header_fits(packet):
    offset = (packet[IP_HDRLEN + 12] >> 4) * 4
    return offset >= wire.TCP_HDRLEN and IP_HDRLEN + offset <= len(packet)


def tcp_checksum(packet):
    """The TCP checksum of an IPv4 packet with a 20-byte header (its own field taken as 0)."""
    segment = bytearray(packet[IP_HDRLEN:])
    struct.pack_into("!H", segment, 16, 0)
    pseudo = bytes(packet[12:20]) + struct.pack("!BBH", 0, wire.PROTO_TCP, len(segment))
    return wire.checksum(pseudo + bytes(segment))


def to_kernel(datagram, ends):
    """The IPv4 packet for the TUN device of an xtcp datagram, or None when the stack's
    receive filter would refuse the datagram (or its TCP header does not fit)."""
    if wire.check(datagram) is not None or not _tcp_header_fits(datagram):
        return None
    packet = bytearray(datagram)
    _rewrite_ends(packet, ends)
    packet[6] &= DF_BYTE  # no marker, no fragment
    packet[7] = 0
    struct.pack_into("!H", packet, TCP_SUM_OFFSET, tcp_checksum(packet))
    struct.pack_into("!H", packet, SUM_OFFSET, 0)
    struct.pack_into("!H", packet, SUM_OFFSET, wire.checksum(bytes(packet[:IP_HDRLEN])))
    return bytes(packet)


def is_tcp_syn(packet):
    """Whether an IPv4 packet from the TUN device is a TCP SYN without ACK."""
    return (len(packet) >= wire.MIN_DATAGRAM and packet[0] == 0x45 and packet[9] == wire.PROTO_TCP
            and packet[IP_HDRLEN + 13] & 0x12 == 0x02)


def to_xtcp(packet, ends):
    """The xtcp datagram of an IPv4/TCP packet read from the TUN device, or None for
    anything else (other protocols, IP options, fragments, a length that does not match)."""
    if len(packet) < wire.MIN_DATAGRAM or packet[0] != 0x45 or packet[9] != wire.PROTO_TCP:
        return None
    if struct.unpack_from("!H", packet, 2)[0] != len(packet) or struct.unpack_from("!H", packet, 6)[0] & 0x3FFF:
        return None
    if not _tcp_header_fits(packet):
        return None
    datagram = bytearray(packet)
    _rewrite_ends(datagram, ends)
    datagram[6] &= DF_BYTE
    datagram[7] = wire.MARK
    struct.pack_into("!H", datagram, TCP_SUM_OFFSET, 0)
    struct.pack_into("!H", datagram, SUM_OFFSET, 0)
    struct.pack_into("!H", datagram, SUM_OFFSET, wire.checksum(bytes(datagram)))
    return bytes(datagram)
