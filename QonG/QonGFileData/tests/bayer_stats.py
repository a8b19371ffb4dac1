#!/usr/bin/env python3
"""Statistics of a 16-bit PGM (as dcraw -D -4 -c writes it) per 2 x 2 cell.

bayer_stats.py IN.pgm LEFT TOP RIGHT BOTTOM ... (one group of five arguments
per file) prints four lines a file, cell p = (y & 1) * 2 + (x & 1) of the
rectangle: sum count minimum maximum.
"""
import array
import sys


def report(path, left, top, right, bottom):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    assert fields[0] == b"P5" and int(fields[3]) > 255
    width = int(fields[1])
    stats = [[0, 0, None, None] for _ in range(4)]
    for y in range(top, bottom):
        row = array.array("H", data[at + 2 * width * y:at + 2 * width * (y + 1)])
        if sys.byteorder == "little":
            row.byteswap()
        for dx in range(2):
            x0 = left + dx
            part = row[x0:right:2]
            if not part:
                continue
            s = stats[((y & 1) << 1) | (x0 & 1)]
            s[0] += sum(part)
            s[1] += len(part)
            lo, hi = min(part), max(part)
            s[2] = lo if s[2] is None else min(s[2], lo)
            s[3] = hi if s[3] is None else max(s[3], hi)
    for s in stats:
        print(s[0], s[1], s[2] if s[2] is not None else 0, s[3] if s[3] is not None else 0)


if __name__ == "__main__":
    args = sys.argv[1:]
    for i in range(0, len(args) - 4, 5):
        report(args[i], *(int(v) for v in args[i + 1:i + 5]))
