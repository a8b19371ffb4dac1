#!/usr/bin/env python3
"""Independent model of the monochrome and sepia point filters.

Prints one line per case: the case name, then checksums of its output
pixels in blocks of 65536 pixels: the sum of word * weight mod 2^64, where
word packs the pixel's output samples as blue + green << 16 + red << 32 and
weight = i * 0x9E3779B97F4A7C15 + 1 for the pixel's index i.

8-bit input: pixel i of 2^24 is (blue, green, red) = (i & 255, i >> 8 & 255,
i >> 16). 16-bit input: sample k of 3 * 2^18 is ((k * 2654435761 + 12345) mod
2^32) >> 16.

Argument: "mono" (the default) or "sepia".
"""
import sys

import numpy as np

M64 = np.uint64
BLOCK = 65536
GOLD = M64(0x9E3779B97F4A7C15)


def checksums(b, g, r, offset, sums):
    i = np.arange(offset, offset + b.size, dtype=np.uint64)
    word = b.astype(np.uint64) | (g.astype(np.uint64) << M64(16)) | (r.astype(np.uint64) << M64(32))
    prod = word * (i * GOLD + M64(1))
    blocks = prod.reshape(-1, BLOCK).sum(axis=1, dtype=np.uint64)
    sums.extend(int(x) for x in blocks)


def mono(b, g, r, mode, wide):
    if mode == 0:
        return (b + 6 * g + 3 * r) // 10 if wide else (b + 6 * g + 3 * r + 9) // 10
    if mode == 1:
        return (b + g + r) // 3
    return np.maximum(np.maximum(b, g), r)


def ceil_div(n, d):
    return -((-n) // d)


def sepia(b, g, r, hue, low, high):
    """The pixel steps: S and V as RGBToHSV8, then HSVToRGB8(hue, ST[S], VT[V])."""
    v = np.maximum(np.maximum(b, g), r)
    mn = np.minimum(np.minimum(b, g), r)
    s = np.where(v == mn, 0, (255 * (v - mn)) // np.where(v == 0, 1, v))
    st = np.array([min(max(int((high - low) * i / 255.0 + low), 0), 255) for i in range(256)], dtype=np.int32)
    vt = np.array([i - 10 if i > 10 else 0 for i in range(256)], dtype=np.int32)
    S = st[s]
    V = vt[v]
    H = hue
    K = ceil_div(S * V, 255)
    m = V - K
    if H < 44:
        R, B, G = V, m, m + ceil_div(H * K, 43)
    elif H < 85:
        G, B, R = V, m, m + ceil_div((85 - H) * K, 42)
    elif H < 129:
        G, R, B = V, m, m + ceil_div((H - 85) * K, 43)
    elif H < 170:
        B, R, G = V, m, m + ceil_div((170 - H) * K, 42)
    elif H <= 213:
        B, G, R = V, m, m + ceil_div((H - 170) * K, 43)
    else:
        R, G, B = V, m, m + ceil_div((255 - H) * K, 42)
    grey = S == 0
    B = np.where(grey, V, B)
    G = np.where(grey, V, G)
    R = np.where(grey, V, R)
    return np.clip(B, 0, 255), np.clip(G, 0, 255), np.clip(R, 0, 255)


SEPIAS = {"default": (23, 64, 255), "two": (20, 80, 90), "custom": (200, 200, 30)}


def run_cases(name, source, total, wide, which, out):
    chunk = 1 << 22
    for mode in range(3 if which == "mono" else 0):
        sums = []
        for start in range(0, total, chunk):
            b, g, r = source(start, min(chunk, total - start))
            y = mono(b, g, r, mode, wide)
            checksums(y, y, y, start, sums)
        out.append(f"mono{name}_{mode} " + " ".join(map(str, sums)))
    for key, (h, lo, hi) in (SEPIAS.items() if which == "sepia" else ()):
        sums = []
        for start in range(0, total, chunk):
            b, g, r = source(start, min(chunk, total - start))
            if wide:
                b8, g8, r8 = (np.minimum(x // 16, 255) for x in (b, g, r))
            else:
                b8, g8, r8 = b, g, r
            B, G, R = sepia(b8, g8, r8, h, lo, hi)
            if wide:
                B, G, R = (np.minimum(x * 16 + 7, 4087) for x in (B, G, R))
            checksums(B, G, R, start, sums)
        out.append(f"sepia{name}_{key} " + " ".join(map(str, sums)))


def colours8(start, n):
    i = np.arange(start, start + n, dtype=np.int32)
    return i & 255, (i >> 8) & 255, i >> 16


def samples16(start, n):
    k = np.arange(3 * start, 3 * (start + n), dtype=np.uint64)
    s = (((k * M64(2654435761) + M64(12345)) & M64(0xFFFFFFFF)) >> M64(16)).astype(np.int32).reshape(-1, 3)
    return s[:, 0], s[:, 1], s[:, 2]


def main():
    which = sys.argv[1] if len(sys.argv) > 1 else "mono"
    out = []
    run_cases("8", colours8, 1 << 24, False, which, out)
    run_cases("16", samples16, 1 << 18, True, which, out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
