"""The binary layer of a session: channel frames, control messages and session
packets, all little-endian.

  frame            u32 channel tag, u32 data length n (at most MAX_FRAME_DATA),
                   n data bytes; tags are four letters read as a little-endian
                   u32 (RCTL travels as 4C 54 43 52), 1 is the control channel
  control message  (the data of channel 1) u32 type, u32 length including
                   these 8 bytes, the body: 1 pause, 2 pause acknowledged,
                   3 resume, 4 bandwidth report (u64 bytes, u64 time, u64 time
                   units per second; length 32), 5 keep-alive
  session packet   (the bytes of a session channel) u32 type, u32 length
                   including these 8 bytes, the body; packets may span frames
                   and a frame may hold several

The decoders take bytes as they come and hand out whole units; what breaks the
rules raises FramingError.
"""

import struct

MAX_FRAME_DATA = 5840
CONTROL_TAG = 1
MAX_CONTROL = 256
# The client's bound on one packet (an uncompressed 3840x2160x32 delta is ~34 MB).
MAX_PACKET = 64 * 1024 * 1024

PAUSE, PAUSE_ACK, RESUME, BANDWIDTH, KEEPALIVE = 1, 2, 3, 4, 5

CHANNELS = ("RCTL", "CRSR", "PRNT", "CLIP", "PROG")


class FramingError(Exception):
    """Bytes that break the frame, control or packet rules."""


def tag_of(name):
    """The tag of a channel name (RCTL ...), CTRL for the control channel, or a
    number (decimal or 0x...)."""
    upper = name.upper()
    if upper == "CTRL":
        return CONTROL_TAG
    if upper in CHANNELS:
        return struct.unpack("<I", upper[::-1].encode("ascii"))[0]
    try:
        value = int(name, 0)
    except ValueError:
        raise ValueError("unknown channel %r" % name)
    if not 0 <= value <= 0xFFFFFFFF:
        raise ValueError("channel tag out of range: %r" % name)
    return value


def name_of(tag):
    """The channel's name, or its number in hex."""
    if tag == CONTROL_TAG:
        return "CTRL"
    text = struct.pack("<I", tag)[::-1]
    if all(0x41 <= b <= 0x5A for b in text):
        return text.decode("ascii")
    return "0x%08X" % tag


def u32(*values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def frame(tag, data, length=None):
    """One frame; `length` writes another length field than the data's."""
    return u32(tag, len(data) if length is None else length) + bytes(data)


def frames(tag, data, sizes=None):
    """The data cut into frames: at the given sizes (the rest in a last frame),
    and never more than MAX_FRAME_DATA in one. Linear in the data's size: the
    pieces are views, copied once into their frames."""
    view = memoryview(bytes(data))
    pieces, at = [], 0
    for size in sizes or ():
        pieces.append(view[at:at + size])
        at += size
    while at < len(view) or not pieces:
        pieces.append(view[at:at + MAX_FRAME_DATA])
        at += MAX_FRAME_DATA
    out = []
    for piece in pieces:
        for start in range(0, max(len(piece), 1), MAX_FRAME_DATA):
            out.append(frame(tag, piece[start:start + MAX_FRAME_DATA]))
    return out


def frame_bytes(tag, data, sizes=None):
    """frames() as one byte string, for a single write."""
    return b"".join(frames(tag, data, sizes))


def packet(kind, body=b"", length=None):
    """A session packet; `length` writes another length field than the true one."""
    return u32(kind, 8 + len(body) if length is None else length) + bytes(body)


def control(kind, body=b"", length=None):
    return packet(kind, body, length)


def bandwidth_report(byte_count, time, units_per_second):
    return control(BANDWIDTH, struct.pack("<QQQ", byte_count, time, units_per_second))


def bandwidth_for(bits_per_second):
    """A report from which the client computes exactly this rate."""
    return bandwidth_report(bits_per_second, 8000, 1000)


class FrameDecoder:
    """Cuts a byte stream into (tag, data) frames."""

    def __init__(self):
        self.buffer = bytearray()

    def feed(self, data):
        self.buffer += data
        out = []
        while len(self.buffer) >= 8:
            tag, length = struct.unpack_from("<II", self.buffer)
            if length > MAX_FRAME_DATA:
                raise FramingError("frame of %d bytes on %s" % (length, name_of(tag)))
            if len(self.buffer) < 8 + length:
                break
            out.append((tag, bytes(self.buffer[8:8 + length])))
            del self.buffer[:8 + length]
        return out

    def needed(self):
        """Bytes still missing from the frame in progress (8 for a new header)."""
        if len(self.buffer) < 8:
            return 8 - len(self.buffer)
        length = struct.unpack_from("<I", self.buffer, 4)[0]
        return 8 + length - len(self.buffer)


class UnitAssembler:
    """Reassembles length-prefixed units (packets or control messages) of one
    channel from its frames' data: feed() returns the whole units as
    (type, length, bytes)."""

    def __init__(self, minimum=8, maximum=MAX_PACKET):
        self.buffer = bytearray()
        self.minimum = minimum
        self.maximum = maximum

    def feed(self, data):
        self.buffer += data
        out = []
        while len(self.buffer) >= 8:
            kind, length = struct.unpack_from("<II", self.buffer)
            if not self.minimum <= length <= self.maximum:
                raise FramingError("unit of type %d announces %d bytes" % (kind, length))
            if len(self.buffer) < length:
                break
            out.append((kind, length, bytes(self.buffer[:length])))
            del self.buffer[:length]
        return out

    def pending(self):
        return len(self.buffer)
