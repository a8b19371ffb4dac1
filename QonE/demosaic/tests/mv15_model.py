#!/usr/bin/env python3
"""Independent model of the MV15 pair (preprocess 17 -> 4001, demosaic
4001 -> 4010), for the node's tests.

usage: mv15_model.py IN.json OUT.json

IN is a list of cases {"w", "h", "code", "T", "spread", "floor", "noise",
"samples"} (samples row by row, the whole image; code 0..3, or any other
value for a layout without Bayer phases). OUT is a list, per case, of two
flat lists of pixels row by row, seven words each: the MV15P pixels (blue,
green, red, flat, strength, hv, diag) and the MV1x pixels in the same
fields (their four trailing bytes are always zero and left out).

Each stage reads its input through a line window that, beyond the image,
repeats the outermost two columns and lines alternately (column -1 takes
column 1, -2 takes 0, w takes w - 2, ...), so the demosaic sees the
preprocess output of the image itself, reflected, not pixels the
preprocess computed outside the image.

Where the description allows two readings, the alternative is selectable
(READINGS below) so that a test can tell which one the C++ takes:
  rules_need_gap  - with g < 1 (o < 1 at a green site), the class rules
                    run only when the diagonal gap is at least 1; else
                    they run whatever the gap.
  strength_mix    - "(9 - k) x sum25 / 25": "product" divides
                    (9 - k) x sum25 by 25, "mean" multiplies sum25 / 25.
  th_scale        - "x 4095 / 255": "product" multiplies by 4095 then
                    divides by 255, "ratio" multiplies by 4095 / 255 = 16.
  est_strength    - the strength in the estimate's threshold: "refreshed"
                    (after the refresh) or "input" (the MV15P byte).
"""
import json
import sys

from model_integers import reflect, tdiv

READINGS = {
    'rules_need_gap': False,
    'strength_mix': 'product',
    'th_scale': 'product',
    'est_strength': 'refreshed',
}

BLUE, GREEN, RED = 0, 1, 2


def phase_of(code, x, y):
    site = ((y & 1) << 1) | (x & 1)
    if 0 <= code <= 3:
        return site ^ code
    if 4 <= code <= 7:
        return (site ^ (code - 4)) + 4
    if 8 <= code <= 11:
        return (site ^ (code - 8)) + 8
    return -1


def gap(p, q):
    return max(min(p) - max(q), min(q) - max(p))


def depth(p, q):
    """How far the range of p lies inside the range of q."""
    return min(max(q) - max(p), min(p) - min(q))


def up(t):
    return min(128 + t, 255)


def down(t):
    return max(128 - t, 1)


# ---- preprocess ---------------------------------------------------------------


def rules_mid(px, NW, NE, SW, SE):
    """Class rules for a step of 1..64."""
    gc = gap((NW, SW), (NE, SE))
    gr = gap((NW, NE), (SW, SE))
    d1 = depth((NW, SE), (NE, SW))
    d2 = depth((NE, SW), (NW, SE))
    if gc >= 1:
        px[5] = up(gc)
    elif gr >= 1:
        px[5] = down(gr)
    elif d1 >= 1:
        px[6] = up(d1)
    elif d2 >= 1:
        px[6] = down(d2)


def rules_big(px, NW, NE, SW, SE):
    """Class rules for a step of 65 or more."""
    gc = gap((NW, SW), (NE, SE))
    gr = gap((NW, NE), (SW, SE))
    d1 = depth((NW, SE), (NE, SW))
    d2 = depth((NE, SW), (NW, SE))
    if gc >= 64:
        px[5] = up(gc)
    elif gc < 1 and gr >= 64:
        px[5] = down(gr)
    elif gc < 1 and gr < 1 and d1 >= 64:
        px[6] = up(d1)
    elif gc < 1 and gr < 1 and d1 < 1 and d2 >= 64:
        px[6] = down(d2)
    else:
        v = 128 + abs((NW + SW) - (NE + SE)) - abs((NW + NE) - (SW + SE))
        px[5] = min(max(v, 65), 191)


