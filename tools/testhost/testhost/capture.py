"""What the client sent in a session, decoded: its second handshake text, every
frame, and the session packets and control messages in them, in order.

The capture is filled by the connection's reader thread and read by the script
(waits with a time limit) and by in-process tests.  With a file it also writes
one line per item as it comes (hex bytes, never the session id):
  HANDSHAKE <conn> <hex of the second text>
  PACKET <conn> <channel> <type> <length> <hex>
  CONTROL <conn> <type> <length> <hex>
"""

import collections
import threading
import time

from . import frames


class Packet:
    __slots__ = ("channel", "type", "length", "data")

    def __init__(self, channel, kind, length, data):
        self.channel = channel
        self.type = kind
        self.length = length
        self.data = data

    @property
    def body(self):
        return self.data[8:]

    def __repr__(self):
        return "Packet(%s, %d, %d)" % (self.channel, self.type, self.length)


class CaptureFile:
    """The capture lines of every connection, one file, whole lines."""

    def __init__(self, path):
        self._handle = open(path, "a", encoding="ascii")
        self._lock = threading.Lock()

    def write_line(self, line):
        with self._lock:
            if self._handle:
                self._handle.write(line + "\n")
                self._handle.flush()

    def close(self):
        with self._lock:
            if self._handle:
                self._handle.close()
                self._handle = None


class Capture:
    def __init__(self, number=0, on_packet=None, on_control=None, file=None):
        """file: a CaptureFile, or None."""
        self.number = number
        self.second_text = b""
        self.frames = []
        self.packets = []
        self.controls = []
        # Packets by (channel, type), so that waiting for a count stays cheap however
        # long the session runs.
        self._counts = collections.Counter()
        self._on_packet = on_packet
        self._on_control = on_control
        self._file = file
        self._decoder = frames.FrameDecoder()
        self._assemblers = {}
        self._changed = threading.Condition()

    # Filling (the reader thread).

    def set_second_text(self, data):
        with self._changed:
            self.second_text = bytes(data)
            self._changed.notify_all()
        self._write("HANDSHAKE %d %s" % (self.number, self.second_text.hex()))

    def add_bytes(self, data):
        """Stream bytes after the handshake; raises frames.FramingError."""
        for tag, payload in self._decoder.feed(data):
            self.add_frame(tag, payload)

    def add_frame(self, tag, data):
        if tag not in self._assemblers:
            if tag == frames.CONTROL_TAG:
                self._assemblers[tag] = frames.UnitAssembler(8, frames.MAX_CONTROL)
            else:
                self._assemblers[tag] = frames.UnitAssembler()
        units = self._assemblers[tag].feed(data)
        # Reported before they are counted: whoever waits for a count then finds the
        # event lines of what it counted already written.
        for kind, length, unit in units:
            if tag == frames.CONTROL_TAG:
                self._write("CONTROL %d %d %d %s" % (self.number, kind, length, unit.hex()))
                if self._on_control:
                    self._on_control(kind, length, unit)
            else:
                name = frames.name_of(tag)
                self._write("PACKET %d %s %d %d %s" % (self.number, name, kind, length, unit.hex()))
                if self._on_packet:
                    self._on_packet(name, kind, length, unit)
        with self._changed:
            self.frames.append((tag, bytes(data)))
            for kind, length, unit in units:
                if tag == frames.CONTROL_TAG:
                    self.controls.append((kind, length, unit))
                else:
                    self.packets.append(Packet(frames.name_of(tag), kind, length, unit))
                    self._counts[(frames.name_of(tag), kind)] += 1
            self._changed.notify_all()

    def _write(self, line):
        if self._file:
            self._file.write_line(line)

    # Reading (any thread).

    def count(self, channel=None, kind=None, body=None):
        """Packets of the channel name and type (None: any), whose body equals
        `body` when given."""
        with self._changed:
            if channel is not None and kind is not None and body is None:
                return self._counts[(channel, kind)]
            return sum(1 for p in self.packets
                       if (channel is None or p.channel == channel) and (kind is None or p.type == kind)
                       and (body is None or p.body == body))

    def count_controls(self, kind=None):
        with self._changed:
            return sum(1 for k, _, _ in self.controls if kind is None or k == kind)

    def wait_for(self, predicate, timeout):
        """Waits until predicate() is true (it runs under the capture's lock,
        which count() takes again); False when the time ran out."""
        end = time.monotonic() + timeout
        with self._changed:
            while not predicate():
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self._changed.wait(left)
            return True

    def notify(self):
        """Wakes waiters (the session ended)."""
        with self._changed:
            self._changed.notify_all()
