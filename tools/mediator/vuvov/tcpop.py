"""The one TCP operation a side may have pending during a rendezvous:
listening for the named peer (REQTCPLISTEN) or connecting to it (REQTCPCONN).

Payload of both requests (after the 24-byte header):
    +24 u32 IPv4 address (network order)  the peer
    +28 u16 TCP port (network order)      to listen on (0 = any) / to connect to
    +30 2 unused
    +32 u16 wait in milliseconds (LE)     0 is taken as 1
    +34 2 unused
"""

import errno
import ipaddress
import socket
import struct
import time

from . import wire


def parse_request(dgram):
    if len(dgram.payload) != 12:
        raise wire.WireError(13, "type: %u, size mismatch" % dgram.raw_type)
    address = wire.addr_text(dgram.payload[0:4])
    (port,) = struct.unpack_from("!H", dgram.payload, 4)
    (wait,) = struct.unpack_from("<H", dgram.payload, 8)
    return address, port, wait or 1


def request_bytes(raw_type, sid, cid, address, port, wait_ms):
    return (wire.header(36, raw_type, sid, cid) + wire.addr_bytes(address) + struct.pack("!H", port)
            + b"\0\0" + struct.pack("<H", wait_ms & 0xFFFF) + b"\0\0")


class TcpOperation:
    """A pending listen or connect with its own deadline (monotonic seconds)."""

    def __init__(self, kind, sock, peer_address, wait_ms):
        self.kind = kind              # "listen" or "connect"
        self.sock = sock
        self.peer_address = peer_address
        self.deadline = time.monotonic() + wait_ms / 1000.0

    @classmethod
    def listen(cls, local_address, address, port, wait_ms):
        """Returns (operation or None, bound port or 0)."""
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            sock.bind((local_address, port))
            sock.listen(1)
            bound = sock.getsockname()[1]
        except OSError:
            sock.close()
            return None, 0
        return cls("listen", sock, address, wait_ms), bound

    @classmethod
    def connect(cls, address, port, wait_ms):
        """Returns (operation or None, connected socket or None); both None on failure."""
        if not ipaddress.IPv4Address(address).is_loopback:
            return None, None
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setblocking(False)
        code = sock.connect_ex((address, port))
        if code == 0:
            sock.setblocking(True)
            return None, sock
        if code in (errno.EINPROGRESS, errno.EWOULDBLOCK):
            return cls("connect", sock, address, wait_ms), None
        sock.close()
        return None, None

    def remaining(self):
        return self.deadline - time.monotonic()

    def read_set(self):
        return [self.sock] if self.kind == "listen" else []

    def write_set(self):
        return [self.sock] if self.kind == "connect" else []

    def complete(self, readable, writable, exceptional):
        """After select: a connected socket, False on failure, None while pending."""
        if self.kind == "listen":
            if self.sock not in readable:
                return None
            try:
                conn, origin = self.sock.accept()
            except OSError:
                return False
            if origin[0] != self.peer_address:
                conn.close()
                return False
            conn.setblocking(True)
            return conn
        if self.sock in exceptional:
            return False
        if self.sock not in writable:
            return None
        # A refused connect shows as writable on Linux: the pending error tells.
        if self.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
            return False
        self.sock.setblocking(True)
        conn, self.sock = self.sock, None
        return conn

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None
