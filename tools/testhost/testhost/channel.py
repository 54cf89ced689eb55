"""Line framing over a plain socket or a TLS stream.

Lines are UTF-8 text ended by one line feed (0x0A); a carriage return before
it stays part of the line, as on the client.  Received lines are bounded by
MAX_LINE bytes.  Binary payloads follow their line directly on the stream.

Test switches on what this side sends:
  silent_after N   after N lines have been sent nothing more is sent
                   (`Silenced` is raised; the caller then only waits)
  malformed KIND   crlf     every line ends with CR LF
                   badutf8  every line carries the invalid bytes FF FE before LF
                   longline the first line is replaced by LONG_LINE 'A's
                   nonl     the first line goes out without its LF and the
                            connection is closed after it
"""

from .tls import READ_CHUNK, TlsClosed

MAX_LINE = 65536
LONG_LINE = 100000
MALFORMED_KINDS = ("crlf", "badutf8", "longline", "nonl")


class Silenced(Exception):
    """The scripted line budget is used up: this side sends nothing more."""


class PeerClosed(Exception):
    """The peer ended the stream (EOF or TLS close alert)."""


class ProtocolError(Exception):
    """The peer sent something this side cannot accept."""


class Channel:
    def __init__(self, sock, tls=None, silent_after=None, malformed=None, counter=None):
        if malformed is not None and malformed not in MALFORMED_KINDS:
            raise ValueError("unknown malformed kind %r" % malformed)
        self.sock = sock
        self.tls = tls
        self.buffer = bytearray()
        self.silent_after = silent_after
        self.malformed = malformed
        # Shared between the TLS sessions of one connection.
        self.counter = counter if counter is not None else {"lines": 0}

    # Reading.

    def _more(self, limit=READ_CHUNK):
        try:
            data = self.tls.recv(limit) if self.tls else self.sock.recv(limit)
        except TlsClosed:
            raise PeerClosed("close alert")
        if not data:
            raise PeerClosed("end of stream")
        self.buffer += data

    def read_line(self):
        """One line without its LF, decoded as UTF-8 (invalid bytes replaced)."""
        while True:
            end = self.buffer.find(b"\n")
            if end >= 0:
                line = bytes(self.buffer[:end])
                del self.buffer[:end + 1]
                return line.decode("utf-8", errors="replace")
            if len(self.buffer) > MAX_LINE:
                raise ProtocolError("line longer than %d bytes" % MAX_LINE)
            self._more()

    def read_exact(self, count):
        if count < 0:
            raise ProtocolError("negative length")
        while len(self.buffer) < count:
            self._more()
        data = bytes(self.buffer[:count])
        del self.buffer[:count]
        return data

    def read_some(self, limit=None):
        """The bytes received and not yet read, or the next chunk, at most `limit`
        of them when given (raises PeerClosed at the end)."""
        if not self.buffer:
            self._more(min(limit, READ_CHUNK) if limit else READ_CHUNK)
        count = len(self.buffer) if not limit else min(limit, len(self.buffer))
        data = bytes(self.buffer[:count])
        del self.buffer[:count]
        return data

    def discard(self):
        """Receives and drops one chunk (raises PeerClosed at the end)."""
        self.buffer.clear()
        self._more()
        self.buffer.clear()

    def pending(self):
        """Bytes already received but not yet read (must be empty at a TLS switch)."""
        return bytes(self.buffer)

    # Writing.

    def _raw_send(self, data):
        if self.tls:
            self.tls.sendall(data)
        else:
            self.sock.sendall(data)

    def _check_budget(self):
        if self.silent_after is not None and self.counter["lines"] >= self.silent_after:
            raise Silenced()

    def send_lines(self, *lines):
        out = bytearray()
        closing = False
        for text in lines:
            try:
                self._check_budget()
            except Silenced:
                if out:
                    self._raw_send(bytes(out))
                raise
            first = self.counter["lines"] == 0
            self.counter["lines"] += 1
            data = text.encode("utf-8")
            end = b"\n"
            if self.malformed == "crlf":
                end = b"\r\n"
            elif self.malformed == "badutf8":
                data += b"\xff\xfe"
            elif self.malformed == "longline" and first:
                data = b"A" * LONG_LINE
            elif self.malformed == "nonl" and first:
                end = b""
                closing = True
            out += data + end
            if closing:
                break
        if out:
            self._raw_send(bytes(out))
        if closing:
            raise PeerClosed("malformed: first line sent without its line feed")

    def send_payload(self, data):
        """Binary bytes after a line; withheld once this side has gone silent."""
        self._check_budget()
        self._raw_send(data)

    def write_bytes(self, data):
        """Binary bytes of a session, outside the line budget."""
        self._raw_send(data)

    def send_raw(self, data):
        """Bytes exactly as given (scripted malformed input); counts as one line."""
        self._check_budget()
        self.counter["lines"] += 1
        self._raw_send(data)
