"""The session side of the test host: frame and packet codecs, the session
script, the handshake, and sessions against the small client in client.py."""

import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest

from testhost import frames, handshake, inputs, session_script
from testhost import session as session_module
from testhost.capture import Capture

from client import SessionClient
from host_fixture import HostFixture, certificates

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RCTL = frames.tag_of("RCTL")


def steps(*texts):
    return [session_script.parse_step(t) for t in texts]


class CodecTest(unittest.TestCase):
    def test_tags_frames_and_packets(self):
        self.assertEqual(frames.frame(RCTL, b"ab"), bytes.fromhex("4C544352") + b"\x02\0\0\0ab")
        self.assertEqual([frames.name_of(frames.tag_of(n)) for n in frames.CHANNELS + ("CTRL",)],
                         list(frames.CHANNELS) + ["CTRL"])
        self.assertEqual(frames.tag_of("0x10"), 16)
        self.assertEqual(frames.name_of(16), "0x00000010")
        self.assertRaises(ValueError, frames.tag_of, "NOPE")
        self.assertEqual(frames.packet(201), b"\xc9\0\0\0\x08\0\0\0")
        self.assertEqual(frames.packet(109, b"x", length=7), b"m\0\0\0\x07\0\0\0x")
        # 4 * 1,000,000 bits in 8 s at 1000 units per second: 4,000,000 bit/s.
        report = frames.bandwidth_for(4000000)
        self.assertEqual(struct.unpack("<IIQQQ", report), (4, 32, 4000000, 8000, 1000))

    def test_data_is_cut_into_frames(self):
        sizes = lambda pieces: [len(p) - 8 for p in pieces]
        self.assertEqual(sizes(frames.frames(RCTL, bytes(16), [7])), [7, 9])
        self.assertEqual(sizes(frames.frames(RCTL, bytes(16), [7, 9])), [7, 9])
        self.assertEqual(sizes(frames.frames(RCTL, bytes(12000))), [5840, 5840, 320])
        self.assertEqual(sizes(frames.frames(RCTL, b"")), [0])

    def test_decoders_take_bytes_as_they_come_and_refuse_what_breaks_the_rules(self):
        stream = b"".join(frames.frames(RCTL, frames.packet(201) + frames.packet(109, bytes(8)), [3, 10]))
        decoder, assembler, units = frames.FrameDecoder(), frames.UnitAssembler(), []
        for byte in stream:
            for _, data in decoder.feed(bytes([byte])):
                units += [(k, n) for k, n, _ in assembler.feed(data)]
        self.assertEqual(units, [(201, 8), (109, 16)])
        self.assertRaises(frames.FramingError, frames.FrameDecoder().feed, frames.u32(RCTL, 5841))
        self.assertRaises(frames.FramingError, frames.UnitAssembler().feed, frames.u32(109, 7))
        self.assertRaises(frames.FramingError, frames.UnitAssembler(8, 256).feed, frames.u32(4, 257))

    def test_input_packets_are_described(self):
        key = frames.packet(301, struct.pack("<4I", 1, 0xA0, 0, 0x20))
        mouse = frames.packet(302, struct.pack("<5I", 7, 0xFFFFFFFE, 4, 0, 0))
        self.assertEqual(inputs.describe(301, key), ("KEY", "1 A0 0 20"))
        self.assertEqual(inputs.describe(302, mouse), ("MOUSE", "7 -2 4 0 0"))
        self.assertEqual(inputs.describe(305, frames.packet(305, frames.u32(19))), ("SPECIAL", "19"))
        self.assertEqual(inputs.describe(301, key[:20]), ("KEY", "BAD 20"))
        self.assertIsNone(inputs.describe(201, frames.packet(201)))

    def test_the_capture_decodes_and_counts(self):
        seen = []
        capture = Capture(3, on_packet=lambda *a: seen.append(a[:3]))
        capture.add_bytes(frames.frame(RCTL, frames.packet(305, frames.u32(21))))
        capture.add_bytes(frames.frame(1, frames.control(5)))
        self.assertEqual(seen, [("RCTL", 305, 12)])
        self.assertEqual(capture.count("RCTL", 305, frames.u32(21)), 1)
        self.assertEqual(capture.count("RCTL", 305, frames.u32(23)), 0)
        self.assertEqual(capture.count_controls(5), 1)
        self.assertFalse(capture.wait_for(lambda: capture.count() > 1, 0.05))


