#!/usr/bin/env python3
"""Independent model of the point-sampled reductions of a picture.

Usage: reduced_model.py OUTDIR W H S1 [S2 ...] [/ W H S1 ...]...

The picture is W x H at (0, 0) with pixel (x, y) = x * 7919 + y * 104729 + 13
with alpha 255 (little-endian B G R A). Each size S is made from the level
before it: scale k = min(S / width, S / height) (at most 16), offsets
S / 2 - k * centre, both kept as the 16.16 forms (scale, inverse rounded
half away from zero; offsets rounded likewise). The destination rectangle
maps the source's first pixel and, when shrinking, its last pixel
((v * f) >> 16, edge after it), less the edge pixels whose sample falls
outside the source; each destination pixel takes the source pixel
((d - offset) * inverse) >> 16. Prints "left top right bottom" per
level and writes its pixels, row by row, to OUTDIR/level<i>.bin.
"""
import math
import struct
import sys


def round_away(v):
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))


def levels(job, w, h, sizes, out):
    rect = (0, 0, w, h)
    pix = {}
    for y in range(h):
        for x in range(w):
            pix[(x, y)] = ((x * 7919 + y * 104729 + 13) | 0xFF000000) & 0xFFFFFFFF
    for i, s in enumerate(sizes):
        l, t, r, b = rect
        k = min(s / (r - l), s / (b - t), 16.0)
        ox = round_away(s * 0.5 - k * (l + r) * 0.5)
        oy = round_away(s * 0.5 - k * (t + b) * 0.5)
        f = round_away(k * 65536.0)
        inv = round_away(65536.0 / k)
        if f <= 65536:
            d = [(l * f >> 16) + ox, (t * f >> 16) + oy, ((r - 1) * f >> 16) + ox + 1, ((b - 1) * f >> 16) + oy + 1]
        else:
            d = [(l * f >> 16) + ox, (t * f >> 16) + oy, (r * f >> 16) + ox, (b * f >> 16) + oy]
        # Edge pixels whose sample falls outside the source are left out.
        while d[0] < d[2] and (d[0] - ox) * inv >> 16 < l:
            d[0] += 1
        while d[1] < d[3] and (d[1] - oy) * inv >> 16 < t:
            d[1] += 1
        while d[2] > d[0] and (d[2] - 1 - ox) * inv >> 16 >= r:
            d[2] -= 1
        while d[3] > d[1] and (d[3] - 1 - oy) * inv >> 16 >= b:
            d[3] -= 1
        new = {}
        data = bytearray()
        for y in range(d[1], d[3]):
            sy = (y - oy) * inv >> 16
            for x in range(d[0], d[2]):
                sx = (x - ox) * inv >> 16
                p = pix[(sx, sy)]
                new[(x, y)] = p
                data += struct.pack('<I', p)
        with open('%s/level%d_%d.bin' % (out, job, i), 'wb') as fh:
            fh.write(data)
        print('%d %d %d %d %d' % (job, d[0], d[1], d[2], d[3]))
        rect, pix = tuple(d), new


def main():
    out = sys.argv[1]
    jobs = ' '.join(sys.argv[2:]).split('/')
    for job, text in enumerate(jobs):
        n = [int(a) for a in text.split()]
        levels(job, n[0], n[1], n[2:], out)


if __name__ == '__main__':
    main()
