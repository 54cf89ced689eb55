"""Mediator server and host-role peer against a small client-role side written here."""

import os
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

from vuvov import hostpeer, server, tcpop, wire

SID = bytes(range(16))
CID = 7
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def client_side(server_addr, sid=SID, cid=CID, timeout=5.0):
    """Minimal client role: returns (socket connected to the peer, peer, public address)."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        return _client_side(sock, server_addr, sid, cid, timeout)
    except BaseException:
        sock.close()
        raise


def _client_side(sock, server_addr, sid, cid, timeout):
    sock.bind(("127.0.0.1", 0))
    local = sock.getsockname()
    sock.sendto(wire.mmconnect(sid, cid, local[0], local[1], False), server_addr)
    deadline = time.monotonic() + timeout
    while True:
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        data, source = sock.recvfrom(wire.RECV_BUFFER)
        dgram = wire.parse_header(data)
        wire.check_side_type(dgram)
        if dgram.raw_type in (wire.MMREQOPEN, wire.MMREQOPENSEND):
            address, first, step, count = wire.open_request(dgram)
            for port in wire.open_ports(first, step, count):
                sock.sendto(wire.bare(data, wire.MMOPEN), (address, port))
        elif dgram.raw_type == wire.MMOPEN:
            sock.sendto(wire.with_address(data, wire.MMACKOPEN, *source), source)
        elif dgram.raw_type == wire.MMACKOPEN:
            sock.sendto(wire.with_address(data, wire.MMACKOPEN, *source), source)
        elif dgram.raw_type == wire.MMSYNCADDR:
            sock.settimeout(timeout)
            sock.connect(source)
            return sock, source, wire.address_payload(dgram)
        elif dgram.raw_type == wire.MMABORT:
            raise ConnectionAbortedError("MMABORT")


def recv_data(sock):
    """Next datagram that is not a late rendezvous datagram (an echoed MMACKOPEN)."""
    sock.settimeout(2)
    while True:
        data = sock.recv(100)
        if data[4:20] != SID:
            return data


def run_peer(peer):
    """Runs the host peer's rendezvous on a daemon thread; the box it returns gets
    "result" or the failure's "error" code."""
    box = {}

    def run():
        try:
            box["result"] = peer.run()
        except hostpeer.RendezvousFailed as err:
            box["error"] = err.code
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread, box


class MediatorFixture(unittest.TestCase):
    misbehaviour = None

    def setUp(self):
        self.server = server.MediatorServer(misbehaviour=self.misbehaviour, log=lambda _: None)
        self.thread = threading.Thread(target=self.server.serve, daemon=True)
        self.thread.start()
        self.addCleanup(self._stop)

    def _stop(self):
        self.server.stop()
        self.thread.join(2)
        self.server.close()

    def start_host(self, **kwargs):
        peer = hostpeer.HostPeer(self.server.address, SID, CID, log=lambda _: None, **kwargs)
        thread, box = run_peer(peer)
        return peer, thread, box


class RendezvousTest(MediatorFixture):
    def test_client_and_host_meet_with_connected_sockets(self):
        peer, thread, box = self.start_host(timeout_ms=5000)
        csock, cpeer, cpublic = client_side(self.server.address)
        thread.join(5)
        self.assertIn("result", box)
        hsock = box["result"].sock
        self.assertEqual(cpeer, peer.address)
        self.assertEqual(cpublic, csock.getsockname())
        self.assertEqual(box["result"].peer, csock.getsockname())
        csock.send(b"ping")
        self.assertEqual(recv_data(hsock), b"ping")
        time.sleep(0.1)
        codes = [e[2] for e in self.server.events_named("MMRESULT")]
        self.assertEqual(codes, ["role=host code=0"])
        csock.close()
        hsock.close()

    def test_wrong_session_ids_are_not_paired(self):
        _, thread, box = self.start_host(timeout_ms=500)
        other = bytes(16)
        with self.assertRaises(socket.timeout):
            client_side(self.server.address, sid=other, timeout=0.3)
        thread.join(2)
        self.assertEqual(box.get("error"), hostpeer.WSAETIMEDOUT)


class SilentTest(MediatorFixture):
    misbehaviour = server.Misbehaviour(silent=True)

    def test_silent_mediator_answers_nothing(self):
        _, thread, box = self.start_host(timeout_ms=400)
        with self.assertRaises(socket.timeout):
            client_side(self.server.address, timeout=0.3)
        thread.join(2)
        self.assertEqual(box.get("error"), hostpeer.WSAETIMEDOUT)
        self.assertEqual(len(self.server.events_named("MMCONNECT")), 2)
        self.assertEqual(self.server.events_named("MMRESULT"), [])


