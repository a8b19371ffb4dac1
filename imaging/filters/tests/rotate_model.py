#!/usr/bin/python3
"""Independent numpy model of the rotate filter's four kernels and of the
nearest-pixel turn of tiled images.

Reads cases from stdin, one per line of whitespace-separated fields.

Filter case:
  kernel fixed sw sh ch wide side angle originX originY bg0 bg1 bg2 bg3 first count x0 x1
  then sw * sh * ch samples, line by line
kernel is Bilinear, BilinearAlpha, Spline or SplineAlpha; fixed is 1 for the
fixed-point positions (1/1024 coefficients, 1/32768 positions), 0 for
doubles; wide is 1 for 16-bit samples; bg are the per-channel background
values in the samples' depth. Prints pixels x0 .. x1 - 1 of output lines
first .. first+count-1, ch samples each, all on one line.

Nearest case:
  Nearest sl st sr sb cx cy px py angle wl wt wr wb preview
the source pixel (x, y) is (x * 7919 + y * 104729) | 0xFF000000 (low 32
bits) inside the rectangle (sl, st, sr, sb); prints the 32-bit pixels of
the written rectangle (wl, wt, wr, wb) line by line, 0x00FFFFFF outside.

Python integers do not overflow; floor division is //, truncation toward
zero is tdiv.
"""
import math
import sys

import numpy as np


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def radians(a):
    sign = 1.0 if a > 0 else -1.0
    m = math.fmod(abs(a), 360.0)
    while m > 180.0:
        m -= 360.0
    return m * sign * 0.017453292519943295


def ceil_hypot(x, y):
    n = x * x + y * y
    r = math.isqrt(n)
    return r if r * r == n else r + 1


def smooth(s, t):
    return all(abs(s[i] - s[j]) <= t for i in range(6) for j in (i + 1, i + 2) if j < 6)


def fit_eval(s, f, wide):
    # six-sample cubic with truncating divisions, evaluated at f / 1024
    d = [128 * (s[k + 1] - s[k]) for k in range(5)]
    m0 = d[1] - d[0]
    m1 = d[2] - tdiv(m0, 4) - d[1]
    m2 = d[3] - tdiv(17 * m1, 64) - d[2]
    m3 = tdiv(64 * (d[4] - tdiv(17 * m2, 64) - d[3]), 239)
    m2 = tdiv(64 * (m2 - m3), 239)
    m1 = tdiv(4 * (m1 - m2), 15)
    a, b, c = m2 - m1, 384 * m1, 128 * (d[2] - 2 * m1 - m2)
    t = f // 8
    if wide:
        v = s[2] + tdiv((tdiv((a * t + b) * t, 128) + c) * t, 2097152)
    else:
        v = s[2] + tdiv(tdiv((tdiv((a * t + b) * t, 128) + c) * t, 128), 16384)
    return max(v, 0)


def lin(a, b, f):
    return a if a == b else (a * (1024 - f) + b * f) >> 10


def alpha_step(n, fa, w0, w1, a0, a1, wide):
    if n == fa:
        return n
    u0, u1 = w0 * a0, w1 * a1
    if wide:
        u0 >>= 12
        u1 >>= 12
    if u0 == 0:
        return fa
    if u1 == 0:
        return n
    return (u0 * n + u1 * fa) // (u0 + u1)


class Source:
    def __init__(self, img, bg):
        self.img = img  # sh x sw x ch int64
        self.h, self.w = img.shape[0], img.shape[1]
        self.bg = bg

    def s(self, x, y, c):
        if x < 0 or y < 0 or x >= self.w or y >= self.h:
            return self.bg[c]
        return int(self.img[y, x, c])


def spline_step(s, f, wide):
    if smooth(s, 512 if wide else 32):
        return lin(s[2], s[3], f)
    return fit_eval(s, f, wide)