def preprocess(samples, w, h, code, T):
    def S(x, y):
        return samples[reflect(y, h) * w + reflect(x, w)]

    def tol(v):
        return tdiv(T * v, 4095) + tdiv(T, 4)

    out = []
    for y in range(h):
        for x in range(w):
            ph = phase_of(code, x, y)
            v = S(x, y)
            px = [v, v, v, 1, 0, 128, 128]
            out.append(px)
            if ph not in (0, 1, 2, 3):
                continue
            N, S_, W, E = S(x, y - 1), S(x, y + 1), S(x - 1, y), S(x + 1, y)
            NW, NE, SW, SE = S(x - 1, y - 1), S(x + 1, y - 1), S(x - 1, y + 1), S(x + 1, y + 1)
            diag = (NW, NE, SW, SE)
            if ph in (0, 3):
                greens = (N, S_, W, E)
                if max(diag) - min(diag) <= tol(NW) and max(greens) - min(greens) <= tol(N):
                    px[GREEN] = tdiv(N + S_ + W + E, 4)
                    px[BLUE if ph == 0 else RED] = tdiv(NW + NE + SW + SE, 4)
                    continue
                px[3] = 0
                g = gap((N, S_), (W, E))
                if g < 1:
                    q = gap((NW, SE), (NE, SW))
                    if q >= 1:
                        px[4] = min(q, 255)
                    if q >= 1 or not READINGS['rules_need_gap']:
                        t1 = depth((N, S_), (W, E))
                        t2 = depth((W, E), (N, S_))
                        t3 = gap((N, E), (W, S_))
                        t4 = gap((N, W), (E, S_))
                        if t1 >= 1:
                            px[5] = up(t1)
                        elif t2 >= 1:
                            px[5] = down(t2)
                        elif t3 >= 1:
                            px[6] = up(t3)
                        elif t4 >= 1:
                            px[6] = down(t4)
                elif g <= 64:
                    px[4] = g
                    rules_mid(px, NW, NE, SW, SE)
                else:
                    px[4] = min(g, 255)
                    rules_big(px, NW, NE, SW, SE)
            else:
                Gc = v
                row = RED if ph == 1 else BLUE
                col = BLUE if ph == 1 else RED
                r = tdiv(abs(N - W), 4) + tol(Gc)
                if (max(diag) - min(diag) <= tol(NW) and abs(N - S_) <= tol(N) and abs(W - E) <= tol(W)
                        and Gc - r <= NW <= Gc + r):
                    px[GREEN] = tdiv(NW + NE + SW + SE + 4 * Gc, 8)
                    px[row] = tdiv(W + E, 2)
                    px[col] = tdiv(N + S_, 2)
                    continue
                px[3] = 0
                o = max(Gc - max(diag), min(diag) - Gc)
                if o < 1:
                    q = gap((NW, SE), (NE, SW))
                    if q >= 1:
                        px[4] = min(q, 255)
                    if q >= 1 or not READINGS['rules_need_gap']:
                        t1 = depth((NW, Gc, SE), (NE, SW))
                        t2 = depth((NE, Gc, SW), (NW, SE))
                        gc = gap((NW, SW), (NE, SE))
                        gr = gap((NW, NE), (SW, SE))
                        if t1 >= 1:
                            px[6] = up(t1)
                        elif t2 >= 1:
                            px[6] = down(t2)
                        elif gc >= 1:
                            px[5] = up(gc)
                        elif gr >= 1:
                            px[5] = down(gr)
                elif o <= 64:
                    px[4] = o
                    rules_mid(px, NW, NE, SW, SE)
                else:
                    px[4] = min(o, 255)
                    rules_big(px, NW, NE, SW, SE)
    return out


# ---- demosaic -----------------------------------------------------------------


def estimate(samples, c, strength, spread, floor):
    """The robust colour difference of eight (a, b) samples."""
    d = [a - b for a, b in samples]
    m8 = tdiv(sum(d), 8)
    th = spread
    if strength > 0 and abs(m8) < 511:
        p = tdiv(strength * (511 - abs(m8)), 511)
        th += tdiv(p * 4095, 255) if READINGS['th_scale'] == 'product' else p * tdiv(4095, 255)
    if max(d) - min(d) < th:
        return m8
    cf = max(c, floor)
    dn = [tdiv(d[i] * cf, max(samples[i][1], floor)) for i in range(8)]
    if max(d) == min(d):
        hi, lo = 0, 7
    else:
        hi, lo = d.index(max(d)), d.index(min(d))
    six = [dn[i] for i in range(8) if i not in (hi, lo)]
    if max(six) - min(six) < th:
        return tdiv(sum(six), 6)
    four = sorted(six)[1:5]
    s4 = sum(four)
    if max(four) - min(four) < th:
        return tdiv(s4, 4)
    return tdiv(s4 - max(four) - min(four), 2)


