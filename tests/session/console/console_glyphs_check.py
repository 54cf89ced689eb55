"""Checks the console's generated glyph table against the PSF fonts it was converted
from, by a path of its own: Python's gzip and its cp437 codec.

    console_glyphs_check.py GENERATED.cpp FONT.psf.gz [FONT.psf.gz ...]

Every printable code page 437 character must have, in the table's band layout, the
glyph of the first font whose Unicode table names it."""

import codecs
import gzip
import re
import struct
import sys


def table_bytes(path):
    text = open(path, encoding="ascii").read()
    literal = "".join(re.findall(r'"((?:\\x[0-9a-f]{2})*)"', text))
    data = bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})", literal))
    if len(data) != 4096:
        sys.exit("%s: %d table bytes, not 4096" % (path, len(data)))
    return data


def psf_glyphs(path):
    """{character: 16 bytes} of an 8 x 16 PSF 1 or 2 font (first glyph wins)."""
    data = gzip.open(path).read()
    by_char = {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        if height != 16 or not mode & 2:
            sys.exit("%s: not an 8 x 16 PSF 1 font with a Unicode table" % path)
        glyphs = [data[4 + i * 16:4 + i * 16 + 16] for i in range(count)]
        units = struct.unpack_from("<%dH" % ((len(data) - 4 - count * 16) // 2), data, 4 + count * 16)
        index, in_sequence = 0, False
        for unit in units:
            if index >= count:
                break
            if unit == 0xFFFF:
                index, in_sequence = index + 1, False
            elif unit == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                by_char.setdefault(chr(unit), glyphs[index])
        return by_char
    magic, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
    if magic != 0x864AB572 or (width, height, size) != (8, 16, 16) or not flags & 1:
        sys.exit("%s: not an 8 x 16 PSF 2 font with a Unicode table" % path)
    glyphs = [data[header + i * 16:header + i * 16 + 16] for i in range(count)]
    for index, entry in enumerate(data[header + count * 16:].split(b"\xff")[:count]):
        for char in entry.split(b"\xfe")[0].decode("utf-8", "replace"):
            by_char.setdefault(char, glyphs[index])
    return by_char


def main():
    table = table_bytes(sys.argv[1])
    fonts = [psf_glyphs(path) for path in sys.argv[2:]]
    checked = 0
    for code in list(range(32, 127)) + list(range(128, 256)):
        char = codecs.decode(bytes([code]), "cp437")
        glyph = next((font[char] for font in fonts if char in font), None)
        if glyph is None:
            sys.exit("no font has %r (code %d)" % (char, code))
        rows = bytes(table[4032 + (code & 63) - 1024 * (code >> 6) - 64 * row] for row in range(16))
        if rows != glyph:
            sys.exit("code %d: table %s, font %s" % (code, rows.hex(), glyph.hex()))
        checked += 1
    first_a = fonts[0]["A"][0] if "A" in fonts[0] else fonts[1]["A"][0]
    if table[3009] != first_a:
        sys.exit("byte 3009 is %02x, the top row of 'A' is %02x" % (table[3009], first_a))
    print("%d glyphs match the fonts" % checked)


if __name__ == "__main__":
    main()
