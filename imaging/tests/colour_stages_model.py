#!/usr/bin/env python3
"""Independent numpy models of the pipeline's stages on colour lines.

colour_stages_model.py STAGE W H SPP MODE [P0 P1 ...] < IN > OUT
colour_stages_model.py batch < LIST   (one case a line: IN OUT STAGE W H SPP MODE [P...])

IN is H*W*SPP little-endian unsigned 16-bit samples, OUT the stage's output
lines in the same form (SPP of the output: 4 for DGC's input gives 5, AVGC's
5 gives 4). MODE is the colour-mode byte (5: luminance mode). P are the
parameter words (strength block of DGC, NoiseCut's five words, SmartSharp's
nine).
"""
import sys

import numpy as np


def tdiv(a, b):
    """Integer division truncating toward zero."""
    a = np.asarray(a, dtype=np.int64)
    b = np.asarray(b, dtype=np.int64)
    q = np.abs(a) // np.abs(b)
    return np.where((a < 0) != (b < 0), -q, q)


def shifted(img, dy, dx, rows="clamp", cols="clamp"):
    """img[y + dy, x + dx] for every pixel, edges clamped."""
    h, w = img.shape[:2]
    ys = np.clip(np.arange(h) + dy, 0, h - 1)
    xs = np.clip(np.arange(w) + dx, 0, w - 1)
    return img[ys][:, xs]


def olnoisecut(img):
    taps = [3495, 564, -492, 348, -225, 112]
    h, w, _ = img.shape
    out = img.copy()
    if w >= 11:
        acc = taps[0] * img[:, 5:w - 5, :3]
        for k in range(1, 6):
            acc = acc + taps[k] * (img[:, 5 - k:w - 5 - k, :3] + img[:, 5 + k:w - 5 + k, :3])
        out[:, 5:w - 5, :3] = np.clip(tdiv(acc, 4109), 0, 65535)
    hor = out.copy()
    res = hor.copy()
    if w >= 11:
        acc = np.zeros((h, w - 10, 3), dtype=np.int64)
        for k in range(-5, 6):
            ys = np.clip(np.arange(h) + k, 0, h - 1)
            acc = acc + taps[abs(k)] * hor[ys][:, 5:w - 5, :3]
        res[:, 5:w - 5, :3] = np.clip(tdiv(acc, 4109), 0, 65535)
    return res


def blend(c, new, s):
    diff = new - c
    up = c + tdiv(s * diff + 254, 255)
    down = c - tdiv(254 - s * diff, 255)
    r = np.where(diff > 0, up, np.where(diff < 0, down, c))
    r = np.where(s >= 255, new, r)
    return np.where(s <= 0, c, r)


