"""The mediator ("matchmaker") server used by tests.

Policy: a side registers with MMCONNECT (the host side with the role bit set,
the client side without).  Registrations are paired by (session id,
connection id).  As soon as both sides of a pair are registered, the mediator
sends each side one MMREQOPEN (or MMREQOPENSEND) naming the other side's
observed source address, with first port = the other side's observed source
port, the configured port step and port count.  A side that registers again
replaces its earlier address and, when the pair is complete, both sides get a
fresh MMREQOPEN.  MMOPENSENT, MMRESULT and the TCP answers are only recorded.

TCP mode (`tcp_mode`): instead of MMREQOPEN the mediator asks one side to
listen (REQTCPLISTEN naming the other side's observed address, port 0) and,
once that side answers ANSTCPLISTEN with a port, asks the other side to
connect there (REQTCPCONN with the listener's observed address and the port).
"host-listens" makes the host side listen, "client-listens" the client side.

Misbehaviour for tests (see `Misbehaviour`): stay silent, send MMABORT
instead, send malformed datagrams to the client side before (or instead of)
the real answer, or send the answers from a second socket so that they come
from a wrong source address.

Only loopback addresses (and those inside the networks a test allows, such as
network namespaces of its own) are ever sent to; a datagram from any other
source is ignored.
"""

import socket
import struct
import threading

from . import tcpop, wire

TCP_MODES = ("host-listens", "client-listens")

MALFORMED_KINDS = ("short", "length-mismatch", "bad-type", "bad-sid", "type-size",
                   "too-many-ports", "oversize", "syncaddr")


class Misbehaviour:
    """Scripted faults; all off by default."""

    def __init__(self, silent=False, abort=False, malformed=None, malformed_count=1,
                 malformed_only=False, wrong_source=False, send_reqopensend=False):
        if malformed is not None and malformed not in MALFORMED_KINDS:
            raise ValueError("unknown malformed kind %r" % malformed)
        self.silent = silent
        self.abort = abort
        self.malformed = malformed
        self.malformed_count = max(0, int(malformed_count))
        self.malformed_only = malformed_only
        self.wrong_source = wrong_source
        self.send_reqopensend = send_reqopensend


def malformed_datagram(kind, sid, cid, address, port):
    """One malformed datagram of the given kind addressed to a client side."""
    good = wire.open_request_bytes(sid, cid, address, port, 1, 1)
    if kind == "short":
        return good[:20]
    if kind == "length-mismatch":        # length field 36, 40 bytes sent
        return good + b"\0\0\0\0"
    if kind == "bad-type":
        return struct.pack("<HH", 24, 11) + good[4:24]
    if kind == "bad-sid":
        return good[:4] + bytes(b ^ 0xFF for b in sid) + good[20:]
    if kind == "type-size":              # MMREQOPEN that is 32 bytes long
        return struct.pack("<H", 32) + good[2:32]
    if kind == "too-many-ports":
        return wire.open_request_bytes(sid, cid, address, port, 1, 9)
    if kind == "oversize":               # larger than the 92-byte receive buffer
        return struct.pack("<H", 100) + good[2:24] + bytes(76)
    if kind == "syncaddr":               # valid for a client, refused by a host side
        return wire.header(32, wire.MMSYNCADDR, sid, cid) + wire.addr_bytes(address) + struct.pack("!H", port) + b"\0\0"
    raise ValueError(kind)


