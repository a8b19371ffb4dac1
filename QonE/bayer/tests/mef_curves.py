# The MEF correction curves computed apart from the engine: a parametric
# cubic spline solved by dense Gaussian elimination, the five curves
# resampled into 256 points. Arguments: one or more sets of stop0 stop1
# f1..f4 i0..i3 u0..u3 c0..c5 (scaled values) and the aperture g. Prints
# five lines of 256 y values for each set: curves 0, 3, 5, 6 and 7.
import math
import sys

K, X, N = 34.8506, 30.0, 256


def solve(a, b):
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c and m[r][c] != 0:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] for i in range(n)]


def spline(pts, clamp):
    p = []
    for q in pts:
        if not p or q != p[-1]:
            p.append(q)
    if len(p) < 2:
        return p[:1]
    m = len(p)
    t = [0.0] + [math.hypot(p[i][0] - p[i - 1][0], p[i][1] - p[i - 1][1]) for i in range(1, m)]
    tang = []
    for d in (0, 1):
        a = [[0.0] * m for _ in range(m)]
        b = [0.0] * m
        if clamp:
            a[0][0] = 1.0
            b[0] = 1.0 if d == 0 else 0.0
        else:
            a[0][0], a[0][1] = 1.0, 0.5
            b[0] = 3.0 / (2 * t[1]) * (p[1][d] - p[0][d])
        for i in range(1, m - 1):
            a[i][i - 1], a[i][i], a[i][i + 1] = t[i + 1], 2 * (t[i] + t[i + 1]), t[i]
            b[i] = 3.0 / (t[i] * t[i + 1]) * (t[i] ** 2 * (p[i + 1][d] - p[i][d]) + t[i + 1] ** 2 * (p[i][d] - p[i - 1][d]))
        a[m - 1][m - 2], a[m - 1][m - 1] = 2.0, 4.0
        b[m - 1] = 6.0 / t[m - 1] * (p[m - 1][d] - p[m - 2][d])
        tang.append(solve(a, b))
    out = [p[0]]
    for i in range(1, m):
        q = []
        for d in (0, 1):
            P0, P1, T0, T1, ti = p[i - 1][d], p[i][d], tang[d][i - 1], tang[d][i], t[i]
            q.append((P0, T0, 3 * (P1 - P0) / ti ** 2 - (2 * T0 + T1) / ti, (T0 + T1) / ti ** 2 - 2 * (P1 - P0) / ti ** 3))
        for j in range(1, 12):
            u = t[i] * j / 11
            out.append(tuple(c[0] + c[1] * u + c[2] * u * u + c[3] * u ** 3 for c in q))
    return out


def resample(s, count, step, first):
    out = [first]
    for j in range(1, count):
        x = j * step
        v = (0.0, 0.0)
        for k in range(1, len(s)):
            if s[k][0] > x:
                a, b = s[k - 1], s[k]
                w = (x - a[0]) / (b[0] - a[0]) if b[0] != a[0] else 0.0
                v = (x, a[1] + (b[1] - a[1]) * w)
                break
        out.append(v)
    return out


def curve(ctrl, clamp, yscale):
    r = resample(spline(ctrl, clamp), N, X / (N - 1), (0.0, 0.0))
    return [y / yscale for _, y in r]


def limit(u, a, b, c, g):
    at = a * g * g + b * g + c
    if not at < u:
        return u
    if 2 * a * g + b >= 0 or a == 0:
        return at
    t = -b / (2 * a)
    return a * t * t + b * t + c


def run(v):
    stop0, stop1, f, i, u, c, g = v[0], v[1], v[2:6], v[6:10], v[10:14], v[14:20], v[20]
    x0 = K / 2 ** (stop0 / 4)
    print(*curve([(0, 0), (x0, f[0]), (K, f[1])], True, 100.0))
    print(*curve([(0, 0), (x0, f[2]), (K, f[3])], True, 100.0))
    x1 = K / 2 ** (stop1 / 4)
    for e1, e2 in ((-i[0] * 0.001 / x1, -i[1] * 0.001 / K), ((i[2] - i[0]) * 0.001 / x1, (i[3] - i[1]) * 0.001 / K)):
        print(*curve([(0, 0), (x1 / 2, 2 * e1 / 3), (x1, e1), (x1 + (K - x1) / 2, e1 + (e2 - e1) / 3), (K, e2)], False, 1.0))
    M = int(K) + 1


    def working(ctrl):
        s = spline(ctrl, True)
        return resample(s, M, 1.0, s[0])


    qa, qb = limit(u[2], c[0], c[1], c[2], g), limit(u[3], c[3], c[4], c[5], g)
    U = working([(0, 1.0), (x0, u[2]), (K, u[3])])
    V = working([(0, 1.0), (x0, qa), (K, qb)])
    e = next((k for k in range(1, M - 1) if V[k][1] < U[k][1]), 0)
    low = lambda k: V[k] if V[k][1] < U[k][1] else U[k]
    if 2 <= e <= M - 3:
        J = working([(0, 1.0), U[e - 1], V[e + 1], (K, min(c[3] * g * g + c[4] * g + c[5], u[3]))])
        r = [U[k] if k < e else J[k] for k in range(M)]
    elif e == M - 2:
        r = [U[k] if k <= e else low(k) for k in range(M)]
    else:
        r = [low(k) if k + 1 < M else V[k] for k in range(M)]
    out = resample(r, N, X / (N - 1), (0.0, 1.0))
    print(*[y for _, y in out])


args = [float(x) for x in sys.argv[1:]]
for k in range(0, len(args), 21):
    run(args[k:k + 21])
