"""Test host against the small client side in client.py."""

import os
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from testhost import script

from client import Client, client_context
from host_fixture import HostFixture, certificates

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MEDIATOR = os.path.join(os.path.dirname(HERE), "mediator")
CERTS = certificates()


def steps(*texts):
    return [script.parse_step(t) for t in texts]


class RawSslTest(HostFixture):
    def test_second_handshake_on_same_stream_resumes_unless_switched_off(self):
        cases = [(True, ssl.TLSVersion.TLSv1_2, True), (True, None, True),
                 (False, ssl.TLSVersion.TLSv1_2, False), (False, None, False)]
        for resume, version, expected in cases:
            with self.subTest(resume=resume, version=version):
                self.start_host(resume=resume, session_id="sid-1")
                client = self.connect(max_version=version)
                self.assertEqual(client.peer_der(), CERTS.der)
                reply, resumed = client.raw_ssl("sid-1")
                self.assertEqual(reply, ["OK", "", ""])
                self.assertIs(resumed, expected)
                client.send("SETCID 42\n")
                self.assertEqual(self.wait_event("SETCID"), ["1 42"])
                self.assertEqual(self.host.events_named("RAWSSLREQ"), ["1 sid=match"])
                self.assertEqual(self.host.events_named("RAWSSL"), ["1 resumed=%s" % ("yes" if expected else "no")])
                self.doCleanups()

    def test_accepts_the_clients_legacy_suites_below_tls13(self):
        self.start_host()
        context = client_context(max_version=ssl.TLSVersion.TLSv1_2)
        context.set_ciphers("AES256-SHA:AES128-SHA")
        client = Client(self.host.address, context)
        self.addCleanup(client.close)
        self.assertEqual(client.tls.obj.cipher()[0], "AES256-SHA")
        self.assertIs(client.raw_ssl("s")[1], True)

    def test_refused_request_keeps_the_first_session(self):
        self.start_host(rawssl_reply=("FAIL", "no relay", ""))
        client = self.connect()
        reply, resumed = client.raw_ssl("other")
        self.assertEqual((reply, resumed), (["FAIL", "no relay", ""], None))
        client.send("SETCID 7\n")
        self.assertEqual(self.wait_event("SETCID"), ["1 7"])
        self.assertEqual(self.host.events_named("RAWSSL"), [])


