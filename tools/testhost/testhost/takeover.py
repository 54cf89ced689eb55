"""The host's side of a takeover, and the numbered streams that prove it gapless.

Takeover (on the new, direct connection):
  "NATUDPTAKEOVER" sid cid   -> TAKEOVER event; with --takeover-hold FILE the
  answer waits until FILE exists (TAKEOVERHOLD on, then off: the test orders
  the answer after what the client is to be doing); the next --takeover-reply
  after "OK": at --takeover-level 2 and above reads "SYNC" (GOT event) and
  answers with --sync-reply (none: not at all); the connection is then offered to the connection
  that sent "SETCID <cid>" (OFFERED event) and belongs to it from then on.
The relayed connection moves over when the client ends it after its close
alert: the host ends it too (--relay-end: "close_notify" = close alert then
FIN, "fin" = FIN alone) and goes on over the offered connection (SWITCHED
<relay> to=<direct> end=<how>).

Streams: after the line "STREAM [BYTES] [MS]" the host sends 32-bit
big-endian numbers 0, 1, 2 ... (BYTES every MS milliseconds, default 4096
every 10) and reads the client's numbers, which must count up from 0 in the
same way, until the client ends the connection it is on.  At the end:
  STREAMIN  <conn> words=N order=ok|broken-at-W connections=A:B,C:D
  STREAMOUT <conn> words=N connections=A:B,C:D
where each A:B is a connection number and the bytes carried on it.
"""

import os
import socket
import struct
import threading
import time

from . import channel

DEFAULT_STREAM_BYTES = 4096
DEFAULT_STREAM_MS = 10
# How often a takeover hold looks for its file.
HOLD_POLL_SECONDS = 0.02


class TakeoverState:
    def __init__(self, conn):
        self.conn = conn
        self.host = conn.host
        self.config = conn.config
        self.lock = threading.Lock()
        # The connection offered to take this one over, not yet switched to.
        self.candidate = None
        # This connection has been offered to another (which owns its socket now).
        self.handed_over = False

    def answer_request(self):
        """Answers "NATUDPTAKEOVER"; True when this connection was handed over."""
        conn = self.conn
        sid = conn.channel.read_line()
        cid = conn.channel.read_line()
        conn.event("TAKEOVER", "cid=%s sid=%s" % (cid, self.host.sid_check(sid)))
        if self.config.takeover_hold:
            self._hold(self.config.takeover_hold)
        reply = self.host.next_takeover_reply()
        relay = self.host.relay_for(cid)
        if reply[0] != "OK" or relay is None:
            if reply[0] == "OK":
                conn.event("NOTOFFERED", "no connection announced cid=%s" % cid)
            conn.channel.send_lines(*reply)
            return False
        # Offered before the last answer goes out: the client ends the relayed
        # connection as soon as it has that answer.
        if self.config.takeover_level >= 2:
            conn.channel.send_lines(*reply)
            line = conn.channel.read_line()
            conn.event("GOT", line if line == "SYNC" else "UNEXPECTED %r (wanted 'SYNC')" % line)
            relay.takeover.offer(conn)
            if self.config.sync_reply is not None:
                conn.channel.send_raw(self.config.sync_reply + b"\n")
        else:
            relay.takeover.offer(conn)
            conn.channel.send_lines(*reply)
        return True

    def _hold(self, path):
        """Waits until the file exists, at most the read time-out (the client's own
        wait for the answer is bounded too)."""
        conn = self.conn
        conn.event("TAKEOVERHOLD", "on")
        deadline = time.monotonic() + self.config.io_timeout
        while not os.path.exists(path):
            if time.monotonic() >= deadline:
                raise socket.timeout("no %s within the read time-out" % path)
            time.sleep(HOLD_POLL_SECONDS)
        conn.event("TAKEOVERHOLD", "off")

    def offer(self, other):
        with self.lock:
            previous, self.candidate = self.candidate, other
        other.takeover.handed_over = True
        self.conn.event("OFFERED", "to=%d" % other.number)
        if previous is not None:
            previous.close_socket()

    def close_candidate(self):
        with self.lock:
            previous, self.candidate = self.candidate, None
        if previous is not None:
            previous.close_socket()

    def switch(self):
        """The client ended this connection: moves over to the offered one.
        False when none was offered."""
        with self.lock:
            other, self.candidate = self.candidate, None
        if other is None:
            return False
        conn = self.conn
        with conn.io_lock:
            how = self.config.relay_end
            if conn.tls and how == "close_notify":
                conn.tls.close_notify()
            try:
                conn.sock.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            try:
                conn.sock.close()
            except OSError:
                pass
            conn.sock, conn.tls, conn.channel = other.sock, other.tls, other.channel
            conn.current = other.number
            if conn.tls and conn.streaming:
                conn.tls.concurrent = True
        conn.event("SWITCHED", "to=%d end=%s" % (other.number, how))
        return True


class Stream:
    def __init__(self, conn, line):
        self.conn = conn
        words = line.split()[1:]
        self.chunk = int(words[0]) if words else DEFAULT_STREAM_BYTES
        self.interval = (int(words[1]) if len(words) > 1 else DEFAULT_STREAM_MS) / 1000.0
        if self.chunk <= 0 or self.chunk % 4:
            raise channel.ProtocolError("STREAM needs a positive multiple of 4 bytes")
        self.stop = threading.Event()
        self.sent = {}
        self.received = {}
        self.sent_words = 0

    def run(self):
        conn = self.conn
        conn.streaming = True
        if conn.tls:
            conn.tls.concurrent = True
        conn.event("STREAM", "start %d %d" % (self.chunk, int(self.interval * 1000)))
        sender = threading.Thread(target=self._send_loop, daemon=True)
        sender.start()
        expected = 0
        broken = None
        partial = b""
        why = "end of stream"
        try:
            while True:
                try:
                    data = conn.channel.read_some()
                except (channel.PeerClosed, ConnectionResetError) as err:
                    if conn.takeover.switch():
                        continue
                    why = str(err) or why
                    break
                except (socket.timeout, OSError) as err:
                    why = "error %s" % (err or type(err).__name__)
                    break
                self.received[conn.current] = self.received.get(conn.current, 0) + len(data)
                data = partial + data
                whole = len(data) // 4 * 4
                partial = data[whole:]
                if broken is None:
                    for (word,) in struct.iter_unpack(">I", data[:whole]):
                        if word != expected & 0xFFFFFFFF:
                            broken = expected
                            break
                        expected += 1
        finally:
            self.stop.set()
            sender.join(5)
        order = "ok" if broken is None and not partial else "broken-at-%d" % (broken if broken is not None else expected)
        conn.event("STREAMIN", "words=%d order=%s connections=%s" % (expected, order, _counts(self.received)))
        conn.event("STREAMOUT", "words=%d connections=%s" % (self.sent_words, _counts(self.sent)))
        raise channel.PeerClosed(why)

    def _send_loop(self):
        conn = self.conn
        count = self.chunk // 4
        word = 0
        while not self.stop.is_set():
            data = struct.pack(">%dI" % count, *[(word + i) & 0xFFFFFFFF for i in range(count)])
            with conn.io_lock:
                if self.stop.is_set():
                    break
                try:
                    conn.channel.write_bytes(data)
                except (OSError, ValueError, channel.PeerClosed):
                    break
                self.sent[conn.current] = self.sent.get(conn.current, 0) + len(data)
            word += count
            self.sent_words = word
            time.sleep(self.interval)


def _counts(table):
    return ",".join("%d:%d" % item for item in sorted(table.items())) or "none"
