"""The host-role (non-client) side of a VuvovEvazo rendezvous.

Steps: bind a UDP socket (loopback by default), send MMCONNECT with the role
bit to the mediator, then handle datagrams until the path is open:
  MMREQOPEN / MMREQOPENSEND  send MMOPEN to each named peer port
                             (MMREQOPENSEND is answered with MMOPENSENT too)
  MMOPEN                     answer MMACKOPEN to the source, carrying it
  MMACKOPEN                  path open: MMSYNCADDR to the source, MMRESULT 0
                             to the mediator, connect the UDP socket to the peer
                             (a TCP operation still pending is dropped)
  REQANSTEST                 ANSTEST to each listed (loopback) address
  REQTCPLISTEN               listen (ANSTCPLISTEN with the port, 0 on failure);
                             the named peer connecting gives ANSTCPACCEPT 1
                             and success with the TCP socket; another address
                             or the wait running out gives ANSTCPACCEPT 0
  REQTCPCONN                 connect to the named (loopback) peer; success
                             gives ANSTCPCONN 1 and the TCP socket, failure
                             or the wait running out ANSTCPCONN 0
  TCPCANCEL                  drop the pending TCP operation
  MMABORT                    give up with 1223, no MMRESULT
Every received datagram passes the same checks, in the same order, as on the
client side (size, ids, type, size for the type, port count, MMSYNCADDR is
refused on this side, type 10, control datagrams only from the mediator);
the 256th invalid datagram gives up with error 4.

Test switches: `silent_to_peer` never answers the peer (the path never opens
from this side), `malformed_to_peer` sends a malformed datagram to each peer
port before each MMOPEN.

Datagrams are only ever sent to loopback addresses and to those inside the
networks a test allows (network namespaces of its own).
"""

import select
import socket
import struct
import time

from . import tcpop, wire

ERROR_INVALID_LIMIT = 4
ERROR_CANCELLED = 1223
WSAETIMEDOUT = 10060
ERROR_INVALID_STATE = 5023
MAX_INVALID = 255


class RendezvousFailed(Exception):
    def __init__(self, code, reason):
        super().__init__("%s (error %u)" % (reason, code))
        self.code = code


class Result:
    """Outcome of a successful rendezvous: the connected socket (UDP, or TCP
    after a TCP operation) and the addresses."""

    def __init__(self, sock, peer, local_public, transport="udp"):
        self.sock = sock
        self.peer = peer
        self.local_public = local_public
        self.transport = transport


