#!/usr/bin/python3
"""Independent numpy model of the zoom filter's reduction and enlargement
arithmetic.

Reads cases from stdin, one per line of whitespace-separated fields:
  kernel sw sh ch sourceBits16 destBits16 dw dh sx sy originX originY simd linear
  then sw * sh * ch samples, line by line
(kernel is the name of the kernel the filter chose; sourceBits16 and
destBits16 are 1 for 16-bit samples; sx, sy, originX, originY are doubles
as printed with 17 significant digits) and prints, per case, one line of
the destination samples, line by line.

Source rows outside the image repeat the first or last row; columns outside
it repeat the first or last column. Integer divisions truncate toward zero
(the model's own tdiv); doubles are IEEE doubles added in the same order as
the footprint is walked (rows top down, columns left to right).
"""
import math
import sys

import numpy as np


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def widen(v):
    return min((v & 0xFF) * 16 + 7, 4087)


def narrow(v):
    return min((v & 0xFFFF) >> 4, 255)


def out_value(v, samples8, dest16):
    if samples8:
        return widen(v) if dest16 else v & 0xFF
    return v if dest16 else narrow(v)


EXACT = {"AreaCoverage", "AreaCoverageRgb", "AreaCoverageAlpha", "AreaCoverageWide", "AreaCoverageWide16",
         "AreaCoverageRgb16"}
WIDE = {"AreaCoverageWide", "AreaCoverageWide16"}
ALPHA = {"AreaCoverageAlpha", "AreaBoxAlpha"}


def column_tables(sw, dw, sx, exact, wide):
    start = []
    x = 0.0
    for _ in range(dw):
        start.append(math.floor(x) if exact else int(x + 0.5))
        x += sx
    start.append(sw)
    weight = [0] * (sw + 1)
    x = 0.0
    for i in range(dw):
        f = x - math.floor(x)
        weight[start[i]] = (1.0 - f) if wide else int((1.0 - f) * 256.0 + 0.5)
        for c in range(start[i] + 1, min(start[i + 1], sw)):
            weight[c] = 1.0 if wide else 256
        x += sx
    weight[sw] = 1.0 if wide else 256
    return start, weight


def footprint_columns(i, start, weight, sw, wide):
    """(column, weight) pairs of destination pixel i, exact coverage."""
    full = 1.0 if wide else 256
    c0, c1 = start[i], start[i + 1]
    cols = [(c0, weight[c0])]
    cols += [(c, weight[c]) for c in range(c0 + 1, c1)]
    if c1 < sw and full - weight[c1] > 0:
        cols.append((c1, full - weight[c1]))
    return cols


def area(kind, sw, sh, ch, s16, d16, dw, dh, sx, sy, oy, img):
    exact, wide, alpha = kind in EXACT, kind in WIDE, kind in ALPHA
    start, weight = column_tables(sw, dw, sx, exact, wide)
    out = []
    y = oy
    for _ in range(dh):
        y0 = math.floor(y)
        y_end = y + sy
        y1 = math.floor(y_end) + 1
        frac_top = y - y0
        frac_end = y_end - math.floor(y_end)
        last = y1 - y0 - 1
        rows = []  # (offset, weight)
        if wide:
            top = 1.0 - frac_top
            first = 0
            if top == 0.0:
                first, top = 1, 1.0
            rows.append((first, top))
            rows += [(r, 1.0) for r in range(first + 1, last)]
            if frac_end > 0.0:
                rows.append((last, frac_end))
        elif exact:
            f_top = int((1.0 - frac_top) * 256.0 + 0.5)
            f_bottom = int(frac_end * 256.0 + 0.5)
            first = 0 if f_top > 0 else 1
            rows.append((first, f_top if f_top > 0 else 256))
            rows += [(r, 256) for r in range(first + 1, last)]
            if f_bottom > 0:
                rows.append((last, f_bottom))
        else:
            f_top = int((1.0 - frac_top) * 256.0 + 0.5)
            f_bottom = int(frac_end * 256.0 + 0.5)
            first = 0 if f_top >= 128 else 1
            end = last + (1 if f_bottom >= 128 else 0)
            rows.append((first, 1))
            rows += [(r, 1) for r in range(first + 1, end)]
        for i in range(dw):
            if exact:
                cols = footprint_columns(i, start, weight, sw, wide)
            else:
                cols = [(c, 1) for c in range(start[i], start[i + 1])]
            pixel = []
            if wide:
                # Sequential sums in the walk's order (cumsum adds left to right).
                idx = np.array([c for c, _ in cols], dtype=np.int64)
                wcs = np.array([wc for _, wc in cols], dtype=np.float64)
                ws, vals = [], []
                for off, wr in rows:
                    line = np.array(img[min(max(y0 + off, 0), sh - 1)], dtype=np.float64).reshape(sw, ch)
                    w = wcs * wr
                    ws.append(w)
                    vals.append(line[idx] * w[:, None])
                wsum = np.cumsum(np.concatenate(ws))[-1]
                sums = np.cumsum(np.concatenate(vals), axis=0)[-1]
                for k in range(ch):
                    pixel.append(out_value(int(sums[k] / wsum) if wsum > 0 else 0, not s16, d16))
            else:
                sums = [0] * (ch + 1)
                for off, fr in rows:
                    line = img[min(max(y0 + off, 0), sh - 1)]
                    for c, wc in cols:
                        w = (wc * fr) // 256 if exact else 1
                        p = line[c * ch:(c + 1) * ch]
                        if alpha:
                            aw = p[3] * w
                            for k in range(3):
                                sums[k] += p[k] * aw
                            sums[3] += aw
                            sums[4] += w
                        else:
                            for k in range(ch):
                                sums[k] += p[k] * w
                            sums[ch] += w
                for k in range(ch):
                    if alpha:
                        v = 0 if sums[3] == 0 else (tdiv(sums[k], sums[3]) if k < 3 else tdiv(sums[3], sums[4]))
                    else:
                        v = tdiv(sums[k], sums[ch]) if sums[ch] else 0
                    pixel.append(out_value(v, not s16, d16))
            out += pixel
        y += sy
    return out


