"""A synthetic desktop: windows with title bars and text, a photo-like area, and
content that moves from frame to frame (a bouncing block, a growing progress bar,
a frame counter), at any size and at depths 4 to 32.

Desktop.frames(...) yields each frame as a list of (type, body) session packets:
the first is the screen init (zlib with pixels, or the LZF header followed by a
full-screen delta), the others one delta per changed rectangle.  The caller puts
a 201 barrier after each frame.

Desktop.content_frames(...) changes the whole screen every frame instead: it
alternates between the desktop and a second picture of other colours, layout
and photo, each later frame one full-screen delta.  Both deltas are encoded
once, so a host can send such frames as fast as a client takes them.

With coords the picture names its pixels instead: red is 4 x (x mod 64), green
4 x (y mod 64), blue 128 (at 24 and 32 bits exactly), so a client's zoomed picture
tells which pixel it shows where (later frames draw the moving content over it).
"""

import random

from . import screen

# 3x5 glyphs, one string of 15 bits a glyph (rows top first, '#' set).
_GLYPHS = {
    "0": "####.##.##.####", "1": ".#.##..#..#.###", "2": "###..#####..###", "3": "###..####..####",
    "4": "#.##.####..#..#", "5": "####..###..####", "6": "####..####.####", "7": "###..#..#..#..#",
    "8": "####.#####.####", "9": "####.####..####", "A": ".#.#.#####.##.#", "E": "####..####..###",
    "H": "#.##.#####.##.#", "K": "#.###.#..##.#.#", "L": "#..#..#..#..###", "M": "#.#####.##.##.#",
    "O": "####.##.##.####", "P": "####.#####..#..", "R": "##.#.###.#.##.#", "S": "####..###..####",
    "T": "###.#..#..#..#.", "W": "#.##.##.#####.#", " ": "...............", ":": "....#.....#....",
    "-": "......###......",
}