def run_filter(kernel, fixed, src, ch, wide, side, angle, ox, oy, first, count):
    theta = radians(angle)
    sinT, cosT = math.sin(-theta), math.cos(-theta)
    s1024, c1024 = int(sinT * 1024.0), int(cosT * 1024.0)
    half = side * 0.5
    cx, cy = src.w * 0.5 + ox, src.h * 0.5 + oy
    hf = int(half * 32.0)
    cxf, cyf = int(cx * 32768.0), int(cy * 32768.0)
    top = 255 if not wide else 65535
    out = np.zeros((count, side, ch), dtype=np.int64)
    unit1024 = kernel != "Bilinear"
    spline = kernel.startswith("Spline")
    xs = np.arange(side, dtype=np.int64)
    for yy in range(count):
        y = first + yy
        # Positions of the whole line at once, only to find the pixels whose
        # neighbourhood lies wholly outside (the loop below maps each pixel
        # again on its own).
        if fixed:
            X = c1024 * (xs * 32 - hf) + s1024 * (y * 32 - hf) + cxf
            Y = c1024 * (y * 32 - hf) - s1024 * (xs * 32 - hf) + cyf
            unit = 32768 if not unit1024 else 32 * 1024
            lx, ly = (X - 32 * 1024 * 2) // unit, (Y - 32 * 1024 * 2) // unit
            hx, hy = (X + 32 * 1024 * 2) // unit, (Y + 32 * 1024 * 2) // unit
        else:
            ddx = xs.astype(np.float64) - half
            ddy = y - half
            SX = ddx * cosT + ddy * sinT + cx
            SY = -ddx * sinT + ddy * cosT + cy
            lx, ly, hx, hy = np.floor(SX) - 2, np.floor(SY) - 2, np.floor(SX) + 2, np.floor(SY) + 2
        near = (hx >= -1) & (hy >= -1) & (lx <= src.w + 1) & (ly <= src.h + 1)
        out[yy, :, :] = src.bg[:ch]
        for x in np.nonzero(near)[0].tolist():
            if fixed:
                dx, dy = x * 32 - hf, y * 32 - hf
                X = c1024 * dx + s1024 * dy + cxf
                Y = c1024 * dy - s1024 * dx + cyf
                if unit1024:
                    X, Y = tdiv(X, 32), tdiv(Y, 32)
                    x0, y0, fx, fy = X // 1024, Y // 1024, X % 1024, Y % 1024
                else:
                    x0, y0, fx, fy = X // 32768, Y // 32768, X % 32768, Y % 32768
                dfx = dfy = None
            else:
                ddx, ddy = x - half, y - half
                sx = ddx * cosT + ddy * sinT + cx
                sy = -ddx * sinT + ddy * cosT + cy
                x0, y0 = math.floor(sx), math.floor(sy)
                dfx, dfy = sx - x0, sy - y0
                fx, fy = int(dfx * 1024.0), int(dfy * 1024.0)
            if spline:
                outside = x0 + 1 < 0 or y0 + 1 < 0 or x0 >= src.w or y0 >= src.h
            else:
                outside = x0 + 1 < 0 or y0 + 1 < 0 or x0 > src.w or y0 > src.h
            if outside:
                out[yy, x, :] = src.bg[:ch]
                continue
            px = [0] * ch
            if kernel == "Bilinear":
                for c in range(ch):
                    q = [src.s(x0, y0, c), src.s(x0 + 1, y0, c), src.s(x0, y0 + 1, c), src.s(x0 + 1, y0 + 1, c)]
                    if fixed:
                        gx, gy = 32768 - fx, 32768 - fy
                        w = [(gx * gy) >> 15, (fx * gy) >> 15, (gx * fy) >> 15, (fx * fy) >> 15]
                        px[c] = (q[0] * w[0] + q[1] * w[1] + q[2] * w[2] + q[3] * w[3]) >> 15
                    else:
                        w = [(1.0 - dfx) * (1.0 - dfy), dfx * (1.0 - dfy), (1.0 - dfx) * dfy, dfx * dfy]
                        px[c] = int(q[0] * w[0] + q[1] * w[1] + q[2] * w[2] + q[3] * w[3])
            elif kernel == "BilinearAlpha":
                rows = []
                for r in (0, 1):
                    a0, a1 = src.s(x0, y0 + r, 3), src.s(x0 + 1, y0 + r, 3)
                    v = [0, 0, 0, lin(a0, a1, fx)]
                    for c in (2, 1, 0):
                        n, f = src.s(x0, y0 + r, c), src.s(x0 + 1, y0 + r, c)
                        v[c] = lin(n, f, fx) if a0 == a1 else alpha_step(n, f, 1024 - fx, fx, a0, a1, wide)
                    rows.append(v)
                A0, A1 = rows[0][3], rows[1][3]
                px[3] = lin(A0, A1, fy)
                for c in (2, 1, 0):
                    n, f = rows[0][c], rows[1][c]
                    px[c] = lin(n, f, fy) if A0 == A1 else alpha_step(n, f, 1024 - fy, fy, A0, A1, wide)
            else:
                alpha = kernel == "SplineAlpha"
                T = 512 if wide else 32
                win = lambda j, c: [src.s(x0 - 2 + j, y0 - 2 + i, c) for i in range(6)]
                if alpha:
                    aw = [win(j, 3) for j in range(6)]
                    acol = [spline_step(aw[j], fy, wide) for j in range(6)]
                    px[3] = spline_step(acol, fx, wide)
                chans = (2, 1, 0) if alpha else range(ch)
                for c in chans:
                    col = []
                    for j in range(6):
                        s = win(j, c)
                        if not alpha:
                            col.append(spline_step(s, fy, wide))
                        elif not smooth(s, T) and len(set(aw[j])) == 1:
                            col.append(spline_step(s, fy, wide))
                        elif aw[j][2] != aw[j][3]:
                            col.append(alpha_step(s[2], s[3], 1024 - fy, fy, aw[j][2], aw[j][3], wide))
                        else:
                            col.append(lin(s[2], s[3], fy))
                    if not alpha:
                        v = spline_step(col, fx, wide)
                    elif not smooth(col, T) and len(set(acol)) == 1:
                        v = spline_step(col, fx, wide)
                    elif acol[2] != acol[3]:
                        v = alpha_step(col[2], col[3], 1024 - fx, fx, acol[2], acol[3], wide)
                    else:
                        v = lin(col[2], col[3], fx)
                    px[c] = v
            out[yy, x, :] = [min(max(v, 0), top) for v in px]
    return out