class AbortTest(MediatorFixture):
    misbehaviour = server.Misbehaviour(abort=True)

    def test_abort_ends_both_sides_without_result(self):
        _, thread, box = self.start_host()
        with self.assertRaises(ConnectionAbortedError):
            client_side(self.server.address)
        thread.join(2)
        self.assertEqual(box.get("error"), hostpeer.ERROR_CANCELLED)
        time.sleep(0.1)
        self.assertEqual(self.server.events_named("MMRESULT"), [])


class WrongSourceTest(MediatorFixture):
    misbehaviour = server.Misbehaviour(wrong_source=True)

    def test_answer_comes_from_another_port_and_host_refuses_it(self):
        _, thread, box = self.start_host(timeout_ms=500)
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.1", 0))
        sock.sendto(wire.mmconnect(SID, CID, *sock.getsockname(), False), self.server.address)
        sock.settimeout(2)
        data, source = sock.recvfrom(wire.RECV_BUFFER)
        self.assertEqual(wire.parse_header(data).raw_type, wire.MMREQOPEN)
        self.assertNotEqual(source, self.server.address)
        sock.close()
        thread.join(2)
        self.assertEqual(box.get("error"), hostpeer.WSAETIMEDOUT)


class MalformedTest(unittest.TestCase):
    def test_each_kind_is_sent_and_fails_the_side_checks(self):
        expected = {"short": 10040, "length-mismatch": 10040, "bad-type": 13, "bad-sid": 12,
                    "type-size": 13, "too-many-ports": 13, "oversize": 10040, "syncaddr": None}
        for kind, code in expected.items():
            with self.subTest(kind=kind):
                srv = server.MediatorServer(misbehaviour=server.Misbehaviour(
                    malformed=kind, malformed_count=2), log=lambda _: None)
                thread = threading.Thread(target=srv.serve, daemon=True)
                thread.start()
                try:
                    host = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                    host.bind(("127.0.0.1", 0))
                    client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                    client.bind(("127.0.0.1", 0))
                    client.settimeout(2)
                    host.sendto(wire.mmconnect(SID, CID, *host.getsockname(), True), srv.address)
                    time.sleep(0.05)
                    client.sendto(wire.mmconnect(SID, CID, *client.getsockname(), False), srv.address)
                    got = [client.recvfrom(200)[0] for _ in range(3)]
                    for data in got[:2]:
                        try:
                            dgram = wire.parse_header(data[:wire.RECV_BUFFER]) if len(data) <= wire.RECV_BUFFER \
                                else wire.parse_header(b"")
                            if dgram.sid != SID:
                                raise wire.WireError(12, "ids")
                            wire.check_side_type(dgram)
                            result = None
                        except wire.WireError as err:
                            result = err.code
                        self.assertEqual(result, code)
                    self.assertEqual(wire.parse_header(got[2]).raw_type, wire.MMREQOPEN)
                    host.close()
                    client.close()
                finally:
                    srv.stop()
                    thread.join(2)
                    srv.close()


