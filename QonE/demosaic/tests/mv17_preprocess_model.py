#!/usr/bin/env python3
"""Independent model of the MV17 preprocess, for the node's tests.

usage: mv17_preprocess_model.py IN.json OUT.json

IN is a list of cases {"w", "h", "code", "noise", "samples"} (samples row
by row, the whole image). OUT is a list, per case, of the pixels row by row,
each [blue, green, red, sample, flat, strength, hv, diag].

Beyond the image the line window repeats the outermost two columns and
lines alternately: column -1 takes column 1, -2 takes 0, w takes w - 2 ...
"""
import json
import sys

from model_integers import reflect, tdiv


def pair_gap(a1, a2, b1, b2):
    if a2 > b1:
        return min(a1, a2) - max(b1, b2)
    return min(b1, b2) - max(a1, a2)


def separation(a, b):
    return max(min(a) - max(b), min(b) - max(a))


def up(m):
    return min(128 + m, 255)


def down(m):
    return max(128 - m, 1)


def spread(vals):
    return max(vals) - min(vals)


def step6(px, s, U, D, L, E, NW, NE, SW, SE):
    """The decision for a large gap: sets px['hv'] or px['diag']."""
    h = pair_gap(NW, SW, NE, SE)
    if h >= 64:
        px['hv'] = up(h)
        return
    if h <= 0:
        v = pair_gap(NW, NE, SW, SE)
        if v >= 64:
            px['hv'] = down(v)
            return
        if 1 <= v <= 63:
            h = -v
        if v <= 0:
            m = enclosure_by([NW, SE], [NE, SW])
            if m >= 64:
                px['diag'] = up(m)
                return
            if m <= 0:
                m = enclosure_by([NE, SW], [NW, SE])
                if m >= 64:
                    px['diag'] = down(m)
                    return
    e = 31 * h - abs(2 * s - U - D) + abs(2 * s - L - E)
    px['hv'] = min(max(tdiv(e, 32) + 128, 1), 255)


def enclosure_by(b, a):
    """How far the range of the set a reaches beyond that of b on both sides."""
    return min(max(a) - max(b), min(b) - min(a))


def develop(w, h, code, noise, samples):
    n = max(noise, 16)

    def thr(v):
        return tdiv(n * v, 4095) + tdiv(n, 4)

    def S(x, y):
        return samples[reflect(y, h) * w + reflect(x, w)]

    out = []
    for y in range(h):
        for x in range(w):
            c = code ^ ((y & 1) * 2 + (x & 1)) if 0 <= code <= 3 else 99
            s = S(x, y)
            words = [s, s, s, s]
            px = {'flat': 1, 'gap': 0, 'hv': 128, 'diag': 128}
            U, D, L, E = S(x, y - 1), S(x, y + 1), S(x - 1, y), S(x + 1, y)
            NW, NE, SW, SE = S(x - 1, y - 1), S(x + 1, y - 1), S(x - 1, y + 1), S(x + 1, y + 1)
            diag = [NW, NE, SW, SE]
            if c in (0, 3):
                words[1] = tdiv(U + D + L + E, 4)
                words[0 if c == 0 else 2] = tdiv(NW + NE + SW + SE, 4)
                if spread(diag) <= thr(NW) and spread([U, D, L, E]) <= thr(U):
                    pass
                else:
                    px['flat'] = 0
                    gG = pair_gap(U, D, L, E)
                    if gG <= 0:
                        q = pair_gap(NW, SE, NE, SW)
                        if q > 0:
                            px['gap'] = min(q, 255)
                        m = enclosure_by([U, D], [L, E])
                        if m > 0:
                            px['hv'] = up(m)
                        else:
                            m = enclosure_by([L, E], [U, D])
                            if m > 0:
                                px['hv'] = down(m)
                            else:
                                q = pair_gap(U, E, L, D)
                                if q > 0:
                                    px['diag'] = up(q)
                                else:
                                    q = pair_gap(U, L, E, D)
                                    if q > 0:
                                        px['diag'] = down(q)
                    else:
                        gap_class(px, gG, s, U, D, L, E, NW, NE, SW, SE)
                    # second ring of the site's own colour
                    U2, D2, L2, E2 = S(x, y - 2), S(x, y + 2), S(x - 2, y), S(x + 2, y)
                    d = abs(px['hv'] - 128)
                    V3, H2, V2, H3 = [U2, s, D2], [L2, E2], [U2, D2], [L2, s, E2]
                    if enclosure_by(V3, H2) > d:
                        px['hv'] = up(enclosure_by(V3, H2))
                    elif enclosure_by(H3, V2) > d:
                        px['hv'] = down(enclosure_by(H3, V2))
                    elif separation(H2, V3) > d:
                        px['hv'] = up(separation(H2, V3))
                    elif separation(V2, H3) > d:
                        px['hv'] = down(separation(V2, H3))
            elif c in (1, 2):
                g = s
                hw, vw = (2, 0) if c == 1 else (0, 2)
                words[hw] = tdiv(L + E, 2)
                words[vw] = tdiv(U + D, 2)
                t = thr(g)
                u = tdiv(abs(U - L), 4)
                if (spread(diag) <= thr(NW) and abs(U - D) <= thr(U) and abs(L - E) <= thr(L)
                        and g - t - u <= NW <= g + t + u):
                    words[1] = tdiv(4 * g + NW + NE + SW + SE, 8)
                else:
                    px['flat'] = 0
                    o = max(g - max(diag), min(diag) - g)
                    if o <= 0:
                        q = pair_gap(NW, SE, NE, SW)
                        if q > 0:
                            px['gap'] = min(q, 255)
                        m1 = enclosure_by([NW, g, SE], [NE, SW])
                        m2 = enclosure_by([NE, g, SW], [NW, SE])
                        hh = pair_gap(NW, SW, NE, SE)
                        vv = pair_gap(NW, NE, SW, SE)
                        if m1 > 0:
                            px['diag'] = up(m1)
                        elif m2 > 0:
                            px['diag'] = down(m2)
                        elif hh > 0:
                            px['hv'] = up(hh)
                        elif vv > 0:
                            px['hv'] = down(vv)
                    else:
                        gap_class(px, o, g, U, D, L, E, NW, NE, SW, SE)
            out.append(words + [px['flat'], px['gap'], px['hv'], px['diag']])
    return out


def gap_class(px, gap, s, U, D, L, E, NW, NE, SW, SE):
    """A positive gap: the step strength, and by its size the test."""
    px['gap'] = min(gap, 255)
    if gap <= 64:
        small_gap(px, NW, NE, SW, SE)
    else:
        step6(px, s, U, D, L, E, NW, NE, SW, SE)


def small_gap(px, NW, NE, SW, SE):
    hh = pair_gap(NW, SW, NE, SE)
    if hh > 0:
        px['hv'] = up(hh)
        return
    vv = pair_gap(NW, NE, SW, SE)
    if vv > 0:
        px['hv'] = down(vv)
        return
    m = enclosure_by([NW, SE], [NE, SW])
    if m > 0:
        px['diag'] = up(m)
        return
    m = enclosure_by([NE, SW], [NW, SE])
    if m > 0:
        px['diag'] = down(m)


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    result = [develop(c['w'], c['h'], c['code'], c['noise'], c['samples']) for c in cases]
    with open(sys.argv[2], 'w') as f:
        json.dump(result, f)


if __name__ == '__main__':
    main()
