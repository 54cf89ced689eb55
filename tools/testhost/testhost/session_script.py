"""The session script: what the host sends once it has accepted a session, and
what it expects the client to send.

A script is a list of steps, one per line of a script file ('#' starts a comment
line) or one per --session-step option.  Words are separated by blanks;
`key=value` words are options.  CHAN is a channel name (RCTL, CRSR, PRNT, CLIP,
PROG), CTRL (the control channel) or a tag number; TYPE is a packet type.

BODY words, joined in order:
  hex:DIGITS      the bytes
  u32:A,B,...     little-endian 32-bit numbers
  zeros:N         N zero bytes
  pattern:N       N bytes that show where they belong
  text:WORD       the UTF-8 bytes of the word
  utf16:WORD      the word as clipboard text: UTF-16LE and a zero unit
(WORD takes backslash escapes: \x20 or \u20ac for a blank or any character.)

Sending:
  PACKET CHAN TYPE [BODY...] [length=N] [split=A,B,...] [repeat=N] [hold] [pack]
                        a session packet; length= writes another length field;
                        split= cuts the channel's bytes into frames of these
                        sizes (the rest in a last frame); repeat= sends it N
                        times, a frame each, or with pack back to back in full
                        frames, one write; hold keeps the bytes for the
                        channel's next PACKET, so both go in one frame
  FRAME CHAN [BODY...] [length=N]
                        one frame with the body as its data
  RAW BODY...           bytes on the stream as they stand
  PAUSE | RESUME | KEEPALIVE
                        the control message (pause, resume, keep-alive)
  CONTROL TYPE [BODY...] [length=N]
                        any control message
  BANDWIDTH bps=N       a bandwidth report from which the client computes N
  BANDWIDTH BYTES TIME UNITS
                        a bandwidth report with these fields
  CLIPBOARD [BODY...] [zlib] [format=N] [usize=N] [carried=N] [length=N]
            [split=A,B,...]
                        the host's clipboard: packet 203 on CLIP carrying the
                        body as its data (format 13 unless given), as a zlib
                        stream with zlib; usize= and carried= write other
                        sizes than the true ones
  WANTCLIPBOARD [max=N] packet 304 on CLIP: the host takes clipboards of up to
                        N bytes (default 65536)
Notices and lists (on RCTL):
  MSGBOX id=N [text=WORD] [buttons=V:LABEL,...]
                        packet 126: a message box with up to four buttons
                        (value and label); without text= it closes box N
  ONTHEFLY id=N [ticked=N] [changeable=N] [label=WORD] [count=N] [repeat=N]
                        packet 127: an on-the-fly item; count= sends N
                        items, ids counting up from id=; repeat= sends each
                        N times, the label followed by the time's number (1
                        to N); all in one write
  IDLE seconds=N        packet 128: the session is closed in N seconds
  MONITORS shown=N [list=ID:NAME,...]
  MONITORSEX shown=N [list=ID:NAME,...]
                        packet 113 (32-bit ids) or 125 (64-bit ids)
  WTSINFO console=N shown=N [list=ID:USER:STATE,...]
                        packet 110: the host's terminal sessions
  (MSGBOX, IDLE, MONITORS, MONITORSEX and WTSINFO take repeat=N: the packet N
  times in one write)
Waiting:
  SLEEP MS              pause
  BARRIER [timeout=MS]  sends packet 201 on RCTL and waits until the client
                        has echoed every 201 sent so far
  EXPECT CHAN TYPE [BODY...] [count=N] [exact] [timeout=MS]
                        waits until the client has sent N (default 1) such
                        packets (with that body when one is given); exact also
                        fails when there are more
  EXPECT CTRL TYPE [count=N] [exact] [timeout=MS]
                        the same for control messages
Screens:
  DESKTOP WxHxD [frames=N] [compression=none|zlib|lzf] [init=zlib|lzf|lzf4]
          [channel=RCTL|PROG] [moves] [content] [coords] [rate=FPS] [window=N]
          [split=A,B,...] [dump=FILE] [png=FILE]
                        the synthetic desktop: N frames (default 5); init
                        zlib sends packet 102 with the pixels (versions
                        1-3), lzf packet 108 and lzf4 the version-4 102
                        (clear 1), each then a full-screen delta (default:
                        zlib, lzf with compression=lzf); split= cuts each
                        frame's channel bytes as for PACKET; after the last
                        echo the host's copy of the screen goes to dump=
                        (raw image bytes) and png= (RGB PNG); channel=PROG
                        sends the deltas on the progressive channel (split=
                        then cuts their bytes), the rest stays on RCTL; moves
                        starts each later frame with packet 112 (the moving
                        block copied, saved, the counter's box filled);
                        content changes the whole screen every frame (two
                        pictures in turn, one full-screen delta each);
                        coords draws a picture that names each pixel (red
                        4 x (x mod 64), green 4 x (y mod 64), blue 128).
                        Every frame is encoded before the first goes out and
                        written at once with its closing 201. Without rate=
                        (or the host's --rate) each frame waits for its echo;
                        rate=0 sends them as fast as the client takes them,
                        rate=N at N a second, both with at most N (window=,
                        default 16) frames unechoed
  REPLAY FILE [window=N]
                        sends the frames of a replay file (python3 -m
                        testhost.replay) with a 201 after each, as fast as
                        the echoes allow: at most N (default 4) unanswered
The text console (on RCTL):
  CONSOLE switches=N [size=CxR]
                        N times the console on (107), resized to C columns and
                        R rows with its first cell drawn as a complete update
                        (a 204 packet, which the client acknowledges with a
                        204 of its own; default 80x25), and off (106), all in
                        one write
Cursors:
  CURSOR WxH [hot=X,Y] [slot=N] [BODY...] [usize=N] [cut=N] [length=N]
                        a cursor shape on CRSR: packet 114 into the cache slot
                        with slot=, else 103; the body is the image (3 bytes a
                        pixel, bottom row first; default: a pattern with a
                        transparent border), zlib-compressed; cut= drops that
                        many bytes from the image's end; usize= writes another
                        image size
  (a cached shape is selected with PACKET CRSR 115 u32:SLOT)
Other:
  CLOSE                 closes the connection at once
  DEAF                  reads nothing more of what the client sends (its sends
                        fill up); keep-alives still go out
  READPACE bps=N        from now on the reader takes at most N bytes a second
                        (a tenth of them at a time); with a small --rcvbuf the
                        client's bytes wait on the client
  STREAMING bps=N [size=N]
                        from now on a thread sends packets of N bytes (default
                        8192, type 999, which the client skips) on RCTL at N
                        bytes a second until the session ends, whether the
                        client reads or not; tells STREAMING <conn> on and
                        STREAMING <conn> off bytes=B
  HOLD FILE             takes nothing of what the client sends until FILE
                        exists (the test makes it), then reads on; the script
                        goes on at once. The reader tells HOLD <conn> on when it
                        stops (a read that was waiting still ends, and its
                        bytes wait with the rest) and HOLD <conn> off when it
                        goes on (off: the session ended (<why>) when the end
                        of the session cut it short)
Each clipboard the client sends (203) is also reported, decoded, as the event
  CLIPBOARD <conn> <format> <plain|zlib> <uncompressed size> <hex of the data>
or CLIPBOARD <conn> BAD <reason> when it breaks the packet's rules; each
message-box answer (314) as MSGBOXANSWER <conn> <id> <value>, each postponement
(316) as POSTPONE <conn> ok.
After the last step the host keeps the session (keep-alives after 10 s of
silence) until the client closes it or says nothing for the read time-out.

Steps that later features add (screen encoders, a synthetic desktop) get a
keyword here and a `_step_<keyword>` method on session.Session.
"""

