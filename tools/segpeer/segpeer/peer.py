"""The segment peer: a UDP socket that prints every datagram it receives as one line and
sends the segments that command lines on its standard input describe.

Output lines (standard output, flushed at once):
  SEGPEER LISTENING <ip> <port>
  RECV from=<ip>:<port> size=<n> <segment fields>     a datagram the stack's filter takes
                                                     (with --stamp: t=<seconds> first;
                                                     none with --quiet)
  BAD from=<ip>:<port> size=<n> reason=<why> hex=<bytes>  one it refuses (or whose TCP
                                                          data offset is off)
  SENT <bytes>  /  OK  /  ERROR <text>                 answers to commands

Commands (standard input, one a line):
  peer <ip>:<port>             where datagrams go (default: --peer, else the source of
                               the last datagram received)
  tuple <ip>:<port> <ip>:<port>  default TCP source and destination of sent segments
  send key=value ...           a segment; keys: src dst sport dport seq ack flags (letters
                               FSRPAU) win urp opts (see wire.encode_options) data (hex)
                               tos id off ttl proto mark (0/1) ver ihl totlen doff thsum
                               sum (a number, or 'bad')
  raw <hex>                    the bytes as they are
  blackhole on|off             answer mode stops (and resumes) answering; RECV lines go on
  quit

Answer mode (--answer) plays a simple TCP peer for every connection that sends it a SYN:
the SYN gets SYN|ACK (sequence 1000, the --synack-opts options: mss ws sackok and ts, the
last only when the SYN had a timestamp), in-order data and FIN get an ACK, a FIN also our
own FIN (unless --no-fin), and with --echo the data comes back. Answers go to the source
of the datagram and print nothing; RECV lines are printed as always.
"""

import socket
import sys
import threading
import time

from . import wire


def _endpoint(text):
    host, _, port = text.rpartition(":")
    return host, int(port)


class Answerer:
    """The answer-mode TCP peer: one record per connection (by datagram source and TCP
    ports), no retransmission."""

    ISS = 1000

    def __init__(self, synack_opts="mss=1460,ws=2,sackok,ts", window=65535, send_fin=True, echo=False):
        self.synack_opts = [item for item in synack_opts.split(",") if item]
        self.window = window
        self.send_fin = send_fin
        self.echo = echo
        self.connections = {}
        self.started = time.monotonic()

    def _clock(self):
        return int((time.monotonic() - self.started) * 1000) & 0xFFFFFFFF

    def _reply(self, seg, conn, flags, seq, data=b"", syn_options=None):
        out = wire.Segment(src=seg.dst, dst=seg.src, sport=seg.dport, dport=seg.sport, seq=seq, ack=conn["rcv_nxt"],
                           flags=wire.parse_flags(flags), win=self.window, data=data)
        items = list(syn_options or [])
        if conn["ts"] is not None:
            items.append("ts=%d:%d" % (self._clock(), conn["ts"]))
        out.options = wire.encode_options(",".join(items))
        return wire.build(out)

    def answer(self, seg, source):
        """The datagrams that answer one received segment."""
        key = (source, seg.sport, seg.dport)
        syn, ack, fin, rst = (seg.flags & bit for bit in (0x02, 0x10, 0x01, 0x04))
        options = wire.decode_options(seg.options)
        tsval = None
        for item in options.split(","):
            if item.startswith("ts="):
                tsval = int(item[3:].split(":")[0])
        if rst:
            self.connections.pop(key, None)
            return []
        if syn and not ack:
            conn = {"rcv_nxt": (seg.seq + 1) & 0xFFFFFFFF, "snd_nxt": self.ISS + 1, "ts": None, "fin_sent": False,
                    "mss": 536}
            for item in options.split(","):
                if item.startswith("mss="):
                    conn["mss"] = int(item[4:])
            if tsval is not None and "ts" in self.synack_opts:
                conn["ts"] = tsval
            self.connections[key] = conn
            syn_options = [item for item in self.synack_opts if item != "ts"]
            return [self._reply(seg, conn, "SA", self.ISS, syn_options=syn_options)]
        conn = self.connections.get(key)
        if conn is None:
            return []
        if tsval is not None and conn["ts"] is not None:
            conn["ts"] = tsval
        if not seg.data and not fin:
            return []
        answers = []
        if seg.seq == conn["rcv_nxt"]:
            conn["rcv_nxt"] = (conn["rcv_nxt"] + len(seg.data) + (1 if fin else 0)) & 0xFFFFFFFF
            if self.echo and seg.data and not conn["fin_sent"]:
                for at in range(0, len(seg.data), conn["mss"]):
                    chunk = seg.data[at:at + conn["mss"]]
                    answers.append(self._reply(seg, conn, "PA", conn["snd_nxt"], data=chunk))
                    conn["snd_nxt"] = (conn["snd_nxt"] + len(chunk)) & 0xFFFFFFFF
            if fin and self.send_fin and not conn["fin_sent"]:
                answers.append(self._reply(seg, conn, "FA", conn["snd_nxt"]))
                conn["snd_nxt"] = (conn["snd_nxt"] + 1) & 0xFFFFFFFF
                conn["fin_sent"] = True
                return answers
        # The echoed data already carries the acknowledgement; a bare ACK after it would
        # arrive late and restart the other end's idle time.
        if not answers:
            answers.append(self._reply(seg, conn, "A", conn["snd_nxt"]))
        return answers