def pattern(x, y):
    return (x * 7919 + y * 104729) & 0xFFFFFFFF | 0xFF000000


def run_nearest(f):
    sl, st, sr, sb = (int(v) for v in f[0:4])
    cx, cy = float(f[4]), float(f[5])
    px, py = int(f[6]), int(f[7])
    angle = float(f[8])
    wl, wt, wr, wb = (int(v) for v in f[9:13])
    preview = f[13] == "1"
    theta = radians(angle)
    c1024, s1024 = int(math.cos(-theta) * 1024.0), int(math.sin(-theta) * 1024.0)
    cxf, cyf = int(cx * 32768.0), int(cy * 32768.0)
    out = []
    for k in range(wb - wt):
        kk = k - k % 4 if preview else k
        for i in range(wr - wl):
            ii = i - i % 4 if preview else i
            dx, dy = (wl + ii - px) * 32, (wt + kk - py) * 32
            X, Y = c1024 * dx + s1024 * dy + cxf, c1024 * dy - s1024 * dx + cyf
            sx, sy = X // 32768, Y // 32768
            out.append(pattern(sx, sy) if sl <= sx < sr and st <= sy < sb else 0x00FFFFFF)
    return out


def main():
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        if f[0] == "Nearest":
            print(" ".join(str(v) for v in run_nearest(f[1:])))
            continue
        kernel, fixed, sw, sh, ch, wide, side = f[0], f[1] == "1", int(f[2]), int(f[3]), int(f[4]), f[5] == "1", int(f[6])
        angle, ox, oy = float(f[7]), float(f[8]), float(f[9])
        bg = [int(v) for v in f[10:14]]
        first, count, wx0, wx1 = int(f[14]), int(f[15]), int(f[16]), int(f[17])
        img = np.array([int(v) for v in f[18:18 + sw * sh * ch]], dtype=np.int64).reshape(sh, sw, ch)
        out = run_filter(kernel, fixed, Source(img, bg), ch, wide, side, angle, ox, oy, first, count)
        print(" ".join(str(int(v)) for v in out[:, wx0:wx1, :].reshape(-1)))


if __name__ == "__main__":
    main()
