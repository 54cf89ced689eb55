"""TLS server side over a plain TCP socket, through ssl.SSLObject and MemoryBIO.

The memory BIOs let one TCP stream carry two TLS sessions one after the other:
after the close-notify exchange the bytes already received beyond the peer's
close alert (the start of its next handshake) are moved to the next TLS
object instead of being lost.  A second handshake made with the same
SSLContext can resume the first session (session cache or ticket of that
context); a fresh context cannot, which is how resumption is switched off.
"""

import os
import ssl
import subprocess
import tempfile
import threading

READ_CHUNK = 16384


class TlsClosed(Exception):
    """The peer sent its close alert."""


def _openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def _copy_of_shared_key(shared_key, copy_path):
    """The RSA key in shared_key (made first when missing) copied to copy_path: hosts
    that start side by side may make it at the same time, and each keeps the one it read."""
    if not os.path.exists(shared_key):
        made = "%s.%d.tmp" % (shared_key, os.getpid())
        _openssl("genrsa", "-out", made, "2048")
        os.replace(made, shared_key)
    with open(shared_key, "rb") as source, open(copy_path, "wb") as copy:
        copy.write(source.read())


class CertificateFiles:
    """A self-signed certificate and key: generated with openssl, or given. With
    shared_key the certificate is new but its key is the one in that file, so that
    hosts started one after another skip the slow part, making an RSA key."""

    def __init__(self, cert_path=None, key_path=None, common_name="testhost", shared_key=None):
        self._tmp = None
        if cert_path is None:
            self._tmp = tempfile.TemporaryDirectory(prefix="testhost-")
            cert_path = os.path.join(self._tmp.name, "cert.pem")
            key_path = os.path.join(self._tmp.name, "key.pem")
            if shared_key:
                _copy_of_shared_key(shared_key, key_path)
                _openssl("req", "-x509", "-new", "-key", key_path, "-out", cert_path, "-days", "2",
                         "-subj", "/CN=%s" % common_name)
            else:
                _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key_path,
                         "-out", cert_path, "-days", "2", "-subj", "/CN=%s" % common_name)
        self.cert_path = cert_path
        self.key_path = key_path or cert_path
        with open(cert_path, "r", encoding="ascii") as pem:
            self.der = ssl.PEM_cert_to_DER_cert(pem.read())

    @property
    def der_hex(self):
        return self.der.hex().upper()

    def cleanup(self):
        if self._tmp:
            self._tmp.cleanup()
            self._tmp = None


_VERSIONS = {"1.0": ssl.TLSVersion.TLSv1, "1.1": ssl.TLSVersion.TLSv1_1,
             "1.2": ssl.TLSVersion.TLSv1_2, "1.3": ssl.TLSVersion.TLSv1_3}


# OpenSSL's own default list: unlike Python's server default it keeps the
# plain RSA suites with SHA-1 MACs (AES256-SHA, AES128-SHA) that the client
# offers below TLS 1.3.
DEFAULT_CIPHERS = "DEFAULT"


def server_context(certs, min_version="1.2", max_version="1.3", ciphers=DEFAULT_CIPHERS):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = _VERSIONS[min_version]
    ctx.maximum_version = _VERSIONS[max_version]
    ctx.set_ciphers(ciphers)
    ctx.load_cert_chain(certs.cert_path, certs.key_path)
    return ctx


class TlsStream:
    """One TLS server session at a time over `sock` (blocking, with its time-out).

    Once `concurrent` is set, one thread may read while others write: the TLS
    object is used only under a lock, and a reader waits for the socket outside
    it (writes then never need to read: the client does not renegotiate). A
    writer waits for the socket outside that lock too, holding only the write
    lock, which keeps the records in order: a writer that a client reading
    nothing holds never holds up the reader."""

    def __init__(self, sock, context, leftover=b""):
        self.sock = sock
        self.context = context
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        if leftover:
            self.incoming.write(leftover)
        self.obj = context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        self.concurrent = False
        self._lock = threading.Lock()
        self._write_lock = threading.Lock()  # taken before _lock

    def _flush(self):
        data = self.outgoing.read()
        if data:
            self.sock.sendall(data)

    def _fill(self):
        data = self.sock.recv(READ_CHUNK)
        if not data:
            self.incoming.write_eof()
            raise ConnectionResetError("connection closed during TLS")
        self.incoming.write(data)

    def _pump(self, operation):
        while True:
            try:
                result = operation()
                self._flush()
                return result
            except ssl.SSLWantReadError:
                self._flush()
                self._fill()
            except ssl.SSLWantWriteError:
                self._flush()

    def handshake(self):
        self._pump(self.obj.do_handshake)

    @property
    def session_reused(self):
        return self.obj.session_reused

    @property
    def version(self):
        return self.obj.version()

    def recv(self, limit=READ_CHUNK):
        """Some plaintext bytes; raises TlsClosed on the peer's close alert."""
        if self.concurrent:
            return self._recv_concurrent(limit)
        try:
            data = self._pump(lambda: self.obj.read(limit))
        except ssl.SSLZeroReturnError:
            raise TlsClosed()
        if not data:
            raise TlsClosed()
        return data

    def _recv_concurrent(self, limit):
        while True:
            with self._lock:
                try:
                    data = self.obj.read(limit)
                except ssl.SSLWantReadError:
                    data = None
                except ssl.SSLZeroReturnError:
                    raise TlsClosed()
                answer = self.outgoing.pending
            # What the read made (a session ticket) goes now unless a writer is busy;
            # that writer then sends it with its own, in order.
            if answer and self._write_lock.acquire(blocking=False):
                try:
                    with self._lock:
                        out = self.outgoing.read()
                    self.sock.sendall(out)
                finally:
                    self._write_lock.release()
            if data is not None:
                if not data:
                    raise TlsClosed()
                return data
            raw = self.sock.recv(READ_CHUNK)
            with self._lock:
                if not raw:
                    self.incoming.write_eof()
                    raise ConnectionResetError("connection closed during TLS")
                self.incoming.write(raw)

    def sendall(self, data):
        view = memoryview(data)
        if not self.concurrent:
            while view:
                sent = self._pump(lambda: self.obj.write(view))
                view = view[sent:]
            return
        with self._write_lock:
            while view:
                with self._lock:
                    sent = self.obj.write(view)
                    out = self.outgoing.read()
                self.sock.sendall(out)
                view = view[sent:]

    def finish_close(self):
        """Answers the peer's close alert (already received) with ours.
        Returns the bytes received beyond the alert."""
        self._pump(self.obj.unwrap)
        return self.incoming.read()

    def close_notify(self):
        """Sends our close alert without waiting for the peer's."""
        try:
            self.obj.unwrap()
        except (ssl.SSLError, ValueError):
            pass
        try:
            self._flush()
        except OSError:
            pass
