#!/usr/bin/env python3
"""Independent numpy models of the classic develop pipeline's steps.

develop_model.py tables   < JSON  -> three lines of 65536 table entries
develop_model.py nn       < "W H" then H*W mosaic values -> H*W lines "b g r"
develop_model.py colour   < JSON  -> one line "s0 s1 s2 s3" per pixel
develop_model.py develop  < JSON  -> one line of 16-bit "b g r" per pixel of
                                    the method-3 develop (tables, NN,
                                    one matrix, gamma B, output power curve)
develop_model.py psnr REF.ppm W H < values -> PSNR of the values against the
                                    reference (12-bit range, above white = white)

Channels are 0 blue, 1 green, 2 red; the mosaic reads red, green / green,
blue from the top left.
"""
import json
import math
import sys

import numpy as np


def nearest(v):
    """floor(v + 0.5) clamped to 0..65535; not-a-number gives 0."""
    v = np.asarray(v, dtype=np.float64)
    r = np.floor(v + 0.5)
    r = np.where(np.isnan(r), 0, r)
    return np.clip(r, 0, 65535).astype(np.int64)


def linear_curve(points, x):
    """Piecewise linear through sorted points, extended along the end segments."""
    x = np.asarray(x, dtype=np.float64)
    if len(points) < 2:
        return x.copy()
    px = np.array([p[0] for p in points])
    py = np.array([p[1] for p in points])
    k = np.searchsorted(px, x, side="right") - 1
    k = np.clip(k, 0, len(px) - 2)
    x0, x1, y0, y1 = px[k], px[k + 1], py[k], py[k + 1]
    dx = x1 - x0
    with np.errstate(divide="ignore", invalid="ignore"):
        v = np.where(dx == 0, y0, y0 + (x - x0) / dx * (y1 - y0))
    return v


def tables(d):
    curves = d.get("curves", [[], [], []])
    out = np.zeros((3, 65536), dtype=np.int64)
    if all(len(c) < 2 for c in curves):
        for c in range(3):
            pts = [(d["black"][c], 0)]
            n = d["linPointCount"]
            for i in range(n):
                xin, yout = d["linPoints"][c][i]
                pts.append((int(xin * d["inputScale"][c] / 4087) if xin * d["inputScale"][c] >= 0
                            else -int(-xin * d["inputScale"][c] / 4087), yout))
            if n == 0:
                pts.append((d["inputScale"][c], 4087))
            (x1, y1), (x2, y2) = pts[-2], pts[-1]
            if x2 == x1:
                y = y2
            else:
                num = (y2 - y1) * (65536 - x1)
                q = abs(num) // abs(x2 - x1)
                y = y1 + (q if (num >= 0) == (x2 - x1 > 0) else -q)
            pts.append((65536, y))
            px, py = 0, 0
            for x, y in pts:
                if x > px:
                    j = np.arange(x - px, dtype=np.float64)
                    idx = np.arange(px, x)
                    vals = nearest(j * float(y - py) / float(x - px) + float(py))
                    keep = (idx >= 0) & (idx < 65536)
                    out[c, idx[keep]] = vals[keep]
                px, py = x, y
        s = 4087
        sat = d["saturation"]
        if all(v > 0 for v in sat):
            s = min(out[c, min(sat[c], 65535)] for c in range(3))
        return np.minimum(out, s)
    w = float(d["saturation"][0]) if d["saturation"][0] > 0 else 4087.0
    k1 = d["gainAll"] * 4087.0 / w
    k = [k1 * d["gainBlue"], k1, k1 * d["gainRed"]]
    i = np.arange(65536, dtype=np.float64)
    s = min(int(nearest(w * linear_curve(curves[c], np.array([w / w]))[0] * k[c])) for c in range(3))
    for c in range(3):
        v = nearest(w * linear_curve(curves[c], i / w) * k[c])
        over = np.nonzero(v >= s)[0]
        if len(over):
            v[over[0]:] = s
        out[c] = v
    return out


