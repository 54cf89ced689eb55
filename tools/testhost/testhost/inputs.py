"""The client's input packets on RCTL, decoded for the event lines:
  KEY <conn> <down> <virtual key, hex> <extra> <modifiers, hex>     packet 301
  MOUSE <conn> <x> <y, signed> <action> <button> <count>            packet 302
  SPECIAL <conn> <code>                                             packet 305
A packet of the wrong length is reported as "BAD <length>"."""

import struct

KEY = 301
MOUSE = 302
SPECIAL = 305

_LAYOUTS = {KEY: ("KEY", 24), MOUSE: ("MOUSE", 28), SPECIAL: ("SPECIAL", 12)}


def describe(kind, data):
    """(event name, text) for an input packet (data: the whole packet), or None."""
    if kind not in _LAYOUTS:
        return None
    name, size = _LAYOUTS[kind]
    if len(data) != size:
        return name, "BAD %d" % len(data)
    fields = struct.unpack_from("<%dI" % ((size - 8) // 4), data, 8)
    if kind == KEY:
        down, vk, extra, modifiers = fields
        return name, "%d %X %d %X" % (down, vk, extra, modifiers)
    if kind == MOUSE:
        x, y, action, button, count = fields
        return name, "%d %d %d %d %d" % (x, struct.unpack("<i", struct.pack("<I", y))[0], action, button, count)
    return name, "%d" % fields[0]
