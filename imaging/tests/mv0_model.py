#!/usr/bin/env python3
"""Independent model of the MV0 direction stage, the MV0 demosaic and the
colour-difference refinement of the classic develop pipeline.

Usage: mv0_model.py IN.json OUT.json. IN holds {"frames": [frame, ...]},
each {"stage": "mv0_dir" | "mv0" | "refine" | "chain", "w", "h",
"pixels": [[b, g, r, flat, gap, dir, diag, m0, m1, m2, m3], ...] row by row}
and the stage's numbers ("strength"; "robust", "outlier"; for "chain" all
three and "passes", the refinements after the demosaic). OUT: the output
pixels of every frame in turn, in the same form.
"""
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "QonE", "demosaic", "tests"))
import judge_model  # noqa: E402

# colour of a site: 'R' even row even column, 'B' odd odd, 'G' otherwise
CH = {"B": 0, "G": 1, "R": 2}


def colour(x, y):
    if y % 2 == 0:
        return "R" if x % 2 == 0 else "G"
    return "G" if x % 2 == 0 else "B"


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def phase_row(i, h):
    """Rows beyond the frame: two steps back inside (same colour phase)."""
    if i < 0:
        i += 2
    if i >= h:
        i -= 2
    return min(max(i, 0), h - 1)


def clamp16(v):
    return min(max(v, 0), 65535)


# ---------------------------------------------------------------- direction
def mv0_dir(w, h, px, prm):
    s = prm["strength"]
    out = np.zeros((h, w, 11), dtype=np.int64)
    for y in range(h):
        up, cur, dn = px[phase_row(y - 1, h)], px[y], px[phase_row(y + 1, h)]
        for x in range(w):
            p = [int(v) for v in cur[x][:3]] + [1, 0, 128, 128, 0, 0, 0, 0]
            edge = x < 2 or x > w - 3
            if w < 2:
                pass  # the samples as they come
            elif edge:
                nb = 1 if x == 0 else x - 1
                c = colour(x, y)
                if c in "BR":
                    o = "R" if c == "B" else "B"
                    p[1] = (int(up[x][1]) + int(dn[x][1])) >> 1
                    p[CH[o]] = (int(up[nb][CH[o]]) + int(dn[nb][CH[o]])) >> 1
                else:
                    vert = "B" if y % 2 == 0 else "R"
                    hor = "R" if vert == "B" else "B"
                    p[CH[vert]] = (int(up[x][CH[vert]]) + int(dn[x][CH[vert]])) >> 1
                    p[CH[hor]] = int(cur[nb][CH[hor]])
            else:
                c = colour(x, y)
                if c in "BR":
                    o = "R" if c == "B" else "B"
                    args = [0, int(up[x][1]), int(dn[x][1]), int(cur[x - 1][1]), int(cur[x + 1][1]),
                            int(up[x - 1][CH[o]]), int(up[x + 1][CH[o]]),
                            int(dn[x - 1][CH[o]]), int(dn[x + 1][CH[o]])]
                    res = judge_model.judge(2, s, *args)
                    if res[3]:
                        p[1], p[CH[o]] = res[4], res[5]
                else:
                    vert = "B" if y % 2 == 0 else "R"
                    hor = "R" if vert == "B" else "B"
                    args = [p[1], int(up[x][CH[vert]]), int(dn[x][CH[vert]]),
                            int(cur[x - 1][CH[hor]]), int(cur[x + 1][CH[hor]]),
                            int(up[x - 1][1]), int(up[x + 1][1]), int(dn[x - 1][1]), int(dn[x + 1][1])]
                    res = judge_model.judge(3, s, *args)
                    if res[3]:
                        p[CH[hor]], p[CH[vert]], p[1] = res[4], res[5], res[6]
                p[3], p[4], p[5], p[6] = res[3], res[2], res[0], res[1]
            out[y, x] = p
    return out


