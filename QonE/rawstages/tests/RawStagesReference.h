// An independent model of the raw-domain stages in numpy, written out by the
// tests and run through python3: each stage computed over the whole source
// with its edges repeated with period two, then cut to the rectangle read.
#pragma once

namespace qontest {

// Holds a complete Python script that reads a JSON array of jobs from its first argument and
// writes one line of words per job, in job order, to its second; RawModel::Check pairs lines with
// queued results by that order. run() takes an image of w*h*3 words as RGB, otherwise as a mosaic,
// and picks the model by stage name; an unknown name exits with 2, failing the whole batch. refl()
// keeps the Bayer parity at borders: -1 reads 1, -2 reads 0, n reads n-2. Rounding must match the
// stages word for word: tdiv truncates toward zero, whereas // and >> floor.
inline constexpr const char* kRawStagesReferencePy = R"PY(
"""Models of the raw-domain stages on integer numpy arrays.

Input (JSON): a list of jobs {"stage": name, "w", "h", "code", "rect": [l, t, r, b],
"image": words (w*h, or w*h*3 blue, green, red), plus the stage's values}.
Output: per job a line of the words of its rectangle.
"""
import json
import math
import sys

import numpy as np


def tdiv(a, b):
    """Integer division truncating toward zero, element-wise."""
    a = np.asarray(a, dtype=np.int64)
    b = np.asarray(b, dtype=np.int64)
    q = np.abs(a) // np.abs(b)
    return np.where((a >= 0) == (b > 0), q, -q)


def refl(i, n):
    """Source index of i for n pixels: the first or last two alternate."""
    i = np.asarray(i, dtype=np.int64)
    return np.where(i < 0, (-i) & 1, np.where(i >= n, (n - 1) - ((i - (n - 1)) & 1), i))


def near(v):
    v = math.floor(v + 0.5)
    return max(-2**31, min(2**31 - 1, v))


class Img:
    def __init__(self, a):
        self.a = a.astype(np.int64)
        self.h, self.w = a.shape[0], a.shape[1]
        self.y, self.x = np.mgrid[0:self.h, 0:self.w]

    def at(self, dx, dy):
        """The value dx right and dy below every pixel."""
        return self.a[refl(self.y + dy, self.h), refl(self.x + dx, self.w)]

