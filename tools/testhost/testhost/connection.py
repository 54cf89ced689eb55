"""One client connection: TLS server handshake, then the host side of the
line protocol until the client closes.

First lines the host understands (in any order, repeatedly):
  "RAWSSLREQ" + session id line  -> three reply lines; after "OK" the client
                                    closes TLS (close alert, answered) and
                                    handshakes again on the same TCP stream,
                                    normally resuming the first session
  "SETCID <n>"                   -> recorded
  "NATUDP" request               -> the scripted negotiation (negotiation.py)
  "NATUDPTAKEOVER" + sid + cid   -> three reply lines (the next takeover
                                    reply); after "OK" and, at takeover
                                    level 2 and above, "SYNC" answered with
                                    the sync reply, this connection is
                                    offered to the connection that sent
                                    "SETCID <cid>" (takeover.py)
  "STREAM [BYTES] [MS]"          -> numbered streams both ways (takeover.py)
  "DORAVIV" + session id         -> the session handshake (handshake.py)
                                    and, once accepted, the session
                                    (session.py); then the connection ends
Any other line is recorded as LINE and ignored (answered with itself when
the host echoes).

A connection that has been offered a takeover connection moves over to it
when the client ends it (close alert or end of stream): the host ends it too
(close alert unless configured otherwise, then FIN) and carries on with the
same dialogue on the new connection (event SWITCHED).
"""

import socket
import threading

from . import channel, negotiation, session, takeover, tls

MAX_NATUDP_LINES = 12