class Desktop:
    def __init__(self, width, height, depth, seed=1, variant=0, coords=False):
        self.image = screen.Image(width, height, depth)
        self.rng = random.Random(seed)
        self.width, self.height, self.depth = width, height, depth
        self.count = 0
        w, h = width, height
        # The moving block's box and its path.
        self.block = [w // 5, h // 3, max(2, w // 24) & ~1 or 2, max(2, h // 18)]
        self.velocity = [max(2, w // 97) & ~1 or 2, max(1, h // 71)]
        if coords:
            self._draw_coords()
        else:
            self._draw_static(variant)
        # What lies under the moving block.
        self.background = bytes(self.image.bits)

    # Drawing helpers (coordinates from the top left; clipped).

    def _fill(self, x, y, w, h, rgb):
        self.image.fill(x, y, w, h, rgb)

    def _text(self, x, y, text, rgb, scale=2):
        for i, ch in enumerate(text.upper()):
            glyph = _GLYPHS.get(ch, _GLYPHS[" "])
            for bit, cell in enumerate(glyph):
                if cell == "#":
                    gx, gy = bit % 3, bit // 3
                    self._fill(x + (4 * i + gx) * scale, y + gy * scale, scale, scale, rgb)

    def _restore(self, x, y, w, h):
        img = self.image
        start = screen.x_bytes_of(self.depth, x)
        size = screen.row_bytes_of(self.depth, w)
        for row in range(max(0, y), min(self.height, y + h)):
            at = img.row_offset(row) + start
            img.bits[at:at + size] = self.background[at:at + size]

    def _window(self, x, y, w, h, title, accent):
        self._fill(x, y, w, h, (40, 40, 48))
        self._fill(x + 2, y + 2, w - 4, 18, accent)
        self._text(x + 8, y + 6, title, (250, 250, 250))
        self._fill(x + 2, y + 22, w - 4, h - 24, (236, 236, 232))
        for line in range(max(0, (h - 40) // 16)):
            self._text(x + 10, y + 30 + 16 * line, "LOREM %d SEAT %d" % (line, line * 7 % 10), (20, 20, 60))

    def _photo(self, x, y, w, h):
        """A smooth colour field with noise, like a photograph."""
        img = self.image
        x0, x1 = max(0, x), min(self.width, x + w)
        if self.depth < 8:
            x0, x1 = x0 & ~1, x1 & ~1
        if x1 <= x0:
            return
        for row in range(max(0, y), min(self.height, y + h)):
            t = (row - y) / max(1, h)
            cells = []
            for col in range(x0, x1, 1 if self.depth >= 8 else 2):
                s = (col - x) / max(1, w)
                n = self.rng.randrange(24)
                r = int(200 * s + 40 * t) + n
                g = int(120 + 100 * t * s) + n
                b = int(220 * (1 - s) * (1 - t)) + n
                cells.append(img.pixel(min(r, 255), min(g, 255), min(b, 255)))
            img.put_row(x0, row, b"".join(cells))

    # The layouts: the desktop, and the second picture of the content mode.
    # Background, task bar and its text, and the two windows (left and top as
    # fractions of the screen, title, accent).
    _LAYOUTS = (
        ((30, 90, 140), (210, 210, 210), (10, 10, 10),
         (1, 16, 1, 12, "MAKE REPORT", (0, 80, 160)), (1, 2, 1, 3, "PHOTO", (140, 40, 40))),
        ((110, 40, 90), (60, 60, 70), (240, 240, 240),
         (1, 3, 1, 16, "PHOTO", (40, 140, 60)), (1, 12, 2, 5, "WEATHER MAP", (160, 120, 0))),
    )

    def _draw_static(self, variant=0):
        w, h = self.width, self.height
        background, bar, bar_text, report, photo = self._LAYOUTS[variant]
        self._fill(0, 0, w, h, background)
        self._fill(0, h - 24, w, 24, bar)
        self._text(6, h - 18, "START", bar_text)
        nx, dx, ny, dy, title, accent = report
        self._window(w * nx // dx, h * ny // dy, w // 2, h // 2, title, accent)
        nx, dx, ny, dy, title, accent = photo
        px, py = w * nx // dx, h * ny // dy
        self._window(px, py, w * 2 // 5, h // 2, title, accent)
        self._photo(px + 8, py + 26, w * 2 // 5 - 16, h // 2 - 32)

    def _draw_coords(self):
        img = self.image
        for row in range(self.height):
            step = 1 if self.depth >= 8 else 2
            cells = [img.pixel(4 * (col % 64), 4 * (row % 64), 128) for col in range(0, self.width, step)]
            img.put_row(0, row, b"".join(cells))

    # Frames.

    def step(self):
        """Moves the content one frame on; the changed rectangles (x, y, w, h)."""
        self.count += 1
        w, h = self.width, self.height
        dirty = []
        bx, by, bw, bh = self.block
        nx, ny = bx + self.velocity[0], by + self.velocity[1]
        if nx < 0 or nx + bw > w:
            self.velocity[0] = -self.velocity[0]
            nx = bx + self.velocity[0]
        if ny < 0 or ny + bh > h - 24:
            self.velocity[1] = -self.velocity[1]
            ny = by + self.velocity[1]
        nx, ny = max(0, min(nx, w - bw)) & ~1, max(0, min(ny, h - bh))
        self._restore(bx, by, bw, bh)
        self._fill(nx, ny, bw, bh, (250, 200, 0))
        self.block = [nx, ny, bw, bh]
        left, top = min(bx, nx), min(by, ny)
        dirty.append((left, top, max(bx, nx) + bw - left, max(by, ny) + bh - top))
        # The progress bar and the counter on the task bar.
        bar_w = max(2, w // 4) & ~1
        done = (self.count * 7) % (bar_w + 1)
        bar_x = (w - bar_w - 8) & ~1
        self._fill(bar_x, h - 18, bar_w, 12, (90, 90, 90))
        self._fill(bar_x, h - 18, done & ~1, 12, (40, 180, 60))
        dirty.append((bar_x, h - 18, bar_w, 12))
        text_x = max(0, (w // 3) & ~1)
        self._fill(text_x, h - 20, 80, 14, (210, 210, 210))
        self._text(text_x, h - 18, "%05d" % self.count, (10, 10, 10))
        dirty.append((text_x, h - 20, min(80, w - text_x), 14))
        return [self._clip(r) for r in dirty if self._clip(r)]

    def _clip(self, rect):
        x, y, w, h = rect
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        if x0 >= x1 or y0 >= y1:
            return None
        if self.depth < 8:
            x0, x1 = x0 & ~1, min(self.width, (x1 + 1) & ~1)
        return (x0, y0, x1 - x0, y1 - y0)

    def _moves(self, encoder, old_block, compression):
        """Moves for the frame just stepped: the block copied from where it was to
        where it is (the deltas then restore what it uncovered), a save of it, and the
        counter's box filled with its background."""
        bx, by, bw, bh = old_block
        nx, ny = self.block[0], self.block[1]
        entries = [screen.copy_entry(nx, ny, nx + bw, ny + bh, bx, by), screen.save_entry(nx, ny, nx + bw, ny + bh)]
        box = self._clip((max(0, (self.width // 3) & ~1), self.height - 20, 80, 14))
        if box:
            x, y, w, h = box
            entries.append(screen.fill_entry(self.image, x, y, x + w, y + h, (210, 210, 210)))
        return (112, encoder.moves(entries, compression))

    def frames(self, count, compression, init, moves=False, full=False):
        """Yields `count` frames as lists of (type, body); init is "zlib" (packet 102
        with pixels), "lzf" (108 and a full-screen delta) or "lzf4" (the version-4 102
        with clear 1 and a full-screen delta). With moves, each later frame starts with
        packet 112 (compressed as the deltas) ahead of its deltas; with full, every later
        frame's deltas are one full-screen delta, else one for each changed rectangle."""
        img = self.image
        if init == "zlib":
            # The encoder is there before the first frame goes out, so whoever stops
            # after it still finds the host's copy.
            encoder = self.encoder = screen.DeltaEncoder(img)
            yield [(102, screen.screeninit_zlib(img))]
        else:
            blank = screen.Image(img.width, img.height, img.depth, img.palette)
            encoder = self.encoder = screen.DeltaEncoder(blank)
            head = (108, screen.screeninit_lzf(img, with_clear_field=False)) if init == "lzf" else \
                (102, screen.screeninit_lzf(img, clear=1))
            yield [head, (104, encoder.delta(img, (0, 0, img.width, img.height), compression))]
        for _ in range(count - 1):
            old_block = list(self.block)
            changed = self.step()
            if full:
                changed = [(0, 0, img.width, img.height)]
            head = [self._moves(encoder, old_block, compression)] if moves else []
            yield head + [(104, encoder.delta(img, rect, compression)) for rect in changed]


    def content_frames(self, count, compression, init):
        """Yields `count` frames as frames() does, the later ones each a full-screen
        delta that turns the screen into the other picture (the second picture, then
        the desktop again, and so on). `image` and the encoder's copy follow."""
        first = next(self.frames(1, compression, init))
        pictures = [self.image, Desktop(self.width, self.height, self.depth, seed=2, variant=1).image]
        whole = (0, 0, self.width, self.height)
        deltas = []
        for turn in (1, 0):
            deltas.append((104, self.encoder.delta(pictures[turn], whole, compression)))
        self.encoder.copy = pictures[0].copy()
        yield first
        for number in range(1, count):
            self.image = pictures[number % 2]
            self.encoder.copy = self.image
            yield [deltas[(number - 1) % 2]]


def parse_size(text):
    """WIDTHxHEIGHTxDEPTH."""
    try:
        w, h, d = (int(v) for v in text.lower().split("x"))
    except ValueError:
        raise ValueError("expected WIDTHxHEIGHTxDEPTH, got %r" % text)
    if d not in screen.DEPTHS:
        raise ValueError("depth must be one of %s" % ", ".join(map(str, screen.DEPTHS)))
    return w, h, d