class HostPeerChecksTest(unittest.TestCase):
    """The test plays the mediator to drive the host peer's datagram checks."""

    def setUp(self):
        self.med = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.med.bind(("127.0.0.1", 0))
        self.med.settimeout(2)
        self.addCleanup(self.med.close)

    def start(self, timeout_ms=2000):
        peer = hostpeer.HostPeer(self.med.getsockname(), SID, CID, timeout_ms=timeout_ms, log=lambda _: None)
        thread, box = run_peer(peer)
        data, source = self.med.recvfrom(100)
        dgram = wire.parse_header(data)
        self.assertEqual(dgram.raw_type, wire.MMCONNECT | wire.ROLE_MASK)
        self.assertEqual(wire.parse_mmconnect(dgram), source)
        return peer, thread, box, source

    def test_control_datagram_from_other_address_is_refused_but_mmopen_answered(self):
        peer, thread, box, host = self.start(timeout_ms=800)
        stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        stranger.bind(("127.0.0.1", 0))
        stranger.settimeout(2)
        stranger.sendto(wire.header(36, wire.REQTCPCONN, SID, CID) + bytes(12), host)
        stranger.sendto(wire.simple(SID, CID, wire.MMOPEN), host)
        data, _ = stranger.recvfrom(100)
        ack = wire.parse_header(data)
        self.assertEqual(ack.raw_type, wire.MMACKOPEN)
        self.assertEqual(wire.address_payload(ack), stranger.getsockname())
        thread.join(2)
        self.assertTrue(any("invalid address" in e for e in peer.events))
        stranger.close()

    def test_256th_invalid_datagram_fails_with_4_and_reports_result(self):
        peer, thread, box, host = self.start()
        stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        stranger.bind(("127.0.0.1", 0))
        self.med.sendto(wire.open_request_bytes(SID, CID, *stranger.getsockname(), 1, 0), host)
        for _ in range(255):
            self.med.sendto(b"\x01\x02", host)
        time.sleep(0.2)
        self.assertNotIn("error", box)
        self.med.sendto(wire.header(32, wire.MMSYNCADDR, SID, CID) + bytes(8), host)
        thread.join(2)
        self.assertEqual(box.get("error"), 4)
        data, _ = self.med.recvfrom(100)
        result = wire.parse_header(data)
        self.assertEqual(result.raw_type, wire.MMRESULT | wire.ROLE_MASK)
        self.assertEqual(wire.parse_u32(result), 4)
        stranger.close()

    def test_anstest_goes_to_each_listed_address(self):
        peer, thread, box, host = self.start(timeout_ms=500)
        target = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(target.close)
        target.bind(("127.0.0.1", 0))
        target.settimeout(2)
        tgt = target.getsockname()
        self.med.sendto(wire.header(36, wire.REQANSTEST, SID, CID) + struct.pack("<H", 1) + b"\0\0"
                        + wire.addr_bytes(tgt[0]) + struct.pack("!H", tgt[1]) + b"\0\0", host)
        data, _ = target.recvfrom(100)
        self.assertEqual(data, wire.simple(SID, CID, wire.ANSTEST | wire.ROLE_MASK))
        thread.join(2)

    def test_listen_refuses_a_stranger_then_connect_succeeds(self):
        peer, thread, box, host = self.start(timeout_ms=3000)
        self.med.sendto(tcpop.request_bytes(wire.REQTCPLISTEN, SID, CID, "127.0.0.1", 0, 2000), host)
        data, _ = self.med.recvfrom(100)
        answer = wire.parse_header(data)
        self.assertEqual(answer.raw_type, wire.ANSTCPLISTEN | wire.ROLE_MASK)
        port = struct.unpack_from("!H", answer.payload)[0]
        self.assertNotEqual(port, 0)
        stranger = socket.socket()
        self.addCleanup(stranger.close)
        stranger.bind(("127.0.0.2", 0))
        stranger.connect(("127.0.0.1", port))
        data, _ = self.med.recvfrom(100)
        self.assertEqual(data, wire.header(28, wire.ANSTCPACCEPT | wire.ROLE_MASK, SID, CID) + bytes(4))
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.med.sendto(tcpop.request_bytes(wire.REQTCPCONN, SID, CID, *listener.getsockname(), 2000), host)
        data, _ = self.med.recvfrom(100)
        self.assertEqual(data, wire.header(28, wire.ANSTCPCONN | wire.ROLE_MASK, SID, CID) + b"\x01\0\0\0")
        thread.join(2)
        result = box["result"]
        self.addCleanup(result.sock.close)
        self.assertEqual(result.transport, "tcp")
        self.assertEqual(result.peer, listener.getsockname())

    def test_second_tcp_request_while_pending_fails_with_5023(self):
        peer, thread, box, host = self.start()
        request = tcpop.request_bytes(wire.REQTCPLISTEN, SID, CID, "127.0.0.1", 0, 2000)
        self.med.sendto(request, host)
        self.med.recvfrom(100)
        self.med.sendto(request, host)
        thread.join(2)
        self.assertEqual(box.get("error"), hostpeer.ERROR_INVALID_STATE)