def noisecut(img, p):
    strength, rng, neg, factor, thr = p[:5]
    a = int(np.clip(rng * 12261 // 255 if rng >= 0 else -((-rng * 12261) // 255), 1, 12261))
    div = int(np.clip(neg, 1, 255))
    b = int(np.clip(thr * 4087 // 255 if thr >= 0 else -((-thr * 4087) // 255), 1, 4087))
    c = img[:, :, :3]
    h, w = c.shape[:2]
    z = lambda: np.zeros((h, w), dtype=np.int64)
    P, Q, I, J, F = z(), z(), z(), z(), z()
    Pk = np.zeros((h, w, 3), dtype=np.int64)
    Qk, Ik, Jk = Pk.copy(), Pk.copy(), Pk.copy()
    wmin = np.full((h, w), 12261, dtype=np.int64)
    for dy in range(-3, 4):
        for dx in range(-3, 4):
            n = shifted(c, dy, dx)
            d = np.abs(n - c)
            wt = tdiv(a - d.sum(axis=2), 4)
            pos = wt >= 1
            P += np.where(pos, wt, 0)
            Pk += np.where(pos[..., None], n * wt[..., None], 0)
            negm = wt < 0
            Q += np.where(negm, -wt, 0)
            Qk += np.where(negm[..., None], n * (-wt)[..., None], 0)
            if factor > 0:
                dmax = d.max(axis=2)
                big = dmax > b
                F += big
                if abs(dy) <= 1 and abs(dx) <= 1:
                    w2 = tdiv(b - dmax + 4087, 16)
                    take = big & (w2 > 0)
                    I += take
                    Ik += np.where(take[..., None], n, 0)
                    J += np.where(take, w2, 0)
                    Jk += np.where(take[..., None], n * w2[..., None], 0)
                    wmin = np.where(take, np.minimum(wmin, w2), wmin)
    impulse = (J >= 1) & (F >= 43)
    s_imp = np.clip(tdiv((F - 43) * factor, 3), 0, 255)
    Dimp = J - wmin * I
    safeI = np.maximum(I, 1)
    safeD = np.where(Dimp < 1, 1, Dimp)
    new_imp = np.where((Dimp < 1)[..., None], tdiv(Ik, safeI[..., None]),
                       tdiv(Jk - wmin[..., None] * Ik, safeD[..., None]))
    q = tdiv(P, 4)
    scale = Q > q
    safeQ = np.maximum(Q, 1)
    Qks = np.where(scale[..., None], tdiv(q[..., None] * Qk, safeQ[..., None]), Qk)
    Qs = np.where(scale, q, Q)
    D = P - tdiv(Qs, div)
    safe = np.where(D < 1, 1, D)
    new_avg = tdiv(Pk - tdiv(Qks, div), safe[..., None])
    new_avg = np.where((D < 1)[..., None], c, new_avg)
    new = np.clip(np.where(impulse[..., None], new_imp, new_avg), 0, 65535)
    s = np.where(impulse, s_imp, np.where(D < 1, 0, strength))
    out = img.copy()
    out[:, :, :3] = blend(c, new, s[..., None])
    return out


def cc(img, mode):
    h, w, spp = img.shape
    luma = spp == 4 and mode == 5
    if luma:
        cb = img[:, :, 1].astype(np.int16).astype(np.int64)
        cr = img[:, :, 2].astype(np.int16).astype(np.int64)
    else:
        bb, gg, rr = (img[:, :, k].astype(np.float64) for k in range(3))
        cb = np.trunc(0.5 * bb - 0.33126 * gg - 0.16874 * rr).astype(np.int64)
        cr = np.trunc(0.5 * rr - 0.41869 * gg - 0.08131 * bb).astype(np.int64)
    y = np.arange(h)
    up = np.where(y == 0, np.minimum(y + 1, h - 1), y - 1)
    down = np.where(y == h - 1, np.maximum(y - 1, 0), y + 1)
    x = np.arange(w)
    left = np.clip(np.where(x == 0, 1, x - 1), 0, w - 1)
    right = np.clip(np.where(x == w - 1, w - 2, x + 1), 0, w - 1)
    ccb, ccr = cb, cr
    ncl = np.zeros((h, w), dtype=np.int64)
    sums = [np.zeros((h, w), dtype=np.int64) for _ in range(4)]
    for ry in (up, y, down):
        for rx in (left, x, right):
            if ry is y and rx is x:
                continue
            nb = cb[ry][:, rx]
            nr = cr[ry][:, rx]
            close = (np.abs(nb - ccb) + np.abs(nr - ccr)) < 170
            ncl += close
            sums[0] += np.where(close, nb, 0)
            sums[1] += np.where(close, nr, 0)
            sums[2] += np.where(close, 0, nb)
            sums[3] += np.where(close, 0, nr)
    many = ncl >= 4
    mcb = np.where(many, tdiv(sums[0], np.maximum(ncl, 1)), tdiv(sums[2], np.maximum(8 - ncl, 1)))
    mcr = np.where(many, tdiv(sums[1], np.maximum(ncl, 1)), tdiv(sums[3], np.maximum(8 - ncl, 1)))
    out = img.copy()
    if luma:
        out[:, :, 1] = mcb.astype(np.int16).astype(np.uint16)
        out[:, :, 2] = mcr.astype(np.int16).astype(np.uint16)
        return out
    bb, gg, rr = (img[:, :, k].astype(np.float64) for k in range(3))
    yv = np.trunc(0.299 * rr + 0.587 * gg + 0.114 * bb)
    rnd = lambda v: np.clip(np.floor(v + 0.5), 0, 65535).astype(np.int64)
    out[:, :, 0] = rnd(yv + 1.772 * mcb)
    out[:, :, 1] = rnd(yv - 0.34414 * mcb - 0.71414 * mcr)
    out[:, :, 2] = rnd(yv + 1.402 * mcr)
    return out


def details(ch):
    box = np.zeros(ch.shape, dtype=np.int64)
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            box += shifted(ch, dy, dx)
    return np.clip(ch - tdiv(box - ch, 24), -32768, 32767)


def response(p, d, nbrs):
    S, _, t1, t2, k1, k3, L, sn, _ = p
    srt = np.sort(nbrs, axis=0)
    big, small = srt[6], srt[1]
    consider = np.abs(d) > t1
    fold_pos = consider & (d > 0) & (d > big)
    fold_neg = consider & (d < 0) & (d < small)
    dpos = np.where(d - big < L, big, np.maximum(-d, 2 * big - d + L))
    dneg = np.where(small - d < L, small, np.minimum(-d, 2 * small - d - L))
    dp = np.where(fold_pos, dpos, np.where(fold_neg, dneg, d))
    folded = fold_pos | fold_neg
    a = np.where(folded, np.where(d > 0, dp, -dp), np.abs(d))
    neg = dp < 0
    st = np.where(neg & (sn >= 0), sn, S)
    k2 = tdiv(st * (t2 - t1), 256)
    r1 = tdiv((a - t1) * k1, 256)
    r1 = np.where(neg, -r1, r1)
    r1 = np.clip(r1, -np.abs(a), np.abs(a))
    r2 = tdiv((a - t1) * st, 256)
    r2 = np.where(neg, -r2, r2)
    r3 = tdiv((a - t2) * k3, 256) + k2
    r3 = np.where(r3 < 1, 0, np.where(neg, -r3, r3))
    r = np.where(a <= t1, r1, np.where(a <= t2, r2, r3))
    return np.where(a <= 0, dp, r)


def smartsharp(img, mode, p):
    h, w, spp = img.shape
    p = list(p)
    p[8] = int(np.clip(p[8], 0, 256))
    luma = spp == 4 and mode == 5
    chans = [3] if luma else [0, 1, 2]
    out = img.copy()
    rs = []
    for c in chans:
        d = details(img[:, :, c])
        offs = [(-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1)]
        nbrs = np.stack([shifted(d, dy, dx) for dy, dx in offs])
        rs.append(response(p, d, nbrs))
    mw = p[8]
    if not luma and mw > 0:
        tot = rs[0] + rs[1] + rs[2]
        rs = [tdiv(3 * (256 - mw) * r + mw * tot, 768) for r in rs]
    for c, r in zip(chans, rs):
        out[:, :, c] = np.clip(img[:, :, c] + r, 0, 65535)
    return out


def sqrt_table():
    i = np.arange(4088, dtype=np.float64)
    return np.floor(4087.0 * np.sqrt(i / 4087.0) + 0.5).astype(np.int64)


def dgc(img, k):
    h, w, _ = img.shape
    y = tdiv(3 * img[:, :, 2] + 6 * img[:, :, 1] + img[:, :, 0], 10)
    out = np.zeros((h, w, 5), dtype=np.int64)
    out[:, :, :4] = img
    if k <= 0:
        out[:, :, 4] = y
        return out
    out[:, :, 4] = img[:, :, 3]
    if w < 3:
        return out
    t = np.where(y > 4087, 4087, sqrt_table()[np.minimum(y, 4087)])
    s = np.zeros((h, w), dtype=np.int64)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            s += shifted(t, dy, dx)
    a = tdiv(tdiv((s - t) * t, 8), 4087)
    v = np.clip(tdiv(a * k + (255 - k) * y, 255), 0, 65535)
    out[:, 1:w - 1, 4] = v[:, 1:w - 1]
    return out


def avgc(img):
    diff = img[:, :, 3] - img[:, :, 4]
    box = np.zeros(diff.shape, dtype=np.int64)
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            box += shifted(diff, dy, dx)
    d = tdiv(box, 25)
    out = np.zeros(img.shape[:2] + (4,), dtype=np.int64)
    out[:, :, :3] = np.clip(img[:, :, :3] + d[..., None], 0, 65535)
    out[:, :, 3] = img[:, :, 4]
    return out


def run(stage, w, h, spp, mode, p, data):
    raw = np.frombuffer(data, dtype="<u2")
    img = raw.reshape(h, w, spp).astype(np.int64)
    if stage == "olnoisecut":
        out = olnoisecut(img)
    elif stage == "noisecut":
        out = noisecut(img, p)
    elif stage == "cc":
        out = cc(img, mode)
    elif stage == "smartsharp":
        out = smartsharp(img, mode, p)
    elif stage == "dgc":
        out = dgc(img, p[0])
    elif stage == "avgc":
        out = avgc(img)
    else:
        sys.exit("unknown stage " + stage)
    return np.asarray(out, dtype=np.int64).astype("<u2").tobytes()


def main():
    if sys.argv[1] == "batch":
        for line in sys.stdin:
            f = line.split()
            if not f:
                continue
            with open(f[0], "rb") as src:
                data = src.read()
            out = run(f[2], *(int(v) for v in f[3:7]), [int(v) for v in f[7:]], data)
            with open(f[1], "wb") as dst:
                dst.write(out)
        return
    w, h, spp, mode = (int(v) for v in sys.argv[2:6])
    p = [int(v) for v in sys.argv[6:]]
    sys.stdout.buffer.write(run(sys.argv[1], w, h, spp, mode, p, sys.stdin.buffer.read()))


if __name__ == "__main__":
    main()
