"""The test host's notice and list steps (MSGBOX, ONTHEFLY, IDLE, MONITORS,
MONITORSEX, WTSINFO) and how it reads the client's answers (314, 316)."""

import struct
import unittest

from testhost import frames, notices, session_script


def notice(text):
    return session_script.notice_packet(session_script.parse_step(text))


class NoticeBodiesTest(unittest.TestCase):
    def test_message_boxes(self):
        kind, body = notice("MSGBOX id=7 text=Save\\x20it? buttons=5:Yes,0:No,7:Later")
        self.assertEqual(kind, 126)
        self.assertEqual(struct.unpack_from("<10I", body), (7, 16, 5, 6, 0, 4, 7, 10, 0, 0))
        self.assertEqual(body[40:], "Save it?YesNoLater".encode("utf-16-le"))
        self.assertEqual(notice("MSGBOX id=3")[1], struct.pack("<10I", 3, 0, 0, 0, 0, 0, 0, 0, 0, 0))
        self.assertRaises(ValueError, notices.msgbox_body, 1, "x", [(1, "a")] * 5)

    def test_items_idle_and_lists(self):
        self.assertEqual(notice("ONTHEFLY id=1 ticked=1 changeable=1 label=Clip"),
                         (127, struct.pack("<4I", 1, 1, 1, 0) + "Clip\0".encode("utf-16-le")))
        self.assertEqual(notice("IDLE seconds=30"), (128, struct.pack("<I", 30)))
        kind, body = notice("MONITORS shown=-2 list=-2:Left,3:Right")
        self.assertEqual((kind, len(body)), (113, 8 + 2 * 264))
        self.assertEqual(struct.unpack_from("<iIIi", body), (-2, 2, 0, -2))
        self.assertEqual(body[16:24], "Left".encode("utf-16-le"))
        kind, body = notice("MONITORSEX shown=0x100000001 list=0x100000001:Wide")
        self.assertEqual((kind, len(body)), (125, 16 + 264))
        self.assertEqual(struct.unpack_from("<QIIQ", body), (0x100000001, 1, 0, 0x100000001))
        kind, body = notice("WTSINFO console=1 shown=2 list=1:alice:0,2::4")
        self.assertEqual((kind, len(body)), (110, 12 + 2 * 268))
        self.assertEqual(struct.unpack_from("<IIIIH", body), (2, 1, 2, 1, 5))
        self.assertEqual(body[18:28], "alice".encode("utf-16-le"))
        self.assertEqual(struct.unpack_from("<I", body, 12 + 264)[0], 0)
        self.assertEqual(struct.unpack_from("<IH", body, 12 + 268), (2, 0))
        # A name longer than the record is cut to its 128 units.
        self.assertEqual(len(notice("MONITORS list=1:" + "a" * 129)[1]), 8 + 264)
        for text in ("MSGBOX id=1 buttons=5", "WTSINFO list=1:a", "MONITORS list=x:y", "IDLE 5"):
            with self.subTest(text=text):
                self.assertRaises(session_script.ScriptError, session_script.parse_step, text)

    def test_repeats_and_counts(self):
        def packets(text):
            data, found = session_script.notice_packets(session_script.parse_step(text)), []
            while data:
                kind, length = struct.unpack_from("<II", data)
                found.append((kind, data[8:length]))
                data = data[length:]
            return found

        item = notices.onthefly_body
        self.assertEqual(packets("ONTHEFLY id=1 ticked=1 label=L repeat=3"),
                         [(127, item(1, 1, 0, "L1")), (127, item(1, 1, 0, "L2")), (127, item(1, 1, 0, "L3"))])
        self.assertEqual(packets("ONTHEFLY id=5 count=2 repeat=2"),
                         [(127, item(5, 0, 0, "1")), (127, item(6, 0, 0, "1")), (127, item(5, 0, 0, "2")),
                          (127, item(6, 0, 0, "2"))])
        self.assertEqual(packets("ONTHEFLY id=2 label=X"), [(127, item(2, 0, 0, "X"))])
        self.assertEqual(packets("WTSINFO console=1 shown=1 list=1:a:0 repeat=3"),
                         [notice("WTSINFO console=1 shown=1 list=1:a:0")] * 3)

    def test_names_beyond_the_bmp_count_their_units(self):
        # Two units for U+1D400: the session's name length counts units.
        kind, body = notice("WTSINFO console=1 shown=1 list=1:\\U0001d400b:0")
        self.assertEqual(struct.unpack_from("<H", body, 16)[0], 3)
        self.assertEqual(body[18:24], "\U0001d400b".encode("utf-16-le"))

    def test_answers_of_the_client(self):
        self.assertEqual(notices.answer_event(314, frames.packet(314, struct.pack("<II", 7, 5))), "7 5")
        self.assertEqual(notices.answer_event(314, frames.packet(314, b"")), "BAD 314 of 8 bytes")
        self.assertEqual(notices.answer_event(316, frames.packet(316)), "ok")
        self.assertIsNone(notices.answer_event(315, frames.packet(315, bytes(8))))


if __name__ == "__main__":
    unittest.main()