def blend(c, hset, vset, hv, strength, spread, floor):
    xh = c + estimate(hset, c, strength, spread, floor)
    xv = c + estimate(vset, c, strength, spread, floor) if hv != 0 else 0
    return tdiv(xh * (256 - hv) + xv * hv, 256)


def clamp16(v):
    return min(max(v, 0), 65535)


def demosaic(pre, w, h, code, spread, floor, L):
    # The input with its two-pixel reflected border, line by line.
    rows = [[pre[reflect(y, h) * w + reflect(x, w)] for x in range(-2, w + 2)] for y in range(-2, h + 2)]
    out = []
    for y in range(h):
        for x in range(w):
            ph = phase_of(code, x, y)
            me = rows[y + 2][x + 2]
            px = list(me)

            def ch(dx, dy, k):
                return rows[y + 2 + dy][x + 2 + dx][k]

            if ph in (0, 3):
                own = RED if ph == 0 else BLUE
                opp = BLUE if ph == 0 else RED
            elif ph in (1, 2):
                row = RED if ph == 1 else BLUE
                col = BLUE if ph == 1 else RED

            if L >= 1 and ph in (0, 1, 2, 3):
                # Noise step.
                if ph in (0, 3):
                    k_ = own
                    offs = [(-2, 0), (2, 0), (0, -2), (0, 2), (-2, -2), (2, -2), (-2, 2), (2, 2)]
                else:
                    k_ = GREEN
                    offs = [(-1, -1), (1, -1), (-1, 1), (1, 1), (-2, 0), (2, 0), (0, -2), (0, 2)]
                z = me[k_]
                nb = [ch(dx, dy, k_) for dx, dy in offs]
                close = [n for n in nb if -L < z - n < L]
                if close:
                    px[k_] = tdiv(z + sum(close), len(close) + 1)
                elif me[3] and (all(z > n for n in nb) or all(z < n for n in nb)):
                    px[k_] = tdiv(sum(nb), 8)
                # Flat-area smoothing.
                if all(ch(dx, dy, 3) for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                    if ph in (0, 3):
                        offs = [(-2, -1), (2, -1), (-2, 1), (2, 1), (-1, -2), (1, -2), (-1, 2), (1, 2)]
                        px[GREEN] = tdiv(sum(ch(dx, dy, GREEN) for dx, dy in offs) + 8 * px[GREEN], 16)
                    else:
                        roffs = [(-1, 0), (1, 0), (-1, -2), (1, -2), (-1, 2), (1, 2)]
                        coffs = [(0, -1), (0, 1), (-2, -1), (-2, 1), (2, -1), (2, 1)]
                        px[row] = tdiv(sum(ch(dx, dy, row) for dx, dy in roffs), 6)
                        px[col] = tdiv(sum(ch(dx, dy, col) for dx, dy in coffs), 6)
            if me[3]:
                out.append(px)
                continue
            # Refreshed classes and strength.
            hv16 = [ch(dx, dy, 5) for dy in (-1, 0, 1, 2) for dx in (-1, 0, 1, 2)]
            dg16 = [ch(dx, dy, 6) for dy in (-1, 0, 1, 2) for dx in (-1, 0, 1, 2)]
            hv = tdiv(sum(hv16) - max(hv16) - min(hv16), 14)
            dg = tdiv(sum(dg16) - max(dg16) - min(dg16), 14)
            if abs(hv - 128) < abs(dg - 128):
                hv = 128
            else:
                dg = 128
            st25 = [ch(dx, dy, 4) for dy in range(-2, 3) for dx in range(-2, 3)]
            big = [s for s in st25 if s > 40]
            k = len(big)
            sum25 = sum(st25)
            if k < 6:
                st = tdiv(sum25, 25)
            else:
                avg = tdiv(sum(big), k)
                if k <= 8:
                    if READINGS['strength_mix'] == 'product':
                        part = tdiv((9 - k) * sum25, 25)
                    else:
                        part = (9 - k) * tdiv(sum25, 25)
                    st = tdiv(part + (k - 5) * avg, 4)
                else:
                    st = avg
            px[4], px[5], px[6] = st, hv, dg
            if ph not in (0, 1, 2, 3):
                out.append(px)
                continue
            est_st = st if READINGS['est_strength'] == 'refreshed' else me[4]

            if ph in (0, 3):
                X = lambda dx, dy: ch(dx, dy, own)  # noqa: E731
                G = lambda dx, dy: ch(dx, dy, GREEN)  # noqa: E731
                O = lambda dx, dy: ch(dx, dy, opp)  # noqa: E731
                c = px[own]
                GH = [(G(-1, -2), X(0, -2)), (G(1, -2), X(0, -2)), (G(-1, 0), X(-2, 0)), (G(-1, 0), X(0, 0)),
                      (G(1, 0), X(0, 0)), (G(1, 0), X(2, 0)), (G(-1, 2), X(0, 2)), (G(1, 2), X(0, 2))]
                GV = [(G(0, -1), X(0, -2)), (G(-2, -1), X(-2, 0)), (G(0, -1), X(0, 0)), (G(2, -1), X(2, 0)),
                      (G(-2, 1), X(-2, 0)), (G(0, 1), X(0, 0)), (G(2, 1), X(2, 0)), (G(0, 1), X(0, 2))]
                g = blend(c, GH, GV, hv, est_st, spread, floor)
                OH = [(O(-1, -1), G(-2, -1)), (O(-1, -1), G(0, -1)), (O(1, -1), G(0, -1)), (O(1, -1), G(2, -1)),
                      (O(-1, 1), G(-2, 1)), (O(-1, 1), G(0, 1)), (O(1, 1), G(0, 1)), (O(1, 1), G(2, 1))]
                OV = [(O(-1, -1), G(-1, -2)), (O(1, -1), G(1, -2)), (O(-1, -1), G(-1, 0)), (O(1, -1), G(1, 0)),
                      (O(-1, 1), G(-1, 0)), (O(1, 1), G(1, 0)), (O(-1, 1), G(-1, 2)), (O(1, 1), G(1, 2))]
                o = blend(g, OH, OV, hv, est_st, spread, floor)
                px[GREEN] = clamp16(g)
                px[opp] = clamp16(o)
            else:
                G = lambda dx, dy: ch(dx, dy, GREEN)  # noqa: E731
                K = lambda dx, dy: ch(dx, dy, col)  # noqa: E731
                R = lambda dx, dy: ch(dx, dy, row)  # noqa: E731
                c = px[GREEN]
                KH = [(K(-2, -1), G(-1, -1)), (K(0, -1), G(-1, -1)), (K(0, -1), G(1, -1)), (K(2, -1), G(1, -1)),
                      (K(-2, 1), G(-1, 1)), (K(0, 1), G(-1, 1)), (K(0, 1), G(1, 1)), (K(2, 1), G(1, 1))]
                KV = [(K(0, -1), G(0, -2)), (K(-2, -1), G(-2, 0)), (K(0, -1), G(0, 0)), (K(2, -1), G(2, 0)),
                      (K(-2, 1), G(-2, 0)), (K(0, 1), G(0, 0)), (K(2, 1), G(2, 0)), (K(0, 1), G(0, 2))]
                RH = [(R(-1, -2), G(0, -2)), (R(1, -2), G(0, -2)), (R(-1, 0), G(-2, 0)), (R(-1, 0), G(0, 0)),
                      (R(1, 0), G(0, 0)), (R(1, 0), G(2, 0)), (R(-1, 2), G(0, 2)), (R(1, 2), G(0, 2))]
                RV = [(R(-1, -2), G(-1, -1)), (R(1, -2), G(1, -1)), (R(-1, 0), G(-1, -1)), (R(1, 0), G(1, -1)),
                      (R(-1, 0), G(-1, 1)), (R(1, 0), G(1, 1)), (R(-1, 2), G(-1, 1)), (R(1, 2), G(1, 1))]
                px[col] = clamp16(blend(c, KH, KV, hv, est_st, spread, floor))
                px[row] = clamp16(blend(c, RH, RV, hv, est_st, spread, floor))
            out.append(px)
    return out


def run(case):
    w, h, code = case['w'], case['h'], case['code']
    pre = preprocess(case['samples'], w, h, code, case.get('T', 150))
    mv = demosaic(pre, w, h, code, case.get('spread', 200), case.get('floor', 256), case.get('noise', 0))
    return [[v for p in pre for v in p], [v for p in mv for v in p]]


def main():
    if len(sys.argv) > 3:
        for kv in sys.argv[3:]:
            key, val = kv.split('=')
            READINGS[key] = val == '1' if key == 'rules_need_gap' else val
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    result = [run(c) for c in cases]
    with open(sys.argv[2], 'w') as f:
        json.dump(result, f)


if __name__ == '__main__':
    main()
