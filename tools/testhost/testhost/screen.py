"""The host's screen: its image in memory and the packets that describe it.

An image is a Windows device-independent bitmap in the host's format: rows
bottom row first, each padded to 4 bytes; 4 and 8 bits a pixel index a colour
table, 15 and 16 bits are BI_BITFIELDS 555 and 565, 24 and 32 bits are
blue, green, red (and a zero byte).  Every value is little-endian.

Packets (session packet bodies; the header comes from frames.packet):
  102 SCREENINIT (versions 1-3)  u32 csize, u32 usize, zlib(header, colours, pixels)
  102 SCREENINIT (version 4)     u32 csize, u32 usize, u32 clear, LZF(header, colours)
  108 LZFSCREENINIT              u32 csize, u32 usize, LZF(header, colours)
  104 SCREENDELTA                u32 csize, u32 usize, x, y, width, height,
                                 slow link, compression (0 none, 1 zlib, 2 LZF),
                                 the operation stream (as compressed)
  112 MOVES                      u32 count, u32 csize, u32 usize, compression,
                                 16-byte entries (as compressed): u16 operation
                                 (0 copy, 1 fill, 2 save), left, top, right,
                                 bottom, then the copy's source left and top or
                                 the fill colour's low and high halves, reserved

The delta encoder keeps its own copy of the screen: it writes the operations
that turn its copy into the new picture, and applies them to its copy with
its own interpreter, so the copy is what a correct client holds.

zlib comes from Python's standard library; LZF from Debian's liblzf shared
library through ctypes (the same format the client decodes).
"""

import struct
import zlib

DEPTHS = (4, 8, 15, 16, 24, 32)

COMPRESSION = {"none": 0, "zlib": 1, "lzf": 2}

_lzf = None


def _liblzf():
    """liblzf through ctypes, loaded on first use (sessions without LZF never load it)."""
    global _lzf
    if _lzf is None:
        import ctypes
        import ctypes.util
        name = ctypes.util.find_library("lzf") or "liblzf.so.1"
        lib = ctypes.CDLL(name)
        lib.lzf_compress.argtypes = (ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p, ctypes.c_uint)
        lib.lzf_compress.restype = ctypes.c_uint
        lib.lzf_decompress.argtypes = (ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p, ctypes.c_uint)
        lib.lzf_decompress.restype = ctypes.c_uint
        _lzf = lib
    return _lzf


def lzf_compress(data):
    """liblzf's block format; data that does not shrink still comes out whole."""
    data = bytes(data)
    if not data:
        raise ValueError("LZF cannot hold an empty block")
    import ctypes
    room = len(data) + len(data) // 16 + 64
    out = ctypes.create_string_buffer(room)
    n = _liblzf().lzf_compress(data, len(data), out, room)
    if n == 0:
        raise ValueError("lzf_compress failed")
    return out.raw[:n]


def lzf_decompress(data, size):
    import ctypes
    out = ctypes.create_string_buffer(max(size, 1))
    n = _liblzf().lzf_decompress(bytes(data), len(data), out, size)
    return out.raw[:n]


