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


STAGES = {"rd_dir": rd_dir, "rd": rd, "bl": bl}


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
