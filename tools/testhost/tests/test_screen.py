"""The screen encoders: LZF through liblzf, the operation-stream encoder and its own
interpreter, the synthetic desktop at every depth, replay files, the script steps."""

import os
import random
import struct
import tempfile
import unittest
import zlib

from testhost import desktop, replay, screen, session_script
from testhost.script import ScriptError


class LzfTest(unittest.TestCase):
    def test_blocks_come_back_whole_with_back_references(self):
        rng = random.Random(5)
        for data in (b"a", b"abcabcabcabc" * 50, bytes(rng.randrange(4) for _ in range(5000))):
            packed = screen.lzf_compress(data)
            self.assertEqual(screen.lzf_decompress(packed, len(data)), data)
        self.assertLess(len(screen.lzf_compress(b"xyz" * 1000)), 100)


class DeltaTest(unittest.TestCase):
    def test_every_depth_turns_the_old_rectangle_into_the_new(self):
        rng = random.Random(7)
        for depth in screen.DEPTHS:
            old = screen.Image(23, 9, depth)
            new = old.copy()
            for i in range(len(new.bits)):
                new.bits[i] = rng.choice((0, 0, 7, rng.randrange(256)))
            x, y, w, h = 2, 1, 20, 7
            ops = screen.encode_ops(old, new, x, y, w, h)
            screen.apply_ops(old, ops, x, y, w, h)
            for row in range(y, y + h):
                at = old.row_offset(row) + screen.x_bytes_of(depth, x)
                size = screen.row_bytes_of(depth, w)
                self.assertEqual(old.bits[at:at + size], new.bits[at:at + size], "depth %d row %d" % (depth, row))

    def test_the_interpreter_refuses_a_row_charged_beyond_its_bytes(self):
        image = screen.Image(10, 1, 32)
        with self.assertRaises(ValueError):
            screen.apply_ops(image, bytes((7, 11, 1, 2, 3, 0)), 0, 0, 10, 1)

    def test_a_delta_body_carries_its_header_and_compressed_stream(self):
        body = screen.delta_body(b"\x01\x28", 3, 4, 10, 1, 1)
        csize, usize, x, y, w, h, slow, compression = struct.unpack_from("<IIiiiiII", body)
        self.assertEqual((usize, x, y, w, h, compression), (2, 3, 4, 10, 1, 1))
        self.assertEqual(zlib.decompress(body[32:32 + csize]), b"\x01\x28")


class MovesTest(unittest.TestCase):
    def test_copies_go_through_a_temporary_copy_and_fills_take_the_depths_pixel(self):
        image = screen.Image(8, 6, 32)
        for i in range(len(image.bits)):
            image.bits[i] = i % 251
        before = bytes(image.bits)
        screen.apply_moves(image, [screen.copy_entry(0, 1, 8, 6, 0, 0)])
        for row in range(1, 6):
            at = image.row_offset(row)
            src = image.row_offset(row - 1)
            self.assertEqual(image.bits[at:at + 32], before[src:src + 32], "row %d" % row)
        for depth, rgb, pixel in ((24, (255, 128, 64), b"\x40\x80\xff"), (16, (255, 255, 255), b"\xff\xff"),
                                  (4, (255, 255, 255), b"\xff")):
            image = screen.Image(4, 1, depth)
            screen.apply_moves(image, [screen.fill_entry(image, 0, 0, 2, 1, rgb)])
            self.assertEqual(bytes(image.bits[:len(pixel) * (2 if depth > 8 else 1)]),
                             pixel * (2 if depth > 8 else 1), "depth %d" % depth)

    def test_a_moves_body_carries_its_entries(self):
        entries = [screen.save_entry(1, 2, 3, 4), screen.copy_entry(0, 0, 5, 5, 1, 1)]
        body = screen.moves_body(entries, 1)
        count, csize, usize, compression = struct.unpack_from("<IIII", body)
        self.assertEqual((count, usize, compression), (2, 32, 1))
        data = zlib.decompress(body[16:16 + csize])
        self.assertEqual(struct.unpack_from("<8H", data, 16), (0, 0, 0, 5, 5, 1, 1, 0))


