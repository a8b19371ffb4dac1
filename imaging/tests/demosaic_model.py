#!/usr/bin/env python3
"""Independent models of the direction stage, the directional
colour-difference demosaic, the bilinear demosaic and the alternation
smoothing of the classic develop pipeline.

Usage: demosaic_model.py IN.json OUT.json. IN holds {"frames": [frame, ...]}
with each frame {"stage": name, "w", "h", "pixels": [[b, g, r, flat, gap,
dir, diag, m0, m1, m2, m3], ...] row by row, plus the stage's parameters};
OUT is the list of every frame's output pixels in turn, in the same form.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "QonE", "demosaic", "tests"))
import judge_model  # noqa: E402

SITE = [3, 1, 2, 0]


def site(x, y):
    return SITE[(y % 2) * 2 + (x % 2)]


def channel(s):
    return 2 if s == 3 else 0 if s == 0 else 1


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def mirror2(i, n):
    if i < 0:
        i += 2
    if i >= n:
        i -= 2
    return min(max(i, 0), n - 1)


def clamp(v, lo, hi):
    return min(max(v, lo), hi)


# ---- direction stage ----
def rd_dir(w, h, px, _):
    out = []
    for y in range(h):
        for x in range(w):
            p = list(px[y][x][:3]) + [0, 0, 128, 128, 0, 0, 0, 0]
            if x >= 1 and w >= 3:
                r = x + 1 if x + 1 < w else w - 2
                l = x - 1
                up, cur, dn = px[mirror2(y - 1, h)], px[y], px[mirror2(y + 1, h)]
                s = site(x, y)
                if s in (0, 3):
                    cv = ch = 1
                    cd = 2 if s == 0 else 0
                elif s == 1:
                    cv, ch, cd = 0, 2, 1
                else:
                    cv, ch, cd = 2, 0, 1
                args = [cur[x][channel(s)], up[x][cv], dn[x][cv], cur[l][ch], cur[r][ch],
                        up[l][cd], up[r][cd], dn[l][cd], dn[r][cd]]
                res = judge_model.judge(0 if s in (0, 3) else 1, 0, *args)
                p[4], p[5], p[6] = res[2], res[0], res[1]
            out.append(p)
    return out


# ---- directional colour-difference demosaic ----
def pairs(text):
    v = [int(t) for t in text.replace("(", " ").replace(")", " ").replace(",", " ").replace("-", " -").split()]
    return [tuple(v[i:i + 4]) for i in range(0, len(v), 4)]


TG_H = pairs("(-2,-1)(-2,0) (-2,1)(-2,0) (0,-1)(0,-2) (0,-1)(0,0) (0,1)(0,0) (0,1)(0,2) (2,-1)(2,0) (2,1)(2,0)")
TG_V = pairs("(-1,0)(-2,0) (-1,-2)(0,-2) (-1,0)(0,0) (-1,2)(0,2) (1,-2)(0,-2) (1,0)(0,0) (1,2)(0,2) (1,0)(2,0)")
TD_H = pairs("(-1,-1)(-1,-2) (-1,-1)(-1,0) (-1,1)(-1,0) (-1,1)(-1,2) (1,-1)(1,-2) (1,-1)(1,0) (1,1)(1,0) (1,1)(1,2)")
TD_V = pairs("(-1,-1)(-2,-1) (-1,1)(-2,1) (-1,-1)(0,-1) (-1,1)(0,1) (1,-1)(0,-1) (1,1)(0,1) (1,-1)(2,-1) (1,1)(2,1)")
TH_V = pairs("(-2,-1)(-1,-1) (-2,1)(-1,1) (0,-1)(-1,-1) (0,1)(-1,1) (0,-1)(1,-1) (0,1)(1,1) (2,-1)(1,-1) (2,1)(1,1)")
TV_H = pairs("(-1,-2)(-1,-1) (-1,0)(-1,-1) (-1,0)(-1,1) (-1,2)(-1,1) (1,-2)(1,-1) (1,0)(1,-1) (1,0)(1,1) (1,2)(1,1)")
TG, TD, TH, TV = TG_H + TG_V, TD_H + TD_V, TG_H + TH_V, TV_H + TG_V


def estimate(table, base, d_code, g, spread, ratio, val):
    d = [val(a, b) - val(c, e) for a, b, c, e in table]
    subs = [val(c, e) for a, b, c, e in table]
    sh, sv = sum(d[:8]), sum(d[8:])
    t = tdiv(sv * d_code + sh * (256 - d_code), 2048)
    if g == 255 or max(d) - min(d) < spread:
        return base + t
    if ratio:
        d = [tdiv(d[i] * max(base, 400), max(subs[i], 400)) for i in range(16)]
    tagged = sorted([2 * d[i] + (0 if i < 8 else 1) for i in range(16)], reverse=True)[6:10]
    num = sum((v >> 1) * (d_code if v & 1 else 256 - d_code) for v in tagged)
    den = sum(d_code if v & 1 else 256 - d_code for v in tagged)
    m = tdiv(num, den) if den else t
    if g == 0:
        return base + m
    return base + tdiv(m * (255 - g) + t * g, 255)


def rd(w, h, px, prm):
    spread, ratio = prm["spread"], prm["ratio"]
    out = []
    for y in range(h):
        rows = {k: px[mirror2(y + k, h)] for k in range(-2, 3)}
        for x in range(w):
            p = list(px[y][x])
            codes = [rows[r][clamp(x + c, 0, w - 1)] for r in (-1, 0, 1) for c in (-1, 0, 1)]
            dirs = [q[5] for q in codes]
            diags = [q[6] for q in codes]
            dp = (sum(dirs) - min(dirs) - max(dirs)) // 7
            gp = (sum(diags) - min(diags) - max(diags)) // 7
            if abs(dp - 128) < abs(gp - 128):
                p[5], p[6] = 128, gp
            else:
                p[5], p[6] = dp, 128
            gaps = [rows[r][clamp(x + c, 0, w - 1)][4] for r in range(-2, 3) for c in range(-2, 3)]
            S = sum(gaps)
            big = [v for v in gaps if v > 40]
            n = len(big)
            if n > 5:
                m = sum(big) // n
                p[4] = m if n >= 9 else ((9 - n) * S // 25 + (n - 5) * m) // 4
            else:
                p[4] = S // 25

            def val(r, c, x=x, y=y, rows=rows):
                q = rows[r][mirror2(x + c, w)]
                return q[channel(site(x + c, y + r))]
            own = val(0, 0)
            dc, g = p[5], p[4]
            s = site(x, y)
            if s in (3, 0):
                green = estimate(TG, own, dc, g, spread, ratio, val)
                other = estimate(TD, green, dc, g, spread, ratio, val)
                p[1] = clamp(green, 0, 65535)
                if s == 3:
                    p[0] = clamp(other, 0, 65535)
                else:
                    p[2] = clamp(other, 0, 65535)
            elif s == 1:
                p[0] = clamp(estimate(TV, own, dc, g, spread, ratio, val), 0, 65535)
                p[2] = clamp(estimate(TH, own, dc, g, spread, ratio, val), 0, 65535)
            else:
                p[0] = clamp(estimate(TH, own, dc, g, spread, ratio, val), 0, 65535)
                p[2] = clamp(estimate(TV, own, dc, g, spread, ratio, val), 0, 65535)
            out.append(p)
    return out


# ---- bilinear demosaic ----
def bl(w, h, px, _):
    out = []
    for y in range(h):
        up, cur, dn = px[mirror2(y - 1, h)], px[y], px[mirror2(y + 1, h)]
        for x in range(w):
            p = list(cur[x])
            s = site(x, y)
            first, last = x == 0, x == w - 1
            if s in (0, 3):
                o = 2 if s == 0 else 0
                if w == 1:
                    p[1] = (up[x][1] + dn[x][1]) >> 1
                elif first:
                    p[1] = (up[x][1] + dn[x][1] + cur[x + 1][1]) // 3
                    p[o] = (up[x + 1][o] + dn[x + 1][o]) >> 1
                elif last:
                    p[1] = (up[x][1] + dn[x][1] + cur[x - 1][1]) // 3
                    p[o] = (up[x - 1][o] + dn[x - 1][o]) >> 1
                else:
                    p[1] = (up[x][1] + dn[x][1] + cur[x - 1][1] + cur[x + 1][1]) >> 2
                    p[o] = (up[x - 1][o] + up[x + 1][o] + dn[x - 1][o] + dn[x + 1][o]) >> 2
            else:
                v, hc = (0, 2) if s == 1 else (2, 0)
                p[v] = (up[x][v] + dn[x][v]) >> 1
                if w == 1:
                    pass
                elif first:
                    p[hc] = cur[x + 1][hc]
                elif last:
                    p[hc] = cur[x - 1][hc]
                else:
                    p[hc] = (cur[x - 1][hc] + cur[x + 1][hc]) >> 1
            out.append(p)
    return out


# ---- alternation smoothing ----
OFF = 2147483647


def alt_gap(a, b, c, d):
    return max(min(a, c) - max(b, d), min(b, d) - max(a, c))


def smooth121(t, vals, mark):
    a, b, c, d = vals
    if alt_gap(a, b, c, d) > t:
        mark[0] = 1
        return (a + 2 * b + c) >> 2
    return b


def average(t, vals, mark):
    a, b, c, d = vals
    if alt_gap(a, b, c, d) > t:
        mark[0] = 1
        return (a + c) // 2
    return b


def gap3(q):
    return sum(max(0, alt_gap(*[p[c] for p in q])) for c in range(3))


def smooth3(q, out):
    for c in range(3):
        out[c] = (q[0][c] + 2 * q[1][c] + q[2][c]) // 4


def eligible(p):
    return p[3] == 0 and p[7] == p[8] == p[9] == p[10] == 0


# the colour measured across (averaged) and the other (smoothed), by site,
# for lines along the row, and along the column or a diagonal
ROW_RULE = {3: (1, 0), 0: (1, 2), 1: (2, 0), 2: (0, 2)}
COLUMN_RULE = {3: (1, 0), 0: (1, 2), 1: (0, 2), 2: (2, 0)}


def per_site(q, across, other, t, out):
    mark = [0]
    out[other] = smooth121(t, [p[other] for p in q], mark)
    out[across] = average(t, [p[across] for p in q], mark)
    return mark[0]


def blend(q, t, out):
    g = q[1][4]
    if g == 0:
        return
    cand = list(q[1])
    if gap3(q) > t:
        smooth3(q, cand)
    for c in range(3):
        r, diff = out[c], cand[c] - out[c]
        if g >= 64:
            out[c] = cand[c]
        elif diff > 0:
            out[c] = r + (4 * g * diff + 254) // 255
        elif diff < 0:
            out[c] = r - (254 - 4 * g * diff) // 255


def line_pass(line, y, t, all_channels):
    w = len(line)
    out = [list(p) for p in line]
    if w < 4:
        return out
    for x in range(1, w - 2):
        p = line[x]
        if not eligible(p) or p[5] >= 128:
            continue
        q = line[x - 1:x + 3]
        if all_channels or p[4] >= 64:
            if gap3(q) > t:
                smooth3(q, out[x])
                out[x][7] = 1
            continue
        across, other = ROW_RULE[site(x, y)]
        out[x][7] = per_site(q, across, other, t, out[x])
    return out


def window_pass(rows, y, t1, t2, all_channels):
    above, centre, below, below2 = rows[1], rows[2], rows[3], rows[4]
    w = len(centre)
    out = [list(p) for p in centre]
    if w < 5:
        return out
    r1 = r2 = t2
    for x in range(w):
        p = centre[x]
        o = out[x]
        t2on = t2 != OFF and 2 <= x <= w - 3
        s = site(x, y)
        green = s in (1, 2)
        col = [above[x], centre[x], below[x], below2[x]]
        if p[3]:
            if not all_channels and green and t2on:
                r1 = max(tdiv(r1, 2), t2)
                r2 = max(tdiv(r2, 2), t2)
            continue
        if eligible(p) and p[5] >= 129:
            if all_channels:
                if gap3(col) > t1:
                    smooth3(col, o)
                    o[8] = 1
            else:
                across, other = COLUMN_RULE[s]
                m = per_site(col, across, other, t1, o)
                if m:
                    blend(col, t1, o)
                o[8] = m
            continue
        if not t2on:
            continue
        fall = [above[x - 1], centre[x], below[x + 1], below2[x + 2]]
        rise = [above[x + 1], centre[x], below[x - 1], below2[x - 2]]
        if all_channels:
            if p[9] or p[10]:
                continue
            if p[6] >= 129:
                if gap3(fall) > t2:
                    smooth3(fall, o)
                    o[10] = 1
            elif p[6] < 128:
                if gap3(rise) > t2:
                    smooth3(rise, o)
                    o[9] = 1
            continue
        if green:
            g = alt_gap(*[q[1] for q in fall])
            r1 = r1 + 4 * g if g > 0 else max(tdiv(r1, 2), t2)
            g = alt_gap(*[q[1] for q in rise])
            r2 = r2 + 4 * g if g > 0 else max(tdiv(r2, 2), t2)
            continue
        if p[9] or p[10]:
            continue
        across = 0 if s == 3 else 2
        if p[6] >= 129:
            m = per_site(fall, across, 1, r1, o)
            if m:
                blend(fall, r1, o)
            o[10] = m
        elif p[6] < 128:
            m = per_site(rise, across, 1, r2, o)
            if m:
                blend(rise, r2, o)
            o[9] = m
    return out


def nr(w, h, px, prm):
    mode, t1, t2 = prm["mode"], prm["t1"], prm["t2"]
    lines = [line_pass(px[y], y, t1, mode == 2) for y in range(h)]
    out = []
    for y in range(h):
        rows = [lines[min(max(y + k, 0), h - 1)] for k in range(-2, 3)]
        if mode == 1:
            res = window_pass(rows, y, t1, t2, False)
        elif mode == 2:
            res = window_pass(rows, y, t1, t2, True)
        elif mode == 3:
            res = line_pass(window_pass(rows, y, t1, t2, False), y, t1, True)
        else:
            res = [list(p) for p in rows[2]]
        out += res
    return out


STAGES = {"rd_dir": rd_dir, "rd": rd, "bl": bl, "nr": nr}


def main():
    with open(sys.argv[1]) as f:
        frames = json.load(f)["frames"]
    out = []
    for d in frames:
        w, h = d["w"], d["h"]
        flat = d["pixels"]
        px = [[flat[y * w + x] for x in range(w)] for y in range(h)]
        out += STAGES[d["stage"]](w, h, px, d)
    with open(sys.argv[2], "w") as f:
        json.dump(out, f)


if __name__ == "__main__":
    main()
