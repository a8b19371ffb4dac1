#!/usr/bin/python3
# Independent model of the histogram drawer: the 11-tap smoothing, the
# reference level, the automatic scale and one channel's filled column plot.
# Input on stdin, one request per line:
#   smooth n b0 .. b(n-1)          -> the smoothed bins
#   plot mode W H pixels scale n b0 .. b(n-1) [raw]
#        -> the plot's W x H x 4 bytes (top row first) as hex on one line;
#           "raw" plots the bins as given (no smoothing)
#   scale pixels n b0.. | n b0.. | n b0..  -> the automatic scale (%.17g)
import sys
import numpy as np

WEIGHTS = np.array([1, 1, 1, 1, 2, 3, 2, 1, 1, 1, 1], dtype=np.uint64)
COLOURS = [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)]


def smooth(b):
    b = np.array(b, dtype=np.uint64)
    n = len(b)
    if n <= 5:
        return b
    t = np.zeros(n + 10, dtype=np.uint64)
    t[5:5 + n] = b
    t[0:6] = b[1]
    t[n + 4:n + 10] = b[n - 2]
    out = b.copy()
    for i in range(1, n - 1):
        out[i] = np.sum(t[i:i + 11] * WEIGHTS) // np.uint64(15)
    return out


def reference(b):
    n = len(b)
    return 0 if n == 0 else min(int(np.sum(b, dtype=np.uint64)) * 4 // n, 2**32 - 1)


def plot(mode, W, H, pixels, scale, bins):
    M = int(np.floor(np.float64(pixels) * np.float64(scale)))
    if M == 0:
        M = 1
    img = np.zeros((H, W, 4), dtype=np.uint8)
    N = len(bins)
    x = 0
    for i in range(N - 1):
        x0, x1 = i * W // (N - 1), (i + 1) * W // (N - 1)
        n = x1 - x0
        d = int(bins[i + 1]) - int(bins[i])
        for j in range(n):
            q = abs(j * d) // n
            v = int(bins[i]) + (q if d >= 0 else -q)
            h = min(np.uint64(v) * np.uint64(H) // np.uint64(M), H)
            if h:
                img[H - int(h):, x0 + j] = COLOURS[mode]
            x += 1
    assert x == W
    return img


for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    if f[0] == 'smooth':
        n = int(f[1])
        print(' '.join(str(v) for v in smooth([int(v) for v in f[2:2 + n]])))
    elif f[0] == 'plot':
        mode, W, H, pixels = int(f[1]), int(f[2]), int(f[3]), int(f[4])
        scale, n = float(f[5]), int(f[6])
        bins = [int(v) for v in f[7:7 + n]]
        if not (len(f) > 7 + n and f[7 + n] == 'raw'):
            bins = smooth(bins)
        print(plot(mode, W, H, pixels, scale, bins).tobytes().hex())
    elif f[0] == 'scale':
        pixels = int(f[1])
        groups = ' '.join(f[2:]).split('|')
        levels = []
        for g in groups:
            v = [int(x) for x in g.split()]
            levels.append(reference(smooth(v[1:1 + v[0]])))
        # levels compared as signed 32-bit values, as the drawer does
        signed = [lv - 2**32 if lv >= 2**31 else lv for lv in levels]
        print('%.17g' % (0.02 if pixels == 0 else min(max(signed) / pixels, 0.2)))
