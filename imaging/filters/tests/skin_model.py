#!/usr/bin/env python3
"""Independent numpy model of the skin smoothing filter.

Arguments: the files of the smoothing map (A) and the colour map (B), 8192
bytes each, index ((value // 16) * 16 + saturation // 18) * 32 + hue // 8 of
a pixel's 8-bit HSV.

Reads cases on stdin, each "bits width height imageWidth imageHeight
radiusFactor saturationShift hueShift smoothControl rowThinning thinningSize
maxKernelSize overlayOutput unit" and then the samples (3 or 4 per pixel),
and prints each case's output samples on one line. unit 1 runs the member
with fixed-point reciprocals and weighted-average blends.
"""
import math
import sys

import numpy as np

from hsv8 import hsv_to_rgb8, rgb_to_hsv8

TWO31 = 1 << 31


def recip(n):
    return TWO31 - 1 if n == 1 else TWO31 // n


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def pw(base, g):
    if base == 0.0:
        return 0.0 if g > 0 else (1.0 if g == 0 else math.inf)
    return math.pow(base, g)


def trunc_bounded(v):
    if math.isnan(v):
        return 0
    return math.trunc(min(max(v, -1e9), 1e9))


def knee(a, b, c):
    k = min(max(a + c, 0), 255)
    g = 1.0 + 0.02 * b
    out = []
    for i in range(256):
        if i < k:
            v = trunc_bounded(k * pw(i / k, g)) + c
        elif i > k:
            v = c + 255 - trunc_bounded((255 - k) * pw((255 - i) / (255 - k), g))
        else:
            v = k + c
        out.append(min(max(v, 0), 255))
    return out


def encode_table():
    return [math.trunc((i / 4087) ** (1 / 1.8) * 255 + 0.5) for i in range(4088)]


def toward(p, t, q):
    step = (q * abs(t - p) + 254) // 255
    return p + step if t > p else p - step


def average(p, t, q):
    return ((255 - q) * p + q * t) // 255


def case(v, maps, enc):
    (bits, w, h, iw, ih, rf, sat, hue, sc, thin_flag, thin_size, max_k, overlay, unit) = v[:14]
    samples = v[14:]
    ch = bits // 16
    img = np.array(samples, dtype=np.int64).reshape(h, w, ch)
    a_map, b_map = maps
    # records
    e = np.where(img[:, :, :3] >= 4088, 255, enc[np.minimum(img[:, :, :3], 4087)])
    hh, ss, vv = rgb_to_hsv8(e[:, :, 0], e[:, :, 1], e[:, :, 2])
    idx = (vv // 16 * 16 + ss // 18) * 32 + hh // 8
    wA = a_map[idx]
    cB = b_map[idx]
    weighted = [wA * img[:, :, c] // 256 for c in range(3)]
    diff = np.zeros((h, w), dtype=np.int64)
    diff[:, 1:] = np.abs(img[:, 1:, :3] - img[:, :-1, :3]).sum(axis=2)
    diff &= 0xFFFF
    # disc
    r = max(rf * max(iw, ih) / 16384.0, 1.0)
    max_k = min(max(max_k, 3), 63)
    s = math.trunc(2 * r + 1)
    n = 3 if s < 3 else min(max_k, s) | 1
    r *= 1.001
    m = n // 2
    thin = (thin_flag & 0xFF) != 0 and n >= thin_size
    taps = [(y - m, x - m) for y in range(n) for x in range(n)
            if math.sqrt((x - m) ** 2 + (y - m) ** 2) <= r and not (thin and y % 2 == 0)]
    count = len(taps)
    ys, xs = np.arange(h), np.arange(w)

    def disc(plane):
        total = np.zeros((h, w), dtype=np.int64)
        for dy, dx in taps:
            total += plane[np.clip(ys + dy, 0, h - 1)][:, np.clip(xs + dx, 0, w - 1)]
        return total

    sums = [disc(p) for p in weighted]
    sd, sw = disc(diff), disc(wA)
    hue_c = [(i + hue) % 256 for i in range(256)]
    sat_c = knee(82, sat, sat)
    val_c = knee(160, 0, -sat)
    strength = knee(min(max((70 - sc) * 5, 5), 250), (50 - sc) * 6, 0)
    stage = sat != 0 or hue != 0
    over = bits == 64 and (overlay & 0xFF) != 0
    rt = recip(count)
    out = np.zeros_like(img)
    for y in range(h):
        for x in range(w):
            p = [int(img[y, x, c]) for c in range(3)]
            alpha = int(img[y, x, 3]) if ch == 4 else 0
            W = int(sw[y, x])
            smoothed, mm = False, 0
            if W >= 1:
                mm = (W * rt) >> 31 if unit else W // count
                mean = (int(sd[y, x]) * rt) >> 31 if unit else int(sd[y, x]) // count
                t = min((tdiv(mean * (50 - sc), 8) & 0xFFFF) // 16, 255)
                d = mm - t
                q = strength[min(d, 255)] if mm >= 1 and d >= 1 else 0
                if q >= 1:
                    rw = recip(W)
                    for c in range(3):
                        S = int(sums[c][y, x])
                        T = ((S * 256) * rw) >> 31 if unit else S * 256 // W
                        if over or q == 255:
                            p[c] = T
                        else:
                            p[c] = average(p[c], T, q) if unit else toward(p[c], T, q)
                    if over:
                        alpha = min(q * 16 + 7, 4087)
                    smoothed = True
            if over and not smoothed:
                alpha = 0
            cw = max(int(cB[y, x]), mm) if smoothed else int(cB[y, x])
            if stage and cw >= 1:
                e8 = [min(pc // 16, 255) for pc in p]
                h8, s8, v8 = (int(z) for z in rgb_to_hsv8(e8[0], e8[1], e8[2]))
                nb, ng, nr = (int(z) for z in hsv_to_rgb8(hue_c[h8], sat_c[s8], val_c[v8]))
                target = [min(z * 16 + 7, 4087) for z in (nb, ng, nr)]
                if over:
                    a = min(cw * 16 + 7, 4087)
                    a8, b8 = a // 16, alpha // 16
                    if a8 < 255 and b8 > 0:
                        cover = a8 * 255 + (255 - a8) * b8
                        rc = recip(cover)
                        p = [(((p[c] * (255 - a8) * b8 + target[c] * a8 * 255) * rc) & (2 ** 64 - 1)) >> 31
                             for c in range(3)]
                        alpha = cover // 255 * 16
                    else:
                        p = target
                        alpha = a
                else:
                    p = [target[c] if cw == 255 else (average(p[c], target[c], cw) if unit else
                                                      toward(p[c], target[c], cw)) for c in range(3)]
            if ch == 4:
                if alpha == 0:
                    p = [0, 0, 0]
                out[y, x] = p + [alpha]
            else:
                out[y, x] = p
    return out


def main():
    maps = tuple(np.fromfile(path, dtype=np.uint8).astype(np.int64) for path in sys.argv[1:3])
    enc = np.array(encode_table(), dtype=np.int64)
    vals = [int(t) for t in sys.stdin.read().split()]
    at = 0
    while at < len(vals):
        bits, w, h = vals[at:at + 3]
        size = 14 + w * h * (bits // 16)
        out = case(vals[at:at + size], maps, enc)
        at += size
        sys.stdout.write(" ".join(str(int(z)) for z in out.flatten()) + "\n")


if __name__ == "__main__":
    main()