class HostPeer:
    def __init__(self, server, sid, cid, bind="127.0.0.1", port=0, timeout_ms=10000,
                 silent_to_peer=False, malformed_to_peer=False, log=print, allowed=()):
        self.server = (socket.gethostbyname(server[0]), int(server[1]))
        if len(sid) != wire.SID_LEN:
            raise ValueError("session id must be 16 bytes")
        self.sid = bytes(sid)
        self.cid = cid & 0xFFFFFFFF
        self.timeout_ms = timeout_ms
        self.allowed = wire.parse_networks(allowed)
        self.silent_to_peer = silent_to_peer
        self.malformed_to_peer = malformed_to_peer
        self.log = log
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((bind, port))
        self.invalid = 0
        self.begun = False
        self.tcp = None          # the pending tcpop.TcpOperation
        self.events = []

    @property
    def address(self):
        return self.sock.getsockname()

    def _note(self, text):
        self.events.append(text)
        self.log("HOSTPEER " + text)

    def _send(self, data, target):
        if not wire.is_allowed(target[0], self.allowed):
            self._note("SKIPPED non-loopback %s:%d" % target)
            return
        self.sock.sendto(data, target)

    def _send_server(self, data):
        try:
            self.sock.sendto(data, self.server)
        except OSError:
            pass

    def run(self):
        """Returns a Result or raises RendezvousFailed (after closing the socket)."""
        try:
            return self._run()
        except RendezvousFailed as err:
            self._note("FAIL %u" % err.code)
            if self.begun and err.code != ERROR_CANCELLED:
                self._send_server(wire.mmresult(self.sid, self.cid, err.code or 13, True))
            self._drop_tcp()
            self.sock.close()
            raise

    def _drop_tcp(self):
        if self.tcp is not None:
            self.tcp.close()
            self.tcp = None

    def _tcp_failed(self):
        kind = wire.ANSTCPACCEPT if self.tcp.kind == "listen" else wire.ANSTCPCONN
        self._send_server(self._answer(kind, 0))
        self._note("TCP %s FAILED" % self.tcp.kind)
        self._drop_tcp()

    def _answer(self, kind, value, port_field=False):
        return wire.answer(wire.header(24, 0, self.sid, self.cid), kind | wire.ROLE_MASK, value, port_field)

    def _tcp_success(self, conn, listening):
        kind = wire.ANSTCPACCEPT if listening else wire.ANSTCPCONN
        self._send_server(self._answer(kind, 1))
        self._drop_tcp()
        self.sock.close()
        peer = conn.getpeername()
        self._note("OPEN tcp peer=%s:%d" % peer)
        return Result(conn, peer, conn.getsockname(), "tcp")

    def _wait_tcp(self):
        """Select on the UDP socket and the TCP operation.  Returns a Result,
        True when a datagram is waiting, or None to loop again."""
        remaining = self.tcp.remaining()
        if remaining <= 0:
            self._tcp_failed()
            return None
        udp = [self.sock]
        readable, writable, exceptional = select.select(
            udp + self.tcp.read_set(), self.tcp.write_set(), self.tcp.write_set(), remaining)
        if not (readable or writable or exceptional):
            self._tcp_failed()
            return None
        done = self.tcp.complete(readable, writable, exceptional)
        if done is False:
            self._tcp_failed()
        elif done is not None:
            return self._tcp_success(done, self.tcp.kind == "listen")
        return True if self.sock in readable else None

    def _run(self):
        deadline = time.monotonic() + self.timeout_ms / 1000.0 if self.timeout_ms else None
        local = self.address
        self._send(wire.mmconnect(self.sid, self.cid, local[0], local[1], True), self.server)
        self._note("SENT MMCONNECT from %s:%d" % local)
        while True:
            if self.tcp is not None:
                waited = self._wait_tcp()
                if isinstance(waited, Result):
                    return waited
                if waited is None:
                    continue
                self.sock.settimeout(0)
            elif deadline is not None:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise RendezvousFailed(WSAETIMEDOUT, "deadline passed")
                self.sock.settimeout(remaining)
            else:
                self.sock.settimeout(None)
            try:
                data, _, flags, source = self.sock.recvmsg(wire.RECV_BUFFER)
            except (socket.timeout, BlockingIOError):
                if self.tcp is not None:
                    continue
                raise RendezvousFailed(WSAETIMEDOUT, "receive timed out")
            except ConnectionRefusedError:
                continue  # a port-unreachable report for an earlier send
            if flags & socket.MSG_TRUNC:
                self._invalid(source, 10040, "datagram too large")
                continue
            try:
                dgram = self._check(data, source)
            except wire.WireError as err:
                self._invalid(source, err.code, err.reason)
                continue
            result = self._handle(dgram, data, source)
            if result is not None:
                return result

    def _invalid(self, source, code, reason):
        self.invalid += 1
        self._note("INVALID from %s:%d (%s)" % (source[0], source[1], reason))
        if self.invalid > MAX_INVALID:
            raise RendezvousFailed(ERROR_INVALID_LIMIT, "too many invalid datagrams")

    def _check(self, data, source):
        dgram = wire.parse_header(data)
        if dgram.sid != self.sid or dgram.cid != self.cid:
            raise wire.WireError(12, "SID/CID mismatch")
        wire.check_side_type(dgram)
        if dgram.raw_type == wire.MMSYNCADDR:
            raise wire.WireError(13, "SYNCADDR (invalid to the server side)")
        if dgram.raw_type == wire.RESERVED10:
            raise wire.WireError(1, "reserved type 10")
        if dgram.raw_type not in (wire.MMOPEN, wire.MMACKOPEN) and source != self.server:
            raise wire.WireError(10049, "control packet from invalid address (type: %u)" % dgram.raw_type)
        return dgram

    def _handle(self, dgram, data, source):
        t = dgram.raw_type
        if t == wire.MMABORT:
            raise RendezvousFailed(ERROR_CANCELLED, "MMABORT from the mediator")
        if t in (wire.MMREQOPEN, wire.MMREQOPENSEND):
            self.begun = True
            address, first, step, count = wire.open_request(dgram)
            self._note("GOT %s peer=%s:%d step=%u count=%u" % (dgram.name, address, first, step, count))
            for port in wire.open_ports(first, step, count):
                if self.silent_to_peer:
                    continue
                if self.malformed_to_peer:
                    self._send(wire.bare(data, wire.MMOPEN)[:20], (address, port))
                self._send(wire.bare(data, wire.MMOPEN), (address, port))
                self._note("SENT MMOPEN to %s:%d" % (address, port))
            if t == wire.MMREQOPENSEND:
                self._send(wire.bare(data, wire.MMOPENSENT | wire.ROLE_MASK), self.server)
        elif t == wire.MMOPEN:
            self._note("GOT MMOPEN from %s:%d" % source)
            if not self.silent_to_peer:
                self._send(wire.with_address(data, wire.MMACKOPEN, source[0], source[1]), source)
                self._note("SENT MMACKOPEN to %s:%d" % source)
        elif t == wire.MMACKOPEN:
            public = wire.address_payload(dgram)
            self._note("GOT MMACKOPEN from %s:%d" % source)
            if self.silent_to_peer:
                return None
            self._send(wire.with_address(data, wire.MMSYNCADDR, source[0], source[1]), source)
            self._note("SENT MMSYNCADDR to %s:%d" % source)
            self._send_server(wire.mmresult(self.sid, self.cid, 0, True))
            # The UDP path wins over a TCP operation still pending.
            self._drop_tcp()
            self.sock.settimeout(None)
            self.sock.connect(source)
            self._note("OPEN peer=%s:%d local_public=%s:%d" % (source[0], source[1], public[0], public[1]))
            return Result(self.sock, source, public)
        elif t == wire.REQANSTEST:
            for target in wire.test_entries(dgram):
                self._send(wire.bare(data, wire.ANSTEST | wire.ROLE_MASK), target)
                self._note("SENT ANSTEST to %s:%d" % target)
        elif t in (wire.REQTCPLISTEN, wire.REQTCPCONN):
            if self.tcp is not None:
                raise RendezvousFailed(ERROR_INVALID_STATE, "%s while another TCP operation is pending" % dgram.name)
            address, port, wait = tcpop.parse_request(dgram)
            self._note("GOT %s peer=%s:%d wait=%u" % (dgram.name, address, port, wait))
            if t == wire.REQTCPLISTEN:
                self.tcp, bound = tcpop.TcpOperation.listen(self.address[0], address, port, wait)
                self._send_server(self._answer(wire.ANSTCPLISTEN, bound, port_field=True))
                self._note("SENT ANSTCPLISTEN port=%d" % bound)
            else:
                self.tcp, conn = tcpop.TcpOperation.connect(address, port, wait)
                if conn is not None:
                    return self._tcp_success(conn, False)
                if self.tcp is None:
                    self._send_server(self._answer(wire.ANSTCPCONN, 0))
                    self._note("TCP connect FAILED")
        elif t == wire.TCPCANCEL:
            self._note("GOT TCPCANCEL")
            self._drop_tcp()
        return None