def stride_of(depth, width):
    return ((width * depth + 31) // 32 * 4) if depth != 15 else (2 * width + 3) & ~3


def row_bytes_of(depth, width):
    """Bytes of `width` pixels inside a row (two pixels a byte below 8 bits)."""
    if depth < 8:
        return (width + 1) // 2
    return width * (2 if depth == 15 else depth // 8)


def x_bytes_of(depth, x):
    if depth < 8:
        return x // 2
    return x * (2 if depth == 15 else depth // 8)


def unit_of(depth):
    """Bytes of one pixel in memory (1 below 8 bits: a pair of pixels)."""
    if depth <= 8:
        return 1
    return 2 if depth in (15, 16) else depth // 8


def default_palette(depth):
    """(r, g, b) entries: a 6x6x6 cube and greys for 8 bits, the 16 VGA colours for 4."""
    if depth == 4:
        base = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
                (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
                (255, 0, 255), (0, 255, 255), (255, 255, 255)]
        return base
    if depth == 8:
        cube = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
        greys = [(v, v, v) for v in range(0, 256, 256 // 40)][:40]
        return (cube + greys)[:256]
    return []


class Image:
    """A screen image of one format; `bits` is its memory."""

    def __init__(self, width, height, depth, palette=None):
        if depth not in DEPTHS:
            raise ValueError("depth %d is not one the host sends" % depth)
        if not (1 <= width <= 16384 and 1 <= height <= 16384):
            raise ValueError("size %dx%d out of range" % (width, height))
        self.width, self.height, self.depth = width, height, depth
        self.stride = stride_of(depth, width)
        self.bits = bytearray(self.stride * height)
        self.palette = list(palette if palette is not None else default_palette(depth))

    def copy(self):
        other = Image(self.width, self.height, self.depth, self.palette)
        other.bits[:] = self.bits
        return other

    def header(self):
        """The format header and its colour data."""
        compression = 3 if self.depth in (15, 16) else 0
        colours = len(self.palette) if self.depth <= 8 else 0
        head = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, self.depth, compression,
                           len(self.bits), 2835, 2835, colours, 0)
        if self.depth <= 8:
            head += b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in self.palette)
        elif self.depth == 16:
            head += struct.pack("<III", 0xF800, 0x07E0, 0x001F)
        elif self.depth == 15:
            head += struct.pack("<III", 0x7C00, 0x03E0, 0x001F)
        return head

    def pixel(self, r, g, b):
        """The bytes of one pixel of that colour (4 bits: the index in both nibbles)."""
        d = self.depth
        if d == 32:
            return bytes((b, g, r, 0))
        if d == 24:
            return bytes((b, g, r))
        if d == 16:
            return struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
        if d == 15:
            return struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
        index = self.nearest(r, g, b)
        return bytes((index << 4 | index,)) if d == 4 else bytes((index,))

    def nearest(self, r, g, b):
        best, index = None, 0
        for i, (pr, pg, pb) in enumerate(self.palette):
            dist = (pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2
            if best is None or dist < best:
                best, index = dist, i
        return index

    def row_offset(self, y):
        """Memory offset of screen row y (counted from the top)."""
        return (self.height - 1 - y) * self.stride

    def fill(self, x, y, w, h, colour):
        """A solid rectangle (clipped; below 8 bits x and w are taken even)."""
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        if x0 >= x1 or y0 >= y1:
            return
        if self.depth < 8:
            x0, x1 = x0 & ~1, min(self.width, (x1 + 1) & ~1)
        pix = colour if isinstance(colour, bytes) else self.pixel(*colour)
        start = x_bytes_of(self.depth, x0)
        data = pix * ((row_bytes_of(self.depth, x1 - x0) + len(pix) - 1) // len(pix))
        data = data[:row_bytes_of(self.depth, x1 - x0)]
        for row in range(y0, y1):
            at = self.row_offset(row) + start
            self.bits[at:at + len(data)] = data

    def put_row(self, x, y, data):
        """Raw row bytes at column x of screen row y."""
        at = self.row_offset(y) + x_bytes_of(self.depth, x)
        self.bits[at:at + len(data)] = data

    def rgb_rows(self):
        """The picture as 8-bit RGB rows, top row first, as the client's renderer shows it
        at 100 percent (masks take the top bits; no low bits are filled in)."""
        rows = []
        pal = self.palette + [(0, 0, 0)] * (256 - len(self.palette))
        for y in range(self.height):
            at = self.row_offset(y)
            raw = self.bits[at:at + self.stride]
            out = bytearray(3 * self.width)
            d = self.depth
            if d == 32 or d == 24:
                step = d // 8
                out[0::3] = raw[2:step * self.width:step]
                out[1::3] = raw[1:step * self.width:step]
                out[2::3] = raw[0:step * self.width:step]
            elif d in (15, 16):
                for i in range(self.width):
                    v = raw[2 * i] | raw[2 * i + 1] << 8
                    if d == 16:
                        out[3 * i:3 * i + 3] = bytes(((v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xF8))
                    else:
                        out[3 * i:3 * i + 3] = bytes(((v >> 7) & 0xF8, (v >> 2) & 0xF8, (v << 3) & 0xF8))
            else:
                for i in range(self.width):
                    index = raw[i] if d == 8 else (raw[i // 2] >> (0 if i & 1 else 4)) & 15
                    out[3 * i:3 * i + 3] = bytes(pal[index])
            rows.append(bytes(out))
        return rows


def write_png(path, image):
    """The image as an 8-bit RGB PNG (zlib from the standard library)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + row for row in image.rgb_rows())
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


# Screen inits.

def screeninit_zlib(image):
    data = image.header() + bytes(image.bits)
    packed = zlib.compress(data, 6)
    return struct.pack("<II", len(packed), len(data)) + packed


def screeninit_lzf(image, clear=1, with_clear_field=True):
    data = image.header()
    packed = lzf_compress(data)
    body = struct.pack("<II", len(packed), len(data))
    if with_clear_field:
        body += struct.pack("<I", clear)
    return body + packed


# Deltas.

# Longest run of one token: 255 units.
_MAX = 255
# Rows are looked at in chunks of this many units: unchanged chunks become skips,
# one-colour chunks fills, the rest literals.
_CHUNK = 64


def _tokens(kind, unit, length, data=b""):
    """Tokens for `length` bytes of one kind ('skip', 'fill', 'copy'); for a fill
    `data` is the repeated unit, for a copy the bytes."""
    out = bytearray()
    if kind == "fill":
        op = {1: 4, 2: 5, 3: 6, 4: 7}[unit]
        count = length // unit
        while count:
            n = min(count, _MAX)
            out += bytes((op, n)) + data
            count -= n
        return out
    wide = unit == 4 and length % 4 == 0
    step = 4 if wide else 1
    count = length // step
    at = 0
    while count:
        n = min(count, _MAX)
        if kind == "skip":
            out += bytes((10 if wide else 1, n))
        else:
            out += bytes((13 if wide else 3, n)) + data[at:at + n * step]
        at += n * step
        count -= n
    return out


def encode_ops(old, new, x, y, w, h):
    """The operation stream that turns rectangle (x, y, w, h) of `old` into `new`'s
    (both Images of one format), rows from the rectangle's bottom row up."""
    depth = new.depth
    unit = unit_of(depth)
    row_bytes = row_bytes_of(depth, w)
    chunk = _CHUNK * unit
    x_bytes = x_bytes_of(depth, x)
    out = bytearray()
    for row in range(y + h - 1, y - 1, -1):
        at = new.row_offset(row) + x_bytes
        a = old.bits[at:at + row_bytes]
        b = new.bits[at:at + row_bytes]
        if a == b:
            out += _tokens("skip", unit, row_bytes) if row_bytes % unit == 0 else _tokens("skip", 1, row_bytes)
            continue
        pos = 0
        while pos < row_bytes:
            end = min(pos + chunk, row_bytes)
            piece = b[pos:end]
            size = end - pos
            u = unit if size % unit == 0 else 1
            if a[pos:end] == piece:
                out += _tokens("skip", u, size)
            elif piece == piece[:u] * (size // u):
                out += _tokens("fill", u, size, piece[:u])
            else:
                out += _tokens("copy", u, size, piece)
            pos = end
    return bytes(out)


def apply_ops(image, ops, x, y, w, h):
    """The host's own interpreter of an operation stream (no back buffer)."""
    depth = image.depth
    row_bytes = row_bytes_of(depth, w)
    pos = x_bytes_of(depth, x) + image.stride * (image.height - y - h)
    i = 0
    bits = image.bits
    for _ in range(h):
        charged = 0
        while charged < row_bytes:
            op, n = ops[i], ops[i + 1]
            i += 2
            if op in (1, 2):
                pos += n
                charged += n
            elif op in (10, 12):
                pos += 4 * n
                charged += 4 * n
            elif op == 3:
                bits[pos:pos + n] = ops[i:i + n]
                i += n
                pos += n
                charged += n
            elif op == 13:
                bits[pos:pos + 4 * n] = ops[i:i + 4 * n]
                i += 4 * n
                pos += 4 * n
                charged += 4 * n
            elif op in (4, 5, 6, 7):
                size = op - 3
                bits[pos:pos + size * n] = ops[i:i + size] * n
                i += size
                pos += size * n
                charged += size * n
            else:
                charged += n
            if charged > row_bytes:
                raise ValueError("row charged %d of %d bytes" % (charged, row_bytes))
        pos += image.stride - row_bytes
    if i != len(ops):
        raise ValueError("%d bytes left after the rectangle" % (len(ops) - i))


def compress(data, compression):
    if compression == 1:
        return zlib.compress(data, 6)
    if compression == 2:
        return lzf_compress(data)
    return bytes(data)


def delta_body(ops, x, y, w, h, compression, slow_link=0):
    payload = compress(ops, compression)
    return struct.pack("<IIiiiiII", len(payload), len(ops), x, y, w, h, slow_link, compression) + payload


MOVE_COPY, MOVE_FILL, MOVE_SAVE = 0, 1, 2


def copy_entry(left, top, right, bottom, src_left, src_top):
    return (MOVE_COPY, left, top, right, bottom, src_left, src_top)


def fill_entry(image, left, top, right, bottom, rgb):
    """A fill with the colour's pixel in `image`'s format (4 bits: its index)."""
    colour = int.from_bytes(image.pixel(*rgb), "little")
    return (MOVE_FILL, left, top, right, bottom, colour & 0xFFFF, colour >> 16)


def save_entry(left, top, right, bottom):
    return (MOVE_SAVE, left, top, right, bottom, 0, 0)


def moves_body(entries, compression):
    data = b"".join(struct.pack("<8H", *entry, 0) for entry in entries)
    payload = compress(data, compression) if data else b""
    return struct.pack("<IIII", len(entries), len(payload), len(data), compression) + payload


def apply_moves(image, entries):
    """The host's own interpreter of moves (it keeps no back buffer: saves do nothing)."""
    d = image.depth
    for op, left, top, right, bottom, a, b in entries:
        size = row_bytes_of(d, right - left)
        at_x = x_bytes_of(d, left)
        if op == MOVE_COPY:
            before = bytes(image.bits)
            from_x = x_bytes_of(d, a)
            for row in range(bottom - top):
                to = image.row_offset(top + row) + at_x
                src = image.row_offset(b + row) + from_x
                image.bits[to:to + size] = before[src:src + size]
        elif op == MOVE_FILL:
            colour = (a | b << 16).to_bytes(4, "little")
            if d == 4:
                pixel = bytes(((colour[0] & 15) * 17,))
            else:
                pixel = colour[:unit_of(d)]
            data = (pixel * size)[:size]
            for row in range(top, bottom):
                at = image.row_offset(row) + at_x
                image.bits[at:at + size] = data


class DeltaEncoder:
    """Writes deltas against its own copy of the screen and keeps the copy as the
    client must hold it."""

    def __init__(self, image):
        self.copy = image.copy()

    def reset(self, image):
        self.copy = image.copy()

    def delta(self, new, rect, compression, slow_link=0):
        x, y, w, h = rect
        ops = encode_ops(self.copy, new, x, y, w, h)
        apply_ops(self.copy, ops, x, y, w, h)
        return delta_body(ops, x, y, w, h, compression, slow_link)

    def moves(self, entries, compression):
        """Packet 112's body; the moves are applied to the copy, so the deltas that
        follow start from what they left."""
        apply_moves(self.copy, entries)
        return moves_body(entries, compression)