class NegotiationTest(HostFixture):
    def run_first_phase(self, client):
        self.assertEqual(client.read_lines(3), ["OPTIONS", "", ""])
        client.send("-METHODS:XTCPv1;\n-SYNC\n-DONE\n")
        self.assertEqual(client.read_lines(3), ["-METHODS:XTCPv1;", "-SYNC", "-DONE"])
        self.assertEqual(client.read_lines(3), ["METHOD", "XTCPv1", ""])
        self.assertEqual(client.read_lines(3), ["OK", "", ""])

    def test_default_script_with_long_and_short_request(self):
        for long_form in (True, False):
            with self.subTest(long_form=long_form):
                self.start_host()
                client = self.connect()
                self.natudp(client, long_form=long_form)
                self.run_first_phase(client)
                self.assertEqual(client.read_line(), "PING")
                client.send("PONG\n")
                self.assertEqual(client.read_line(), "NOPORTOPEN")
                expected = "1 form=long cid=42 local=127.0.0.1 sid=unchecked reply1=relay-a reply2=relay-b" \
                    if long_form else "1 form=short cid=42 local=127.0.0.1 sid=unchecked"
                self.assertEqual(self.wait_event("NATUDP"), [expected])
                got = self.host.events_named("GOT")
                self.assertEqual(got, ["1 OPTIONS -METHODS:XTCPv1;,-SYNC,-DONE", "1 PONG"])
                self.assertEqual(self.wait_event("SCRIPT-DONE"), ["1"])
                self.doCleanups()

    def test_command_payload_bytes(self):
        self.start_host(steps=steps("MSG hello there", "FAIL nope", "GROUP BOGUS|x|y",
                                    "SSLSESSION hex:0102ff time=5", "SSLSESSION junk:3 len=-1 time=6",
                                    "MMTIMEO 7", "TCPCONN 127.0.0.1:9 timeout=3",
                                    "TRYLISTEN timeout=2 probe=127.0.0.2 noconnect", "TRYLISTEN noconnect",
                                    "OPTIONS none", "GOMM", "RAW X\\x00\\n"))
        client = self.connect()
        self.natudp(client, long_form=False)
        self.assertEqual(client.read_lines(9), ["MSG", "hello there", "", "FAIL", "nope", "", "BOGUS", "x", "y"])
        self.assertEqual(client.read_lines(3), ["SSLSESSION", "3", "5"])
        self.assertEqual(client.read_exact(3), b"\x01\x02\xff")
        self.assertEqual(client.read_lines(3), ["SSLSESSION", "-1", "6"])
        self.assertEqual(len(client.read_exact(3)), 3)
        self.assertEqual(client.read_lines(2), ["MMTIMEO", "7"])
        self.assertEqual(client.read_line(), "TCPCONN")
        self.assertEqual(client.read_exact(10), bytes([127, 0, 0, 1]) + b"\x00\x09" + struct.pack("<I", 3))
        self.assertEqual(client.read_line(), "TRYLISTEN")
        self.assertEqual(client.read_exact(8), struct.pack("<I", 2) + bytes([127, 0, 0, 2]))
        client.send(b"OK\n" + bytes([127, 0, 0, 1]) + struct.pack("!H", 4321))
        self.assertEqual(client.read_line(), "TRYLISTEN")
        self.assertEqual(client.read_exact(8), struct.pack("<I", 5) + bytes([127, 0, 0, 1]))
        client.send("FAIL\n")
        self.assertEqual(client.read_lines(4), ["OPTIONS", "", "", "-DONE"])
        client.send("-DONE\n")
        self.assertEqual(client.read_line(), "GOMM")
        self.assertEqual(client.read_raw_line(), b"X\x00")
        self.assertEqual(self.wait_event("GOT")[-3:-1], ["1 LISTEN OK 127.0.0.1:4321", "1 LISTEN FAIL"])

    def test_a_takeover_moves_the_dialogue_to_the_offered_connection(self):
        for level in (1, 2):
            with self.subTest(level=level):
                self.start_host(takeover_level=level, echo=True, session_id="sid-1")
                relay = self.connect()
                relay.send("SETCID 7\n")
                self.wait_event("SETCID")
                direct = self.connect()
                direct.send("NATUDPTAKEOVER\nsid-1\n7\n")
                self.assertEqual(direct.read_lines(3), ["OK", "", ""])
                if level >= 2:
                    direct.send("SYNC\n")
                    self.assertEqual(direct.read_line(), "SYNC")
                self.assertEqual(self.wait_event("OFFERED"), ["1 to=2"])
                # The client's close alert on the relay; the host answers with its own.
                relay.tls.close_exchange()
                direct.send("ping\n")
                self.assertEqual(direct.read_line(), "ping")
                self.assertEqual(self.wait_event("SWITCHED"), ["1 to=2 end=close_notify"])
                self.assertEqual(self.wait_event("LINE"), ["1 'ping'"])

    def test_a_held_takeover_is_answered_once_the_file_exists(self):
        with tempfile.TemporaryDirectory() as folder:
            release = os.path.join(folder, "answer")
            self.start_host(takeover_hold=release, session_id="sid-1")
            relay = self.connect()
            relay.send("SETCID 7\n")
            self.wait_event("SETCID")
            direct = self.connect()
            direct.send("NATUDPTAKEOVER\nsid-1\n7\n")
            self.assertEqual(self.wait_event("TAKEOVERHOLD"), ["2 on"])
            open(release, "w").close()
            self.assertEqual(direct.read_lines(3), ["OK", "", ""])
            self.assertEqual(self.wait_event("TAKEOVERHOLD", count=2), ["2 on", "2 off"])

    def test_direct_connections_serve_the_takeover_request(self):
        self.start_host(steps=steps("TCPCONN listen timeout=2", "TRYLISTEN timeout=2"),
                        takeover_reply=("OK", "taken", ""), session_id="sid-1")
        client = self.connect()
        self.natudp(client)
        self.assertEqual(client.read_line(), "TCPCONN")
        payload = client.read_exact(10)
        address = socket.inet_ntoa(payload[:4])
        port = struct.unpack("!H", payload[4:6])[0]
        direct = Client((address, port), client_context())
        self.addCleanup(direct.close)
        direct.send("NATUDPTAKEOVER\nsid-1\n42\n")
        self.assertEqual(direct.read_lines(3), ["OK", "taken", ""])
        self.assertEqual(self.wait_event("TAKEOVER"), ["2 cid=42 sid=match"])

        self.assertEqual(client.read_line(), "TRYLISTEN")
        client.read_exact(8)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        client.send(b"OK\n" + socket.inet_aton("127.0.0.1") + struct.pack("!H", listener.getsockname()[1]))
        listener.settimeout(3)
        accepted, _ = listener.accept()
        back = Client.over(accepted, client_context())
        self.addCleanup(back.close)
        back.send("NATUDPTAKEOVER\nsid-2\n43\n")
        self.assertEqual(back.read_lines(3), ["OK", "taken", ""])
        self.assertEqual(self.wait_event("TAKEOVER")[-1], "3 cid=43 sid=mismatch")