class DesktopTest(unittest.TestCase):
    def test_the_hosts_copy_follows_the_desktop_at_every_depth_and_form(self):
        for depth in screen.DEPTHS:
            for compression, init in ((0, "zlib"), (1, "lzf"), (2, "lzf4")):
                for moves in (False, True):
                    scene = desktop.Desktop(70, 45, depth)
                    frames = list(scene.frames(4, compression, init, moves))
                    self.assertEqual(len(frames), 4)
                    self.assertEqual(scene.encoder.copy.bits, scene.image.bits, "depth %d %s" % (depth, init))
                    if moves:
                        self.assertEqual(frames[1][0][0], 112)

    def test_the_content_mode_changes_every_pixel_row_and_alternates_two_pictures(self):
        for depth, init in ((32, "zlib"), (16, "lzf"), (8, "lzf4")):
            scene = desktop.Desktop(48, 40, depth)
            first = scene.image.copy()
            frames = list(scene.content_frames(5, 1, init))
            self.assertEqual(len(frames), 5)
            # Frames 2 and 4 are the same full-screen delta, as are 3 and 5.
            self.assertEqual([len(f) for f in frames[1:]], [1] * 4)
            self.assertEqual(frames[1], frames[3])
            self.assertEqual(frames[2], frames[4])
            kind, body = frames[1][0]
            self.assertEqual((kind, struct.unpack_from("<4i", body, 8)), (104, (0, 0, 48, 40)))
            # After an odd number of later frames the second picture shows; the host's
            # copy follows; no row of it equals the desktop's.
            self.assertEqual(scene.encoder.copy.bits, scene.image.bits)
            self.assertEqual(list(scene.content_frames(2, 1, init))[-1][0][0], 104)
            second = desktop.Desktop(48, 40, depth, seed=2, variant=1).image
            self.assertEqual(scene.image.bits, second.bits)
            for row in range(40):
                at = first.row_offset(row)
                self.assertNotEqual(first.bits[at:at + first.stride], second.bits[at:at + first.stride], row)

    def test_the_coordinate_picture_names_each_pixel(self):
        for depth in (24, 32):
            scene = desktop.Desktop(70, 66, depth, coords=True)
            rows = scene.image.rgb_rows()
            for x, y in ((0, 0), (5, 3), (63, 63), (64, 65), (69, 1)):
                at = 3 * x
                self.assertEqual(tuple(rows[y][at:at + 3]), (4 * (x % 64), 4 * (y % 64), 128), (depth, x, y))

    def test_the_png_has_the_size_of_the_screen(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "s.png")
            screen.write_png(path, desktop.Desktop(31, 17, 16).image)
            with open(path, "rb") as f:
                data = f.read()
            self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", data[16:24]), (31, 17))

    def test_a_replay_file_gives_back_its_frames(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "frames.bin")
            frames = list(desktop.Desktop(40, 30, 8).frames(3, 1, "zlib"))
            self.assertEqual(replay.write(path, frames), 3)
            read = replay.read(path)
            self.assertEqual(len(read), 3)
            self.assertEqual(read[0][:4], struct.pack("<I", 102))

    def test_script_steps_are_checked_when_parsed(self):
        step = session_script.parse_step("DESKTOP 64x48x15 frames=2 compression=lzf dump=/tmp/x")
        self.assertEqual(step.options["dump"], "/tmp/x")
        step = session_script.parse_step("DESKTOP 64x48x8 channel=PROG moves split=5,9")
        self.assertEqual(step.options["channel"], "PROG")
        self.assertIn("moves", step.flags)
        for bad in ("DESKTOP 64x48x12", "DESKTOP 64x48", "DESKTOP 8x8x8 compression=rle", "DESKTOP 8x8x8 channel=CLIP",
                    "REPLAY"):
            with self.assertRaises(ScriptError, msg=bad):
                session_script.parse_step(bad)


if __name__ == "__main__":
    unittest.main()