def nn(w, h, m):
    """The nearest-neighbour fill: out[y][x] = (blue, green, red)."""
    m = np.asarray(m, dtype=np.int64).reshape(h, w)
    out = np.zeros((h, w, 3), dtype=np.int64)
    for y in range(h):
        up = m[1] if y == 0 and h > 1 else m[y - 1] if y > 0 else m[0]
        cur = m[y]
        for x in range(w):
            side = 1 if x == 0 else x - 1
            if w == 1:
                side_up, side_cur = up[x], up[x]
            else:
                side_up, side_cur = up[side], cur[side]
            red_row = y % 2 == 0
            if red_row and x % 2 == 0:  # red site
                out[y, x] = (side_up, up[x], cur[x])
            elif red_row:  # green, red row
                out[y, x] = (up[x], cur[x], side_cur)
            elif x % 2 == 0:  # green, blue row
                out[y, x] = (side_cur, cur[x], up[x])
            else:  # blue
                out[y, x] = (cur[x], up[x], side_up)
    return out


YCC = np.array([[0.114, 0.5, -0.08131], [0.587, -0.33126, -0.41869], [0.299, -0.16874, 0.5]])


def gamma_table(g):
    """12-bit encode table for gamma g (gains equal)."""
    i = np.arange(4088, dtype=np.float64)
    return np.floor((i / 4087.0) ** (1.0 / g) * 4087.0 + 0.5).astype(np.int64)