    def site(self):
        return ((self.y & 1) << 1) | (self.x & 1)


def bayer_phase(im, code):
    return im.site() ^ code if 0 <= code <= 3 else None


def m43a(im, d):
    code = d["code"]
    q = im.at(0, 0)
    nw, ne, sw, se = im.at(-1, -1), im.at(1, -1), im.at(-1, 1), im.at(1, 1)
    da, db = abs(nw - se), abs(ne - sw)
    wnw = 512 // (da + abs(im.at(-2, -2) - q) + 1) + 1
    wne = 512 // (db + abs(im.at(2, -2) - q) + 1) + 1
    wsw = 512 // (db + abs(im.at(-2, 2) - q) + 1) + 1
    wse = 512 // (da + abs(im.at(2, 2) - q) + 1) + 1
    val = (nw * wnw + ne * wne + sw * wsw + se * wse) // (wnw + wne + wsw + wse)
    extra = im.site() == (code - 4 if code < 8 else code - 8)
    return np.where(extra, val, q)


def mtmc(im, d):
    p = bayer_phase(im, d["code"])
    c = im.at(0, 0)
    if p is None:
        return c
    first, second = d["first"], d["second"]
    dg = im.at(-1, -1)
    hs = im.at(-1, 0) + im.at(1, 0)
    vs = im.at(0, -1) + im.at(0, 1)
    a = np.where(p <= 1, second, first)
    b = np.where(p <= 1, first, second)
    res = np.clip(c + tdiv(a * hs - b * vs, 16384), 0, 65535)
    top = (c > 4063) | (dg > 4063) | (hs > 8126) | (vs > 8126)
    res = np.where(top, (c + dg) // 2, res)
    if first < 1 and second < 1:
        return c
    return np.where((p == 1) | (p == 2), res, c)


RB_SITES = [(-2, -2), (0, -2), (2, -2), (-2, 0), (2, 0), (-2, 2), (0, 2), (2, 2)]
G_SITES = [(0, -2), (-1, -1), (1, -1), (-2, 0), (2, 0), (-1, 1), (1, 1), (0, 2)]


def neighbours(im, p):
    """The eight same-colour neighbours of every pixel, shape (8, h, w)."""
    green = (p == 1) | (p == 2)
    return np.stack([np.where(green, im.at(*g), im.at(*r)) for r, g in zip(RB_SITES, G_SITES)])


def mnr(im, d):
    level = d["level"]
    q = im.at(0, 0)
    p = bayer_phase(im, d["code"])
    if level < 1 or p is None:
        return q
    n = neighbours(im, p)
    inside = ((q - n) > -level) & ((q - n) < level)
    k = inside.sum(axis=0)
    s = (n * inside).sum(axis=0)
    f = np.where(k >= 1, (q + s) // np.maximum(k + 1, 1), q)
    s9 = q + n.sum(axis=0)
    if level >= 512:
        return s9 // 9
    return (s9 * level // 9 + (512 - level) * f) // 512


def hot_pass(im, d, out, rect):
    p = bayer_phase(im, d["code"])
    if p is None or d["level"] == 0:
        return out
    white = d["white"]
    dark = near(white * d["black_fraction"]) if d["black_fraction"] >= 0 else -1
    bright = near(white * d["white_fraction"]) if d["white_fraction"] >= 0 else 2**31 - 1
    fixed = math.floor(d["allowance"] * 256 + 0.5)
    fixed = 0 if fixed < 0 else min(fixed, 32767)
    n = np.sort(neighbours(im, p), axis=0)
    green = (p == 1) | (p == 2)
    k = np.where(green, d["level"] % 10, d["level"] // 10)
    l, t, r, b = rect
    res = out.copy()
    for y in range(t, b):
        for x in range(l, r):
            v = out[y, x]
            kk = k[y, x]
            if not (v <= dark or v >= bright) or kk < 1 or kk > 3:
                continue
            lo, hi = n[kk - 1, y, x], n[8 - kk, y, x]
            m = (hi - lo) * fixed // 256
            if v < lo - m:
                res[y, x] = max(lo - m, 0)
            elif v > hi + m:
                res[y, x] = min(hi + m, 65535)
    return res


def mdefects(im, d):
    l, t, r, b = d["rect"]
    out = im.a.copy()
    lx, ly = d["largest"]
    pts = sorted({(py, px) for px, py in d["points"] if 0 <= px <= lx and 0 <= py <= ly})
    listed = set((px, py) for py, px in pts)
    width = r - l

    def usable(x, y):
        return 0 <= x <= lx and 0 <= y <= ly and l - 2 <= x <= r + 1 and (x, y) not in listed

    def value(x, y):
        return int(im.a[refl(y, im.h), refl(x, im.w)])

    for py, px in pts:
        if not (t <= py < b and l <= px < r):
            continue
        total, count = 0, 0
        for dy in (-2, 0, 2):
            for dx in (-2, 0, 2):
                if usable(px + dx, py + dy):
                    total += value(px + dx, py + dy)
                    count += 1
        if count < 4 and width >= 5:
            dist = 4
            while dist < width and count < 4:
                for sx, sy in ((dist, 0), (-dist, 0), (dist, -2), (dist, 2), (-dist, -2), (-dist, 2)):
                    if count >= 4:
                        break
                    if usable(px + sx, py + sy):
                        total += value(px + sx, py + sy)
                        count += 1
                dist += 2
        if count:
            out[py, px] = total // count
    return hot_pass(im, d, out, d["rect"])


def gain_table(points, d2):
    pts = sorted((x * x * d2 * 0.25, 1.0 / y if y > 1e-10 else 1.0) for x, y in points)
    seg = []
    for (x0, g0), (x1, g1) in zip(pts, pts[1:]):
        slope = 0 if x1 == x0 else near(65536 * (4096 * g1 - 4096 * g0) / (x1 - x0))
        seg.append((near(x0), near(4096 * g0), slope))
    return seg


def lookup(seg, r2):
    starts = np.array([s[0] for s in seg], dtype=np.int64)
    k = np.clip(np.searchsorted(starts, r2, side="right") - 1, 0, len(seg) - 1)
    g = np.array([s[1] for s in seg], dtype=np.int64)[k]
    sl = np.array([s[2] for s in seg], dtype=np.int64)[k]
    return g + (((r2 - starts[k]) * sl) >> 16)


def scaled(curve, f):
    return [(x, 1.0 / ((1.0 / y - 1.0) * f + 1.0) if y != 0 else 0.0) for x, y in curve]


def mshading(im, d, rgb):
    f = d["strength"]
    curves = [c for c in d["curves"]]
    w, h = d["w"], d["h"]
    d2 = float(w * w + h * h)
    cx, cy = math.floor(w * 0.5 + 0.5), math.floor(h * 0.5 + 0.5)
    y, x = np.mgrid[0:h, 0:w]
    r2 = np.minimum((x - cx) ** 2 + (y - cy) ** 2, 2**31 - 1)
    if abs(f) <= 1e-10 or len(curves) == 0:
        return im
    first = scaled(curves[0], f) if curves[0] else []
    if len(curves) == 1:
        sets = [first]
    else:
        sets = [first] + [scaled(c, f) if c else first for c in curves[1:3]]
    flat = [(0.0, 1.0), (2.0, 1.0)]
    if all(len(c) < 2 for c in sets):
        return im
    gains = [lookup(gain_table(c if len(c) >= 2 else flat, d2), r2) for c in sets]
    if len(gains) == 3 and sets[1] == sets[0] and sets[2] == sets[0]:
        gains = gains[:1]

    def apply(v, g):
        return np.clip(tdiv(v * g + 2048, 4096), 0, 65535)

    if rgb:
        out = im.copy()
        for ch in range(3):
            out[:, :, ch] = apply(im[:, :, ch], gains[0 if len(gains) == 1 else ch])
        return out
    if len(gains) == 1:
        return apply(im, gains[0])
    code = d["code"]
    if not 0 <= code <= 3:
        return im
    p = (((y & 1) << 1) | (x & 1)) ^ code
    table_of = np.array([2, 1, 1, 0])[p]
    return np.choose(table_of, [apply(im, g) for g in gains])


def sixtap(s, t):
    d = [s[i] - s[i - 1] for i in range(1, 6)]
    q = lambda a, b: int(a / b)  # truncating, small integers
    e1 = d[1] - d[0]
    e2 = d[2] - q(e1, 4) - d[1]
    e3 = d[3] - q(e2, 4) - d[2]
    e4 = q(d[4] - q(e3, 4) - d[3], 4)
    f3 = q(e3 - e4, 4)
    f2 = q(e2 - f3, 4)
    a, b, c = f3 - f2, 3 * f2, d[2] - 2 * f2 - f3
    return q((q((q(a * t, 128) + b) * t, 128) + c) * t, 128) + s[2]


def smooth(s):
    return all(abs(s[i + 1] - s[i]) <= 32 for i in range(5)) and all(abs(s[i + 2] - s[i]) <= 32 for i in range(4))


def mrb(im, d, rgb):
    w, h = d["w"], d["h"]
    cx, cy = math.floor(w * 0.5 + 0.5), math.floor(h * 0.5 + 0.5)
    fr, fb = near(65536 * (1 + 2 * d["r"])), near(65536 * (1 + 2 * d["b"]))
    a = im.astype(np.int64)
    rows = a.tolist()

    def one(i, n):
        if i < 0:
            return (-i) & 1
        if i >= n:
            return (n - 1) - ((i - (n - 1)) & 1)
        return i

    def get(yy, xx):
        return rows[one(yy, h)][one(xx, w)]

    l, t, r, b = d["rect"]
    out = a.copy()
    for y in range(t, b):
        for x in range(l, r):
            if rgb:
                for ch, f in ((2, fr), (0, fb)):
                    sx, sy = cx * 65536 + (x - cx) * f, cy * 65536 + (y - cy) * f
                    xi, yi = sx >> 16, sy >> 16
                    fx, fy = (sx - xi * 65536) >> 8, (sy - yi * 65536) >> 8
                    top = get(yi, xi)[ch] * (256 - fx) + get(yi, xi + 1)[ch] * fx
                    bot = get(yi + 1, xi)[ch] * (256 - fx) + get(yi + 1, xi + 1)[ch] * fx
                    out[y, x, ch] = (top * (256 - fy) + bot * fy) >> 16
                continue
            code = d["code"]
            p = (((y & 1) << 1) | (x & 1)) ^ code
            if p in (1, 2):
                continue
            f = fr if p == 0 else fb
            sx, sy = cx * 65536 + (x - cx) * f, cy * 65536 + (y - cy) * f
            xi, yi = sx >> 16, sy >> 16
            p2 = (((yi & 1) << 1) | (xi & 1)) ^ code
            if (p2 ^ p) & 1:
                xi -= 1
            if (p2 ^ p) & 2:
                yi -= 1
            fx, fy = (sx - xi * 65536) >> 9, (sy - yi * 65536) >> 9
            if d["method"] != 5:
                top = get(yi, xi) * (256 - fx) + get(yi, xi + 2) * fx
                bot = get(yi + 2, xi) * (256 - fx) + get(yi + 2, xi + 2) * fx
                out[y, x] = (top * (256 - fy) + bot * fy) >> 16
                continue
            vals = []
            for i in range(6):
                yy = yi + 2 * i - 4
                lin = (get(yy, xi) * (256 - fx) + get(yy, xi + 2) * fx) // 256
                if i in (2, 3):
                    s = [int(get(yy, xi + 2 * j - 4)) for j in range(6)]
                    vals.append(int(lin) if smooth(s) else max(0, sixtap(s, fx // 2)))
                else:
                    vals.append(int(lin))
            if smooth(vals):
                v = (vals[2] * (256 - fy) + vals[3] * fy) // 256
            else:
                v = max(0, sixtap(vals, fy // 2))
            out[y, x] = min(v, 65535)
    return out


def run(d):
    w, h = d["w"], d["h"]
    words = np.array(d["image"], dtype=np.int64)
    rgb = words.size == w * h * 3
    img = words.reshape((h, w, 3) if rgb else (h, w))
    stage = d["stage"]
    if stage == "43A":
        out = m43a(Img(img), d)
    elif stage == "TMC":
        out = mtmc(Img(img), d)
    elif stage == "NR":
        out = mnr(Img(img), d)
    elif stage == "Defects":
        out = mdefects(Img(img), d)
    elif stage == "Shading":
        out = mshading(img, d, rgb)
    elif stage == "RB":
        out = mrb(img, d, rgb)
    else:
        sys.exit(2)
    l, t, r, b = d["rect"]
    return " ".join(str(int(v)) for v in out[t:b, l:r].reshape(-1))


def main():
    jobs = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as f:
        for d in jobs:
            f.write(run(d) + "\n")


main()
)PY";

}  // namespace qontest
