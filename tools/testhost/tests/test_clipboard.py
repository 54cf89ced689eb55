"""The test host's clipboard packets: what its CLIPBOARD and WANTCLIPBOARD steps
send, and how it reads the clipboards a client sends."""

import struct
import unittest
import zlib

from testhost import clipboard, frames, session_script

from client import SessionClient
from host_fixture import HostFixture


def abc_packet(compressed=False):
    data = "abc".encode("utf-16-le") + b"\0\0"
    return frames.packet(203, clipboard.autoclipboard_body(data, compressed))


class ClipboardCodecTest(unittest.TestCase):
    def test_bodies_of_the_host_and_steps(self):
        self.assertEqual(clipboard.utf16_text("a\u20ac"), b"a\0\xac\x20\0\0")
        self.assertEqual(abc_packet(), bytes.fromhex("cb000000200000000800000008000000000000000d000000"
                                                     "6100620063000000"))
        self.assertEqual(clipboard.want_body(), struct.pack("<I", 65536))
        step = session_script.parse_step("CLIPBOARD utf16:h\\u00e9llo\\x20\\u20ac zlib usize=9 carried=1")
        self.assertEqual(step.body, clipboard.utf16_text("h\u00e9llo \u20ac"))
        self.assertEqual(step.flags, {"zlib"})
        body = clipboard.autoclipboard_body(step.body, True, usize=9, carried=1)
        self.assertEqual(struct.unpack_from("<4I", body), (1, 9, 1, 13))
        self.assertEqual(zlib.decompress(body[16:]), step.body)
        for text in ("CLIPBOARD CLIP", "WANTCLIPBOARD max=x", "CLIPBOARD format=y", "CLIPBOARD utf16:\\u20"):
            with self.subTest(text=text):
                self.assertRaises(session_script.ScriptError, session_script.parse_step, text)

    def test_a_clients_clipboard_is_decoded_or_refused(self):
        self.assertEqual(clipboard.decode_autoclipboard(abc_packet()), (13, False, 8, "abc\0".encode("utf-16-le")))
        self.assertEqual(clipboard.decode_autoclipboard(abc_packet(True))[:3], (13, True, 8))
        nine_x = frames.packet(203, clipboard.autoclipboard_body(b"abc", fmt=clipboard.TEXT))
        self.assertEqual(clipboard.decode_autoclipboard(nine_x), (1, False, 3, b"abc"))
        good = abc_packet(True)
        bad = {
            "short": good[:23],
            "length": good[:4] + struct.pack("<I", 99) + good[8:],
            "carried": good[:8] + struct.pack("<I", 3) + good[12:],
            "usize": good[:12] + struct.pack("<I", 9) + good[16:],
            "stream": good[:-2],
        }
        for name, unit in bad.items():
            with self.subTest(name=name):
                self.assertRaises(ValueError, clipboard.decode_autoclipboard, unit)


class ClipboardSessionTest(HostFixture):
    def test_steps_send_and_the_clients_clipboards_are_reported(self):
        self.start_host(plain=True, session_steps=[session_script.parse_step(t) for t in (
            "WANTCLIPBOARD", "WANTCLIPBOARD max=8", "CLIPBOARD utf16:abc", "CLIPBOARD utf16:abc zlib split=20",
            "EXPECT CLIP 203 count=2")])
        session = SessionClient(self.connect(plain=True))
        session.handshake()
        self.assertEqual(session.reply(), ["OK", "", ""])
        self.assertEqual(session.read_frame(), ("CLIP", frames.packet(304, struct.pack("<I", 65536))))
        self.assertEqual(session.read_frame(), ("CLIP", frames.packet(304, struct.pack("<I", 8))))
        self.assertEqual(session.read_frame(), ("CLIP", abc_packet()))
        self.assertEqual(session.read_frame()[1] + session.read_frame()[1], abc_packet(True))
        session.client.send(frames.frame(frames.tag_of("CLIP"), abc_packet()))
        session.client.send(frames.frame(frames.tag_of("CLIP"), abc_packet()))
        session.client.send(frames.frame(frames.tag_of("CLIP"), frames.packet(203, bytes(12))))
        self.assertEqual(self.wait_event("EXPECT"), ["1 ok CLIP 203 count=2"])
        events = self.wait_event("CLIPBOARD", count=3)
        self.assertEqual(events[0], "1 13 plain 8 " + "abc\0".encode("utf-16-le").hex())
        self.assertEqual(events[1], events[0])
        self.assertTrue(events[2].startswith("1 BAD "), events[2])


if __name__ == "__main__":
    unittest.main()
