"""The clipboard packets of a session, on channel CLIP, little-endian:

  203 AUTOCLIPBOARD (both ways)   u32 type, u32 length = 24 + carried,
                                  u32 carried bytes (the zlib stream's size when
                                  compressed), u32 uncompressed size,
                                  u32 compressed (1: zlib), u32 format, the data
  304 WANTAUTOCLIPBOARD           u32 type, u32 length 12, u32 the largest
                                  clipboard size the sender takes

Format 13 is UTF-16LE text with a terminating zero unit; format 1 (toward a
Windows 9x host) UTF-8 text without one.
"""

import struct
import zlib

AUTOCLIPBOARD = 203
WANTAUTOCLIPBOARD = 304
UNICODE_TEXT = 13
TEXT = 1
OFFER = 0x10000


def utf16_text(text):
    """Format 13 data of a text: UTF-16LE and a zero unit."""
    return text.encode("utf-16-le") + b"\0\0"


def autoclipboard_body(data, compressed=False, fmt=UNICODE_TEXT, usize=None, carried=None):
    """The body of a 203 (what follows type and length) carrying the data,
    as a zlib stream when compressed; usize and carried write other sizes than
    the true ones."""
    payload = zlib.compress(data) if compressed else bytes(data)
    return struct.pack("<4I", len(payload) if carried is None else carried, len(data) if usize is None else usize,
                       1 if compressed else 0, fmt) + payload


def want_body(largest=OFFER):
    return struct.pack("<I", largest)


def decode_autoclipboard(unit):
    """(format, compressed, uncompressed size, data) of a whole 203 packet as
    the client sent it, the data inflated; ValueError when it breaks the rules."""
    if len(unit) < 24:
        raise ValueError("203 of %d bytes" % len(unit))
    _, length, carried, usize, compressed, fmt = struct.unpack_from("<6I", unit)
    if length != len(unit) or length != 24 + carried:
        raise ValueError("203 of %d bytes announces %d carried in %d" % (len(unit), carried, length))
    payload = unit[24:]
    if compressed:
        inflater = zlib.decompressobj()
        try:
            data = inflater.decompress(payload)
        except zlib.error as err:
            raise ValueError("203 zlib stream: %s" % err)
        if not inflater.eof or inflater.unused_data:
            raise ValueError("203 zlib stream not whole")
    else:
        data = payload
    if len(data) != usize:
        raise ValueError("203 data of %d bytes announced as %d" % (len(data), usize))
    return fmt, bool(compressed), usize, data
