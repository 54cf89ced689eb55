"""The segment peer's format code and the peer process over loopback UDP."""

import os
import socket
import struct
import subprocess
import sys
import unittest

from segpeer import peer, wire

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Checksum(unittest.TestCase):
    def test_rfc1071_example(self):
        # RFC 1071 section 3: the words sum to 0xddf2 (after the carry), checksum 0x220d.
        self.assertEqual(wire.checksum(bytes.fromhex("0001f203f4f5f6f7")), 0x220D)

    def test_odd_length_pads_with_zero(self):
        self.assertEqual(wire.checksum(b"\x12\x34\x56"), wire.checksum(b"\x12\x34\x56\x00"))

    def test_a_datagram_with_its_checksum_sums_to_zero(self):
        datagram = wire.build(wire.Segment(sport=1, dport=2, seq=3, flags=wire.parse_flags("S"), data=b"xyz"))
        zeroed = bytearray(datagram)
        struct.pack_into("!H", zeroed, 10, 0)
        self.assertEqual(wire.checksum(bytes(zeroed)), struct.unpack_from("!H", datagram, 10)[0])


class Format(unittest.TestCase):
    def test_build_then_parse(self):
        options = wire.encode_options("mss=1348,ws=2,sackok,ts=7:9")
        seg = wire.Segment(src="10.0.0.1", dst="10.0.0.2", sport=4000, dport=5000, seq=0xFFFFFFF0, ack=12,
                           flags=wire.parse_flags("SA"), win=1234, options=options, data=b"hello", ident=77)
        back = wire.parse(wire.build(seg))
        for field in ("src", "dst", "sport", "dport", "seq", "ack", "flags", "win", "options", "data", "ident"):
            self.assertEqual(getattr(back, field), getattr(seg, field), field)
        self.assertEqual(back.off, 0x4080)
        self.assertEqual(back.tcp_sum, 0)
        self.assertEqual(wire.decode_options(back.options), "mss=1348,ws=2,sackok,ts=7:9,nop")

    def test_options_round_trip(self):
        for text in ("mss=536", "sack=100-200:300-400", "nop,nop,ts=1:2", "raw=1e03ff"):
            self.assertTrue(wire.decode_options(wire.encode_options(text)).startswith(text.split(",")[0]))

    def test_filter_table(self):
        good = wire.build(wire.Segment(sport=1, dport=2))
        cases = {
            "short": good[:39],
            "header": bytes([0x46]) + good[1:],
            "length": good + b"\0",
            "protocol": wire.build(wire.Segment(proto=17)),
            "checksum": good[:10] + bytes([good[10] ^ 1]) + good[11:],
        }
        for reason, datagram in cases.items():
            self.assertEqual(wire.check(datagram), reason, reason)
        self.assertIsNone(wire.check(good))
        unmarked = wire.build(wire.Segment(mark=False, ip_sum=0))
        self.assertIsNone(wire.check(unmarked))
        marked_zero = bytearray(unmarked)
        marked_zero[7] |= wire.MARK
        self.assertEqual(wire.check(bytes(marked_zero)), "checksum")

    def test_bad_data_offset_is_refused(self):
        with self.assertRaises(wire.FormatError):
            wire.parse(wire.build(wire.Segment(data_offset=4)))
        with self.assertRaises(wire.FormatError):
            wire.parse(wire.build(wire.Segment(data_offset=15)))


