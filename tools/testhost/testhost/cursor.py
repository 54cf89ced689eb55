"""The host's cursor shapes, little-endian 32-bit fields:

  103 CURSORSHAPE              type, length, width, height, hot x, hot y,
                               csize, usize, then csize bytes of zlib stream
  114 CURSORSHAPE with a slot  the same with the cache slot (0..31) before
                               the stream
  115 CURSORSHAPE_USE_CACHE    type, length 12, slot

The inflated image is width x height pixels of 3 bytes, bottom row first;
the pixel EA EF BE is transparent.
"""

import struct
import zlib

CURSORSHAPE = 103
CURSORSHAPE_CACHE = 114
CURSORSHAPE_USE_CACHE = 115
TRANSPARENT = b"\xea\xef\xbe"


def parse_size(text):
    """(width, height) of 'WxH' (any 32-bit numbers: hostile sizes are allowed)."""
    parts = text.lower().split("x")
    if len(parts) != 2:
        raise ValueError("a cursor size is WIDTHxHEIGHT")
    width, height = (int(p, 0) for p in parts)
    if not (0 <= width <= 0xFFFFFFFF and 0 <= height <= 0xFFFFFFFF):
        raise ValueError("a cursor side is a 32-bit number")
    return width, height


def pattern(width, height):
    """A shape that shows its rows: a transparent border, opaque inside."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            if x in (0, width - 1) or y in (0, height - 1):
                row += TRANSPARENT
            else:
                row += bytes(((x * 37) & 0xFF, (y * 59) & 0xFF, ((x + y) * 11) & 0xFF))
        rows.append(bytes(row))
    return b"".join(rows)


def shape_body(width, height, hot, image, slot=None, usize=None):
    """The body of a 103 (slot None) or 114 after type and length."""
    stream = zlib.compress(image)
    fields = [width, height, hot[0] & 0xFFFFFFFF, hot[1] & 0xFFFFFFFF, len(stream),
              len(image) if usize is None else usize]
    if slot is not None:
        fields.append(slot)
    return struct.pack("<%dI" % len(fields), *fields) + stream