class SessionScriptTest(unittest.TestCase):
    def test_bodies_options_and_flags(self):
        step = session_script.parse_step("PACKET clip 203 u32:1,0x10 hex:ff text:a\\x00 zeros:2 split=3,4 hold")
        self.assertEqual((step.keyword, step.words), ("PACKET", ["clip", "203"]))
        self.assertEqual(step.body, b"\1\0\0\0\x10\0\0\0\xff" + b"a\0" + b"\0\0")
        self.assertEqual(step.option_ints("split"), [3, 4])
        self.assertEqual(step.flags, {"hold"})
        self.assertEqual(len(session_script.parse_step("FRAME RCTL pattern:300").body), 300)
        self.assertEqual(session_script.parse("# comment\n\nSLEEP 5\nBARRIER timeout=100\n")[1].keyword, "BARRIER")

    def test_errors(self):
        for text in ("NOPE", "PACKET RCTL", "PACKET XXXX 1", "PACKET RCTL x", "SLEEP", "FRAME", "BANDWIDTH 1 2",
                     "EXPECT RCTL 305 count=x", "PACKET RCTL 1 split=3,-1", "PAUSE now", "PACKET RCTL 1 hex:f",
                     "PACKET RCTL 1 zeros:-1"):
            with self.subTest(text=text):
                self.assertRaises(session_script.ScriptError, session_script.parse_step, text)


class HandshakeTest(HostFixture):
    def test_texts_are_recorded_and_replies_sent_in_order(self):
        for plain in (True, False):
            with self.subTest(plain=plain):
                self.start_host(plain=plain, session_id="sid-1",
                                replies=[("MSG", "wait", "a", "b", ""), ("CONNTYPE", "R", ""), ("OK", "go", "")])
                client = self.connect(plain=plain)
                SessionClient(client).handshake(second="0\n\nOPTION:CHAT\n\n")
                self.assertEqual(client.read_lines(8), ["MSG", "wait", "a", "b", "", "CONNTYPE", "R", ""])
                self.assertEqual(client.read_lines(3), ["OK", "go", ""])
                self.assertEqual(self.wait_event("SESSIONSTART"), ["1"])
                self.assertEqual(self.host.events_named("SESSION"), ["1 sid=match"])
                self.assertEqual(self.host.events_named("HANDSHAKE"), ["1 " + b"0\n\nOPTION:CHAT\n\n".hex()])
                self.assertEqual(self.host.events_named("REPLY"), ["1 MSG", "1 CONNTYPE", "1 OK"])
                self.assertNotIn("sid-1", repr(self.host.events))
                self.doCleanups()

    def test_a_refusal_or_silence_leaves_the_host_waiting_for_the_close(self):
        for config, expected in (({"replies": [("FAIL", "no", "")]}, ["FAIL", "no", ""]), ({"no_reply": True}, None)):
            with self.subTest(config=config):
                self.start_host(io_timeout=0.5, **config)
                client = self.connect()
                SessionClient(client).handshake()
                if expected:
                    self.assertEqual(client.read_lines(3), expected)
                self.assertEqual(self.wait_event("CLOSED"), ["1 after the handshake, time-out"])
                self.assertEqual(self.host.events_named("SESSIONSTART"), [])
                self.doCleanups()

    def test_reply_records_on_the_command_line(self):
        self.assertEqual(handshake.parse_reply("OK||"), ("OK", "", ""))
        self.assertEqual(handshake.parse_reply("MSG|t|a|"), ("MSG", "t", "a", ""))
        self.assertRaises(ValueError, handshake.parse_reply, "OK|")

    def test_a_delay_comes_before_each_record(self):
        self.start_host(replies=[("MSG", "a", ""), ("OK", "", "")], reply_delay=0.2)
        client = self.connect()
        start = time.monotonic()
        SessionClient(client).handshake()
        client.read_lines(6)
        self.assertGreaterEqual(time.monotonic() - start, 0.4)