def halve(sw, sh, ch, d16, dw, dh, simd, img):
    out = []
    for j in range(dh):
        top, bottom = img[min(2 * j, sh - 1)], img[min(2 * j + 1, sh - 1)]
        for i in range(dw):
            x0, x1 = min(2 * i, sw - 1), min(2 * i + 1, sw - 1)
            for k in range(ch):
                a, b, c, d = top[x0 * ch + k], top[x1 * ch + k], bottom[x0 * ch + k], bottom[x1 * ch + k]
                if simd:
                    v = (((a + c + 1) >> 1) + ((b + d + 1) >> 1) + 1) >> 1
                else:
                    v = (a + b + c + d) >> 2
                out.append(out_value(v, True, d16))
    return out


class Spline:
    """The six-sample cubic of the middle interval."""

    def __init__(self, s):
        d = [0] + [(s[k] - s[k - 1]) * 128 for k in range(1, 6)]
        m1 = d[2] - d[1]
        m2 = d[3] - tdiv(m1, 4) - d[2]
        m3 = d[4] - tdiv(17 * m2, 64) - d[3]
        m4 = tdiv(64 * (d[5] - tdiv(17 * m3, 64) - d[4]), 239)
        m3 = tdiv(64 * (m3 - m4), 239)
        m2 = tdiv(4 * (m2 - m3), 15)
        self.a, self.b, self.c, self.s2 = m3 - m2, 384 * m2, 128 * (d[3] - 2 * m2 - m3), s[2]

    def eval(self, f, wide):
        t = f // 8
        x = tdiv((self.a * t + self.b) * t, 128) + self.c
        if wide:
            v = self.s2 + tdiv(x * t, 2097152)
        else:
            v = self.s2 + tdiv(tdiv(x * t, 128), 16384)
        return max(v, 0)


def smooth(s, t):
    pairs = [(0, 1), (0, 2), (1, 2), (1, 3), (2, 3), (2, 4), (3, 4), (3, 5), (4, 5)]
    return all(abs(s[a] - s[b]) <= t for a, b in pairs)


def lerp(a, b, wa, wb):
    return a if a == b else tdiv(wa * a + wb * b, 1024)


def alpha_lerp(near, far, w0, w1, a0, a1, wide):
    if near == far:
        return near
    u0 = tdiv(w0 * a0, 32) if wide else w0 * a0
    u1 = tdiv(w1 * a1, 32) if wide else w1 * a1
    if u0 == 0:
        return far
    if u1 == 0:
        return near
    return tdiv(u0 * near + u1 * far, u0 + u1)


