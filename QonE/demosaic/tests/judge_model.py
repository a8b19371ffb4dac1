#!/usr/bin/env python3
"""Independent model of the four direction judgements at one mosaic site.

Input JSON: {"cases": [[kind, strength, centre, up, down, left, right,
ul, ur, dl, dr], ...]} with kind 0 plain red/blue, 1 plain green,
2 flat red/blue, 3 flat green. Output JSON: one list per case
[result, diagonal, gap, flat, est1, est2, centre, branch] (estimates -1
when not written, centre the possibly changed centre, branch the rule that
decided: 1 flat; 10 + k quiet (15 + k at a green site), 20 + k edge, 30 + k strong, k the rule's
place, 4 for the fall-through).
"""
import json
import sys


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def gap(p, q):
    return max(min(q) - max(p), min(p) - max(q))


def enclosure(p, q):
    return min(max(q) - max(p), min(p) - min(q))


def up_code(v):
    return min(128 + v, 255)


def down_code(v):
    return max(128 - v, 1)


def flat_threshold(s, v):
    return tdiv(s * v, 4087) + tdiv(s, 4)


def within(values, t):
    return all(-t <= a - b <= t for a in values for b in values)


def judge(kind, s, c, u, d, l, r, ul, ur, dl, dr):
    green = kind in (1, 3)
    flatv = kind in (2, 3)
    diag, gs, flag, e1, e2 = 128, 0, 0, -1, -1
    if flatv:
        if not green:
            if within([ul, ur, dl, dr], flat_threshold(s, ul)) and within([u, d, l, r], flat_threshold(s, u)):
                return [128, 128, 0, 1, (u + d + l + r) // 4, (ul + ur + dl + dr) // 4, c, 1]
        else:
            if (within([ul, ur, dl, dr], flat_threshold(s, ul)) and abs(u - d) <= flat_threshold(s, u)
                    and abs(l - r) <= flat_threshold(s, l)
                    and abs(ul - c) <= flat_threshold(s, c) + abs(u - l) // 4):
                nc = (ul + 4 * c + ur + dl + dr) // 8
                return [128, 128, 0, 1, (l + r) // 2, (u + d) // 2, nc, 1]
    M, A, L, R, T, B = [ul, dr], [ur, dl], [ul, dl], [ur, dr], [ul, ur], [dl, dr]
    if green:
        g = max(min(ul, ur, dl, dr) - c, c - max(ul, ur, dl, dr))
    else:
        g = gap([u, d], [l, r])
    res = 128
    br = 0
    if g <= 0:
        br = 14
        if gap(M, A) > 0:
            gs = min(gap(M, A), 255)
        if not green:
            if enclosure([u, d], [l, r]) >= 1:
                res = up_code(enclosure([u, d], [l, r]))
                br = 10
            elif enclosure([l, r], [u, d]) >= 1:
                res = down_code(enclosure([l, r], [u, d]))
                br = 11
            elif gap([u, r], [d, l]) >= 1:
                diag = up_code(gap([u, r], [d, l]))
                br = 12
            elif gap([u, l], [d, r]) >= 1:
                diag = down_code(gap([u, l], [d, r]))
                br = 13
        else:
            if enclosure([ul, c, dr], A) >= 1:
                diag = up_code(enclosure([ul, c, dr], A))
                br = 15
            elif enclosure([ur, c, dl], M) >= 1:
                diag = down_code(enclosure([ur, c, dl], M))
                br = 16
            elif gap(L, R) >= 1:
                res = up_code(gap(L, R))
                br = 17
            elif gap(T, B) >= 1:
                res = down_code(gap(T, B))
                br = 18
    elif g <= 64:
        gs = g
        br = 24
        if gap(L, R) >= 1:
            res = up_code(gap(L, R))
            br = 20
        elif gap(T, B) >= 1:
            res = down_code(gap(T, B))
            br = 21
        elif enclosure(M, A) >= 1:
            diag = up_code(enclosure(M, A))
            br = 22
        elif enclosure(A, M) >= 1:
            diag = down_code(enclosure(A, M))
            br = 23
    else:
        gs = min(g, 255)
        sv, tv, ev, fv = gap(L, R), gap(T, B), enclosure(M, A), enclosure(A, M)
        if sv >= 64:
            res = up_code(sv)
            br = 30
        elif sv <= 0 and tv >= 64:
            res = down_code(tv)
            br = 31
        elif sv <= 0 and tv <= 0 and ev >= 64:
            diag = up_code(ev)
            br = 32
        elif sv <= 0 and tv <= 0 and ev <= 0 and fv >= 64:
            diag = down_code(fv)
            br = 33
        else:
            if flatv:
                dd = abs((ul + dl) - (ur + dr)) - abs((ul + ur) - (dl + dr))
                res = max(65, min(191, 128 + dd))
                br = 34
            else:
                dd = abs(2 * c - l - r) - abs(2 * c - u - d)
                res = max(1, min(255, 128 + dd))
                br = 34
    return [res, diag, gs, flag, e1, e2, c, br]


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)["cases"]
    out = [judge(*k) for k in cases]
    with open(sys.argv[2], "w") as f:
        json.dump(out, f)


if __name__ == "__main__":
    main()
