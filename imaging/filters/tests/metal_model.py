#!/usr/bin/env python3
"""Independent numpy model of the metal-tone filter.

"every" (the default): prints one line per case, the case name and the
checksums of its output pixels as tone_model.py makes them (blocks of 65536
pixels; 8-bit input every colour, 16-bit input the same generated samples).

"prescan": reads cases on stdin, each "bits width height blueWeight
greenWeight redWeight weightDivisor targetLevel" and then the samples
(3 or 4 per pixel, 8- or 16-bit by bits), and prints each case's level
offset: per line the skin-weighted mean level (weights from the colour map,
read from the file named by the second argument) is added to a total when
the line has any weight, and the offset is targetLevel - total / height.
"""
import sys

import numpy as np

from hsv8 import hsv_to_rgb8, rgb_to_hsv8
from tone_model import checksums, colours8, samples16

VALUE = [53, 59, 65, 70, 76, 82, 88, 94, 100, 106, 112, 118, 124, 129, 135, 141,
         147, 153, 159, 164, 170, 176, 181, 187, 192, 198, 204, 209, 214, 219, 225, 230,
         234, 240, 244, 248, 248, 253] + [255] * 30 + [
         251, 243, 236, 229, 222, 213, 204, 195, 185, 176, 167, 157,
         147, 138, 129, 120, 110, 103, 94, 87, 80, 73, 67, 62, 57, 53, 50, 48,
         46, 46, 46, 47, 49, 52, 56, 60, 64, 69, 74, 79, 85, 91, 97, 105,
         111, 118, 126, 133, 140, 149, 156, 164, 172, 179, 187, 195, 202, 210, 217, 224,
         231, 238, 243, 248, 248] + [255] * 24 + [253, 250, 247,
         240, 235, 231, 226, 220, 215, 209, 203, 198, 192, 185, 180, 173, 168, 161, 155,
         150, 144, 138, 131, 126, 120, 115, 109, 104, 99, 94, 89, 84, 78, 74, 70,
         66, 62, 58, 55, 52, 50, 47, 45, 44, 43, 42, 43, 44, 45, 48, 51,
         54, 58, 62, 67, 73, 78, 85, 91, 98, 104, 112, 120, 128, 137, 145, 153,
         162, 170, 179, 188, 197, 206, 214, 222, 231, 238, 244, 250, 250] + [255] * 19
SATURATION = [255, 253, 252, 250, 249, 248, 247, 246, 245, 244, 243, 242, 241, 240, 238, 237,
              235, 234, 232, 230, 228, 226, 224, 222, 219, 215, 212, 208, 204, 200, 193, 186,
              177, 168, 158, 147, 134, 120, 108, 93, 79, 65, 51, 38, 27, 16, 7, 2,
              0, 2, 14, 49, 102, 138, 160, 175, 187, 195, 200, 205, 208, 212, 215, 218,
              221, 223, 225, 227, 229, 230, 233, 234, 236, 237, 238, 239, 240, 241, 242, 243,
              244, 245, 246, 246, 247, 247, 248, 248, 249, 249, 249, 250, 250, 250, 250, 250,
              251, 251, 251, 251, 250, 250, 250, 250, 250, 249, 249, 248, 248, 247, 246, 245,
              245, 243, 243, 241, 240, 239, 237, 236, 234, 232, 230, 228, 226, 223, 220, 217,
              213, 210, 205, 201, 196, 188, 175, 154, 92, 23, 8, 3, 1, 2, 5, 9,
              13, 19, 25, 31, 38, 44, 51, 58, 66, 74, 81, 89, 96, 104, 111, 119,
              126, 134, 141, 147, 155, 161, 168, 175, 180, 186, 191, 196, 200, 203, 208, 210,
              214, 218, 221, 224, 227, 230, 231, 234, 236, 238, 240, 242, 243, 245, 246, 247,
              248, 249, 250, 251, 251, 252, 252, 252, 252, 253, 253, 253, 252, 252, 252, 252,
              251, 251, 250, 250, 249, 248, 247, 247, 246, 245, 244, 242, 241, 240, 239, 237,
              235, 233, 232, 230, 228, 225, 223, 221, 218, 215, 212, 208, 204, 200, 196, 189,
              183, 176, 168, 158, 146, 133, 118, 102, 84, 66, 48, 31, 15, 1, 0, 2]
assert len(VALUE) == 256 and len(SATURATION) == 256

