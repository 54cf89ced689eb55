"""A small client side for the tests: TLS client over memory BIOs (so that a
second handshake can run on the same TCP stream) and line framing."""

import socket
import ssl
import struct

from testhost import frames


class TlsClient:
    def __init__(self, sock, context, session=None):
        self.sock = sock
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.obj = context.wrap_bio(self.incoming, self.outgoing, server_side=False, session=session)

    def _pump(self, operation):
        while True:
            try:
                result = operation()
                self._flush()
                return result
            except ssl.SSLWantReadError:
                self._flush()
                data = self.sock.recv(16384)
                if not data:
                    raise EOFError("connection closed")
                self.incoming.write(data)

    def _flush(self):
        data = self.outgoing.read()
        if data:
            self.sock.sendall(data)

    def handshake(self):
        self._pump(self.obj.do_handshake)

    def recv(self):
        try:
            data = self._pump(lambda: self.obj.read(16384))
        except ssl.SSLZeroReturnError:
            return b""
        return data

    def send(self, data):
        self._pump(lambda: self.obj.write(data))

    def close_exchange(self):
        """Close alert out, the peer's close alert in."""
        self._pump(self.obj.unwrap)


def client_context(max_version=None):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    if max_version:
        ctx.maximum_version = max_version
    return ctx


class Client:
    """Line-framed client over TLS (or plain TCP with context None)."""

    def __init__(self, address, context=None, timeout=5.0):
        self.sock = socket.create_connection(address, timeout=timeout)
        self.context = context
        self.tls = None
        self.buffer = bytearray()
        if context is not None:
            self.tls = TlsClient(self.sock, context)
            self.tls.handshake()

    @classmethod
    def over(cls, sock, context):
        self = cls.__new__(cls)
        self.sock, self.context, self.buffer = sock, context, bytearray()
        self.tls = TlsClient(sock, context)
        self.tls.handshake()
        return self

    def peer_der(self):
        return self.tls.obj.getpeercert(binary_form=True)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        if self.tls:
            self.tls.send(data)
        else:
            self.sock.sendall(data)

    def _more(self):
        data = self.tls.recv() if self.tls else self.sock.recv(16384)
        if not data:
            raise EOFError("closed")
        self.buffer += data

    def read_raw_line(self):
        while b"\n" not in self.buffer:
            self._more()
        end = self.buffer.index(b"\n")
        line = bytes(self.buffer[:end])
        del self.buffer[:end + 1]
        return line

    def read_line(self):
        return self.read_raw_line().decode("utf-8")

    def read_lines(self, count):
        return [self.read_line() for _ in range(count)]

    def read_exact(self, count):
        while len(self.buffer) < count:
            self._more()
        data = bytes(self.buffer[:count])
        del self.buffer[:count]
        return data

    def raw_ssl(self, sid):
        """The raw-SSL request: returns (reply lines, whether the new handshake resumed)."""
        self.send("RAWSSLREQ\n%s\n" % sid)
        reply = self.read_lines(3)
        if reply[0] != "OK":
            return reply, None
        session = self.tls.obj.session
        self.tls.close_exchange()
        self.tls = TlsClient(self.sock, self.context, session)
        self.tls.handshake()
        return reply, self.tls.obj.session_reused

    def close(self):
        self.sock.close()


class SessionClient:
    """The client's side of a session over a Client: the handshake texts, then
    frames both ways (packets of session channels reassembled)."""

    def __init__(self, client):
        self.client = client
        self.assemblers = {}

    def handshake(self, sid="sid-1", second="0\n7.2\n\n"):
        self.client.send("DORAVIV\n%s\n%s" % (sid, second))

    def reply(self):
        """One reply record's first three lines."""
        return self.client.read_lines(3)

    def send_packet(self, channel, kind, body=b""):
        self.client.send(frames.frame(frames.tag_of(channel), frames.packet(kind, body)))

    def send_control(self, kind, body=b""):
        self.client.send(frames.frame(frames.CONTROL_TAG, frames.control(kind, body)))

    def read_frame(self):
        """(channel name, data) of the host's next frame."""
        tag, length = struct.unpack("<II", self.client.read_exact(8))
        return frames.name_of(tag), self.client.read_exact(length)

    def read_units(self, echo=True):
        """The next frame's whole units as (channel, type, bytes); packets 201
        are answered as the client does when `echo`."""
        name, data = self.read_frame()
        if name not in self.assemblers:
            self.assemblers[name] = frames.UnitAssembler()
        units = [(name, kind, unit) for kind, _, unit in self.assemblers[name].feed(data)]
        if echo:
            for _, kind, _ in units:
                if kind == 201 and name != "CTRL":
                    self.send_packet("RCTL", 201)
        return units
