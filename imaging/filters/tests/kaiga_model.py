#!/usr/bin/env python3
"""Independent numpy model of the painting filter.

Reads cases on stdin, each "width height windowSize bandHalfWidth bandMask
preferredBand" and then the 48-bit samples (blue, green, red per pixel, line
by line), and prints each case's output samples on one line.

For every pixel the window holds the lines y - h .. y + h (clamped to the
image) and the columns x - h .. x + h (clamped); four bands through it give
a mean colour and a most colourful pixel; the band whose two agree best
(a bonus for the preferred one, the lower index on ties) gives its pixel,
converted to 16-bit HSV, saturation and value raised (or saturation dropped
for dull colours) when the value is above 800, and converted back.
"""
import sys

import numpy as np

from hsv8 import hsv_to_rgb16, rgb_to_hsv16

OFF = 2 ** 31 - 1


def settings(ws, bw, mask, pref):
    n = min(max(ws | 1, 3), 63)
    b = min(max(bw, 0), n // 2)
    mask &= 15
    if mask < 2:
        mask = 1
    pref = -1 if pref < 0 else min(pref, 3)
    return n, b, mask, pref


def band_cells(k, n, b):
    h = n // 2
    cells = []
    for i in range(n):
        if k == 0:
            cols = range(max(i - b, 0), min(i + b, n - 1) + 1)
        elif k == 1:
            cols = range(max(n - 1 - i - b, 0), min(n - 1 - i + b, n - 1) + 1)
        elif k == 2:
            cols = range(n) if max(h - b, 0) <= i <= min(h + b, n - 1) else range(0)
        else:
            cols = range(max(h - b, 0), min(h + b, n - 1) + 1)
        cells.extend((i, c) for c in cols)
    return cells


def case(w, hgt, img, ws, bw, mask, pref):
    n, b, mask, pref = settings(ws, bw, mask, pref)
    h = n // 2
    out = np.zeros_like(img)
    chroma = np.maximum(np.maximum(np.abs(img[:, :, 2] - img[:, :, 0]), np.abs(img[:, :, 1] - img[:, :, 2])),
                        np.abs(img[:, :, 0] - img[:, :, 1]))
    cells = [band_cells(k, n, b) for k in range(4)]
    for y in range(hgt):
        rows = np.clip(np.arange(y - h, y + h + 1), 0, hgt - 1)
        for x in range(w):
            cols = np.clip(np.arange(x - h, x + h + 1), 0, w - 1)
            best_d, best_p = None, None
            for k in range(4):
                if not mask & (1 << k):
                    d, p = OFF, None
                else:
                    ri = np.array([rows[i] for i, _ in cells[k]])
                    ci = np.array([cols[c] for _, c in cells[k]])
                    px = img[ri, ci]
                    mean = px.sum(axis=0) // len(ri)
                    ch = chroma[ri, ci]
                    j = int(np.argmax(ch))  # the first of the largest
                    p = px[j] if ch[j] > 0 else img[rows[h], cols[0]]
                    d = int(np.abs(mean - p).sum())
                if k == pref:
                    d = max(d - 500, 0)
                if best_d is None or d < best_d:
                    best_d, best_p = d, p
            hh, s, v = (int(t) for t in rgb_to_hsv16(best_p[0], best_p[1], best_p[2]))
            if v >= 801:
                if s >= 8001:
                    s = min(s * 3 // 2, 65535)
                    v = min(v * 4 // 3, 65535)
                else:
                    s = 0
            out[y, x] = [int(t) for t in hsv_to_rgb16(hh, s, v)]
    return out


def main():
    vals = [int(t) for t in sys.stdin.read().split()]
    at = 0
    while at < len(vals):
        w, h, ws, bw, mask, pref = vals[at:at + 6]
        at += 6
        img = np.array(vals[at:at + w * h * 3], dtype=np.int64).reshape(h, w, 3)
        at += w * h * 3
        sys.stdout.write(" ".join(str(int(v)) for v in case(w, h, img, ws, bw, mask, pref).flatten()) + "\n")


if __name__ == "__main__":
    main()
