"""A scripted 80 x 25 text-console screen, two ways: the console stream a host sends
for it, and the picture it must give, drawn here straight from the PSF fonts (an
independent path from the client's converted glyph table and renderer).

    console_golden.py STREAM.bin PICTURE.png FONT.psf.gz [FONT.psf.gz ...]

The screen: a desktop of colour 1 in a double box, all 16 colours as foreground and as
background, box drawing and shades, code page 437 text, and a cursor bar."""

import codecs
import struct
import sys
import zlib

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from console_glyphs_check import psf_glyphs  # noqa: E402

COLUMNS, ROWS = 80, 25
PALETTE = [0x000000, 0x840000, 0x008200, 0x848200, 0x000084, 0x840084, 0x008284, 0xC6C3C6,
           0x848284, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]
CURSOR = (10, 20, 50, 14)  # column, row, height percent, colour


def screen():
    """Rows of (code, attribute) cells."""
    cells = [[(32, 0x1F)] * COLUMNS for _ in range(ROWS)]

    def put(column, row, text, attribute):
        for i, code in enumerate(codecs.encode(text, "cp437")):
            cells[row][column + i] = (code, attribute)

    put(0, 0, "\u2554" + "\u2550" * 78 + "\u2557", 0x1E)
    for row in range(1, ROWS - 1):
        put(0, row, "\u2551", 0x1E)
        put(COLUMNS - 1, row, "\u2551", 0x1E)
    put(0, ROWS - 1, "\u255a" + "\u2550" * 78 + "\u255d", 0x1E)
    put(30, 0, " Console check ", 0x70)
    for colour in range(16):
        put(2 + colour * 4, 2, " %X " % colour, colour << 4 | (15 - colour))
        put(2 + colour * 4, 3, "\u2588\u2593\u2592", 0x10 | colour)
    put(2, 5, "\u250c\u2500\u252c\u2500\u2510 \u2591\u2592\u2593\u2588 \u2580\u2584\u258c\u2590", 0x1B)
    put(2, 6, "\u251c\u2500\u253c\u2500\u2524 \u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4 \u00e9\u00e8\u00e0\u00e7\u00fc\u00f6", 0x1F)
    put(2, 7, "\u2514\u2500\u2534\u2500\u2518 \u00b1\u2265\u2264\u00f7\u2248\u00b0\u221a\u00b2\u25a0", 0x1A)
    put(2, 9, "The quick brown fox jumps over the lazy dog. 0123456789 !#$%&*+-/:;<=>?@", 0x4F)
    put(2, 20, "C:\\> dir", 0x07)
    return cells


def stream(cells):
    out = bytearray(b"\x01" + struct.pack(">hh", COLUMNS, ROWS))
    for row, line in enumerate(cells):
        items = bytearray()
        attribute = line[0][1]
        column = 0
        while column < COLUMNS:
            code, cell_attribute = line[column]
            if cell_attribute != attribute:
                items += bytes([1, cell_attribute])
                attribute = cell_attribute
            run = 1
            while column + run < COLUMNS and line[column + run] == line[column] and run < 256:
                run += 1
            if run > 2 or code in (0, 1):
                items += bytes([0, code, run - 1])
            else:
                items += bytes([code]) * run
            column += run
        command = 0x82 if row == ROWS - 1 else 0x02
        out += bytes([command, line[0][1]]) + struct.pack(">hhh", 0, row, len(items)) + items
    column, row, height, colour = CURSOR
    out += b"\x03" + struct.pack(">hh", column, row) + bytes([0x80 | height, colour])
    return bytes(out)


def picture(cells, fonts):
    glyph_of = {}
    for code in range(256):
        char = codecs.decode(bytes([code]), "cp437")
        glyph_of[code] = next((font[char] for font in fonts if char in font), bytes(16))
    width, height = COLUMNS * 8, ROWS * 16
    rgb = bytearray(width * height * 3)
    for row, line in enumerate(cells):
        for column, (code, attribute) in enumerate(line):
            fg, bg = PALETTE[attribute & 15], PALETTE[attribute >> 4]
            for y in range(16):
                bits = glyph_of[code][y]
                for x in range(8):
                    colour = fg if bits & (0x80 >> x) else bg
                    at = ((row * 16 + y) * width + column * 8 + x) * 3
                    rgb[at:at + 3] = colour.to_bytes(3, "big")
    column, row, percent, colour = CURSOR
    for y in range(16 - 16 * percent // 100, 16):
        for x in range(8):
            at = ((row * 16 + y) * width + column * 8 + x) * 3
            rgb[at:at + 3] = PALETTE[colour].to_bytes(3, "big")
    return width, height, bytes(rgb)


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main():
    cells = screen()
    fonts = [psf_glyphs(path) for path in sys.argv[3:]]
    open(sys.argv[1], "wb").write(stream(cells))
    open(sys.argv[2], "wb").write(png(*picture(cells, fonts)))


if __name__ == "__main__":
    main()
