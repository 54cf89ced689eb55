"""The test host's cursor shapes: what its CURSOR step sends."""

import struct
import unittest
import zlib

from testhost import cursor, session_script


class CursorShapeTest(unittest.TestCase):
    def test_bodies_of_103_and_114(self):
        image = cursor.TRANSPARENT + b"\0\0\0" + b"\xff\xff\xff" + cursor.TRANSPARENT
        body = cursor.shape_body(2, 2, (1, 0), image)
        self.assertEqual(struct.unpack_from("<6I", body)[:4], (2, 2, 1, 0))
        csize, usize = struct.unpack_from("<2I", body, 16)
        self.assertEqual((usize, len(body)), (12, 24 + csize))
        self.assertEqual(zlib.decompress(body[24:]), image)
        cached = cursor.shape_body(2, 2, (-1, 5), image, slot=31, usize=1 << 31)
        self.assertEqual(struct.unpack_from("<7I", cached)[2:], (0xFFFFFFFF, 5, len(cached) - 28, 1 << 31, 31))

    def test_the_pattern_and_the_step(self):
        shape = cursor.pattern(4, 3)
        self.assertEqual(len(shape), 36)
        self.assertEqual(shape[:3], cursor.TRANSPARENT)
        self.assertNotEqual(shape[15:18], cursor.TRANSPARENT)
        step = session_script.parse_step("CURSOR 32x32 hot=100,100 slot=5 cut=1")
        self.assertEqual((step.words, step.option_ints("hot"), step.option_int("slot", 0)), (["32x32"], [100, 100], 5))
        self.assertEqual(cursor.parse_size("65536x65536"), (65536, 65536))
        for text in ("CURSOR", "CURSOR 2", "CURSOR 2x2 hot=1", "CURSOR 2x2 slot=x", "CURSOR 2x2x2"):
            with self.subTest(text=text):
                self.assertRaises(session_script.ScriptError, session_script.parse_step, text)


if __name__ == "__main__":
    unittest.main()