class FaultSwitchTest(HostFixture):
    def test_silence_and_malformed_framing(self):
        cases = [
            (dict(silent_after=1), [b"OPTIONS"], True),
            (dict(malformed="crlf"), [b"OPTIONS\r", b"\r"], False),
            (dict(malformed="badutf8"), [b"OPTIONS\xff\xfe"], False),
            (dict(malformed="longline"), [b"A" * 100000, b""], False),
            (dict(malformed="nonl"), [], True),
        ]
        for config, lines, stalls in cases:
            with self.subTest(config=config):
                self.start_host(**config)
                client = self.connect()
                self.natudp(client)
                for line in lines:
                    self.assertEqual(client.read_raw_line(), line)
                if stalls:
                    client.sock.settimeout(0.3)
                    with self.assertRaises((socket.timeout, EOFError)):
                        client.read_raw_line()
                if config.get("malformed") == "nonl":
                    self.assertEqual(bytes(client.buffer), b"OPTIONS")
                self.doCleanups()

    def test_script_errors(self):
        for text in ("BOGUS", "METHOD", "MMTIMEO x", "GROUP a|b", "SSLSESSION raw:00", "SSLSESSION hex:0g",
                     "SLEEP", "TCPCONN 1.2.3:80", "TRYLISTEN probe=x", "GOMM echo=x"):
            with self.subTest(text=text):
                with self.assertRaises(script.ScriptError):
                    script.parse_step(text)


class MediatorRendezvousTest(HostFixture):
    def test_gomm_runs_the_host_role_through_the_mediator(self):
        if MEDIATOR not in sys.path:
            sys.path.insert(0, MEDIATOR)
        from vuvov import server, wire
        mediator = server.MediatorServer(log=lambda _: None)
        mthread = threading.Thread(target=mediator.serve, daemon=True)
        mthread.start()
        self.addCleanup(lambda: (mediator.stop(), mthread.join(2), mediator.close()))
        sid = bytes(range(16))
        self.start_host(steps=steps("OPTIONS", "GOMM", "GOMM echo=1"), mm_server=mediator.address, mm_sid=sid,
                        mm_timeout_ms=3000)
        client = self.connect()
        self.natudp(client, cid=100)
        client.read_lines(3)
        client.send("-DONE\n")
        client.read_lines(3)
        self.assertEqual(client.read_line(), "GOMM")
        client.send("SYNC\n")
        # The first rendezvous is left to time out: nobody answers for the client.
        self.assertEqual(client.read_line(), "GOMM")
        client.send("SYNC\n")
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(udp.close)
        udp.bind(("127.0.0.1", 0))
        udp.settimeout(3)
        udp.sendto(wire.mmconnect(sid, 101, *udp.getsockname(), False), mediator.address)
        while True:
            data, source = udp.recvfrom(wire.RECV_BUFFER)
            dgram = wire.parse_header(data)
            if dgram.raw_type == wire.MMREQOPEN:
                address, first, step, count = wire.open_request(dgram)
                udp.sendto(wire.bare(data, wire.MMOPEN), (address, first))
            elif dgram.raw_type in (wire.MMOPEN, wire.MMACKOPEN):
                udp.sendto(wire.with_address(data, wire.MMACKOPEN, *source), source)
            elif dgram.raw_type == wire.MMSYNCADDR:
                udp.connect(source)
                break
        udp.send(b"path")
        while udp.recv(100) != b"path":
            pass
        mm = self.wait_event("MM", timeout=6)
        self.assertIn("1 cid=100 bound=127.0.0.1:", mm[0])
        end = time.monotonic() + 6
        while not any("ECHOED" in e for e in self.host.events_named("MM")) and time.monotonic() < end:
            time.sleep(0.05)
        mm = self.host.events_named("MM")
        self.assertEqual(mm[1], "1 RESULT FAIL 10060")
        self.assertIn("1 cid=101 bound=", mm[2])
        self.assertTrue(mm[3].startswith("1 RESULT OK peer=%s:%d" % udp.getsockname()))
        self.assertEqual(mm[4], "1 ECHOED 1")