def echo(sock, seconds, sid, cid, log=print):
    """Echoes what arrives on the connected socket for `seconds` (datagrams on
    UDP, chunks on TCP); late rendezvous datagrams (our ids in a VuvovEvazo
    header) are not echoed."""
    if sock.type == socket.SOCK_STREAM:
        return _echo_stream(sock, seconds, log)
    end = time.monotonic() + seconds
    count = 0
    while True:
        remaining = end - time.monotonic()
        if remaining <= 0:
            break
        sock.settimeout(remaining)
        try:
            data = sock.recv(65535)
        except socket.timeout:
            break
        except ConnectionRefusedError:
            continue
        if (len(data) >= wire.HEADER_LEN and struct.unpack_from("<H", data, 0)[0] == len(data)
                and data[4:20] == sid and struct.unpack_from("<I", data, 20)[0] == cid):
            continue
        sock.send(data)
        count += 1
    log("HOSTPEER ECHOED %d" % count)
    return count


def _echo_stream(sock, seconds, log):
    end = time.monotonic() + seconds
    count = 0
    while True:
        remaining = end - time.monotonic()
        if remaining <= 0:
            break
        sock.settimeout(remaining)
        try:
            data = sock.recv(65536)
        except (socket.timeout, OSError):
            break
        if not data:
            break
        sock.sendall(data)
        count += 1
    log("HOSTPEER ECHOED %d" % count)
    return count
