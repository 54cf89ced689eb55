"""The test host: a TCP listener whose connections run in threads of their own.

Every observable step is an event: printed as one line "TESTHOST <NAME> <conn>
<details>" and kept in `events` for in-process tests.  Session ids are never
printed; with `session_id` configured the host prints only whether the id it
received matched.
"""

import os
import socket
import subprocess
import sys
import threading

from . import capture, handshake, script, session, tls
from .connection import ConnectionHandler

_MEDIATOR_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                             "mediator")


class HostConfig:
    def __init__(self, steps=None, session_id=None, rawssl_reply=("OK", "", ""),
                 takeover_reply=("OK", "", ""), resume=True, silent_after=None, malformed=None,
                 plain=False, io_timeout=30.0, tls_min="1.2", tls_max="1.3", ciphers=tls.DEFAULT_CIPHERS,
                 mm_server=None, mm_sid=None, mm_timeout_ms=10000, replies=None, reply_delay=0.0,
                 no_reply=False, session_steps=(), keepalive=session.KEEPALIVE_SECONDS, capture=None,
                 kmtool=None, mm_bind="127.0.0.1", mm_allow=(), takeover_level=2, sync_reply=b"SYNC",
                 relay_end="close_notify", echo=False, rate=None, rcvbuf=None, mss=None, takeover_hold=None):
        self.steps = steps if steps is not None else [script.parse_step(s) for s in script.DEFAULT_SCRIPT]
        self.session_id = session_id
        self.rawssl_reply = tuple(rawssl_reply)
        # One reply, or a list used in turn (the last one for every later request).
        takeovers = [takeover_reply] if isinstance(takeover_reply[0], str) else list(takeover_reply)
        self.takeover_replies = [tuple(r) for r in takeovers]
        if len(self.rawssl_reply) != 3 or any(len(r) != 3 for r in self.takeover_replies):
            raise ValueError("a reply has exactly three lines")
        # The takeover: "SYNC" is read at this level and above; the answer to it; how the
        # relayed connection is ended at the switch.
        self.takeover_level = takeover_level
        self.sync_reply = sync_reply
        # The takeover request is answered only once this file exists (None: at once).
        self.takeover_hold = takeover_hold
        if relay_end not in ("close_notify", "fin"):
            raise ValueError("relay end is close_notify or fin")
        self.relay_end = relay_end
        # Lines the host does not know are answered with themselves.
        self.echo = echo
        # The DESKTOP steps' frame rate when they give none (None: each frame waits
        # for its echo).
        self.rate = rate
        self.resume = resume
        # The listener's receive buffer and segment size (None: the system's), which its
        # connections take: small ones keep what a client can have in flight small.
        self.rcvbuf = rcvbuf
        self.mss = mss
        self.silent_after = silent_after
        self.malformed = malformed
        self.plain = plain
        self.io_timeout = io_timeout
        self.tls_min = tls_min
        self.tls_max = tls_max
        self.ciphers = ciphers
        self.mm_server = mm_server
        self.mm_sid = mm_sid
        self.mm_timeout_ms = mm_timeout_ms
        # The session handshake's reply records (each a tuple of lines), the pause
        # before each, or no reply at all; the session script; the keep-alive idle
        # time; the capture file's path.
        self.replies = [tuple(r) for r in (replies or handshake.DEFAULT_REPLIES)]
        if any(len(r) < 3 for r in self.replies):
            raise ValueError("a reply record has at least three lines")
        self.reply_delay = reply_delay
        self.no_reply = no_reply
        self.session_steps = list(session_steps)
        self.keepalive = keepalive
        self.capture = capture
        self.kmtool = kmtool
        self.mm_bind = mm_bind
        # Networks besides loopback that the host-role rendezvous may send to.
        self.mm_allow = tuple(mm_allow)