# ---------------------------------------------------------------- demosaic
def difference_set(x, y, est, ref, along_rows):
    """The eight (estimated, reference) positions of a set, by the rule:
    neighbouring pairs along lines parallel to the direction, midpoints at
    +-0.5 and +-1.5 on the lines at distance 0 and 1 that carry both
    colours, at +-0.5 on those at distance 2; ordered by midpoint row,
    then column."""
    pairs = []
    for dist in (-2, -1, 0, 1, 2):
        mids = (-0.5, 0.5) if abs(dist) == 2 else (-1.5, -0.5, 0.5, 1.5)
        for m in mids:
            a, b = int(m - 0.5), int(m + 0.5)
            if along_rows:
                pa, pb = (x + a, y + dist), (x + b, y + dist)
                key = (y + dist, x + m)
            else:
                pa, pb = (x + dist, y + a), (x + dist, y + b)
                key = (y + m, x + dist)
            ca, cb = colour(*pa), colour(*pb)
            if {ca, cb} != {est, ref}:
                continue
            e, r = (pa, pb) if ca == est else (pb, pa)
            pairs.append((key, e, r))
    pairs.sort(key=lambda t: t[0])
    return [(e, r) for _, e, r in pairs]


def expected_lines(est_line_dists):
    return est_line_dists


def robust(d, r, ref, g, t):
    mean8 = tdiv(sum(d), 8)
    th = t
    if g > 0 and 510 - abs(mean8) > 0:
        th += tdiv(tdiv(g * (510 - abs(mean8)), 510) * 4087, 255)
    lo = hi = 0
    for i in range(1, 8):
        if d[i] < d[lo] or (i == 1 and d[1] == d[0]):
            lo = i
        if d[i] > d[hi]:
            hi = i
    if d[hi] - d[lo] < th:
        return ref + mean8
    level = max(ref, 256)
    six = [tdiv(d[i] * level, max(r[i], 256)) for i in range(8) if i not in (lo, hi)]
    mean6 = tdiv(sum(six), 6)
    if max(six) - min(six) < th:
        return ref + mean6
    lo6 = six.index(min(six))
    hi6 = six.index(max(six))
    if lo6 == hi6:
        hi6 = 5 if lo6 != 5 else 4
    four = [v for i, v in enumerate(six) if i not in (lo6, hi6)]
    if max(four) - min(four) < th:
        return ref + tdiv(sum(four), 4)
    return ref + tdiv(sum(four) - max(four) - min(four), 2)