class SessionTest(HostFixture):
    def start_session(self, script, plain=True, **config):
        self.start_host(plain=plain, session_steps=steps(*script), **config)
        client = self.connect(plain=plain)
        self.session = SessionClient(client)
        self.session.handshake()
        self.assertEqual(self.session.reply(), ["OK", "", ""])
        return self.session

    def test_packets_go_out_as_scripted(self):
        client = self.start_session(["PACKET RCTL 109 hold", "PACKET RCTL 201", "PACKET CLIP 203 zeros:8 split=7",
                                     "PACKET CRSR 103 repeat=2", "FRAME PRNT hex:0102 length=2",
                                     "BANDWIDTH bps=6000000", "PAUSE", "RESUME", "KEEPALIVE", "RAW hex:4c544352"])
        self.assertEqual(client.read_frame(), ("RCTL", frames.packet(109) + frames.packet(201)))
        self.assertEqual(client.read_frame(), ("CLIP", frames.packet(203, bytes(8))[:7]))
        self.assertEqual(client.read_frame(), ("CLIP", frames.packet(203, bytes(8))[7:]))
        self.assertEqual([client.read_frame() for _ in range(2)], [("CRSR", frames.packet(103))] * 2)
        self.assertEqual(client.read_frame(), ("PRNT", b"\1\2"))
        self.assertEqual(client.read_frame(), ("CTRL", frames.bandwidth_for(6000000)))
        self.assertEqual([client.read_frame()[1] for _ in range(3)],
                         [frames.control(1), frames.control(3), frames.control(5)])
        self.assertEqual(client.client.read_exact(4), bytes.fromhex("4c544352"))
        self.assertEqual(self.wait_event("SCRIPT-DONE"), ["1"])

    def test_many_on_the_fly_items_go_out_in_one_write(self):
        client = self.start_session(["ONTHEFLY id=4294967294 ticked=1 count=3"])
        data = b"".join(frames.packet(127, struct.pack("<4I", item, 1, 0, 0) + b"\0\0")
                        for item in (0xFFFFFFFE, 0xFFFFFFFF, 0))
        self.assertEqual(client.read_frame(), ("RCTL", data))
        self.assertEqual(self.wait_event("SCRIPT-DONE"), ["1"])

    def test_what_the_client_sends_is_captured_and_expected(self):
        with tempfile.NamedTemporaryFile("r", suffix=".capture") as capture_file:
            client = self.start_session(["EXPECT RCTL 305 u32:21 timeout=2000", "EXPECT CLIP 304 count=2 exact",
                                         "EXPECT CTRL 2", "EXPECT RCTL 301 timeout=100",
                                         "EXPECT RCTL 305 count=1 exact"],
                                        capture=capture_file.name)
            client.send_packet("RCTL", 305, frames.u32(21))
            client.send_packet("CLIP", 304, frames.u32(65536))
            client.send_packet("CLIP", 304, frames.u32(65536))
            client.send_control(2)
            client.send_packet("RCTL", 305, frames.u32(23))
            self.wait_event("SCRIPT-DONE")
            self.assertEqual(self.host.events_named("EXPECT"),
                             ["1 ok RCTL 305 15000000 count=1", "1 ok CLIP 304 count=2", "1 ok CTRL 2 count=1",
                              "1 FAILED got=0 RCTL 301 count=1", "1 FAILED got=2 RCTL 305 count=1"])
            self.assertEqual(self.host.events_named("PACKET")[:3], ["1 RCTL 305 12", "1 CLIP 304 12", "1 CLIP 304 12"])
            self.assertEqual(self.host.events_named("CONTROL"), ["1 2 8"])
            self.assertEqual(self.host.events_named("SPECIAL"), ["1 21", "1 23"])
            client.client.close()
            self.wait_event("CLOSED")
            lines = capture_file.read().splitlines()
        self.assertEqual(lines[0], "HANDSHAKE 1 " + b"0\n7.2\n\n".hex())
        self.assertEqual(lines[1], "PACKET 1 RCTL 305 12 " + frames.packet(305, frames.u32(21)).hex())
        self.assertIn("CONTROL 1 2 8 0200000008000000", lines)

    def test_barriers_wait_for_the_echoes(self):
        for plain in (True, False):
            with self.subTest(plain=plain):
                client = self.start_session(["PACKET RCTL 201 repeat=3", "BARRIER", "BARRIER timeout=300"],
                                            plain=plain)
                units = []
                while len(units) < 4:
                    units += client.read_units(echo=True)
                self.assertEqual(self.wait_event("BARRIER"), ["1 ok"])
                # The last barrier's 201 is not answered.
                units += client.read_units(echo=False)
                self.assertEqual(self.wait_event("BARRIER", count=2), ["1 ok", "1 FAILED echoes=4 of 5"])
                self.doCleanups()

    def test_desktop_frames_in_lockstep_or_at_a_rate_and_a_clear_line_when_no_echo_comes(self):
        for rate in (None, "0", "200"):
            with self.subTest(rate=rate):
                text = "DESKTOP 40x30x32 frames=6 content" + ("" if rate is None else " rate=" + rate)
                client = self.start_session([text])
                echoed = 0
                while echoed < 6:
                    units = client.read_units(echo=True)
                    echoed += sum(1 for _, kind, _ in units if kind == 201)
                    if rate is None:
                        # Each frame waits for the echo of the one before.
                        self.assertLessEqual(len(self.host.events_named("PACKET")), echoed)
                self.assertRegex(self.wait_event("DESKTOP")[0], r"^1 ok frames=6 bytes=\d+ seconds=")
                self.doCleanups()
        # A client that echoes nothing: the step ends with its reason, the session goes on.
        client = self.start_session(["DESKTOP 40x30x32 frames=3 timeout=300", "PACKET RCTL 109"])
        self.assertRegex(self.wait_event("DESKTOP")[0],
                         r"^1 FAILED frames=0 bytes=\d+ seconds=[0-9.]+: no echo of frame 1 within 0.3 s$")
        self.wait_event("SCRIPT-DONE")

    def test_a_hold_takes_nothing_until_its_file_exists_and_a_small_window_fills_soon(self):
        with tempfile.TemporaryDirectory() as folder:
            go = os.path.join(folder, "go")
            client = self.start_session(["HOLD " + go, "PACKET RCTL 201 repeat=20000 pack", "BARRIER timeout=20000"],
                                        rcvbuf=4096, mss=536)
            # The flood: full frames of 730 packets, in one write.
            sizes = []
            while sum(sizes) < 20000 * 8:
                name, data = client.read_frame()
                self.assertEqual((name, data[:8]), ("RCTL", frames.packet(201)))
                sizes.append(len(data))
            self.assertEqual(sizes, [frames.MAX_FRAME_DATA] * 27 + [20000 * 8 - 27 * frames.MAX_FRAME_DATA])
            # The echoes, as long as the connection takes them without waiting: a few
            # tens of KB at most, since the host takes nothing (the read it had under way
            # as it began to hold, its small window and our send buffer, held at its size:
            # the kernel grows one it sizes itself as it likes, more on a busy machine).
            echoes = b"".join(frames.frames(RCTL, frames.packet(201) * 20000))
            sock = client.client.sock
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 16384)
            sock.setblocking(False)
            taken = 0
            try:
                while taken < len(echoes):
                    taken += sock.send(echoes[taken:])
            except BlockingIOError:
                pass
            self.assertLess(taken, 100000)
            self.assertEqual(self.wait_event("HOLD"), ["1 on"])
            self.assertEqual(self.host.events_named("PACKET"), [])
            open(go, "w").close()
            sock.settimeout(5.0)
            sock.sendall(echoes[taken:])
            self.assertEqual(client.read_units(echo=True), [("RCTL", 201, frames.packet(201))])
            self.assertEqual(self.wait_event("BARRIER", timeout=30), ["1 ok"])
            self.assertEqual(self.host.events_named("HOLD"), ["1 on", "1 off"])

    def test_a_paced_reader_goes_on_while_the_streamer_waits_for_a_client_that_reads_nothing(self):
        for plain in (True, False):
            with self.subTest(plain=plain):
                client = self.start_session(["READPACE bps=20000", "STREAMING bps=100000000 size=8192"],
                                            plain=plain, rcvbuf=4096, mss=536, io_timeout=60.0)
                self.assertEqual(self.wait_event("STREAMING"), ["1 on bps=100000000 size=8192"])
                # The client reads nothing: the streamer's send soon waits for it, with
                # the write side of TLS (before, with the lock the reader needs too).
                time.sleep(1)
                start = time.monotonic()
                client.client.send(b"".join(frames.frames(RCTL, frames.packet(399, bytes(40000)))))
                self.assertEqual(self.wait_event("PACKET", timeout=30), ["1 RCTL 399 40008"])
                # 40 KB at 20 KB a second, a tenth of it at a time.
                self.assertGreaterEqual(time.monotonic() - start, 1.5)
                while True:
                    units = client.read_units(echo=False)
                    if units:
                        break
                self.assertEqual([(name, kind, len(unit)) for name, kind, unit in units], [("RCTL", 999, 8192)])
                client.client.close()
                self.assertEqual(self.wait_event("CLOSED", timeout=30)[0].split()[0], "1")
                self.assertRegex(self.host.events_named("STREAMING")[1], r"^1 off bytes=\d+$")
                self.doCleanups()

    def test_an_end_that_cuts_a_step_or_a_hold_short_says_so(self):
        with tempfile.TemporaryDirectory() as folder:
            flood = "PACKET RCTL 201 repeat=200000 pack"
            client = self.start_session(["HOLD " + os.path.join(folder, "go"), "SLEEP 1000", flood],
                                        io_timeout=2.0, rcvbuf=4096, mss=536)
            # A keep-alive wakes the reader into the hold; then the client reads nothing,
            # so the flood's send outlasts the read time-out.
            self.wait_event("STEP")
            client.send_control(5)
            self.assertEqual(self.wait_event("HOLD"), ["1 on"])
            why = "time-out in step " + flood
            self.assertEqual(self.wait_event("CLOSED", timeout=30), ["1 " + why])
            self.assertEqual(self.host.events_named("HOLD"), ["1 on", "1 off: the session ended (%s)" % why])

    def test_a_frame_goes_out_in_one_write(self):
        writes = []
        sender = session_module.Session.__new__(session_module.Session)
        sender._send_lock = threading.Lock()
        sender.channel = types.SimpleNamespace(write_bytes=writes.append)
        sender.send_frames(RCTL, bytes(3 * frames.MAX_FRAME_DATA))
        self.assertEqual([len(w) for w in writes], [3 * (8 + frames.MAX_FRAME_DATA)])

    def test_keepalives_after_idle_time_and_the_ends_of_a_session(self):
        client = self.start_session(["SLEEP 700", "PACKET RCTL 109", "CLOSE"], keepalive=0.2)
        keepalives = 0
        while True:
            name, data = client.read_frame()
            if name == "RCTL":
                break
            self.assertEqual((name, data), ("CTRL", frames.control(5)))
            keepalives += 1
        self.assertEqual(data, frames.packet(109))
        self.assertGreaterEqual(keepalives, 2)
        self.assertEqual(self.wait_event("CLOSED"), ["1 scripted CLOSE"])
        self.doCleanups()

        client = self.start_session([], io_timeout=0.5, keepalive=30)
        self.assertEqual(self.wait_event("CLOSED"), ["1 time-out"])
        self.doCleanups()

        client = self.start_session(["SLEEP 2000"])
        client.client.send(frames.u32(RCTL, 6000))
        self.assertEqual(self.wait_event("ERROR"), ["1 frame of 6000 bytes on RCTL"])


