"""The test host's CONSOLE step: the console switched on, resized and off, again and
again, in one write."""

import struct
import unittest

from testhost import console, frames, session_script


class ConsoleStepTest(unittest.TestCase):
    def test_switches(self):
        step = session_script.parse_step("CONSOLE switches=2 size=512x256")
        self.assertEqual(console.parse_size(step.options["size"]), (512, 256))
        packets = frames.UnitAssembler().feed(console.switches(2, 512, 256))
        self.assertEqual([kind for kind, _, _ in packets], [107, 204, 106] * 2)
        self.assertEqual(packets[1][2][8:], bytes([1]) + struct.pack(">hh", 512, 256) +
                         bytes([0x82, 7]) + struct.pack(">hhh", 0, 0, 1) + b"x" + bytes([255]))
        self.assertEqual(console.parse_size("-1x0"), (-1, 0))
        for text in ("CONSOLE size=80", "CONSOLE size=40000x1", "CONSOLE switches=x", "CONSOLE 3"):
            with self.subTest(text=text):
                self.assertRaises(session_script.ScriptError, session_script.parse_step, text)


if __name__ == "__main__":
    unittest.main()