class MediatorServer:
    """UDP mediator; `serve()` runs until `stop()` (call from another thread)."""

    def __init__(self, bind="127.0.0.1", port=0, port_step=1, port_count=1,
                 misbehaviour=None, log=print, tcp_mode=None, tcp_wait_ms=3000, allowed=()):
        if tcp_mode is not None and tcp_mode not in TCP_MODES:
            raise ValueError("unknown TCP mode %r" % tcp_mode)
        self.tcp_mode = tcp_mode
        self.allowed = wire.parse_networks(allowed)
        self.tcp_wait_ms = tcp_wait_ms
        self.misbehaviour = misbehaviour or Misbehaviour()
        self.port_step = port_step
        self.port_count = port_count
        self.log = log
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((bind, port))
        self.sock.settimeout(0.2)
        self.other = None
        if self.misbehaviour.wrong_source:
            self.other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.other.bind((bind, 0))
        self.pairs = {}      # (sid, cid) -> {"client": addr, "host": addr}
        self.events = []     # (name, source address, details) for tests
        self._lock = threading.Lock()
        self._stop = threading.Event()

    @property
    def address(self):
        return self.sock.getsockname()

    def stop(self):
        self._stop.set()

    def close(self):
        self.sock.close()
        if self.other:
            self.other.close()

    def _record(self, name, source, details=""):
        with self._lock:
            self.events.append((name, source, details))
        self.log("MEDIATOR %s from %s:%d %s" % (name, source[0], source[1], details))

    def events_named(self, name):
        with self._lock:
            return [e for e in self.events if e[0] == name]

    def serve(self):
        while not self._stop.is_set():
            try:
                data, source = self.sock.recvfrom(wire.RECV_BUFFER + 1)
            except socket.timeout:
                continue
            except OSError:
                if self._stop.is_set():
                    break
                continue
            if not wire.is_allowed(source[0], self.allowed):
                continue
            self.handle(data, source)

    def handle(self, data, source):
        try:
            if len(data) > wire.RECV_BUFFER:
                raise wire.WireError(10040, "datagram larger than %d bytes" % wire.RECV_BUFFER)
            dgram = wire.parse_header(data)
            wire.check_mediator_type(dgram)
        except wire.WireError as err:
            self._record("INVALID", source, err.reason)
            return
        t = dgram.type
        role = "host" if dgram.masked else "client"
        if t == wire.MMCONNECT:
            local = wire.parse_mmconnect(dgram)
            self._record("MMCONNECT", source, "role=%s cid=%u local=%s:%d" % (role, dgram.cid, local[0], local[1]))
            self._register(dgram, role, source)
        elif t == wire.MMRESULT:
            self._record("MMRESULT", source, "role=%s code=%u" % (role, wire.parse_u32(dgram)))
        elif t == wire.ANSTCPLISTEN:
            (port,) = struct.unpack_from("!H", dgram.payload, 0)
            self._record(dgram.name, source, "role=%s port=%u" % (role, port))
            self._listening(dgram, role, source, port)
        elif t in (wire.ANSTCPACCEPT, wire.ANSTCPCONN):
            self._record(dgram.name, source, "role=%s ok=%u" % (role, dgram.payload[0]))
        else:
            self._record(dgram.name, source, "role=%s" % role)

    def _register(self, dgram, role, source):
        key = (dgram.sid, dgram.cid)
        with self._lock:
            pair = self.pairs.setdefault(key, {})
            pair[role] = source
            complete = "client" in pair and "host" in pair
            sides = dict(pair)
        if complete:
            self._answer(dgram.sid, dgram.cid, sides)

    def _send(self, data, target):
        if not wire.is_allowed(target[0], self.allowed):
            return
        sender = self.other if self.other else self.sock
        sender.sendto(data, target)

    def _answer(self, sid, cid, sides):
        mb = self.misbehaviour
        if mb.silent:
            self.log("MEDIATOR SILENT (pair complete, cid=%u)" % cid)
            return
        if mb.abort:
            for side in ("client", "host"):
                self._send(wire.simple(sid, cid, wire.MMABORT), sides[side])
            self.log("MEDIATOR SENT MMABORT cid=%u" % cid)
            return
        if mb.malformed:
            peer = sides["host"]
            for _ in range(mb.malformed_count):
                self._send(malformed_datagram(mb.malformed, sid, cid, peer[0], peer[1]), sides["client"])
            self.log("MEDIATOR SENT MALFORMED %s x%d" % (mb.malformed, mb.malformed_count))
            if mb.malformed_only:
                return
        if self.tcp_mode is not None:
            listener = "host" if self.tcp_mode == "host-listens" else "client"
            other = "client" if listener == "host" else "host"
            self._send(tcpop.request_bytes(wire.REQTCPLISTEN, sid, cid, sides[other][0], 0, self.tcp_wait_ms),
                       sides[listener])
            self.log("MEDIATOR SENT REQTCPLISTEN to %s" % listener)
            return
        kind = wire.MMREQOPENSEND if mb.send_reqopensend else wire.MMREQOPEN
        for side, other in (("client", "host"), ("host", "client")):
            peer = sides[other]
            data = wire.open_request_bytes(sid, cid, peer[0], peer[1], self.port_step,
                                           self.port_count, kind)
            self._send(data, sides[side])
            self.log("MEDIATOR SENT %s to %s %s:%d -> %s:%d" % (
                wire.NAMES[kind], side, sides[side][0], sides[side][1], peer[0], peer[1]))

    def _listening(self, dgram, role, source, port):
        """TCP mode: the listener announced its port; the other side connects."""
        if self.tcp_mode is None or port == 0:
            return
        if role != ("host" if self.tcp_mode == "host-listens" else "client"):
            return
        with self._lock:
            sides = dict(self.pairs.get((dgram.sid, dgram.cid), {}))
        other = "client" if role == "host" else "host"
        if other not in sides:
            return
        self._send(tcpop.request_bytes(wire.REQTCPCONN, dgram.sid, dgram.cid, source[0], port, self.tcp_wait_ms),
                   sides[other])
        self.log("MEDIATOR SENT REQTCPCONN to %s -> %s:%d" % (other, source[0], port))
