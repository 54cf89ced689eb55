"""The segment peer: a UDP socket that prints every datagram it receives as one line and
sends the segments that command lines on its standard input describe.

Output lines (standard output, flushed at once):
  SEGPEER LISTENING <ip> <port>
  RECV from=<ip>:<port> size=<n> <segment fields>     a datagram the stack's filter takes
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
  quit
"""

import socket
import sys
import threading

from . import wire


def _endpoint(text):
    host, _, port = text.rpartition(":")
    return host, int(port)


class SegmentPeer:
    def __init__(self, bind, peer=None, tuple_src=None, tuple_dst=None, out=sys.stdout):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(bind)
        self.peer = peer
        self.src = tuple_src
        self.dst = tuple_dst
        self.out = out
        self.lock = threading.Lock()
        self.stopped = threading.Event()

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
            try:
                seg = wire.parse(datagram)
            except wire.FormatError as problem:
                self.say("BAD %s reason=%s hex=%s" % (origin, problem, datagram.hex()))
                continue
            self.say("RECV %s %s" % (origin, seg.text()))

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
