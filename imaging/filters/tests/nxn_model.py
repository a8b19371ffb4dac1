#!/usr/bin/python3
"""Independent numpy model of the N x N convolution's arithmetic.

Reads cases of whitespace-separated integers on stdin, each:
  bits width height channelMode N divisor offset gain alphaMode
  the N x N kernel, row by row
  the samples, line by line (3 per pixel for 48 bits, 4 for 64)
and prints, for each case, one line of the output samples in the same order.

Each output pixel sums kernel x sample over the N x N neighbourhood whose
centre is row N // 2, column N // 2 of the kernel, with the edge lines and
columns repeated beyond the image. The sum is scaled by
(sum x gain x reciprocal) >> 31, reciprocal = 2^31 // divisor (2^31 - 1 for
1, a divisor below 1 counting as 1), offset added, clamped to 0 .. 65535.
The alpha-weighted colour forms follow their own normaliser (see below).
Integer division truncates toward zero; the arithmetic is exact (Python
integers).
"""
import math
import sys

import numpy as np

TWO31 = 1 << 31


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def clamp(v):
    return min(max(int(v), 0), 65535)


def main():
    vals = [int(t) for t in sys.stdin.read().split()]
    at = 0
    while at < len(vals):
        at = case(vals, at)


def case(vals, at):
    bits, w, h, mode, n, divisor, offset, gain, amode = vals[at:at + 9]
    at += 9
    kernel = np.array(vals[at:at + n * n], dtype=object).reshape(n, n)
    at += n * n
    ch = 3 if bits == 48 else 4
    img = np.array(vals[at:at + w * h * ch], dtype=object).reshape(h, w, ch)
    at += w * h * ch
    m = n // 2
    div = max(divisor, 1)
    recip = TWO31 - 1 if div == 1 else TWO31 // div
    rows = np.clip(np.arange(h)[:, None] - m + np.arange(n)[None, :], 0, h - 1)
    cols = np.clip(np.arange(w)[:, None] - m + np.arange(n)[None, :], 0, w - 1)

    def conv(plane):
        out = np.zeros((h, w), dtype=object)
        for r in range(n):
            for k in range(n):
                v = kernel[r, k]
                if v != 0:
                    out = out + v * plane[rows[:, r]][:, cols[:, k]]
        return out

    def scale(s):
        return (s * gain * recip) >> 31

    out = np.zeros((h, w, ch), dtype=object)
    if ch == 3 or mode not in (3, 4, 5):
        for c in range(3):
            s = conv(img[:, :, c])
            for y in range(h):
                for x in range(w):
                    out[y, x, c] = clamp(offset + scale(s[y, x]))
        if ch == 4:
            out[:, :, 3] = img[:, :, 3]
    elif mode == 5:
        out[:, :, 0:3] = img[:, :, 0:3]
        a = conv(img[:, :, 3])
        for y in range(h):
            for x in range(w):
                fresh = clamp(scale(a[y, x]))
                old = img[y, x, 3]
                out[y, x, 3] = {0: fresh, 1: min(old, fresh), 2: max(old, fresh)}.get(amode, old)
    else:
        alpha = img[:, :, 3]
        aw = np.vectorize(lambda v: v >> 6, otypes=[object])(alpha)
        weight = conv(aw)
        sums = [conv(aw * img[:, :, c]) for c in range(3)]
        asum = conv(alpha)
        ksum = int(sum(int(v) for v in kernel.flatten()))
        for y in range(h):
            for x in range(w):
                centre = img[y, x]
                if gain == 0:
                    out[y, x] = centre
                    continue
                wgt = int(weight[y, x])
                if div >= 513:
                    if ksum != 0:
                        d = float(div) * float(wgt) / float(gain) / float(ksum)
                    else:
                        d = float(div) * 4087.0 / float(gain) / 64.0
                    if d == 0.0:
                        out[y, x] = centre
                        continue
                    colour = [clamp(offset + math.trunc(float(int(sums[c][y, x])) / d)) for c in range(3)]
                else:
                    if ksum != 0:
                        d = tdiv(tdiv(div * wgt, gain), ksum)
                    else:
                        d = tdiv(tdiv(div * 4087, gain), 64)
                    if d == 0:
                        out[y, x] = centre
                        continue
                    rc = TWO31 - 1 if d == 1 else tdiv(TWO31, d)
                    colour = [clamp(offset + ((int(sums[c][y, x]) * rc) >> 31)) for c in range(3)]
                out[y, x, 0:3] = colour
                out[y, x, 3] = centre[3] if mode == 3 else clamp(scale(asum[y, x]))
    sys.stdout.write(" ".join(str(int(v)) for v in out.flatten()) + "\n")
    return at


main()