def interpolate(kind, s, a, c, ch, w0, w1, f, s16, linear):
    """One step over the window s (and alpha window a) at fraction f."""
    T = 512 if s16 else 32
    if kind == "EnlargeBilinear8":
        return tdiv(w0 * s[2] + w1 * s[3], 1024)
    is_alpha = kind == "EnlargeSplineAlpha"
    flat = is_alpha and all(v == a[0] for v in a)
    use_spline = not linear and not smooth(s, T) and (not is_alpha or (c != 3 and flat))
    if use_spline:
        return Spline(s).eval(f, s16)
    if is_alpha and c != 3 and a[2] != a[3]:
        return alpha_lerp(s[2], s[3], w0, w1, a[2], a[3], s16)
    return lerp(s[2], s[3], w0, w1)


def enlarge(kind, sw, sh, ch, s16, d16, dw, dh, sx, sy, ox, oy, linear, img):
    yq = int(sy * 1024)
    is_alpha = kind == "EnlargeSplineAlpha"
    if kind in ("EnlargeSpline8", "EnlargeBilinear8"):
        linear = kind == "EnlargeBilinear8"
    out = []
    y = oy
    cache, left, nxt = None, 0, 0
    for _ in range(dh):
        if left == 0:
            y0 = math.floor(y)
            fy = int((y - y0) * 1024)
            K = (1023 - fy) // yq + 1
            F = [fy + k * yq for k in range(K)]
            rows = [img[min(max(y0 - 2 + t, 0), sh - 1)] for t in range(6)]
            cache = [[0] * (sw * ch) for _ in range(K)]
            for x in range(sw):
                a = [rows[t][x * ch + 3] for t in range(6)] if is_alpha else None
                for c in range(ch):
                    s = [rows[t][x * ch + c] for t in range(6)]
                    for k in range(K):
                        cache[k][x * ch + c] = interpolate(kind, s, a, c, ch, 1024 - F[k], F[k], F[k], s16, linear)
            row, left, nxt = cache[0], K - 1, 1
        else:
            row = cache[nxt]
            nxt += 1
            left -= 1
        doubles = kind in ("EnlargeSpline8", "EnlargeBilinear8") and sx < 0.025
        xd, dx = ox * 1024.0, sx * 1024.0
        p16, d16step = int(ox * 65536), int(sx * 65536)
        p20, d20 = int(ox * 1048576), int(sx * 1048576)
        for i in range(dw):
            if is_alpha:
                q = (p20 + i * d20) // 1024
                cx, f = q >> 10, q & 1023
            elif doubles:
                q = int(xd)
                cx, f = q >> 10, q & 1023
                xd += dx
            else:
                p = p16 + i * d16step
                cx, f = p >> 16, (p >> 6) & 1023
            cols = [min(max(cx - 2 + j, 0), sw - 1) for j in range(6)]
            a = [row[cc * ch + 3] for cc in cols] if is_alpha else None
            for c in range(ch):
                s = [row[cc * ch + c] for cc in cols]
                if kind == "EnlargeBilinear8":
                    v = s[2] if f == 0 else tdiv(s[2] * (1024 - f) + s[3] * f, 1024)
                else:
                    v = interpolate(kind, s, a, c, ch, 1024 - f, f, f, s16, linear)
                if kind in ("EnlargeSpline8", "EnlargeBilinear8"):
                    out.append(min(max(v, 0), 255))
                elif not s16:
                    out.append(min(min(v, 255) * 16 + 7, 4087) if d16 else min(v, 255))
                else:
                    out.append(v & 0xFFFF if d16 else narrow(v))
        y += sy
    return out


def main():
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        kind = f[0]
        sw, sh, ch, s16, d16, dw, dh = (int(v) for v in f[1:8])
        sx, sy, ox, oy = (float(v) for v in f[8:12])
        simd, linear = int(f[12]), int(f[13])
        samples = [int(v) for v in f[14:]]
        img = [samples[y * sw * ch:(y + 1) * sw * ch] for y in range(sh)]
        if kind == "Halve8":
            res = halve(sw, sh, ch, d16, dw, dh, simd, img)
        elif kind.startswith("Enlarge"):
            res = enlarge(kind, sw, sh, ch, s16, d16, dw, dh, sx, sy, ox, oy, linear, img)
        else:
            res = area(kind, sw, sh, ch, s16, d16, dw, dh, sx, sy, oy, img)
        print(" ".join(str(v) for v in res))


if __name__ == "__main__":
    main()
