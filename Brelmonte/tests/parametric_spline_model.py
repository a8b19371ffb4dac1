#!/usr/bin/python3
# Independent model of the spline graph's walk: SciPy's natural cubic spline
# of x and y over the chord-length parameters (normalised, the last exactly
# 1), sampled at u = 0, s, 2s, ... (repeated addition) and a last point at 1.
# stdin: one request per line: "step samples x0 y0 x1 y1 ..."
# stdout: per request "count" then one "x y" line per walk point (%.17g).
import sys
import numpy as np
from scipy.interpolate import CubicSpline

for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    step, samples = float(f[0]), int(f[1])
    v = np.array([float(a) for a in f[2:]]).reshape(-1, 2)
    d = np.hypot(np.diff(v[:, 0]), np.diff(v[:, 1]))
    t = np.concatenate([[0.0], np.cumsum(d)])
    length = t[-1]
    t = t / length
    t[-1] = 1.0
    sx = CubicSpline(t, v[:, 0], bc_type='natural')
    sy = CubicSpline(t, v[:, 1], bc_type='natural')
    s = step / length if step != 0.0 else 1.0 / (samples - 1)
    us = []
    u = -s
    while u < 1.0:
        u = min(u + s, 1.0)
        us.append(u)
    print(len(us))
    for u in us:
        print('%.17g %.17g' % (sx(u), sy(u)))
