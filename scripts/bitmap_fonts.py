#!/usr/bin/env python3
"""Reads the three bitmap fonts from Debian's xfonts-base. Run with a file name, it writes them there as C++."""
import gzip
import struct
import sys
from pathlib import Path

FONT_FOLDER = Path("/usr/share/fonts/X11/misc")
FONT_FILES = {8: "clR8x8.pcf.gz", 12: "clR8x12.pcf.gz", 13: "8x13-ISO8859-1.pcf.gz"}  # by height; all 8 wide

METRICS, BITMAPS, ENCODINGS = 4, 8, 32  # tables of the PCF format
BIG_ENDIAN, HIGH_BIT_FIRST, COMPRESSED = 4, 8, 0x100


def pcf_table(data, wanted):
    """The table's format word, and a function that unpacks fields at an offset behind that word."""
    (count,) = struct.unpack_from("<i", data, 4)
    for kind, form, _, start in struct.iter_unpack("<4i", data[8:8 + 16 * count]):
        if kind == wanted:
            order = ">" if form & BIG_ENDIAN else "<"
            return form, lambda fields, offset=0: struct.unpack_from(order + fields, data, start + 4 + offset)
    raise ValueError(f"no table {wanted}")


def load_font(height):
    """256 glyphs of `height` rows, a byte a row, with the leftmost pixel in the top bit."""
    data = gzip.decompress((FONT_FOLDER / FONT_FILES[height]).read_bytes())
    metrics_form, metrics = pcf_table(data, METRICS)
    bitmaps_form, bitmaps = pcf_table(data, BITMAPS)
    _, encodings = pcf_table(data, ENCODINGS)
    assert metrics_form & COMPRESSED and bitmaps_form & HIGH_BIT_FIRST, "unexpected PCF layout"

    (count,) = bitmaps("i")
    row_bytes = 1 << (bitmaps_form & 3)
    boxes = [[value - 0x80 for value in metrics("5B", 2 + 5 * index)] for index in range(count)]
    baseline = max(ascent for _, _, _, ascent, _ in boxes)
    first, last = encodings("2h")

    font = [[0] * height for _ in range(256)]
    for code in range(max(first, ord(" ")), last + 1):
        (index,) = encodings("H", 10 + 2 * (code - first))
        if index == 0xFFFF:
            continue
        left, _, _, ascent, descent = boxes[index]
        start = 20 + 4 * count + bitmaps("i", 4 + 4 * index)[0]
        for row in range(ascent + descent):
            font[code][baseline - ascent + row] = bitmaps("B", start + row * row_bytes)[0] >> left
    return font


if __name__ == "__main__":
    tables = (f"constexpr std::uint8_t font_8x{height}[] = {{{', '.join(map(str, sum(load_font(height), [])))}}};\n"
              for height in FONT_FILES)
    Path(sys.argv[1]).write_text("".join(tables))