class AnswerMode(unittest.TestCase):
    SOURCE = ("127.0.0.1", 4000)

    def segment(self, flags, seq, ack=0, data=b"", opts=""):
        return wire.Segment(src="10.0.0.1", dst="10.0.0.2", sport=7, dport=8, seq=seq, ack=ack,
                            flags=wire.parse_flags(flags), data=data, options=wire.encode_options(opts))

    def test_a_connection_from_syn_to_fin(self):
        answerer = peer.Answerer("mss=1348,ws=2,sackok,ts", window=1000)
        (synack,) = answerer.answer(self.segment("S", 500, opts="mss=1400,ts=77:0"), self.SOURCE)
        seg = wire.parse(synack)
        self.assertEqual((seg.src, seg.dst, seg.sport, seg.dport), ("10.0.0.2", "10.0.0.1", 8, 7))
        self.assertEqual((seg.flags, seg.seq, seg.ack, seg.win), (0x12, 1000, 501, 1000))
        options = wire.decode_options(seg.options)
        self.assertTrue(options.startswith("mss=1348,ws=2,sackok,ts="), options)
        self.assertIn(":77", options)
        self.assertEqual(answerer.answer(self.segment("A", 501, 1001), self.SOURCE), [])
        (ack,) = answerer.answer(self.segment("PA", 501, 1001, data=b"abc"), self.SOURCE)
        self.assertEqual((wire.parse(ack).flags, wire.parse(ack).ack), (0x10, 504))
        (dup,) = answerer.answer(self.segment("PA", 600, 1001, data=b"zz"), self.SOURCE)
        self.assertEqual(wire.parse(dup).ack, 504, "out of order: a duplicate ACK")
        (fin,) = answerer.answer(self.segment("FA", 504, 1001), self.SOURCE)
        seg = wire.parse(fin)
        self.assertEqual((seg.flags, seg.seq, seg.ack), (0x11, 1001, 505))

    def test_echo_and_no_timestamp_without_one_in_the_syn(self):
        answerer = peer.Answerer("mss=1460,ts", echo=True, send_fin=False)
        (synack,) = answerer.answer(self.segment("S", 9, opts="mss=2"), self.SOURCE)
        self.assertEqual(wire.decode_options(wire.parse(synack).options), "mss=1460")
        echoed = [wire.parse(d) for d in answerer.answer(self.segment("PA", 10, 1001, data=b"hello"), self.SOURCE)]
        self.assertEqual([(s.flags, s.seq, s.data) for s in echoed],
                         [(0x18, 1001, b"he"), (0x18, 1003, b"ll"), (0x18, 1005, b"o")],
                         "the echo carries the ACK: no bare one after it")
        (fin_ack,) = answerer.answer(self.segment("FA", 15, 1006), self.SOURCE)
        self.assertEqual((wire.parse(fin_ack).flags, wire.parse(fin_ack).ack), (0x10, 16))


class PeerProcess(unittest.TestCase):
    def setUp(self):
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "main.py"), "serve"], cwd=HERE,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        words = self.proc.stdout.readline().split()
        self.assertEqual(words[:2], ["SEGPEER", "LISTENING"])
        self.peer = (words[2], int(words[3]))
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(5)

    def tearDown(self):
        self.sock.close()
        self.proc.stdin.write("quit\n")
        self.proc.stdin.close()
        self.proc.wait(5)
        self.proc.stdout.close()

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return self.proc.stdout.readline().strip()

    def test_received_datagrams_are_printed(self):
        self.sock.sendto(wire.build(wire.Segment(sport=9, dport=10, seq=5, flags=wire.parse_flags("PA"),
                                                 data=b"\x01\x02")), self.peer)
        line = self.proc.stdout.readline()
        self.assertTrue(line.startswith("RECV from=127.0.0.1:%d size=42 " % self.sock.getsockname()[1]), line)
        self.assertIn(" seq=5 ", line)
        self.assertIn(" flags=PA ", line)
        self.assertIn(" data=0102", line)
        self.sock.sendto(b"\x45" * 39, self.peer)
        self.assertIn("reason=short", self.proc.stdout.readline())

    def test_sent_segments_follow_the_command(self):
        here = self.sock.getsockname()
        self.assertEqual(self.command("peer %s:%d" % here), "OK")
        self.assertEqual(self.command("send src=10.1.1.1 dst=10.2.2.2 sport=7 dport=8 seq=100 ack=200 flags=SA "
                                      "opts=mss=1000,sackok data=ab"), "SENT 49")
        seg = wire.parse(self.sock.recv(100))
        self.assertEqual((seg.src, seg.dst, seg.sport, seg.dport, seg.seq, seg.ack), ("10.1.1.1", "10.2.2.2", 7, 8,
                                                                                     100, 200))
        self.assertEqual(seg.flags, 0x12)
        self.assertEqual(wire.decode_options(seg.options), "mss=1000,sackok,nop,nop")
        self.assertEqual(self.command("send sum=bad"), "SENT 40")
        self.assertEqual(wire.check(self.sock.recv(100)), "checksum")
        self.assertTrue(self.command("send bogus=1").startswith("ERROR"))


if __name__ == "__main__":
    unittest.main()
