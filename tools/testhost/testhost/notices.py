"""The host's notices and lists, little-endian, all on channel RCTL:

  126 RCMSGBOX     u32 id, u32 text bytes (0: close box id), four times
                   (u32 button value, u32 label bytes), then the text and the
                   labels back to back, UTF-16LE without zero units
  127 ONTHEFLYITEM u32 id, u32 ticked, u32 changeable, u32 unread, the label
                   (UTF-16LE and a zero unit)
  128 IDDLEIMMINENT u32 seconds until the host closes the idle session
  113 MONITORS     i32 shown id, u32 count, records of (u32 unread, i32 id,
                   name in 128 UTF-16LE units)
  125 MONITORS_EX  u64 shown id, u32 count, u32 unread, records of (u64 id,
                   name in 128 units)
  110 WTSINFO      u32 count, u32 console session, u32 shown session, records
                   of (u32 id, u16 user units, 64 units user, u16 units, 64
                   units second name, u32 state)
The client answers:
  314 MSGBOXANSWER u32 id, u32 value of the pressed button
  316 POSTPONE     no body
"""

import struct

RCMSGBOX = 126
ONTHEFLYITEM = 127
IDDLEIMMINENT = 128
MONITORS = 113
MONITORS_EX = 125
WTSINFO = 110
MSGBOXANSWER = 314
POSTPONE = 316


def utf16(text):
    return text.encode("utf-16-le")


def msgbox_body(box_id, text, buttons=()):
    """buttons: up to four (value, label) pairs; the missing ones are (0, "")."""
    buttons = list(buttons) + [(0, "")] * (4 - len(buttons))
    if len(buttons) > 4:
        raise ValueError("at most four buttons")
    strings = utf16(text) + b"".join(utf16(label) for _, label in buttons)
    head = struct.pack("<II", box_id, len(utf16(text)))
    for value, label in buttons:
        head += struct.pack("<II", value & 0xFFFFFFFF, len(utf16(label)))
    return head + strings


def onthefly_body(item_id, ticked, changeable, label):
    return struct.pack("<4I", item_id, ticked, changeable, 0) + utf16(label) + b"\0\0"


def idle_body(seconds):
    return struct.pack("<I", seconds)


def _name(text, units):
    data = utf16(text)[:2 * units]
    return data + bytes(2 * units - len(data))


def monitors_body(shown, monitors, extended=False):
    """monitors: (id, name) pairs; ids are 32-bit (signed) unless extended."""
    if extended:
        body = struct.pack("<QII", shown & 0xFFFFFFFFFFFFFFFF, len(monitors), 0)
        for monitor_id, name in monitors:
            body += struct.pack("<Q", monitor_id & 0xFFFFFFFFFFFFFFFF) + _name(name, 128)
    else:
        body = struct.pack("<iI", shown, len(monitors))
        for monitor_id, name in monitors:
            body += struct.pack("<Ii", 0, monitor_id) + _name(name, 128)
    return body


def wtsinfo_body(console, shown, sessions):
    """sessions: (id, user, state) triples."""
    body = struct.pack("<III", len(sessions), console, shown)
    for session_id, user, state in sessions:
        body += (struct.pack("<IH", session_id, len(utf16(user)) // 2) + _name(user, 64) + struct.pack("<H", 0)
                 + _name("", 64)
                 + struct.pack("<I", state))
    return body


def answer_event(kind, data):
    """The event text of a notice answer the client sent (a whole packet), or None
    for other packets."""
    if kind == MSGBOXANSWER:
        if len(data) != 16:
            return "BAD 314 of %d bytes" % len(data)
        box_id, value = struct.unpack_from("<II", data, 8)
        return "%d %d" % (box_id, value)
    if kind == POSTPONE:
        return "ok" if len(data) == 8 else "BAD 316 of %d bytes" % len(data)
    return None