def colour(d):
    """The colour line on pixels [b, g, r, s3]."""
    px = np.array(d["pixels"], dtype=np.int64)
    luma, avgc = d["luma"], d["avgc"]
    mats = [np.array(m, dtype=np.float64).reshape(3, 3) for m in d.get("matrices", [])]
    sels = [np.array(m, dtype=np.float64).reshape(3, 3) for m in d.get("selects", [])]
    gb = gamma_table(d["gammaB"]) if d.get("gammaB", 1.0) != 1.0 else None
    out = px.copy()
    if len(mats) == 1 and gb is None:
        e = mats[0] @ YCC if luma else mats[0]
        m = np.floor(e * 8192.0 + 0.5).astype(np.int64)
        o = px[:, :3] @ m
        o = np.where(o >= 0, o // 8192, -((-o) // 8192))
        if not luma:
            out[:, :3] = np.clip(o, 0, 65535)
            if avgc:
                out[:, 3] = (3 * out[:, 2] + 6 * out[:, 1] + out[:, 0]) // 10
        else:
            out[:, 0] = out[:, 3] = np.clip(o[:, 0], 0, 65535)
            out[:, 1] = np.clip(o[:, 1], -32768, 32767)
            out[:, 2] = np.clip(o[:, 2], -32768, 32767)
        return out
    v = px[:, :3].astype(np.float64)
    if len(mats) == 1:
        v = v @ mats[0]
    elif len(mats) >= 2:
        res = np.zeros_like(v)
        done = np.zeros(len(v), dtype=bool)
        for mt, sl in zip(mats, sels):
            t = v @ sl
            ok = (t[:, 1] >= -0.001) & (t[:, 2] >= -0.001) & ~done
            res[ok] = v[ok] @ mt
            done |= ok
        v = res
    if gb is not None:
        r = np.floor(v + 0.5)
        v = np.where(r < 0, gb[0], np.where(r >= 4088, 4087, gb[np.clip(r, 0, 4087).astype(np.int64)]))
        v = v.astype(np.float64)
    b, g, r = v[:, 0], v[:, 1], v[:, 2]
    y = np.clip(np.floor(0.587 * g + 0.299 * r + 0.114 * b + 0.5), 0, 65535)
    if not luma:
        out[:, 0], out[:, 1], out[:, 2] = nearest(b), nearest(g), nearest(r)
        if avgc:
            out[:, 3] = y
    else:
        out[:, 0] = out[:, 3] = y
        out[:, 1] = np.clip(np.floor(0.5 * b - (0.33126 * g + 0.16874 * r) + 0.5), -32768, 32767)
        out[:, 2] = np.clip(np.floor(0.5 * r - 0.41869 * g - 0.08131 * b + 0.5), -32768, 32767)
    return out


def tdiv(a, b):
    """Integer division truncated toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def halve_repair(p):
    """Highlights above white halved, the two other colours shared out."""
    H = 4087
    c, marks, s = list(p), 0, 0
    for i in range(3):
        if c[i] > H:
            c[i] = (c[i] - H) // 2 + H
            marks |= 1 << i
            s += H
        else:
            s += c[i]
    if marks == 0:
        return list(p)
    if marks == 7:
        return [H, H, H]
    t = s - 2 * H
    b, g, r = c
    if r >= g and r >= b:
        d = 2 * r - g - b
        if d != 0:
            c = [tdiv(t * (r - b) + H * (r - g), d), tdiv(t * (r - g) + H * (r - b), d), H]
    elif b > g:
        d = 2 * b - g - r
        c = [H, tdiv(t * (b - g) + H * (b - r), d), tdiv(t * (b - r) + H * (b - g), d)]
    else:
        d = 2 * g - b - r
        c = [tdiv(t * (g - b) + H * (g - r), d), H, tdiv(t * (g - r) + H * (g - b), d)]
    return [v & 0xFFFF for v in c]


def develop(d):
    """Method 3 at full size: tables, NN, one matrix, gamma B, 16-bit power curve."""
    w, h = d["width"], d["height"]
    t = tables(d)
    m = np.array(d["mosaic"], dtype=np.int64).reshape(h, w)
    # Every sensor value through the table of each channel; NN reads the
    # channel of the site it takes the value for.
    lin = np.stack([t[c][m] for c in range(3)], axis=-1)
    out = np.zeros((h, w, 3), dtype=np.int64)
    for c in range(3):
        out[:, :, c] = nn(w, h, lin[:, :, c].reshape(-1))[:, :, c]
    px = np.zeros((h * w, 4), dtype=np.int64)
    px[:, :3] = out.reshape(-1, 3)
    cd = {"pixels": px.tolist(), "luma": False, "avgc": False, "matrices": d["matrices"], "gammaB": d["gammaB"]}
    px = colour(cd)
    if d.get("halve", 0):
        for k in range(len(px)):
            px[k, :3] = halve_repair(px[k, :3].tolist())
    g = d["outGamma"]
    res = np.zeros((h * w, 3), dtype=np.int64)
    for c in range(3):
        v = px[:, c].astype(np.float64)
        i = np.clip(v, 0, 4087).astype(np.int64)
        if g == 1.0:
            y = v * (65535.0 / 4087.0)
        else:
            table = np.clip(((np.arange(4088) / 4087.0) ** (1.0 / g) * 65535.0), 0, 65535).astype(np.int64)
            y = table[i] * (65535.0 / 65535.0)
        y = np.where(v <= 0, 0.0, np.where(v >= 4087, 65535.0, y))
        res[:, c] = np.floor(y + 0.5).astype(np.int64)
    return res


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    w, h, mx = int(parts[1]), int(parts[2]), int(parts[3])
    body = parts[4]
    dt = ">u2" if mx > 255 else "u1"
    return np.frombuffer(body, dtype=dt, count=w * h * 3).reshape(h, w, 3).astype(np.int64), mx


def psnr(ref_path, w, h, values):
    """PSNR in the 12-bit range of values (h*w lines of 16-bit r g b) against a 16-bit PPM."""
    ref, _ = read_ppm(ref_path)
    ours = np.array(values, dtype=np.int64).reshape(h, w, 3)
    ref = ref[:h, :w]
    a = np.minimum(ours >> 4, 4095).astype(np.float64)
    b = np.minimum(ref >> 4, 4095).astype(np.float64)
    mse = np.mean((a - b) ** 2)
    return 99.0 if mse == 0 else 10 * math.log10(4095.0 ** 2 / mse)


def main():
    mode = sys.argv[1]
    if mode == "tables":
        t = tables(json.load(sys.stdin))
        for c in range(3):
            print(" ".join(map(str, t[c].tolist())))
    elif mode == "nn":
        vals = list(map(int, sys.stdin.read().split()))
        w, h = vals[0], vals[1]
        out = nn(w, h, vals[2:2 + w * h])
        for p in out.reshape(-1, 3):
            print(*p.tolist())
    elif mode == "colour":
        for p in colour(json.load(sys.stdin)):
            print(*p.tolist())
    elif mode == "develop":
        for p in develop(json.load(sys.stdin)):
            print(*p.tolist())
    elif mode == "ppm":
        ref, _ = read_ppm(sys.argv[2])
        for row in ref.reshape(-1, 3):
            print(*row.tolist())
    else:
        raise SystemExit("unknown mode")


if __name__ == "__main__":
    main()
