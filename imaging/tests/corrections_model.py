#!/usr/bin/env python3
"""Independent model of the mosaic corrections of the classic develop
pipeline before the demosaic: neighbour leak and green balance, radial
shading and its flat-field prescan, colour-grid rescaling and its prescan,
and the hot-pixel list.

Usage: corrections_model.py IN.json OUT.json. IN holds {"frames": [...]},
each {"stage": name, "w", "h", "pixels": [[s0, s1, s2], ...] row by row}
plus the stage's numbers. OUT: per frame the output pixels [s0, s1, s2]
(for "st_prescan" [count per channel, then (radius, gain) of every bin],
for "rs_prescan" the two factors).
"""
import json
import math
import sys

import numpy as np


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def site(x, y):
    """'R', 'G1' (green on a red row), 'G2', 'B'."""
    if y % 2 == 0:
        return "R" if x % 2 == 0 else "G1"
    return "G2" if x % 2 == 0 else "B"


OWN = {"R": 2, "G1": 1, "G2": 1, "B": 0}


def clamp16(v):
    return min(max(v, 0), 65535)


# ---- neighbour leak and green balance ----
def tmc(w, h, px, d):
    mode, k, a, b = d["mode"], d["k"], d["a"], d["b"]
    out = px.copy()
    for y in range(h):
        up = y + 1 if y == 0 else y - 1
        dn = y - 1 if y == h - 1 else y + 1
        up, dn = min(max(up, 0), h - 1), min(max(dn, 0), h - 1)
        val = lambda r, x: int(px[r, x, 0])  # noqa: E731
        for x in range(w):
            c = val(y, x)
            if mode <= 3:
                if mode == 2 and x == 0 or mode == 3 and x == w - 1:
                    continue  # copied
                n = {0: lambda: val(up, x), 1: lambda: val(dn, x), 2: lambda: val(y, x - 1),
                     3: lambda: val(y, x + 1)}[mode]()
                v = tdiv(c * (k + 256) - n * k, 256)
            else:
                s = site(x, y)
                if x == 0 or x == w - 1 or s in ("R", "B"):
                    v = c
                else:
                    hs = val(y, x - 1) + val(y, x + 1)
                    vs = val(up, x) + val(dn, x)
                    dg = val(up, x - 1)
                    if c > 4055 or dg > 4055 or hs > 8110 or vs > 8110:
                        v = (c + dg) // 2
                    elif s == "G1":
                        v = c + tdiv(tdiv(b * hs - a * vs, 4096), 4)
                    else:
                        v = c + tdiv(tdiv(a * hs - b * vs, 4096), 4)
            out[y, x, :] = clamp16(v)
    return out.reshape(-1, 3).tolist()