class SegmentPeer:
    def __init__(self, bind, peer=None, tuple_src=None, tuple_dst=None, out=sys.stdout, answerer=None, stamp=False,
                 quiet=False):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(bind)
        self.peer = peer
        self.src = tuple_src
        self.dst = tuple_dst
        self.out = out
        self.answerer = answerer
        self.stamp = stamp
        self.quiet = quiet
        self.started = time.monotonic()
        self.lock = threading.Lock()
        self.stopped = threading.Event()
        self.blackhole = False

    def say(self, line):
        with self.lock:
            self.out.write(line + "\n")
            self.out.flush()

    def address(self):
        return self.sock.getsockname()

    def receive_loop(self):
        self.sock.settimeout(0.1)
        while not self.stopped.is_set():
            try:
                datagram, source = self.sock.recvfrom(65535)
            except socket.timeout:
                continue
            except OSError:
                if self.stopped.is_set():
                    return
                continue
            if self.peer is None:
                self.peer = source
            origin = "from=%s:%d size=%d" % (source[0], source[1], len(datagram))
            if self.stamp:
                origin = "t=%.3f %s" % (time.monotonic() - self.started, origin)
            try:
                seg = wire.parse(datagram)
            except wire.FormatError as problem:
                self.say("BAD %s reason=%s hex=%s" % (origin, problem, datagram.hex()))
                continue
            # Decided before the segment is reported: a blackhole the reader sets on seeing
            # the report does not swallow this segment's answer.
            answering = self.answerer is not None and not self.blackhole
            if not self.quiet:
                self.say("RECV %s %s" % (origin, seg.text()))
            if answering:
                with self.lock:
                    answers = self.answerer.answer(seg, source)
                for datagram in answers:
                    self.sock.sendto(datagram, source)

    def segment_from(self, words):
        seg = wire.Segment()
        if self.src:
            seg.src, seg.sport = self.src
        if self.dst:
            seg.dst, seg.dport = self.dst
        ip_sum = None
        for word in words:
            key, _, value = word.partition("=")
            if key in ("src", "dst"):
                setattr(seg, key, value)
            elif key in ("sport", "dport", "seq", "ack", "win", "urp", "tos", "ttl", "proto", "off"):
                setattr(seg, key, int(value, 0))
            elif key == "id":
                seg.ident = int(value, 0)
            elif key == "flags":
                seg.flags = wire.parse_flags(value)
            elif key == "opts":
                seg.options = wire.encode_options(value)
            elif key == "data":
                seg.data = bytes.fromhex(value)
            elif key == "mark":
                seg.mark = value not in ("0", "no")
            elif key == "ver":
                seg.version = int(value, 0)
            elif key == "ihl":
                seg.ihl = int(value, 0)
            elif key == "totlen":
                seg.total_length = int(value, 0)
            elif key == "doff":
                seg.data_offset = int(value, 0)
            elif key == "thsum":
                seg.tcp_sum = int(value, 0)
            elif key == "sum":
                ip_sum = value
            else:
                raise wire.FormatError("unknown key %r" % key)
        datagram = wire.build(seg)
        if ip_sum == "bad":
            datagram = datagram[:10] + bytes([datagram[10] ^ 0x01, datagram[11]]) + datagram[12:]
        elif ip_sum is not None:
            seg.ip_sum = int(ip_sum, 0)
            datagram = wire.build(seg)
        return datagram

    def command(self, line):
        words = line.split()
        if not words:
            return True
        verb, args = words[0], words[1:]
        try:
            if verb == "quit":
                return False
            if verb == "peer":
                self.peer = _endpoint(args[0])
                self.say("OK")
            elif verb == "tuple":
                self.src, self.dst = _endpoint(args[0]), _endpoint(args[1])
                self.say("OK")
            elif verb == "blackhole" and args and args[0] in ("on", "off"):
                self.blackhole = args[0] == "on"
                self.say("OK")
            elif verb in ("send", "raw"):
                if self.peer is None:
                    raise wire.FormatError("no peer")
                datagram = self.segment_from(args) if verb == "send" else bytes.fromhex("".join(args))
                self.sock.sendto(datagram, self.peer)
                self.say("SENT %d" % len(datagram))
            else:
                raise wire.FormatError("unknown command %r" % verb)
        except (wire.FormatError, ValueError, IndexError, OSError) as problem:
            self.say("ERROR %s" % problem)
        return True

    def run(self, commands=sys.stdin):
        host, port = self.address()
        self.say("SEGPEER LISTENING %s %d" % (host, port))
        reader = threading.Thread(target=self.receive_loop, daemon=True)
        reader.start()
        try:
            for line in commands:
                if not self.command(line):
                    break
        finally:
            self.stopped.set()
            reader.join(1.0)
            self.sock.close()
