"""Host side of the NAT-traversal negotiation: runs the script steps.

Byte formats sent by the host:
  reply group     three lines: keyword, text, text
  option list     lines "-..." ended by "-DONE"
  SSLSESSION      "SSLSESSION\\n" "<L>\\n" "<T>\\n" then L bytes (DER session)
  MMTIMEO         "MMTIMEO\\n" "<seconds>\\n"
  TCPCONN         "TCPCONN\\n" + IPv4 (4, network order) + port (2, network
                  order) + time-out seconds (4, little-endian)
  TRYLISTEN       "TRYLISTEN\\n" + time-out seconds (4, little-endian) + IPv4
                  probe address (4, network order)
  NOPORTOPEN, GOMM, PING   the keyword line alone
Read from the client:
  option answer   lines up to "-DONE"
  listen answer   "OK\\n" + IPv4 (4) + port (2), network order; or "FAIL\\n"
  "SYNC\\n" before each rendezvous when this host listed "-SYNC"
  "PONG\\n" after "PING"
"""

import ipaddress
import os
import socket
import struct
import threading
import time

from . import channel, script

MAX_OPTION_LINES = 64


class Negotiation:
    def __init__(self, conn, request):
        self.conn = conn
        self.host = conn.host
        self.channel = conn.channel
        self.request = request
        self.sync = False
        self.rendezvous = 0

    def event(self, name, text=""):
        self.conn.event(name, text)

    def run(self):
        for step in self.host.config.steps:
            self.event("STEP", step.source)
            getattr(self, "_step_" + step.keyword.lower())(step)
        self.event("SCRIPT-DONE")

    # First phase.

    def _group(self, keyword, second="", third=""):
        self.channel.send_lines(keyword, second, third)

    def _step_options(self, step):
        if step.words == ["none"]:
            options = []
        else:
            options = step.words or list(script.DEFAULT_OPTIONS)
        self.sync = "-SYNC" in options
        self._group("OPTIONS")
        self.channel.send_lines(*(options + ["-DONE"]))
        answer = []
        while len(answer) < MAX_OPTION_LINES:
            line = self.channel.read_line()
            answer.append(line)
            if line == "-DONE":
                break
        else:
            raise channel.ProtocolError("option answer without -DONE")
        self.event("GOT", "OPTIONS " + ",".join(answer))

    def _step_method(self, step):
        self._group("METHOD", step.words[0])

    def _step_msg(self, step):
        self._group("MSG", step.text)

    def _step_fail(self, step):
        self._group("FAIL", step.text)

    def _step_ok(self, step):
        self._group("OK", step.text)

    def _step_group(self, step):
        self._group(*step.text.split("|"))

    # Second phase.

    def _step_sslsession(self, step):
        kind, _, value = step.words[0].partition(":")
        if kind == "hex":
            data = bytes.fromhex(value)
        elif kind == "file":
            with open(value, "rb") as handle:
                data = handle.read()
        else:
            data = os.urandom(int(value))
        length = step.option_int("len", len(data))
        stamp = step.option_int("time", int(time.time()))
        self.channel.send_lines("SSLSESSION", str(length), str(stamp))
        self.channel.send_payload(data)

    def _step_mmtimeo(self, step):
        self.channel.send_lines("MMTIMEO", step.words[0])

    def _step_noportopen(self, step):
        self.channel.send_lines("NOPORTOPEN")

    def _step_ping(self, step):
        self.channel.send_lines("PING")
        self._expect("PONG")

    def _step_expect(self, step):
        self._expect(step.text)

    def _expect(self, wanted):
        line = self.channel.read_line()
        self.event("GOT", line if line == wanted else "UNEXPECTED %r (wanted %r)" % (line, wanted))

    def _step_raw(self, step):
        self.channel.send_raw(script.raw_bytes(step.text))

    def _step_sleep(self, step):
        time.sleep(int(step.words[0]) / 1000.0)

    def _step_close(self, step):
        raise channel.PeerClosed("scripted CLOSE")

    def _step_tcpconn(self, step):
        timeout = step.option_int("timeout", 5)
        target = step.words[0] if step.words else "listen"
        if target == "listen":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            address, port = listener.getsockname()
            self.event("DIRECT", "listening %s:%d" % (address, port))
            threading.Thread(target=self._accept_direct, args=(listener, timeout + 5), daemon=True).start()
        else:
            address, _, port = target.rpartition(":")
            port = int(port)
        payload = ipaddress.IPv4Address(address).packed + struct.pack("!H", port) + struct.pack("<I", timeout)
        self.channel.send_lines("TCPCONN")
        self.channel.send_payload(payload)

    def _accept_direct(self, listener, timeout):
        listener.settimeout(timeout)
        try:
            sock, origin = listener.accept()
        except OSError:
            self.event("DIRECT", "nobody connected")
            return
        finally:
            listener.close()
        self.host.serve_connection(sock, origin, "accepted")

    def _step_trylisten(self, step):
        timeout = step.option_int("timeout", 5)
        probe = step.options.get("probe", "127.0.0.1")
        connect = "noconnect" not in step.words
        self.channel.send_lines("TRYLISTEN")
        self.channel.send_payload(struct.pack("<I", timeout) + ipaddress.IPv4Address(probe).packed)
        line = self.channel.read_line()
        if line == "FAIL":
            self.event("GOT", "LISTEN FAIL")
            return
        if line != "OK":
            raise channel.ProtocolError("listen answer %r" % line)
        raw = self.channel.read_exact(6)
        address = str(ipaddress.IPv4Address(raw[:4]))
        (port,) = struct.unpack("!H", raw[4:])
        self.event("GOT", "LISTEN OK %s:%d" % (address, port))
        if not connect:
            return
        if not ipaddress.IPv4Address(address).is_loopback:
            self.event("DIRECT", "not connecting to non-loopback %s" % address)
            return
        try:
            sock = socket.create_connection((address, port), timeout=timeout)
        except OSError as err:
            self.event("DIRECT", "connect failed: %s" % err)
            return
        threading.Thread(target=self.host.serve_connection, args=(sock, (address, port), "connected"),
                         daemon=True).start()

    def _step_gomm(self, step):
        self.rendezvous += 1
        self.channel.send_lines("GOMM")
        if self.sync:
            self._expect("SYNC")
        if self.host.config.mm_server is None:
            return
        cid = (self.request["cid_value"] + (self.rendezvous - 1) % 16) & 0xFFFFFFFF
        self.host.run_rendezvous(self.conn, cid, step.option_int("echo", 0))