# name: metalHue, weights (b, g, r), divisor, levelOffset
CASES = {"default": (35, 1, 6, 3, 10, 0), "grey": (300, 1, 6, 3, 10, 0), "tint": (200, 3, 5, 2, 7, -30),
         "bright": (0, 2, 2, 2, 3, 120)}


# The formats and channel modes run over every 8-bit colour, by case.
EVERY = {"default": ((24, [4]), (32, [1])), "grey": ((32, [4]),), "tint": ((32, [2]),), "bright": ()}


def reciprocal(n):
    q = (1 << 31) // abs(n)
    q = min(q, (1 << 31) - 1)
    return q if n > 0 else -q


def weighted(b, g, r, p):
    _, bw, gw, rw, div, off = p
    s = b.astype(np.int64) * bw + g.astype(np.int64) * gw + r.astype(np.int64) * rw
    return ((s * reciprocal(div)) >> 31) + off


def level8(b, g, r, p):
    y = weighted(b, g, r, p)
    y = np.where(y < 0, -y, np.where(y >= 256, 510 - y, y))
    return np.clip(y, 0, 255)


def level16(b, g, r, p):
    y = weighted(b, g, r, p)
    y = np.where(y < 0, -y, np.where(y >= 4088, 8174 - y, y))
    return np.minimum(np.clip(y, 0, 4087) // 16, 255)


def targets(p, bits):
    hue = p[0]
    lv = np.arange(256)
    val = np.array(VALUE, dtype=np.int64)
    if hue < 0 or hue > 255:
        return val, val, val
    v = np.minimum(val + 50, 255) if bits == 24 else val
    return hsv_to_rgb8(np.full(256, hue), np.array(SATURATION, dtype=np.int64)[lv], v)


def toward(s, t, a):
    step = (a * np.abs(t - s) + 254) // 255
    return np.where(t > s, s + step, s - step)


def every():
    out = []
    chunk = 1 << 20
    for name, p in CASES.items():
        for bits, modes in EVERY[name]:
            tb, tg, tr = targets(p, bits)
            for mode in modes:
                sums = []
                for start in range(0, 1 << 24, chunk):
                    b, g, r = (x.astype(np.int64) for x in colours8(start, chunk))
                    i = np.arange(start, start + chunk, dtype=np.int64)
                    a = (i * 37 + 11) & 255
                    lv = level8(b, g, r, p)
                    if bits == 32 and mode in (1, 2):
                        st = a if mode == 1 else 255 - a
                        B, G, R = (np.where(st == 0, s, np.where(st == 255, t[lv], toward(s, t[lv], st)))
                                   for s, t in ((b, tb), (g, tg), (r, tr)))
                    elif bits == 32:
                        l2 = lv * a // 255
                        B, G, R = tb[l2], tg[l2], tr[l2]
                    else:
                        B, G, R = tb[lv], tg[lv], tr[lv]
                    checksums(B, G, R, start, sums)
                out.append(f"metal{bits}_{mode}_{name} " + " ".join(map(str, sums)))
        tb, tg, tr = targets(p, 48)
        b, g, r = (x.astype(np.int64) for x in samples16(0, 1 << 18))
        lv = level16(b, g, r, p)
        sums = []
        checksums(*(np.minimum(t[lv] * 16 + 7, 4087) for t in (tb, tg, tr)), 0, sums)
        out.append(f"metal16_{name} " + " ".join(map(str, sums)))
    print("\n".join(out))


def prescan(map_path):
    colour_map = np.fromfile(map_path, dtype=np.uint8).astype(np.int64)
    vals = [int(t) for t in sys.stdin.read().split()]
    at = 0
    while at < len(vals):
        bits, w, h, bw, gw, rw, div, target = vals[at:at + 8]
        at += 8
        ch = 3 if bits in (24, 48) else 4
        img = np.array(vals[at:at + w * h * ch], dtype=np.int64).reshape(h, w, ch)
        at += w * h * ch
        if bits >= 48:
            img = np.minimum(img // 16, 255)
        p = (0, bw, gw, rw, div, 0)
        total = 0
        for y in range(h):
            b, g, r = img[y, :, 0], img[y, :, 1], img[y, :, 2]
            hh, ss, vv = rgb_to_hsv8(b, g, r)
            wgt = colour_map[(vv // 16 * 16 + ss // 18) * 32 + hh // 8]
            lv = level8(b, g, r, p)
            sw = int(wgt.sum())
            if sw > 0:
                total += int((wgt * lv).sum()) // sw
        print(target - total // h if h > 0 else 0)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "prescan":
        prescan(sys.argv[2])
    else:
        every()


if __name__ == "__main__":
    main()
