"""The shim's translation between the xtcp format and IPv4/TCP, and its segment watch."""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tunshim import translate, watch  # noqa: E402
from tunshim.translate import wire  # noqa: E402

TO_KERNEL = translate.Ends("10.77.1.2", "10.77.1.1", dport=5001)
TO_XTCP = translate.Ends("10.77.0.2", "10.77.0.1", sport=4000)


def xtcp_datagram(**fields):
    values = dict(src="10.77.0.1", dst="10.77.0.2", sport=40000, dport=4000, seq=1000, ack=2000,
                  flags=wire.parse_flags("A"), data=b"hello, kernel!")
    values.update(fields)
    return wire.build(wire.Segment(**values))


def kernel_packet(datagram):
    return translate.to_kernel(datagram, TO_KERNEL)


class ToKernel(unittest.TestCase):
    def test_ends_and_both_checksums_are_those_of_a_real_packet(self):
        options = wire.encode_options("ts=7:9,sack=1-2")
        for data in (b"", b"odd", b"x" * 1348):
            packet = kernel_packet(xtcp_datagram(data=data, options=options))
            self.assertEqual(packet[12:20], bytes([10, 77, 1, 2, 10, 77, 1, 1]))
            self.assertEqual(struct.unpack_from("!HH", packet, 20), (40000, 5001))
            self.assertEqual(wire.checksum(packet[:20]), 0, "header checksum")
            pseudo = packet[12:20] + struct.pack("!BBH", 0, 6, len(packet) - 20)
            self.assertEqual(wire.checksum(pseudo + packet[20:]), 0, "TCP checksum")
            self.assertEqual(struct.unpack_from("!H", packet, 6)[0], 0x4000, "no marker, DF kept")
            self.assertEqual(packet[40:], options + data)

    def test_what_the_stack_would_refuse_is_not_passed_on(self):
        good = bytearray(xtcp_datagram())
        bad_sum = bytearray(good)
        bad_sum[-1] ^= 1
        offset_beyond = xtcp_datagram(data=b"", data_offset=15)
        for datagram in (bytes(bad_sum), bytes(good[:39]), offset_beyond):
            self.assertIsNone(kernel_packet(datagram))


class ToXtcp(unittest.TestCase):
    def test_a_kernel_packet_becomes_a_datagram_the_stack_takes(self):
        packet = kernel_packet(xtcp_datagram(options=wire.encode_options("mss=1348")))
        segment = wire.parse(translate.to_xtcp(packet, TO_XTCP))
        self.assertEqual((segment.src, segment.dst, segment.sport, segment.dport), ("10.77.0.2", "10.77.0.1", 4000, 5001))
        self.assertTrue(segment.mark)
        self.assertEqual((segment.tcp_sum, segment.data, segment.off), (0, b"hello, kernel!", 0x4080))

    def test_other_packets_are_refused(self):
        packet = bytearray(kernel_packet(xtcp_datagram()))
        udp = bytearray(packet)
        udp[9] = 17
        options = bytearray(packet)
        options[0] = 0x46
        fragment = bytearray(packet)
        fragment[6] |= 0x20
        offset_beyond = bytearray(kernel_packet(xtcp_datagram(data=b"")))
        offset_beyond[32] = 0x60
        for case in (udp, options, fragment, offset_beyond, packet[:-1], packet[:30]):
            self.assertIsNone(translate.to_xtcp(bytes(case), TO_XTCP))


class KernelClient(unittest.TestCase):
    """A kernel client connecting in to an xtcp listener (the shim's --xtcp mode)."""

    def client_packet(self, flags):
        # What the TUN device delivers: the client 10.77.1.1:53000 calling 10.77.1.2:5001.
        datagram = xtcp_datagram(src="10.77.1.1", dst="10.77.1.2", sport=53000, dport=5001,
                                 flags=wire.parse_flags(flags), data=b"")
        return translate.to_kernel(datagram, translate.Ends("10.77.1.1", "10.77.1.2"))

    def test_only_the_clients_syn_names_the_client(self):
        self.assertTrue(translate.is_tcp_syn(self.client_packet("S")))
        for flags in ("SA", "A", "R"):
            self.assertFalse(translate.is_tcp_syn(self.client_packet(flags)))
        udp = bytearray(self.client_packet("S"))
        udp[9] = 17
        self.assertFalse(translate.is_tcp_syn(bytes(udp)))
        self.assertFalse(translate.is_tcp_syn(b"\x60" + bytes(60)))

    def test_both_directions_carry_the_ends_each_side_expects(self):
        to_listener = translate.Ends("10.77.0.2", "10.77.0.1", sport=4000, dport=4100)
        segment = wire.parse(translate.to_xtcp(self.client_packet("S"), to_listener))
        self.assertEqual((segment.src, segment.dst, segment.sport, segment.dport), ("10.77.0.2", "10.77.0.1", 4000, 4100))
        answer = xtcp_datagram(src="10.77.0.1", dst="10.77.0.2", sport=4100, dport=4000, flags=wire.parse_flags("SA"))
        packet = translate.to_kernel(answer, translate.Ends("10.77.1.2", "10.77.1.1", sport=5001, dport=53000))
        self.assertEqual(packet[12:20], bytes([10, 77, 1, 2, 10, 77, 1, 1]))
        self.assertEqual(struct.unpack_from("!HH", packet, 20), (5001, 53000))


class Watch(unittest.TestCase):
    def segment(self, seq, ack, flags="A", data=b"", options=""):
        return kernel_packet(xtcp_datagram(seq=seq, ack=ack, flags=wire.parse_flags(flags), data=data,
                                           options=wire.encode_options(options)))

    def test_retransmissions_after_duplicate_acks_and_after_silence(self):
        sender, receiver = watch.Sender("s"), watch.Sender("r")
        sender.observe(self.segment(100, 1, "S"), receiver)
        for seq in (101, 111, 121, 131, 141, 151):
            sender.observe(self.segment(seq, 1, data=b"x" * 10), receiver)
        receiver.observe(self.segment(1, 111), sender)
        sender.observe(self.segment(111, 1, data=b"x" * 10), receiver)  # no loss signalled yet
        for _ in range(3):
            receiver.observe(self.segment(1, 111), sender)
        sender.observe(self.segment(111, 1, data=b"x" * 10), receiver)
        receiver.observe(self.segment(1, 141), sender)
        receiver.observe(self.segment(1, 141, options="sack=151-161"), sender)
        sender.observe(self.segment(141, 1, data=b"x" * 10), receiver)
        counts = sender.counts
        self.assertEqual((counts["data"], counts["retrans"], counts["retrans_after_dupacks"]), (9, 3, 2))
        self.assertEqual((receiver.counts["dupacks"], receiver.counts["sack"]), (4, 1))

    def test_a_window_update_is_not_a_duplicate_ack(self):
        sender, receiver = watch.Sender("s"), watch.Sender("r")
        for window in (100, 200, 300, 400):
            receiver.observe(kernel_packet(xtcp_datagram(ack=5, win=window, data=b"")), sender)
        self.assertEqual(receiver.counts["dupacks"], 0)

    def test_sack_blocks_are_found_among_other_options(self):
        self.assertTrue(watch.has_sack_block(wire.encode_options("nop,nop,ts=1:2,sack=1-2:3-4")))
        for options in ("sackok,ts=1:2", "eol,sack=1-2", "raw=0500"):
            self.assertFalse(watch.has_sack_block(wire.encode_options(options)))


if __name__ == "__main__":
    unittest.main()