class CommandLineTest(unittest.TestCase):
    def test_prints_port_and_pinned_certificate_and_runs_a_script_file(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as handle:
            handle.write("# first phase\nOPTIONS none\nOK ready\n")
        self.addCleanup(os.unlink, handle.name)
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "main.py"), "--lifetime", "10",
                                 "--cert", CERTS.cert_path, "--key", CERTS.key_path, "--script", handle.name],
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        self.addCleanup(proc.stdout.close)
        first = proc.stdout.readline().split()
        self.assertEqual(first[:3], ["TESTHOST", "LISTENING", "127.0.0.1"])
        cert = proc.stdout.readline().split()
        self.assertEqual(cert[:2], ["TESTHOST", "CERT"])
        client = Client(("127.0.0.1", int(first[3])), client_context())
        self.addCleanup(client.close)
        self.assertEqual(client.peer_der().hex().upper(), cert[2])
        self.assertEqual(client.raw_ssl("s")[1], True)
        self.assertEqual(proc.stdout.readline().split()[:3], ["TESTHOST", "CONNECTION", "1"])
        client.send("NATUDP\ns\n1\n127.0.0.1\n\n\nOPTIONS\n")
        self.assertEqual(client.read_lines(4), ["OPTIONS", "", "", "-DONE"])
        client.send("-DONE\n")
        self.assertEqual(client.read_lines(3), ["OK", "ready", ""])
        lines = [proc.stdout.readline().strip() for _ in range(9)]
        self.assertEqual(lines[-1], "TESTHOST SCRIPT-DONE 1")

    def test_a_host_stopped_with_sigterm_leaves_no_generated_certificate_behind(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "main.py"), "--lifetime", "30"],
                                stdout=subprocess.PIPE, text=True, env=dict(os.environ, TMPDIR=folder.name))
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.kill)
        self.assertEqual(proc.stdout.readline().split()[:2], ["TESTHOST", "LISTENING"])
        self.assertEqual(proc.stdout.readline().split()[:2], ["TESTHOST", "CERT"])
        self.assertEqual(len(os.listdir(folder.name)), 1)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=30), 128 + signal.SIGTERM)
        self.assertEqual(os.listdir(folder.name), [])

    def test_the_session_id_comes_from_a_file_and_only_its_match_is_printed(self):
        from testhost import cli
        with tempfile.NamedTemporaryFile("w", suffix=".sid", delete=False) as handle:
            handle.write("secret-1\n")
        self.addCleanup(os.unlink, handle.name)
        parser = cli.build_parser()
        config = cli.config_from(parser.parse_args(["--session-id-file", handle.name]))
        self.assertEqual(config.session_id, "secret-1")
        with self.assertRaises(ValueError):
            cli.config_from(parser.parse_args(["--session-id-file", handle.name, "--session-id", "x"]))

    def test_hosts_on_a_shared_key_make_it_once_and_each_has_its_own_certificate(self):
        from testhost import tls
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        shared = os.path.join(folder.name, "shared.key")
        first = tls.CertificateFiles(shared_key=shared)
        self.addCleanup(first.cleanup)
        second = tls.CertificateFiles(shared_key=shared)
        self.addCleanup(second.cleanup)
        self.assertTrue(os.path.exists(shared))
        for certs in (first, second):
            with open(shared, "rb") as made, open(certs.key_path, "rb") as used:
                self.assertEqual(used.read(), made.read())
            # The certificate belongs to its key: a server context takes the pair.
            tls.server_context(certs, "1.2", "1.3", tls.DEFAULT_CIPHERS)
        self.assertNotEqual(first.der, second.der)


if __name__ == "__main__":
    unittest.main()