class CommandLineTest(unittest.TestCase):
    def test_session_options(self):
        with tempfile.NamedTemporaryFile("w", suffix=".session", delete=False) as handle:
            handle.write("# a comment\nPACKET RCTL 201\nEXPECT RCTL 201\n")
        self.addCleanup(os.unlink, handle.name)
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "main.py"), "--plain", "--lifetime", "20",
                                 "--reply", "MSG|hello|", "--reply", "OK||", "--session-script", handle.name],
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        port = int(proc.stdout.readline().split()[3])
        from client import Client
        client = Client(("127.0.0.1", port))
        self.addCleanup(client.close)
        session = SessionClient(client)
        session.handshake()
        self.assertEqual(client.read_lines(6), ["MSG", "hello", "", "OK", "", ""])
        self.assertEqual(session.read_units(echo=True), [("RCTL", 201, frames.packet(201))])
        for _ in range(30):
            line = proc.stdout.readline().strip()
            if line.startswith("TESTHOST EXPECT"):
                break
        self.assertEqual(line, "TESTHOST EXPECT 1 ok RCTL 201 count=1")

        for bad in (["--reply", "OK"], ["--session-step", "NOPE"], ["--keepalive", "0"], ["--mss", "0"],
                    ["--session-step", "HOLD"],
                    ["--session-step", "SLEEP 1", "--session-script", handle.name]):
            with self.subTest(bad=bad):
                run = subprocess.run([sys.executable, os.path.join(HERE, "main.py"), "--plain"] + bad,
                                     capture_output=True, text=True, timeout=20)
                self.assertEqual(run.returncode, 2, run.stderr)


if __name__ == "__main__":
    unittest.main()