class TestHost:
    __test__ = False  # not a unittest class

    def __init__(self, config, certs=None, bind="127.0.0.1", port=0, log=None):
        self.config = config
        self.certs = None if config.plain else (certs or tls.CertificateFiles())
        self._own_certs = certs is None
        self.tls_context = None if config.plain else self.fresh_tls_context()
        self.log = log if log is not None else (lambda line: print(line, flush=True))
        self.events = []
        self._lock = threading.Lock()
        self._count = 0
        # Every connection's capture lines, when the configuration names a file.
        self.capture_file = capture.CaptureFile(config.capture) if config.capture else None
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        # Before listen(): the window and the segment size are agreed at the connection.
        if config.rcvbuf:
            self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, config.rcvbuf)
        if config.mss:
            self.listener.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, config.mss)
        self.listener.bind((bind, port))
        self.listener.listen(8)
        self._stop = threading.Event()
        # Connections by the connection id they announced with "SETCID".
        self._relays = {}
        self._takeover_replies = list(config.takeover_replies)

    def register_relay(self, cid, conn):
        with self._lock:
            self._relays[cid.strip()] = conn

    def relay_for(self, cid):
        with self._lock:
            return self._relays.get(cid.strip())

    def next_takeover_reply(self):
        with self._lock:
            if len(self._takeover_replies) > 1:
                return self._takeover_replies.pop(0)
            return self._takeover_replies[0]

    @property
    def address(self):
        return self.listener.getsockname()

    def fresh_tls_context(self):
        return tls.server_context(self.certs, self.config.tls_min, self.config.tls_max, self.config.ciphers)

    def event(self, name, text):
        # Under the lock, so that lines of different threads never mix.
        with self._lock:
            self.events.append((name, text))
            self.log("TESTHOST %s %s" % (name, text))

    def events_named(self, name):
        with self._lock:
            return [text for n, text in self.events if n == name]

    def sid_check(self, sid):
        if self.config.session_id is None:
            return "unchecked"
        return "match" if sid == self.config.session_id else "mismatch"

    def serve_forever(self):
        self.listener.settimeout(0.2)
        while not self._stop.is_set():
            try:
                sock, origin = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                break
            threading.Thread(target=self.serve_connection, args=(sock, origin, "accepted"),
                             daemon=True).start()

    def serve_connection(self, sock, origin, how):
        sock.settimeout(None)
        if sock.family in (socket.AF_INET, socket.AF_INET6):
            # Small writes (a packet 201, a reply line) go out at once, never held
            # back for the peer's acknowledgement.
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self._lock:
            self._count += 1
            number = self._count
        self.event("CONNECTION", "%d %s %s:%d" % (number, how, origin[0], origin[1]))
        ConnectionHandler(self, sock, number, origin).serve()

    def stop(self):
        self._stop.set()

    def close(self):
        self.listener.close()
        if self.capture_file:
            self.capture_file.close()
            self.capture_file = None
        if self.certs and self._own_certs:
            self.certs.cleanup()

    def run_rendezvous(self, conn, cid, echo_seconds):
        """Host role of the matchmaker rendezvous for one "GOMM"."""
        if _MEDIATOR_DIR not in sys.path:
            sys.path.insert(0, _MEDIATOR_DIR)
        from vuvov import hostpeer  # the mediator peer package next to this one

        peer = hostpeer.HostPeer(self.config.mm_server, self.config.mm_sid, cid, bind=self.config.mm_bind,
                                 timeout_ms=self.config.mm_timeout_ms, log=lambda _: None,
                                 allowed=self.config.mm_allow)
        conn.event("MM", "cid=%u bound=%s:%d" % ((cid,) + peer.address))
        try:
            result = peer.run()
        except hostpeer.RendezvousFailed as err:
            conn.event("MM", "RESULT FAIL %u" % err.code)
            return
        conn.event("MM", "RESULT OK peer=%s:%d local_public=%s:%d transport=%s"
                   % (result.peer + result.local_public + (result.transport,)))
        if result.transport == "tcp":
            # The mediator arranged a TCP connection: it is served like any other.
            threading.Thread(target=self.serve_connection, args=(result.sock, result.peer, "mm-tcp"),
                             daemon=True).start()
            return
        if self.config.kmtool:
            self._serve_over_xtcp(conn, result)
            return
        if echo_seconds > 0:
            count = hostpeer.echo(result.sock, echo_seconds, self.config.mm_sid, cid, log=lambda _: None)
            conn.event("MM", "ECHOED %d" % count)
        result.sock.close()

    def _serve_over_xtcp(self, conn, result):
        """The host role of xtcp over the punched UDP socket: a kmtool helper process
        runs the stack and carries the stream to one end of a socket pair; the other
        end is served as a connection of its own (TLS, raw SSL, takeover lines)."""
        ours, theirs = socket.socketpair()
        udp = result.sock
        command = [self.config.kmtool, "xtcp-bridge", "--udp-fd", str(udp.fileno()),
                   "--stream-fd", str(theirs.fileno()),
                   "--local", "%s:%d" % result.local_public, "--remote", "%s:%d" % result.peer,
                   "--timeout", str(self.config.mm_timeout_ms)]
        helper = subprocess.Popen(command, pass_fds=(udp.fileno(), theirs.fileno()), stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        udp.close()
        theirs.close()
        conn.event("XTCP", "helper started")

        def watch():
            line = helper.stdout.readline().strip()
            conn.event("XTCP", "connected" if line == "XTCP-BRIDGE CONNECTED" else "no connection")
            if line == "XTCP-BRIDGE CONNECTED":
                self.serve_connection(ours, result.peer, "xtcp")
            else:
                ours.close()
            try:
                helper.wait(timeout=30)
            except subprocess.TimeoutExpired:
                helper.kill()
                helper.wait()
            conn.event("XTCP", "helper ended %d" % helper.returncode)

        threading.Thread(target=watch, daemon=True).start()
