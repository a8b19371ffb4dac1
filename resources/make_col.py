#!/usr/bin/env python3
"""The colour picker's chart "col.qlf" of the white-balance page: 102 x 102
pixels, one layer element named COLORCHART at (0, 0).

  make_col.py --pixels FILE   writes the chart as the resource test reads
                              it: u16 name length, the name, i16 left,
                              i16 top, u16 width, u16 height, then width *
                              height pixels of blue, green, red, alpha

The chart: columns 0 to 89 run through the hues (red at the left, through
yellow, green, cyan, blue and magenta); down a column the colour starts
white, is fully saturated at row 50 and darkens to black at the bottom.
Columns 90 to 101 are a neutral ramp from white at the top to black at the
bottom, for picking greys. The resource test packs col.qlf beside this
script from these pixels (QON_UPDATE_RESOURCES=1) and checks the shipped
file against them.
"""
import struct
import sys

SIZE = 102
HUES = 90
NAME = "COLORCHART"


def hue_rgb(h):
    """The fully saturated colour of hue h in [0, 6)."""
    i = int(h) % 6
    f = h - int(h)
    return [(1, f, 0), (1 - f, 1, 0), (0, 1, f), (0, 1 - f, 1), (f, 0, 1), (1, 0, 1 - f)][i]


def pixel(x, y):
    """(red, green, blue) of the chart at column x, row y."""
    if x >= HUES:
        v = round(255 * (SIZE - 1 - y) / (SIZE - 1))
        return (v, v, v)
    base = hue_rgb(6.0 * x / HUES)
    if y <= 50:
        s = y / 50.0  # white to the full colour
        return tuple(round(255 * (1 - s + s * c)) for c in base)
    v = (SIZE - 1 - y) / (SIZE - 1 - 50)  # the full colour to black
    return tuple(round(255 * v * c) for c in base)


def write_pixels(path):
    n = NAME.encode("ascii")
    out = bytearray(struct.pack("<H", len(n)) + n + struct.pack("<hhHH", 0, 0, SIZE, SIZE))
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b = pixel(x, y)
            out += bytes((b, g, r, 255))
    with open(path, "wb") as f:
        f.write(out)


def main(argv):
    if len(argv) == 3 and argv[1] == "--pixels":
        write_pixels(argv[2])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