# ---- radial shading ----
def st(w, h, px, d):
    fw, fh = d["fullW"], d["fullH"]
    cx, cy = d["cx"], d["cy"]
    hw, hh = float(fw // 2), float(fh // 2)
    if cx <= -100000.0:
        cx, cy = hw, hh
    R = math.sqrt(hw * hw + hh * hh)
    out = px.astype(np.int64).copy()
    for c in range(3):
        pts = d["points"][c][:min(d["counts"][c], 64)]
        if len(pts) < 2:
            continue
        curve = sorted(((r * R) ** 2, g) for r, g in pts)
        xs = [p[0] for p in curve]
        gs = [p[1] for p in curve]
        for y in range(h):
            for x in range(w):
                dx, dy = d["ox"] + x - cx, d["oy"] + y - cy
                r2 = dx * dx + dy * dy
                if r2 <= xs[0]:
                    g = gs[0]
                elif r2 >= xs[-1]:
                    g = gs[-1]
                else:
                    i = max(j for j in range(len(xs) - 1) if xs[j] <= r2)
                    g = gs[i] if xs[i + 1] == xs[i] else gs[i] + (r2 - xs[i]) / (xs[i + 1] - xs[i]) * (gs[i + 1] - gs[i])
                v = g * int(px[y, x, c])
                out[y, x, c] = 0 if v < 0 else 65535 if v > 65535 else int(v)
    return out.reshape(-1, 3).tolist()


def st_prescan(w, h, px, _):
    cx, cy = float(w // 2), float(h // 2)
    R = math.sqrt(cx * cx + cy * cy)
    rs = np.zeros((3, 64))
    vs = np.zeros((3, 64))
    ns = np.zeros((3, 64), dtype=np.int64)
    largest = 0
    for y in range(h):
        for x in range(w):
            rn = math.sqrt((x - cx) ** 2 + (y - cy) ** 2) / R if R > 0 else 0.0
            b = int(math.floor(rn * 31 + 0.5))
            if b >= 64:
                continue
            largest = max(largest, b)
            c = OWN[site(x, y)]
            rs[c, b] += rn
            vs[c, b] += int(px[y, x, c])
            ns[c, b] += 1
    res = [largest + 1] * 3
    for c in range(3):
        filled = [ns[c, b] > 0 for b in range(largest + 1)]
        value = [vs[c, b] / ns[c, b] if filled[b] else 0.0 for b in range(largest + 1)]
        fill = []
        for b in range(largest + 1):
            if filled[b]:
                fill.append(value[b])
                continue
            near = [(abs(b - j), j) for j in range(largest + 1) if filled[j]]
            fill.append(value[min(near)[1]] if near else 0.0)
        for b in range(largest + 1):
            rad = rs[c, b] / ns[c, b] if filled[b] else b / 31.0
            gain = 1.0 if b == 0 else (fill[0] / fill[b] if fill[b] > 0 else 1.0)
            res += [rad, gain]
    return [res]


# ---- colour-grid rescaling ----
def tapered(inv, d, w):
    q = 0.25 * w
    e = abs(d) - q
    return inv - (inv - 1) / q * e * 0.3 if e > 0 else inv


def source_pos(s, u, n, w):
    c = 0.5 * n
    d = u - c
    return tapered(1 / s, d, w) * d + c


def neighbours(i, n, odd):
    lo, hi = (1, n - 1) if odd else (0, n - 2)
    if hi < lo:
        return None
    g = i if (i % 2 == 1) == odd else i - 1
    return min(max(g, lo), hi), min(max(g + 2, lo), hi)


def blend(sa, sb, t):
    v = math.trunc(sa * (1 - t) + sb * t)
    return clamp16(v)


def resample_row(s, row, odd):
    out = [list(p) for p in row]
    w = len(row)
    ch = 0 if odd else 2
    for u in range(1 if odd else 0, w, 2):
        p = source_pos(s, u, w, w)
        nb = neighbours(math.floor(p + 1e-10), w, odd)
        if nb is None or nb[0] == nb[1]:
            continue
        a, b = nb
        out[u] = [blend(row[a][ch], row[b][ch], (p - a) * 0.5)] * 3
    return out


def near_one(v):
    return 1 - 1e-10 <= v <= 1 + 1e-10


def rs(w, h, px, d):
    f = [d["red"], d["blue"]]
    rows = []
    for y in range(h):
        row = [list(map(int, px[y, x])) for x in range(w)]
        rows.append(resample_row(f[y % 2], row, y % 2 == 1) if not near_one(f[y % 2]) else row)
    out = []
    for y in range(h):
        line = [list(p) for p in rows[y]]
        odd = y % 2 == 1
        s = f[1 if odd else 0]
        if not near_one(s):
            p = source_pos(s, y, h, w)
            nb = neighbours(math.floor(p + 1e-10), h, odd)
            if nb is not None and nb[0] != nb[1]:
                a, b = nb
                assert a - y + 4 >= 0 and b - y + 4 <= 8
                t = (p - a) * 0.5
                ch = 0 if odd else 2
                for x in range(1 if odd else 0, w, 2):
                    line[x] = [blend(rows[a][x][ch], rows[b][x][ch], t)] * 3
        out += line
    return out


def roughness(row, odd):
    w = len(row)
    if not w - 12 > 12:
        return None

    def own(x):
        return row[x][(0 if x % 2 else 1) if odd else (1 if x % 2 else 2)]
    es, prev, n = 0.0, 0.0, 0
    for x in range(12, w - 12):
        if 3 * w // 8 < x < 5 * w // 8:
            continue
        v = own(x) - (own(x - 1) + own(x + 1)) * 0.5
        if x % 2 == 0:
            v = -v
        e = 0.0 if n == 0 else v - prev
        es += e * e
        prev = v
        n += 1
    return math.sqrt(es / n) if n else None


def rs_prescan(w, h, px, _):
    first, last = max(h // 2 - 200, 0), min(h - 1, h // 2 + 200)
    sums, counts = [0.0, 0.0], [0, 0]
    for y in range(first, last + 1):
        odd = y % 2
        row = [list(map(int, px[y, x])) for x in range(w)]
        best, best_r = 1.0, 1e10
        s = 0.998
        while s <= 1.002:
            r = roughness(resample_row(s, row, odd == 1), odd == 1)
            if r is not None and r < best_r:
                best, best_r = s, r
            s += 0.0001
        sums[odd] += best
        counts[odd] += 1
    return [[(sums[k] / counts[k] + 1) * 0.5 if counts[k] else 1.0 for k in range(2)]]


# ---- hot-pixel list ----
def defect_qon(w, h, px, d):
    marks = np.zeros((h, w), dtype=bool)
    for x, y in d["listed"]:
        x, y = x - d["ox"], y - d["oy"]
        if 0 <= x < w and 0 <= y < h:
            marks[y, x] = True
    out = px.astype(np.int64).copy()
    for y in range(h):
        rows = [min(max(y + k, 0), h - 1) for k in (-2, 0, 2)]
        for x in range(w):
            if not marks[y, x]:
                continue
            found = []
            for r in rows:
                for dc in (-2, 0, 2):
                    c = min(max(x + dc, 0), w - 1)
                    if not marks[r, c]:
                        found.append(px[r, c])
            if len(found) < 4:
                if x >= 4 and marks[y, x - 2]:
                    for c in range(x - 4, -1, -2):
                        if not marks[y, c]:
                            found.append(px[y, c])
                            break
                if x + 2 < w and marks[y, x + 2] and x + 4 < w:
                    for c in range(x + 4, w, 2):
                        if not marks[y, c]:
                            found.append(px[y, c])
                            break
            if found:
                out[y, x] = [sum(int(f[k]) for f in found) // len(found) for k in range(3)]
    return out.reshape(-1, 3).tolist()


STAGES = {"tmc": tmc, "st": st, "st_prescan": st_prescan, "rs": rs, "rs_prescan": rs_prescan,
          "defect_qon": defect_qon}


# ---- the defect map ----
def seam_curve(a, b, c, p, q, r, g, v):
    u = tdiv(g * v, 4096)
    if u <= p:
        return 0 if p < 1 else tdiv(a * v, p)
    if u > q:
        return b if r - q < 1 else tdiv((c - b) * (v - q), r - q) + b
    return a if q - p < 1 else tdiv((b - a) * (v - p), q - p) + a


def half_up(v):
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def dark_value(t, t1, d1, t2, d2):
    if t <= t1:
        return 0 if t1 == 0 else half_up(t / t1 * d1)
    if t1 == t2:
        return d1
    return half_up(d1 + (d1 - d2) * (t - t1) / (t1 - t2))


SITE_INDEX = {"B": 0, "G1": 1, "G2": 2, "R": 3}


def defect(w, h, px, d):
    table = np.array(d["table"], dtype=np.int64).reshape(h, w, 7)
    seamt = np.array(d["seams"], dtype=np.int64).reshape(h, 7, 2, 3)
    sa, sb = d["seamColumn"]
    gains = d["segmentGain"]
    iso, t = d["iso"], d["time"]
    prep = np.zeros((h, w, 4), dtype=np.int64)
    for y in range(h):
        for x in range(w):
            v3 = [int(px[y, x, k]) for k in range(3)]
            o = v3
            if gains == [4096, 4096]:
                if d["flatValid"]:
                    g = half_up(2.0 ** ((d["seamIso"][0] - iso) / 3.0) * 4096)
                    s = SITE_INDEX[site(x, y)]
                    seam = None
                    if d["seamOn"] and d["seamValid"]:
                        if abs(x - sa) <= 3:
                            seam = 0
                        elif abs(x - sb) <= 3:
                            seam = 1
                    if seam is not None:
                        col = (sa, sb)[seam]
                        p, q, r = [int(v) for v in seamt[y, x - col + 3, seam]]
                        lv = d["seamLevel"]
                        abc = []
                        for k in range(3):
                            left, right = lv[seam][s][k], lv[seam + 1][s][k]
                            abc.append(left if x < col else right if x > col else tdiv(left + right, 2))
                        v = v3[OWN[site(x, y)]]
                        o = [clamp16(seam_curve(*abc, p, q, r, g, v))] * 3
                    elif table[y, x, 0] >= 1:
                        o = [clamp16(v * int(table[y, x, 0]) // 4096) for v in v3]
                    if d["darkOn"] and d["darkValid"]:
                        cls = 0 if iso < 13 else 1 if iso <= 15 else 2
                        f1, f2 = d["darkFrames"][2 * cls], d["darkFrames"][2 * cls + 1]
                        dk = dark_value(t, f1, int(table[y, x, 1 + 2 * cls]), f2, int(table[y, x, 2 + 2 * cls]))
                        o = [max(0, v - dk) for v in o]
            else:
                gg = 4096 if x < sa else gains[0] if x < sb else gains[1]
                o = [clamp16(v * gg // 4096) for v in v3]
            prep[y, x, :3] = o
        for dx, dy, level in d["defects"]:
            if dy == y and 0 <= dx < w:
                dd = abs(level - 100)
                prep[y, dx, 3] = 3 if dd > d["markHigh"] else 1 if dd <= d["markLow"] else 2
    out = []
    for y in range(h):
        def mrow(r):
            if r < 0:
                r += 2
            if r >= h:
                r -= 2
            return min(max(r, 0), h - 1)
        rows = [prep[mrow(y + k)] for k in (-2, 0, 2)]
        cur = rows[1]
        line = [[int(v) for v in cur[x, :3]] for x in range(w)]
        P = [int(cur[x, 0]) for x in range(w)]
        for x in range(w):
            mk = int(cur[x, 3])
            if mk not in (1, 2, 3):
                continue
            fix = mk == 3 or x < 3 or x >= w - 4
            if not fix:
                fix = (P[x + 3] - P[x - 1] <= d["flatLimit"] and P[x + 2] - P[x - 2] <= d["flatLimit"]
                       and P[x - 1] - P[x - 3] <= d["flatLimitNear"] and P[x + 4] - P[x + 2] <= d["flatLimitNear"])
                if not fix and mk == 2:
                    left = [P[c] for c in range(x - 2, -1, -2) if cur[c, 3] == 0][:3]
                    right = [P[c] for c in range(x + 2, w, 2) if cur[c, 3] == 0][:3]
                    nb = left + right
                    fix = not nb or P[x] < min(nb) or P[x] > max(nb)
            if not fix:
                continue
            found = []
            for r in rows:
                for dc in (-2, 0, 2):
                    c = min(max(x + dc, 0), w - 1)
                    if r[c, 3] == 0:
                        found.append(r[c, :3])
            if len(found) < 4:
                if x >= 2 and cur[x - 2, 3]:
                    for c in range(x - 4, -1, -2):
                        if cur[c, 3] == 0:
                            found.append(cur[c, :3])
                            break
                if x < w - 2 and cur[x + 2, 3]:
                    for c in range(x + 4, w, 2):
                        if cur[c, 3] == 0:
                            found.append(cur[c, :3])
                            break
            if found:
                line[x] = [sum(int(f[k]) for f in found) // len(found) for k in range(3)]
        out += line
    return out


STAGES["defect"] = defect


def main():
    with open(sys.argv[1]) as f:
        frames = json.load(f)["frames"]
    out = []
    for d in frames:
        w, h = d["w"], d["h"]
        px = np.array(d["pixels"], dtype=np.int64).reshape(h, w, 3)
        out += STAGES[d["stage"]](w, h, px, d)
    with open(sys.argv[2], "w") as f:
        json.dump(out, f)


if __name__ == "__main__":
    main()
