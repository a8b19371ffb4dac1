#!/usr/bin/env python3
"""Independent model of the building blocks of the MV17 interpolation.

usage: mv17_blocks_model.py IN.json OUT.json

IN is a list of jobs, OUT the list of their results:
  {"op": "mean", "v": [...], "v2": [...] or null, "g": [...],
   "extra": [...] or null, "T": t, "r": r}
      -> [value, second value, gradient, accepted count]
  {"op": "robust", "m": [8], "s": [8], "z": z, "k": k, "spread": q}
      -> the robust colour difference estimate
  {"op": "blend", "g": g, "k": k}     -> the blend weight
  {"op": "ratio", "x": x, "to": gc, "from": gm} -> the ratio transfer
Python integers do not overflow, so the model needs no care for widths.
"""
import json
import sys

from model_integers import tdiv


def floor64(v):
    return 64 if v <= 64 else v


def directional_mean(v, v2, g, extra, T, r):
    n = len(v)
    if v2 is None:
        v2 = [0] * n
    acc = [i for i in range(n) if g[i] <= T and (extra is None or extra[i])]
    if len(acc) >= r:
        k = len(acc)
        return [tdiv(sum(v[i] for i in acc), k), tdiv(sum(v2[i] for i in acc), k),
                tdiv(sum(g[i] for i in acc), k), k]
    w = []
    for i in range(n):
        wi = tdiv(16384, max(T, g[i]))
        w.append(1 if wi < 2 else wi)
    sw = sum(w)
    return [tdiv(sum(w[i] * v[i] for i in range(n)), sw), tdiv(sum(w[i] * v2[i] for i in range(n)), sw),
            min(g), len(acc)]


def robust(m, s, z, k, spread):
    q = spread + tdiv(k * 4095, 255)
    d = [m[i] - s[i] for i in range(8)]
    hi = d.index(max(d))
    lo = d.index(min(d))
    if lo == 0 and d[1] == d[0]:
        lo = 1
    if d[hi] - d[lo] < q:
        return z + tdiv(sum(d), 8)
    zf = floor64(z)
    six = [tdiv(d[i] * zf, floor64(s[i])) for i in range(8) if i not in (hi, lo)]
    if max(six) - min(six) < q:
        return z + tdiv(sum(six), 6)
    six.sort()
    four = six[1:5]
    if max(four) - min(four) < q:
        return z + tdiv(sum(four), 4)
    return z + tdiv(sum(four[1:3]), 2)


def blend(g, k):
    return tdiv((1184 - g) * 256, 1024) - k


def ratio(x, to, frm):
    return tdiv(x * floor64(to), floor64(frm))


def run(job):
    op = job['op']
    if op == 'mean':
        return directional_mean(job['v'], job.get('v2'), job['g'], job.get('extra'), job['T'], job['r'])
    if op == 'robust':
        return robust(job['m'], job['s'], job['z'], job['k'], job['spread'])
    if op == 'blend':
        return blend(job['g'], job['k'])
    if op == 'ratio':
        return ratio(job['x'], job['to'], job['from'])
    raise ValueError(op)


def main():
    with open(sys.argv[1]) as f:
        jobs = json.load(f)
    with open(sys.argv[2], 'w') as f:
        json.dump([run(j) for j in jobs], f)


if __name__ == '__main__':
    main()
