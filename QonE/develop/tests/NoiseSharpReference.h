// An independent reference of the chroma noise reduction and SmartSharp2
// stages in plain Python (integers, direct window sums), written out by the
// test that runs it through python3.
#pragma once

namespace qontest {

// Holds a Python script that reads all input into memory and builds one full grid per stage from
// finished earlier grids, so no pass sees its own output. A zero threshold, as strength 0 gives,
// carries a pixel unchanged through both noise passes. transfer takes colour differences from the
// window sums but keeps c0 + 2 c1 + c2, apart from truncation and clamping. tdiv truncates toward
// zero like C++ division, where Python's // floors: -7 by 2 gives -3, not -4. The detail window is
// 5 x 5 without corners, leaving 20 neighbours, hence the divisor.
inline constexpr const char* kNoiseSharpReferencePy = R"PY(
"""Independent reference of the chroma noise reduction (pre-pass, horizontal
and vertical pass) followed by the two SmartSharp2 stages, on 16-bit colour
given as text. Plain Python integers, direct sums over every window; edges
repeat the first or last two pixels or lines alternately.

Input (whitespace separated): width height level0 level1 level2 strength
sensitivity radiusPre radiusH radiusV p0..p7, then the pixels' words
(c0 c1 c2) line by line. Output: the words of the result, one line each.
"""
import sys


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def refl(i, n):
    if i < 0:
        return (-i) & 1
    if i >= n:
        return (n - 1) - ((i - (n - 1)) & 1)
    return i


def clamp(v):
    return 0 if v < 0 else (65535 if v > 65535 else v)


def transfer(s, m, c):
    y = c[0] + 2 * c[1] + c[2]
    yr = max(y, 64)
    d = max(64 * m, s[0] + 2 * s[1] + s[2])
    d0 = tdiv((s[0] - s[1]) * yr, d)
    d2 = tdiv((s[2] - s[1]) * yr, d)
    h = tdiv(y - d0 - d2, 4)
    return [clamp(d0 + h), clamp(h), clamp(d2 + h)]


def dist(a, b):
    return sum(abs(a[i] - b[i]) for i in range(3))


def main():
    it = iter(int(v) for v in open(sys.argv[1]).read().split())
    w, h, l0, l1, l2, s, sens, r0, rh, rv = [next(it) for _ in range(10)]
    p = [next(it) for _ in range(8)]
    img = [[[next(it) for _ in range(3)] for _ in range(w)] for _ in range(h)]
    level = (l0 + l1 + l2) // 3

    def at(grid, x, y):
        return grid[refl(y, h)][refl(x, w)]

    wgt = min(s, 256)
    area = (2 * r0 + 1) ** 2
    pre = []
    for y in range(h):
        row = []
        for x in range(w):
            c = img[y][x]
            if wgt < 1:
                row.append((c, c, 0))
                continue
            mean = [sum(at(img, x + dx, y + dy)[k] for dy in range(-r0, r0 + 1) for dx in range(-r0, r0 + 1)) // area
                    for k in range(3)]
            g = mean if wgt >= 256 else [(mean[k] * wgt + c[k] * (256 - wgt)) // 256 for k in range(3)]
            row.append((c, g, (level * wgt // 256) // 16))
        pre.append(row)

    hp = []
    for y in range(h):
        row = []
        for x in range(w):
            c, g, t = pre[y][x]
            if t == 0:
                row.append((list(c), 0))
                continue
            sums, m = list(g), 1
            for k in range(1, rh + 1):
                for xx in (x + k, x - k):
                    q = at(pre, xx, y)[1]
                    if dist(q, g) < t:
                        sums = [sums[i] + q[i] for i in range(3)]
                        m += 1
            row.append((transfer(sums, m, c), t))
        hp.append(row)

    vp = []
    for y in range(h):
        row = []
        for x in range(w):
            v, t = hp[y][x]
            sums, m = [0, 0, 0], 0
            if t != 0:
                for k in range(1, rv + 1):
                    for yy in (y + k, y - k):
                        q = at(hp, x, yy)[0]
                        if dist(q, v) < t:
                            sums = [sums[i] + q[i] for i in range(3)]
                            m += 1
            if m == 0:
                row.append(list(v))
            else:
                row.append(transfer([sums[i] + v[i] for i in range(3)], m + 1, v))
        vp.append(row)

    det = []
    for y in range(h):
        row = []
        for x in range(w):
            ds = []
            for k in range(3):
                v = vp[y][x][k]
                n = sum(at(vp, x + dx, y + dy)[k] for dy in range(-2, 3) for dx in range(-2, 3)
                        if abs(dx) + abs(dy) < 4)
                ds.append(max(-32768, min(32767, v - (n - v) // 20)))
            row.append(ds)
        det.append(row)

    lv = l0
    t1, t2, t3 = tdiv(p[1] * lv, 4096), tdiv(p[2] * lv, 4096), tdiv(p[5] * lv, 4096)
    g0, g6 = tdiv(p[0] * (t2 - t1), 256), tdiv(p[6] * (t2 - t1), 256)
    m7 = max(0, min(256, p[7]))
    out = sys.stdout if len(sys.argv) < 3 else open(sys.argv[2], 'w')
    for y in range(h):
        for x in range(w):
            e = []
            for k in range(3):
                d = det[y][x][k]
                dp = d
                if abs(d) > t1:
                    nb = sorted(at(det, x + dx, y + dy)[k] for dy in (-1, 0, 1) for dx in (-1, 0, 1) if dx or dy)
                    if d > 0 and d > nb[-2]:
                        m = nb[-2]
                        dp = m if d - m < t3 else max(2 * m - d + t3, -d)
                    elif d < 0 and d < nb[1]:
                        sm = nb[1]
                        dp = sm if sm - d < t3 else min(2 * sm - d - t3, -d)
                a = abs(dp)
                sign = -1 if dp < 0 else 1
                if a == 0:
                    ek = 0
                else:
                    g, base = p[0], g0
                    if dp < 0 and p[6] >= 0:
                        g, base = p[6], g6
                    if a > t2:
                        ek = base + tdiv((a - t2) * p[4], 256)
                        ek = 0 if ek < 1 else sign * ek
                    elif a > t1:
                        ek = sign * tdiv((a - t1) * g, 256)
                    else:
                        ek = max(-a, min(a, sign * tdiv((a - t1) * p[3], 256)))
                e.append(ek)
            if m7 > 0:
                total = sum(e) * m7
                e = [tdiv(ek * (256 - m7) * 3 + total, 768) for ek in e]
            out.write('%d %d %d\n' % tuple(clamp(vp[y][x][k] + e[k]) for k in range(3)))


main()
)PY";

}  // namespace qontest