def mv0(w, h, px, prm):
    T, t = prm["robust"], prm["outlier"]
    out = np.array(px, dtype=np.int64).reshape(h, w, 11).copy()
    own = np.zeros((h, w), dtype=np.int64)
    for y in range(h):
        for x in range(w):
            own[y, x] = px[y][x][CH[colour(x, y)]]
    if w < 5:
        return out
    for y in range(h):
        R = {k: phase_row(y + k, h) for k in range(-2, 3)}

        def v(xx, dy):
            return int(own[R[dy], xx])

        def pix(xx, dy):
            return px[R[dy]][xx]
        for x in range(2, w - 2):
            p = [int(q) for q in px[y][x]]
            c = colour(x, y)
            if t >= 1:
                ring = ([(-2, -2), (0, -2), (2, -2), (-2, 0), (2, 0), (-2, 2), (0, 2), (2, 2)] if c != "G" else
                        [(0, -2), (-1, -1), (1, -1), (-2, 0), (2, 0), (-1, 1), (1, 1), (0, 2)])
                cv = v(x, 0)
                ns = [v(x + dx, dy) for dx, dy in ring]
                near = [n for n in ns if -t < cv - n < t]
                if near:
                    p[CH[c]] = (cv + sum(near)) // (len(near) + 1)
                elif p[3] and (all(cv > n for n in ns) or all(cv < n for n in ns)):
                    p[CH[c]] = sum(ns) // 8
                if all(pix(x + dx, dy)[3] for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                    if c != "G":
                        pos = [(-2, -1), (2, -1), (-2, 1), (2, 1), (-1, -2), (1, -2), (-1, 2), (1, 2)]
                        p[1] = (8 * p[1] + sum(v(x + dx, dy) for dx, dy in pos)) >> 4
                    else:
                        rowc = "R" if y % 2 == 0 else "B"   # colour beside in the row
                        colc = "B" if rowc == "R" else "R"  # colour above and below
                        p[CH[rowc]] = sum(v(x + dx, dy) for dx, dy in
                                          [(-1, -2), (1, -2), (-1, 0), (1, 0), (-1, 2), (1, 2)]) // 6
                        p[CH[colc]] = sum(v(x + dx, dy) for dx, dy in
                                          [(-2, -1), (2, -1), (-2, 1), (2, 1), (0, -1), (0, 1)]) // 6
            if p[3]:
                out[y, x] = p
                continue
            dirs = [int(pix(x + dx, dy)[5]) for dy in range(-1, 3) for dx in range(-1, 3)]
            diags = [int(pix(x + dx, dy)[6]) for dy in range(-1, 3) for dx in range(-1, 3)]
            dc = (sum(dirs) - min(dirs) - max(dirs)) // 14
            gc = (sum(diags) - min(diags) - max(diags)) // 14
            if abs(dc - 128) >= abs(gc - 128):
                p[5], p[6] = dc, 128
            else:
                p[5], p[6] = 128, gc
            gaps = [int(pix(x + dx, dy)[4]) for dy in range(-2, 3) for dx in range(-2, 3)]
            A = sum(gaps)
            big = [g for g in gaps if g > 40]
            n = len(big)
            if n < 6:
                g = A // 25
            else:
                m = sum(big) // n
                g = m if n >= 9 else ((9 - n) * A // 25 + (n - 5) * m) // 4
            p[4] = g
            code = p[5]

            def est(colour_est, colour_ref, ref):
                res = []
                for rows in (True, False):
                    if not rows and code == 0:
                        res.append(0)
                        continue
                    s = difference_set(x, y, colour_est, colour_ref, rows)
                    assert len(s) == 8, (x, y, colour_est, colour_ref, rows)
                    d = [v(e[0], e[1] - y) - v(r_[0], r_[1] - y) for e, r_ in s]
                    rr = [v(r_[0], r_[1] - y) for e, r_ in s]
                    res.append(robust(d, rr, ref, g, T))
                return tdiv(res[0] * (256 - code) + res[1] * code, 256)
            ownv = p[CH[c]]
            if c != "G":
                o = "R" if c == "B" else "B"
                green = est("G", c, ownv)
                p[1] = clamp16(green)
                p[CH[o]] = clamp16(est(o, "G", green))
            else:
                p[0] = clamp16(est("B", "G", ownv))
                p[2] = clamp16(est("R", "G", ownv))
            out[y, x] = p
    return out


# ---------------------------------------------------------------- refine
W_ORTHO = [(0, -1, 2), (-1, 0, 2), (1, 0, 2), (0, 1, 2)]
W_DIAG = [(-1, -1, 1), (1, -1, 1), (-1, 1, 1), (1, 1, 1)]
W_VERT = [(0, -1, 2), (0, 1, 2)]
W_HOR = [(-1, 0, 2), (1, 0, 2)]


def refine(w, h, px, _):
    a = np.array(px, dtype=np.int64).reshape(h, w, 11)
    out = a.copy()
    for y in range(h):
        above = y + 1 if y == 0 else y - 1
        below = y - 1 if y == h - 1 else y + 1
        above, below = min(max(above, 0), h - 1), min(max(below, 0), h - 1)
        for x in range(w):
            c = colour(x, y)
            o = CH[c]
            for k in (1, 2):
                ch = (o + k) % 3
                if c != "G":
                    ws = W_ORTHO if ch == 1 else W_DIAG
                else:
                    column_colour = "B" if y % 2 == 0 else "R"
                    ws = W_VERT if ch == CH[column_colour] else W_HOR
                num = den = 0
                for dx, dy, wt in ws:
                    yy = above if dy < 0 else below if dy > 0 else y
                    xx = x + dx
                    xx = 1 if xx == -1 else w - 2 if xx == w else xx
                    xx = min(max(xx, 0), w - 1)
                    num += wt * (int(a[yy, xx, o]) - int(a[yy, xx, ch]))
                    den += wt
                out[y, x, ch] = clamp16(int(a[y, x, o]) - tdiv(num, den))
    return out


def chain(w, h, px, prm):
    d = mv0_dir(w, h, px, prm)
    m = mv0(w, h, d.tolist(), prm)
    for _ in range(prm["passes"]):
        m = refine(w, h, m.tolist(), prm)
    return m


STAGES = {"mv0_dir": mv0_dir, "mv0": mv0, "refine": refine, "chain": chain}


def main():
    with open(sys.argv[1]) as f:
        frames = json.load(f)["frames"]
    out = []
    for d in frames:
        w, h = d["w"], d["h"]
        flat = d["pixels"]
        px = [[flat[y * w + x] for x in range(w)] for y in range(h)]
        out += STAGES[d["stage"]](w, h, px, d).reshape(-1, 11).tolist()
    with open(sys.argv[2], "w") as f:
        json.dump(out, f)


if __name__ == "__main__":
    main()
