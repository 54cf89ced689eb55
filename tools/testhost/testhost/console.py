"""The text console's packets, all on channel RCTL: 107 turns the client's console on,
106 turns it off, and 204 carries the console's command stream, whose operands are
big-endian:

  1 resize   i16 columns, i16 rows
  2 content  u8 attribute, i16 column, row and length, the cells' bytes; with the
             update-complete bit (0x82) the client acknowledges the update with a
             204 packet of its own that holds the byte 11
  255 end    the end of the packet's commands
"""

import struct

from . import frames

CONSOLE_OFF = 106
CONSOLE_ON = 107
CONSOLE_DATA = 204

RESIZE = 1
CONTENT_COMPLETE = 0x82
END = 255


def resize(columns, rows):
    """The command stream of one 204 packet that gives the console this size, then draws
    its first cell as a complete update (which the client acknowledges)."""
    return (struct.pack(">Bhh", RESIZE, columns, rows) + struct.pack(">BBhhh", CONTENT_COMPLETE, 0x07, 0, 0, 1) +
            b"x" + bytes([END]))


def switches(count, columns, rows):
    """`count` times the console on, resized (and its update acknowledged), off: the
    session packets back to back."""
    cycle = frames.packet(CONSOLE_ON) + frames.packet(CONSOLE_DATA, resize(columns, rows)) + frames.packet(CONSOLE_OFF)
    return cycle * count


def parse_size(text):
    """COLUMNSxROWS as two numbers that fit the command's 16-bit fields."""
    columns, sep, rows = text.partition("x")
    if not sep:
        raise ValueError("a console size is COLUMNSxROWS")
    columns, rows = int(columns, 0), int(rows, 0)
    if not (-32768 <= columns <= 32767 and -32768 <= rows <= 32767):
        raise ValueError("a console size fits 16 bits")
    return columns, rows
