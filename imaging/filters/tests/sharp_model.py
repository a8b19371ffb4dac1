#!/usr/bin/env python3
"""Independent model of the sharpening filter's kernel construction.

Reads lines "radiusFactor amount sharpenMode smoothRowThinning
sharpenRowThinning smoothThinningSize sharpenThinningSize maxKernelSize
kernelSize imageWidth imageHeight" and prints for each "0" when the record
switches the kernel off, else "1 N divisor maxKernelSize" and the N x N taps
row by row (centre included).
"""
import math
import sys


def build(rf, amount, mode, smooth_thin, sharp_thin, smooth_size, sharp_size, max_k, ksize, iw, ih):
    if amount == 0 or rf < 0:
        return [0]
    r = rf * max(iw, ih) / 16384.0
    r = max(r, 1.0)
    max_k = min(max(max_k, 3), 63)
    if ksize >= 1:
        n = 3 if ksize < 3 else min(ksize, max_k)
        n |= 1
        r = (n - 1) / 2.0
    else:
        s = math.trunc((r / 2.0 if mode else 2.0 * r) + 1.0)
        n = 3 if s < 3 else min(max_k, s) | 1
        r *= 1.001
    m = n // 2
    thin = (sharp_thin and n >= sharp_size) if mode else (smooth_thin and n >= smooth_size)
    taps = [[0] * n for _ in range(n)]
    c = 0
    for y in range(n):
        for x in range(n):
            if x == m and y == m:
                continue
            if math.sqrt((x - m) ** 2 + (y - m) ** 2) > r:
                continue
            if thin and y % 2 == 0:
                continue
            taps[y][x] = -1 if mode else 1
            c += taps[y][x]
    centre = abs(c) * 256 // amount if amount > 0 else 1
    taps[m][m] = centre
    divisor = abs(c + centre) or 1
    return [1, n, divisor, max_k] + [v for row in taps for v in row]


def main():
    for line in sys.stdin:
        words = [int(w) for w in line.split()]
        if words:
            print(" ".join(str(v) for v in build(*words)))


if __name__ == "__main__":
    main()