import codecs
import struct

from . import clipboard, console, cursor, desktop, frames, notices, screen, script
from .script import ScriptError

KEYWORDS = {"PACKET", "FRAME", "RAW", "PAUSE", "RESUME", "KEEPALIVE", "CONTROL", "BANDWIDTH", "SLEEP",
            "BARRIER", "EXPECT", "CLOSE", "DEAF", "HOLD", "READPACE", "STREAMING", "CLIPBOARD", "WANTCLIPBOARD", "DESKTOP", "REPLAY", "CURSOR", "MSGBOX",
            "ONTHEFLY", "IDLE", "MONITORS", "MONITORSEX", "WTSINFO", "CONSOLE"}

MAX_BODY = frames.MAX_PACKET


class Step(script.Step):
    """One parsed step: keyword, positional words, body bytes, flags, options."""

    def __init__(self, keyword, words, body, flags, options, source):
        super().__init__(keyword, words, options, "", source)
        self.body = body
        self.flags = flags

    def option_ints(self, name):
        value = self.options.get(name)
        if not value:
            return []
        try:
            return [int(v, 0) for v in value.split(",")]
        except ValueError:
            raise ScriptError("%s: %s= needs numbers separated by ','" % (self.source, name))


def body_bytes(word):
    """The bytes of one BODY word, or None when the word is not one."""
    kind, sep, value = word.partition(":")
    if not sep or kind not in ("hex", "u32", "zeros", "pattern", "text", "utf16"):
        return None
    try:
        if kind == "hex":
            return bytes.fromhex(value)
        if kind == "u32":
            return frames.u32(*[int(v, 0) for v in value.split(",") if v])
        if kind == "text":
            return codecs.decode(value, "unicode_escape").encode("utf-8")
        if kind == "utf16":
            return clipboard.utf16_text(codecs.decode(value, "unicode_escape"))
        count = int(value, 0)
        if not 0 <= count <= MAX_BODY:
            raise ValueError("size out of range")
        if kind == "zeros":
            return bytes(count)
        return bytes((i * 131 + i // 251) & 0xFF for i in range(count))
    except (ValueError, struct.error) as err:
        raise ScriptError("%s: %s" % (word, err))


def parse_step(source):
    source, keyword, rest = script.split_keyword(source, KEYWORDS)
    words, body, flags, options = [], bytearray(), set(), {}
    for word in rest.split():
        piece = body_bytes(word)
        name, eq, value = word.partition("=")
        if piece is not None:
            body += piece
        elif eq and name.isidentifier():
            options[name] = value
        elif word in ("hold", "pack", "exact", "zlib", "moves", "content", "coords"):
            flags.add(word)
        else:
            words.append(word)
    step = Step(keyword, words, bytes(body), flags, options, source)
    _validate(step)
    return step


def _number(step, text):
    try:
        value = int(text, 0)
    except ValueError:
        raise ScriptError("%s: %r is not a number" % (step.source, text))
    if not 0 <= value <= 0xFFFFFFFFFFFFFFFF:
        raise ScriptError("%s: %r is out of range" % (step.source, text))
    return value


def _validate(step):
    k = step.keyword
    try:
        if k in ("PACKET", "EXPECT"):
            if len(step.words) != 2:
                raise ScriptError("%s needs a channel and a type" % k)
            frames.tag_of(step.words[0])
            _number(step, step.words[1])
        elif k == "HOLD":
            if len(step.words) != 1:
                raise ScriptError("HOLD needs a file")
        elif k in ("READPACE", "STREAMING"):
            if step.words or step.option_int("bps", 0) <= 0:
                raise ScriptError("%s needs bps=N (more than 0) and no other words" % k)
            if k == "STREAMING" and not 8 <= step.option_int("size", 8192) <= MAX_BODY:
                raise ScriptError("STREAMING's size= is a packet's size, 8 or more")
        elif k == "FRAME":
            if len(step.words) != 1:
                raise ScriptError("FRAME needs a channel")
            frames.tag_of(step.words[0])
        elif k == "DESKTOP":
            if len(step.words) != 1:
                raise ScriptError("DESKTOP needs WIDTHxHEIGHTxDEPTH")
            desktop.parse_size(step.words[0])
            if step.options.get("compression", "zlib") not in screen.COMPRESSION:
                raise ScriptError("compression= is none, zlib or lzf")
            if step.options.get("init", "zlib") not in ("zlib", "lzf", "lzf4"):
                raise ScriptError("init= is zlib, lzf or lzf4")
            if step.options.get("channel", "RCTL").upper() not in ("RCTL", "PROG"):
                raise ScriptError("channel= is RCTL or PROG")
            step.option_int("frames", 1)
            rate_of(step, None)
        elif k == "CURSOR":
            if len(step.words) != 1:
                raise ScriptError("CURSOR needs WIDTHxHEIGHT")
            cursor.parse_size(step.words[0])
            if "hot" in step.options and len(step.option_ints("hot")) != 2:
                raise ScriptError("hot= needs X,Y")
        elif k == "CONSOLE":
            if step.words:
                raise ScriptError("unexpected words %r" % step.words)
            console.parse_size(step.options.get("size", "80x25"))
            step.option_int("switches", 0)
        elif k == "REPLAY":
            if len(step.words) != 1:
                raise ScriptError("REPLAY needs a file")
            step.option_int("window", 1)
        elif k in ("SLEEP", "CONTROL"):
            if len(step.words) != 1:
                raise ScriptError("%s needs one number" % k)
            _number(step, step.words[0])
        elif k == "BANDWIDTH":
            if "bps" in step.options:
                step.option_int("bps", 0)
            elif len(step.words) == 3:
                for word in step.words:
                    _number(step, word)
            else:
                raise ScriptError("BANDWIDTH needs bps=N or BYTES TIME UNITS")
        elif k in NOTICE_BODIES:
            if step.words:
                raise ScriptError("unexpected words %r" % step.words)
            notice_packet(step)
        elif step.words:
            raise ScriptError("unexpected words %r" % step.words)
    except ValueError as err:
        raise ScriptError("%s: %s" % (step.source, err))
    for name in ("length", "repeat", "count", "timeout", "format", "usize", "carried", "max", "frames", "window",
                 "slot", "cut", "switches", "bps"):
        step.option_int(name, 0)
    for size in step.option_ints("split"):
        if size < 0:
            raise ScriptError("%s: split sizes are not negative" % step.source)


def rate_of(step, default):
    """The rate= of a DESKTOP step in frames per second (0: as fast as the client
    takes them), else `default`; None: each frame waits for its echo."""
    value = step.options.get("rate")
    if value is None:
        return default
    try:
        rate = float(value)
    except ValueError:
        rate = -1.0
    if not 0 <= rate < float("inf"):
        raise ScriptError("%s: rate= needs frames per second (0 or more)" % step.source)
    return rate


def text_option(step, name):
    """The option's word with its backslash escapes decoded ("" when not given)."""
    return codecs.decode(step.options.get(name, ""), "unicode_escape")


def _pairs(step, name, parts):
    """The option's comma-separated items, each cut at ':' into `parts` pieces."""
    value = step.options.get(name, "")
    items = []
    for item in value.split(",") if value else []:
        pieces = item.split(":")
        if len(pieces) != parts:
            raise ScriptError("%s: %s= items are %s" % (step.source, name, ":".join(["X"] * parts)))
        items.append(pieces)
    return items


def _msgbox(step):
    buttons = [(int(v, 0), codecs.decode(label, "unicode_escape")) for v, label in _pairs(step, "buttons", 2)]
    return notices.RCMSGBOX, notices.msgbox_body(step.option_int("id", 0), text_option(step, "text"), buttons)


def _monitors(extended):
    def body(step):
        monitors = [(int(i, 0), codecs.decode(n, "unicode_escape")) for i, n in _pairs(step, "list", 2)]
        return (notices.MONITORS_EX if extended else notices.MONITORS,
                notices.monitors_body(step.option_int("shown", 0), monitors, extended))
    return body


NOTICE_BODIES = {
    "MSGBOX": _msgbox,
    "ONTHEFLY": lambda step: (notices.ONTHEFLYITEM, notices.onthefly_body(
        step.option_int("id", 0), step.option_int("ticked", 0), step.option_int("changeable", 0),
        text_option(step, "label"))),
    "IDLE": lambda step: (notices.IDDLEIMMINENT, notices.idle_body(step.option_int("seconds", 0))),
    "MONITORS": _monitors(False),
    "MONITORSEX": _monitors(True),
    "WTSINFO": lambda step: (notices.WTSINFO, notices.wtsinfo_body(
        step.option_int("console", 0), step.option_int("shown", 0),
        [(int(i, 0), codecs.decode(u, "unicode_escape"), int(s, 0)) for i, u, s in _pairs(step, "list", 3)])),
}


def notice_packets(step):
    """The packets of a notice or list step, back to back: repeat= times the packet;
    for ONTHEFLY the ids counting up from id= (count=), each item repeat= times with
    the time's number after its label."""
    kind, body = notice_packet(step)
    repeat = step.option_int("repeat", 0)
    if step.keyword != "ONTHEFLY":
        return frames.packet(kind, body) * max(1, repeat)
    first = step.option_int("id", 0)
    ticked, changeable = step.option_int("ticked", 0), step.option_int("changeable", 0)
    label = text_option(step, "label")
    labels = [label + str(time) for time in range(1, repeat + 1)] if repeat > 0 else [label]
    return b"".join(frames.packet(kind, notices.onthefly_body((first + i) & 0xFFFFFFFF, ticked, changeable, text))
                    for text in labels for i in range(max(1, step.option_int("count", 1))))


def notice_packet(step):
    """(type, body) of a notice or list step; ScriptError when it is malformed."""
    try:
        return NOTICE_BODIES[step.keyword](step)
    except (ValueError, struct.error, UnicodeDecodeError) as err:
        raise ScriptError("%s: %s" % (step.source, err))


def parse(text):
    return script.parse(text, parse_step)


def load(path):
    return script.load(path, parse_step)