class TcpModeTest(unittest.TestCase):
    def test_mediator_builds_a_tcp_path_either_way(self):
        for mode in server.TCP_MODES:
            with self.subTest(mode=mode):
                srv = server.MediatorServer(log=lambda _: None, tcp_mode=mode)
                thread = threading.Thread(target=srv.serve, daemon=True)
                thread.start()
                peer = hostpeer.HostPeer(srv.address, SID, CID, log=lambda _: None)
                box = {}
                pthread = threading.Thread(target=lambda: box.update(result=peer.run()), daemon=True)
                pthread.start()
                udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                udp.bind(("127.0.0.1", 0))
                udp.settimeout(3)
                udp.sendto(wire.mmconnect(SID, CID, *udp.getsockname(), False), srv.address)
                data, _ = udp.recvfrom(100)
                dgram = wire.parse_header(data)
                address, port, _ = tcpop.parse_request(dgram)
                if mode == "host-listens":
                    self.assertEqual(dgram.raw_type, wire.REQTCPCONN)
                    conn = socket.create_connection((address, port))
                else:
                    self.assertEqual(dgram.raw_type, wire.REQTCPLISTEN)
                    listener = socket.socket()
                    listener.bind(("127.0.0.1", 0))
                    listener.listen(1)
                    udp.sendto(wire.answer(data, wire.ANSTCPLISTEN, listener.getsockname()[1], True), srv.address)
                    listener.settimeout(3)
                    conn, _ = listener.accept()
                    listener.close()
                pthread.join(3)
                result = box["result"]
                result.sock.sendall(b"tcp")
                self.assertEqual(conn.recv(10), b"tcp")
                self.assertEqual(result.transport, "tcp")
                for sock in (conn, result.sock, udp):
                    sock.close()
                srv.stop()
                thread.join(2)
                srv.close()


class WireTest(unittest.TestCase):
    def test_side_checks(self):
        req = wire.open_request_bytes(SID, CID, "127.0.0.1", 5000, 2, 8)
        cases = [
            (req, None),
            (req[:23], 10040),
            (req + b"\0", 10040),
            (wire.open_request_bytes(SID, CID, "127.0.0.1", 5000, 2, 9), 13),
            (wire.simple(SID, CID, wire.MMCONNECT), 13),
            (wire.header(28, wire.REQANSTEST, SID, CID) + bytes(4), 13),
            (wire.header(36, wire.REQANSTEST, SID, CID) + struct.pack("<H", 1) + bytes(10), None),
            (wire.header(44, wire.REQANSTEST, SID, CID) + struct.pack("<H", 1) + bytes(18), 13),
        ]
        for data, code in cases:
            with self.subTest(data=data.hex()):
                try:
                    wire.check_side_type(wire.parse_header(data))
                    got = None
                except wire.WireError as err:
                    got = err.code
                self.assertEqual(got, code)

    def test_only_loopback_and_allowed_networks_are_answered(self):
        allowed = wire.parse_networks(["172.31.0.0/16"])
        for address, networks, expected in [("127.0.0.1", (), True), ("127.8.9.1", (), True),
                                            ("172.31.2.2", (), False), ("172.31.2.2", allowed, True),
                                            ("172.32.0.1", allowed, False), ("10.0.0.1", allowed, False),
                                            ("not an address", allowed, False)]:
            with self.subTest(address=address, networks=networks):
                self.assertEqual(wire.is_allowed(address, networks), expected)
        with self.assertRaises(ValueError):
            wire.parse_networks(["172.31.0.1/16"])

    def test_open_ports_wrap_in_16_bits(self):
        self.assertEqual(wire.open_ports(65535, 1, 3), [65535, 0, 1])
        self.assertEqual(wire.open_ports(5000, 7, 0), [])


class CommandLineTest(unittest.TestCase):
    def test_server_and_host_processes_open_a_path_and_echo(self):
        main = os.path.join(HERE, "main.py")
        srv = subprocess.Popen([sys.executable, main, "server", "--lifetime", "10"],
                               stdout=subprocess.PIPE, text=True)
        self.addCleanup(srv.wait)
        self.addCleanup(srv.kill)
        first = srv.stdout.readline().split()
        self.assertEqual(first[:3], ["MEDIATOR", "LISTENING", "127.0.0.1"])
        port = int(first[3])
        host = subprocess.Popen([sys.executable, main, "host", "--server", "127.0.0.1:%d" % port,
                                 "--sid", SID.hex(), "--cid", str(CID), "--echo", "1"],
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(host.wait)
        self.addCleanup(host.kill)
        bound = host.stdout.readline().split()
        self.assertEqual(bound[:2], ["HOSTPEER", "BOUND"])
        sock, peer, _ = client_side(("127.0.0.1", port))
        self.assertEqual(peer, ("127.0.0.1", int(bound[3])))
        sock.send(b"hello")
        self.assertEqual(sock.recv(100), b"hello")
        sock.close()
        out = host.stdout.read()
        self.assertIn("HOSTPEER RESULT OK peer=127.0.0.1:", out)
        self.assertIn("HOSTPEER ECHOED 1", out)
        host.stdout.close()
        srv.stdout.close()


if __name__ == "__main__":
    unittest.main()
