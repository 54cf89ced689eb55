"""Writes the X server's current cursor image (XFixes) to the file named by the first
argument: a line "WIDTH HEIGHT XHOT YHOT", then one line per row of the pixels as
8-digit ARGB hex words separated by blanks. Needs python3-xlib (Debian's python3)."""

import sys

from Xlib import display
from Xlib.ext import xfixes  # noqa: F401  (registers the extension's requests)


def main():
    shown = display.Display()
    if not shown.has_extension("XFIXES"):
        sys.exit("no XFIXES")
    shown.xfixes_query_version()
    image = shown.xfixes_get_cursor_image(shown.screen().root)
    lines = ["%d %d %d %d" % (image.width, image.height, image.xhot, image.yhot)]
    pixels = list(image.cursor_image)
    for row in range(image.height):
        words = pixels[row * image.width:(row + 1) * image.width]
        lines.append(" ".join("%08x" % (w & 0xFFFFFFFF) for w in words))
    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