class ConnectionHandler:
    def __init__(self, host, sock, number, origin):
        self.host = host
        self.config = host.config
        self.sock = sock
        self.number = number
        self.origin = origin
        self.tls = None
        self.counter = {"lines": 0}
        self.channel = None
        self.session = None
        # The takeover side (takeover.py): a connection offered to take this one over,
        # and whether this one has been handed to another.
        self.takeover = takeover.TakeoverState(self)
        # Senders other than the connection's thread (a stream) write under io_lock,
        # which a switch holds while it replaces the socket; `current` names the
        # connection now carrying the dialogue.
        self.io_lock = threading.Lock()
        self.current = number
        self.streaming = False

    def event(self, name, text=""):
        self.host.event(name, "%d %s" % (self.number, text) if text else str(self.number))

    def _new_channel(self):
        self.channel = channel.Channel(self.sock, self.tls, self.config.silent_after,
                                       self.config.malformed, self.counter)

    def _start_tls(self, context, leftover=b""):
        self.tls = tls.TlsStream(self.sock, context, leftover)
        try:
            self.tls.handshake()
        except BaseException:
            # Whether the client had taken up a session of this host when it gave up:
            # a client that refuses a resumed handshake never sees a certificate.
            self.event("TLSFAILED", "resumed=%s" % ("yes" if self.tls.session_reused else "no"))
            raise
        self.event("TLS", "version=%s resumed=%s" % (self.tls.version, "yes" if self.tls.session_reused else "no"))

    def serve(self):
        self.sock.settimeout(self.config.io_timeout)
        try:
            if not self.config.plain:
                self._start_tls(self.host.tls_context)
            self._new_channel()
            self._dispatch()
        except channel.Silenced:
            self.event("SILENT")
            self._wait_for_close("after silence")
        except channel.PeerClosed as err:
            self.event("CLOSED", str(err))
        except socket.timeout:
            self.event("CLOSED", "time-out")
        except (channel.ProtocolError, OSError, ValueError) as err:
            self.event("ERROR", str(err) or type(err).__name__)
        except Exception as err:
            # A fault of the host itself: a test that waits for the connection's end
            # reads why none came (the trace follows on standard error).
            self.event("FAULT", "%s: %s" % (type(err).__name__, err))
            raise
        finally:
            self._close()

    def _wait_for_close(self, why):
        """Reads and drops whatever comes until the client closes (bounded by
        the read time-out)."""
        try:
            while True:
                self.channel.discard()
        except socket.timeout:
            why += ", time-out"
        except (channel.PeerClosed, OSError, ValueError):
            pass
        self.event("CLOSED", why)

    def _close(self):
        if self.takeover.handed_over:
            return  # the connection it was offered to owns the socket now
        self.takeover.close_candidate()
        self.close_socket()

    def close_socket(self):
        """Our close alert (when TLS runs), then the socket closed."""
        if self.tls:
            self.tls.close_notify()
        try:
            self.sock.close()
        except OSError:
            pass

    def read_line(self):
        """A line of the dialogue; the end of a connection that has been offered a
        takeover moves the dialogue over to the new connection."""
        while True:
            try:
                return self.channel.read_line()
            except (channel.PeerClosed, ConnectionResetError) as err:
                if not self.takeover.switch():
                    raise channel.PeerClosed(str(err) or "end of stream")

    def _dispatch(self):
        while True:
            line = self.read_line()
            if line == "RAWSSLREQ":
                self._raw_ssl()
            elif line.startswith("SETCID "):
                self.event("SETCID", line[7:])
                self.host.register_relay(line[7:], self)
            elif line == "STREAM" or line.startswith("STREAM "):
                takeover.Stream(self, line).run()
                return
            elif line == "NATUDP":
                request = self._read_natudp()
                negotiation.Negotiation(self, request).run()
                self._wait_for_close("after the script")
                return
            elif line == "DORAVIV":
                self.session = session.Session(self)
                if not self.session.accept():
                    self._wait_for_close("after the handshake")
                    return
                self.session.run()
            elif line == "NATUDPTAKEOVER":
                if self.takeover.answer_request():
                    return
            else:
                self.event("LINE", repr(line))
                if self.config.echo:
                    self.channel.send_lines(line)

    def _raw_ssl(self):
        sid = self.channel.read_line()
        self.event("RAWSSLREQ", "sid=%s" % self.host.sid_check(sid))
        reply = self.config.rawssl_reply
        self.channel.send_lines(*reply)
        if reply[0] != "OK" or self.tls is None:
            return
        if self.channel.pending():
            raise channel.ProtocolError("data after RAWSSLREQ before the close alert")
        try:
            while True:
                extra = self.tls.recv()
                raise channel.ProtocolError("data after RAWSSLREQ: %d bytes" % len(extra))
        except tls.TlsClosed:
            pass
        leftover = self.tls.finish_close()
        context = self.host.tls_context if self.config.resume else self.host.fresh_tls_context()
        self._start_tls(context, leftover)
        self.event("RAWSSL", "resumed=%s" % ("yes" if self.tls.session_reused else "no"))
        self._new_channel()

    def _read_natudp(self):
        """Lines up to "OPTIONS": 7 of them is the long form, 5 the short."""
        lines = []
        while True:
            line = self.channel.read_line()
            if line == "OPTIONS":
                break
            lines.append(line)
            if len(lines) > MAX_NATUDP_LINES:
                raise channel.ProtocolError("NATUDP request without OPTIONS")
        if len(lines) == 7 and lines[-2:] == ["", ""]:
            request = {"form": "long", "sid": lines[0], "reply1": lines[1], "reply2": lines[2],
                       "cid": lines[3], "local": lines[4]}
        elif len(lines) == 5 and lines[-2:] == ["", ""]:
            request = {"form": "short", "sid": lines[0], "reply1": "", "reply2": "",
                       "cid": lines[1], "local": lines[2]}
        else:
            raise channel.ProtocolError("NATUDP request of %d lines" % len(lines))
        try:
            request["cid_value"] = int(request["cid"]) & 0xFFFFFFFF
        except ValueError:
            raise channel.ProtocolError("NATUDP connection id is not a number")
        text = "form=%s cid=%s local=%s sid=%s" % (request["form"], request["cid"], request["local"],
                                                   self.host.sid_check(request["sid"]))
        if request["form"] == "long":
            text += " reply1=%s reply2=%s" % (request["reply1"], request["reply2"])
        self.event("NATUDP", text)
        return request
