"""A picture of the program's window, and the texts in it, found by matching the bitmap font's glyphs."""
import functools
import re
from collections import defaultdict

import numpy as np
from PIL import Image

import bitmap_fonts

FONTS = {1: (8, 1, 8), 2: (12, 1, 8), 3: (13, 1, 9), 4: (8, 2, 16), 5: (12, 2, 16)}  # rows, magnification, pitch
CELLS = {1: (8, 10), 2: (8, 14), 3: (9, 15), 4: (16, 20), 5: (16, 26)}
PRINTABLE = range(33, 127)

# The palette's waterfall colours, 4 times their 6-bit values, for steps 1 to 20; steps 21 and 22 are white.
WATERFALL_STEPS = [(0, 0, 8), (0, 0, 16), (0, 0, 24), (0, 10, 26), (0, 15, 28), (0, 22, 29), (0, 28, 23),
                   (0, 33, 20), (0, 35, 5), (10, 40, 0), (30, 40, 0), (37, 35, 0), (48, 33, 0), (50, 28, 0),
                   (52, 22, 0), (58, 15, 0), (63, 10, 10), (63, 20, 20), (63, 31, 31), (63, 43, 43)]
WATERFALL_WHITE = 21


def colour_steps(pixels):
    """The waterfall colour step of each pixel: 0 for black, -1 for a colour that is not on the scale."""
    rgb = pixels.astype(int)
    key = rgb[..., 0] * 65536 + rgb[..., 1] * 256 + rgb[..., 2]
    steps = np.full(key.shape, -1)
    steps[key == 0] = 0
    steps[key == 252 * 65793] = WATERFALL_WHITE
    for step, (red, green, blue) in enumerate(WATERFALL_STEPS, 1):
        steps[key == 4 * (red * 65536 + green * 256 + blue)] = step
    return steps


@functools.cache
def glyphs(rows):
    return np.array(bitmap_fonts.load_font(rows), dtype=np.uint8)


class Screen:
    def __init__(self, pixels, font_scale):
        self.pixels = pixels  # [y, x] -> red, green, blue; each is 4 times the palette's 6-bit value
        rows, self._zoom, self._pitch = FONTS[font_scale]
        self._glyphs = glyphs(rows)

    @functools.cached_property
    def _bytes(self):
        """[y, x]: the ink of the eight font pixels from there to the right, as a row of a glyph."""
        height, width, _ = self.pixels.shape
        ink = np.zeros((height + 32, width + 16), np.uint8)
        ink[:height, :width] = (self.pixels[..., 0] | self.pixels[..., 1] | self.pixels[..., 2]) != 0
        return sum(ink[:, bit * self._zoom:][:, :width] << (7 - bit) for bit in range(8))

    def find_all(self, text):
        """The upper left corners of the places where exactly this text stands, top to bottom."""
        height, width, _ = self.pixels.shape
        wanted = [(row * self._zoom, index * self._pitch, value)
                  for index, letter in enumerate(text) for row, value in enumerate(self._glyphs[ord(letter)])]
        wanted.sort(key=lambda item: item[2] == 0)  # ink first: it rules out the most
        dy, dx, value = wanted[0]
        ys, xs = np.nonzero(self._bytes[dy:, dx:][:height, :max(width - (len(text) - 1) * self._pitch, 0)] == value)
        for dy, dx, value in wanted[1:]:
            if not len(ys):
                break
            match = self._bytes[ys + dy, xs + dx] == value
            ys, xs = ys[match], xs[match]
        return list(zip(xs.tolist(), ys.tolist()))

    def find(self, text):
        return next(iter(self.find_all(text)), None)

    def __contains__(self, text):
        return self.find(text) is not None

    @functools.cached_property
    def lines(self):
        """(x, y, text) of every run of glyphs that holds a letter or a digit, top to bottom."""
        height, rows = self.pixels.shape[0], self._glyphs.shape[1]
        weights = np.random.default_rng(1).integers(1, 2**63, rows, dtype=np.uint64)
        known = {int((self._glyphs[code] * weights).sum()): chr(code) for code in PRINTABLE}
        ys, xs = np.nonzero(sum(self._bytes[row * self._zoom:][:height] != 0 for row in range(rows)))
        hashes = sum(self._bytes[ys + row * self._zoom, xs] * weights[row:row + 1] for row in range(rows))
        found = np.isin(hashes, np.array(list(known), np.uint64))
        runs = defaultdict(dict)
        for x, y, value in zip(xs[found].tolist(), ys[found].tolist(), hashes[found].tolist()):
            runs[y, x % self._pitch][x] = known[value]
        lines = [(min(run), y, "".join(run.get(x, " ") for x in range(min(run), max(run) + 1, self._pitch)))
                 for (y, _), run in sorted(runs.items())]
        return [line for line in lines if re.search("[A-Za-z0-9]", line[2])]

    @property
    def text(self):
        return "\n".join(text for _, _, text in self.lines)

    def save(self, path):
        Image.fromarray(np.ascontiguousarray(self.pixels)).save(path)
