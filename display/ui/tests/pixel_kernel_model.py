#!/usr/bin/env python3
"""Model of the painter's pixel kernels, written from their description:
sampling, packing, ordered dithers, error diffusion, alpha mixing and the
lookup kinds, per task, depth and processor class.

Usage: pixel_kernel_model.py tables OUT   -> palette and index tables
       pixel_kernel_model.py cases OUT    -> random cases with expected output
Both files are little-endian binary, read by the display tests.
"""
import random
import struct
import sys

M32 = 0xFFFFFFFF
REF, SSE, P6, CMOV, NOW, AMD, MMX, BASIC = range(8)
MMXISH = {SSE, P6, NOW, AMD, MMX}
INVERTING = {SSE, P6, CMOV, NOW, AMD}
FULL = 0x80007F

COPY, SCALE, BLEND, PART, BLENDPART, WORK, LOOKUP = range(7)


# ---- tables ----------------------------------------------------------------

def build_palette(gb=1.8, gg=1.8, gr=1.8):
    pal = [[0, 0, 0, 0] for _ in range(256)]
    for g in range(8):
        for r in range(6):
            for b in range(5):
                pal[g * 30 + r * 5 + b] = [int(255 * (b / 4) ** gb + 0.5), int(255 * (g / 7) ** gg + 0.5),
                                           int(255 * (r / 5) ** gr + 0.5), 0]
    ib, ig, ir = [], [], []
    for v in range(256):
        x = v / 255
        ib.append(int(4 * x ** (1 / gb) + 0.5))
        ig.append(30 * int(7 * x ** (1 / gg) + 0.5))
        ir.append(5 * int(5 * x ** (1 / gr) + 0.5))
    return pal, ib, ig, ir


PAL, IB, IG, IR = build_palette()
D2 = [1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0]
PAT = [
    [0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1],
    [0, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0],
    [0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0],
    [1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1],
    [1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1],
    [1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1],
    [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0],
    [0] * 16,
]
PROD = [[(i * n) >> 4 for n in range(64)] for i in range(64)]


class Rand15:
    def __init__(self, seed=0):
        self.s = seed

    def __call__(self):
        self.s = (self.s * 1103515245 + 12345) & M32
        return (self.s >> 16) & 0x7FFF


# ---- pixels ----------------------------------------------------------------

def chans(p):
    return p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF


def alpha(p):
    return p >> 24


def pack16(b, g, r):
    return (b >> 3) | ((g & 0xFC) << 3) | ((r & 0xF8) << 8)


def pack15(b, g, r):
    return (b >> 3) | ((g & 0xF8) << 3) | ((r & 0xF8) << 8)


def index8(b, g, r):
    return IB[b] + IG[g] + IR[r]


def bpp(depth):
    return {8: 1, 15: 2, 16: 2, 24: 3, 32: 4}[depth]


def put(buf, off, depth, p):
    """Writes source pixel p packed for depth at byte offset off."""
    b, g, r = chans(p)
    if depth == 32:
        buf[off:off + 4] = struct.pack('<I', p & 0x00FFFFFF)
    elif depth == 24:
        buf[off:off + 3] = bytes((b, g, r))
    elif depth == 16:
        buf[off:off + 2] = struct.pack('<H', pack16(b, g, r))
    elif depth == 15:
        buf[off:off + 2] = struct.pack('<H', pack15(b, g, r))
    else:
        buf[off] = index8(b, g, r)


def dither16(p, ph):
    b, g, r = chans(p)
    ob = 0 if (b & 0xF8) == 0 else ((b & 0xF8) - 8 * D2[(b & 6) + ph]) >> 3
    og = 0 if (g & 0xFC) == 0 else ((g & 0xFC) - 4 * D2[2 * (g & 3) + ph]) << 3
    orr = 0 if (r & 0xF8) == 0 else ((r & 0xF8) - 8 * D2[(r & 6) + ph]) << 8
    return ob | og | orr


def dither15(p, q):
    def ch(c):
        return 0 if (c & 0xF8) == 0 else (c & 0xF8) - 8 * PAT[c & 7][q]
    b, g, r = chans(p)
    return pack15(ch(b), ch(g), ch(r))


def axis(exact, src, scaled):
    step = ((src << 16) // scaled) & M32

    def f(i):
        return i * src // scaled if exact else ((i * step) & M32) >> 16
    return f


# ---- error diffusion -------------------------------------------------------

def tdiv(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def sat(v):
    return max(-32768, min(32767, v))


def diffuse(w, h, pixel, out, rounding):
    """rounding: 'trunc', 'shift' or 'shiftsat'. out(x, y, index)."""
    for x0 in range(0, w, 1024):
        n = min(1024, w - x0)
        E = [[0, 0, 0] for _ in range(n)]
        add = (lambda a, b: sat(a + b)) if rounding == 'shiftsat' else (lambda a, b: a + b)
        if rounding == 'trunc':
            s9, s6 = (lambda e: tdiv(e * 9, 32)), (lambda e: tdiv(e * 6, 32))
        else:
            s9, s6 = (lambda e: (e * 9) >> 5), (lambda e: (e * 3) >> 4)
        for y in range(h):
            nxt = [[0, 0, 0] for _ in range(n)]
            carry = [0, 0, 0]
            for x in range(n):
                s = chans(pixel(x0 + x, y))
                v = [add(add(s[k], E[x][k]), carry[k]) for k in range(3)]
                c = [min(255, max(0, t)) for t in v]
                idx = index8(*c)
                out(x0 + x, y, idx)
                for k in range(3):
                    e = v[k] - PAL[idx][k]
                    a9, a6 = s9(e), s6(e)
                    carry[k] = a9 if x + 1 < n else 0
                    nxt[x][k] = add(nxt[x][k], a9)
                    if x > 0:
                        nxt[x - 1][k] = add(nxt[x - 1][k], a6)
                    if x + 1 < n:
                        nxt[x + 1][k] = add(nxt[x + 1][k], a6)
            E = [[((t + 32768) & 0xFFFF) - 32768 for t in e] for e in nxt]


# ---- mixing ----------------------------------------------------------------

def get_chans(buf, off, depth):
    return [buf[off], buf[off + 1], buf[off + 2]]


def put_chans(buf, off, depth, c):
    if depth == 32:
        buf[off:off + 4] = bytes((c[0], c[1], c[2], 0))
    else:
        buf[off:off + 3] = bytes(c)


def mix_exact(buf, off, depth, p):
    a = alpha(p)
    s = chans(p)
    d = get_chans(buf, off, depth)
    put_chans(buf, off, depth, [(s[k] * a + d[k] * (255 - a)) // 255 for k in range(3)])


def mix23(buf, off, depth, p):
    a = alpha(p)
    if a == 0:
        return
    if a == 255:
        put(buf, off, depth, p)
        return
    w = a * 32897
    s = chans(p)
    d = get_chans(buf, off, depth)
    put_chans(buf, off, depth, [(s[k] * w + d[k] * (FULL - w)) >> 23 for k in range(3)])


def mix_mmx_one(buf, off, depth, p):
    a = alpha(p)
    s = chans(p)
    d = get_chans(buf, off, depth)
    put_chans(buf, off, depth, [(s[k] * a * 128 + d[k] * (255 - a) * 128) >> 15 for k in range(3)])


def get16(buf, off):
    return struct.unpack_from('<H', buf, off)[0]


def mix16_widened(buf, off, p):
    a = alpha(p)
    dw = get16(buf, off)
    d = [(dw & 31) * 8, ((dw >> 5) & 63) * 4, (dw >> 11) * 8]
    s = chans(p)
    c = [(s[k] * a + d[k] * (255 - a)) // 255 for k in range(3)]
    buf[off:off + 2] = struct.pack('<H', pack16(*c))


def mix16_table(buf, off, p, opaque254):
    a = alpha(p)
    if a <= 1:
        return
    if a == 255 or (opaque254 and a == 254):
        buf[off:off + 2] = struct.pack('<H', pack16(*chans(p)))
        return
    dw = get16(buf, off)
    db, dg, dr = dw & 31, (dw >> 5) & 63, dw >> 11
    b, g, r = chans(p)
    a6 = a >> 2
    i6 = 63 - a6
    ob = (PROD[a6][b >> 2] + PROD[i6][2 * db]) >> 3
    og = (PROD[a6][g >> 2] + PROD[i6][dg]) >> 2
    orr = (PROD[a6][r >> 2] + PROD[i6][2 * dr]) >> 3
    buf[off:off + 2] = struct.pack('<H', ob | og << 5 | orr << 11)


# ---- lookup kinds ----------------------------------------------------------

def lookup_pixel(kind, p, buf, off, T, W, rnd):
    w = min(W[alpha(p)], FULL)
    s = chans(p)
    d = [buf[off], buf[off + 1], buf[off + 2]]
    if kind == 1:
        o = [(T[k][d[k] * 256 + s[k]] * w + d[k] * (FULL - w)) >> 23 for k in range(3)]
    elif kind == 2:
        o = [T[k][d[k] * 256 + ((s[k] * w) >> 23)] for k in range(3)]
    elif kind == 3:
        o = [T[k][d[k] * 256 + (((255 - s[k]) * w) >> 23)] for k in range(3)]
    elif kind == 4:
        o = [T[k][d[k] * 256 + s[k] + (((255 - s[k]) * (FULL - w)) >> 23)] for k in range(3)]
    elif kind == 5:
        a8 = (w * 255) >> 23
        if a8 == 0:
            return
        if a8 < 255 and rnd() * 255 // 32767 > a8:
            return
        o = [T[k][s[k]] for k in range(3)]
    else:
        return
    buf[off:off + 3] = bytes(o)


# ---- which member a class gets -----------------------------------------------

def member(task, depth, dither, cls, work, kind=0):
    """What the kernel in the class's table does: a dict, or None (does
    nothing, returns 0)."""
    ref = cls == REF
    mm = cls in MMXISH
    samp_exact = ref
    if task == LOOKUP:
        if ref or kind == 5 or (kind == 4 and cls in (AMD, MMX, BASIC)):
            return dict(exact=True, mmx=False, kind=kind)
        return dict(exact=False, mmx=False, kind=kind)
    if task == WORK:
        if depth == 8:
            return dict(op='diffuse', rounding='trunc', mmx=False)
        if depth == 15:
            return dict(op='dither15' if dither else 'plain15', mmx=False)
        if depth == 16 and dither:
            return dict(op='dither16', invert=cls in INVERTING, mmx=False)
        if depth == 32:
            return None
        d = 16 if depth == 16 else 24
        return dict(op='plain', depth=d, mmx=mm)
    # block tasks
    if work or depth == 32:
        d = 32
    elif depth == 8:
        d = 8
    elif depth in (15, 16):
        d = 16
    else:
        d = 24
    if work:
        dither = False
    if d == 8:
        if task == COPY:
            if not dither:
                return dict(op='copy', depth=8, mmx=False)
            if cls in (REF, BASIC):
                return dict(op='copy_diffuse', rounding='trunc', mmx=False)
            if cls == CMOV:
                return dict(op='copy_diffuse', rounding='shift', mmx=False)
            return dict(op='copy_diffuse', rounding='shiftsat', mmx=True)
        if task == SCALE:
            return dict(op='scale', depth=8, exact=True, mmx=False)
        return None
    if d == 16 and dither and depth == 16:
        if task == COPY:
            return dict(op='copy_dither16', mmx=False)
        if task == SCALE:
            return dict(op='scale_dither16', exact=ref, invert=cls in INVERTING, mmx=False)
        return None
    if task == COPY:
        return dict(op='copy', depth=d, mmx=mm)
    if task == SCALE:
        return dict(op='scale', depth=d, exact=ref, mmx=mm and d != 32)
    if task == PART:
        return dict(op='scale', depth=d, exact=ref, mmx=False)
    if task == BLEND:
        if d == 16:
            return dict(op='blend', depth=16, exact=ref, mix='widened' if ref else 'table', o254=False, mmx=False)
        return dict(op='blend', depth=d, exact=ref, mix='exact' if ref else 'pair' if mm else '23', o254=False,
                    mmx=mm and not ref)
    if task == BLENDPART:
        if d == 16:
            return dict(op='blend', depth=16, exact=ref, mix='table', o254=ref, mmx=False)
        return dict(op='blend', depth=d, exact=ref, mix='exact' if ref else '23', o254=False, mmx=False)
    raise ValueError(task)


# ---- running a member ------------------------------------------------------

def run(m, task, a, src, dst, ox, oy, T, W):
    """a: the integer arguments of the task. Returns the kernel's value."""
    if m is None:
        return 0
    px = lambda i: struct.unpack_from('<I', src, 4 * i)[0]
    if task == COPY:
        w, h, row = a
        if m['op'] == 'copy':
            for y in range(h):
                for x in range(w):
                    put(dst, y * row + x * bpp(m['depth']), m['depth'], px(y * w + x))
        elif m['op'] == 'copy_dither16':
            for y in range(h):
                for x in range(w):
                    dst[y * row + 2 * x:y * row + 2 * x + 2] = struct.pack('<H', dither16(px(y * w + x),
                                                                                          (x & 1) * 8 + (y & 1)))
        else:
            def out(x, y, i):
                dst[y * row + x] = i
            diffuse(w, h, lambda x, y: px(y * w + x), out, m['rounding'])
        return 1 if m['mmx'] else 0
    if task == WORK:
        w, h, srow, drow = a
        # Every output is worked out from the pixels as they were, then
        # written over the start of the same row.
        spx = lambda x, y: struct.unpack_from('<I', src, y * srow + 4 * x)[0]
        buf = dst
        op = m['op']
        results = {}
        if op == 'diffuse':
            diffuse(w, h, spx, lambda x, y, i: results.__setitem__((x, y), bytes((i,))), 'trunc')
        for y in range(h):
            for x in range(w):
                p = spx(x, y)
                if op == 'plain':
                    tmp = bytearray(4)
                    put(tmp, 0, m['depth'], p)
                    results[(x, y)] = bytes(tmp[:bpp(m['depth'])])
                elif op == 'plain15':
                    results[(x, y)] = struct.pack('<H', pack15(*chans(p)))
                elif op == 'dither15':
                    results[(x, y)] = struct.pack('<H', dither15(p, ((y + oy) & 3) * 4 + ((x + ox) & 3)))
                elif op == 'dither16':
                    ry = ((h - y if m['invert'] else y) + oy) & 1
                    results[(x, y)] = struct.pack('<H', dither16(p, ((x + ox) & 1) * 8 + ry))
        for (x, y), v in results.items():
            o = y * drow + x * len(v)
            buf[o:o + len(v)] = v
        return 1 if m['mmx'] else 0
    if task in (SCALE, BLEND):
        bw, bh, dw, dh, row = a
        fc, fr, w, h, sw, sh = 0, 0, dw, dh, dw, dh
    else:
        fc, fr, w, h, bw, bh, sw, sh, row = a
    if w <= 0 or h <= 0 or sw <= 0 or sh <= 0:
        return 0
    exact = m['exact']
    ax, ay = axis(exact, bw, sw), axis(exact, bh, sh)
    if task == LOOKUP:
        rnd = Rand15(0)
        kword = m['kind']
        for y in range(h):
            k = kword if kword else 0
            for x in range(w):
                lookup_pixel(k, px(ay(fr + y) * bw + ax(fc + x)), dst, y * row + 4 * x, T, W, rnd)
        return 0
    op = m['op']
    for y in range(h):
        sample = lambda x: px(ay(fr + y) * bw + ax(fc + x))
        base = y * row
        if op == 'scale':
            for x in range(w):
                put(dst, base + x * bpp(m['depth']), m['depth'], sample(x))
        elif op == 'scale_dither16':
            ry = ((h - y if m['invert'] else y) + oy) & 1
            for x in range(w):
                dst[base + 2 * x:base + 2 * x + 2] = struct.pack('<H', dither16(sample(x), ((x + ox) & 1) * 8 + ry))
        elif op == 'blend':
            d = m['depth']
            mix = m['mix']
            if mix == 'pair':
                for x in range(0, w, 2):
                    ps = [sample(x)] + ([sample(x + 1)] if x + 1 < w else [])
                    al = [alpha(p) for p in ps]
                    if all(t == 0 for t in al):
                        continue
                    if all(t == 255 for t in al):
                        for i, p in enumerate(ps):
                            put(dst, base + (x + i) * bpp(d), d, p)
                        continue
                    for i, p in enumerate(ps):
                        mix_mmx_one(dst, base + (x + i) * bpp(d), d, p)
            else:
                for x in range(w):
                    p = sample(x)
                    off = base + x * bpp(d)
                    if mix == 'exact':
                        mix_exact(dst, off, d, p)
                    elif mix == '23':
                        mix23(dst, off, d, p)
                    elif mix == 'widened':
                        mix16_widened(dst, off, p)
                    else:
                        mix16_table(dst, off, p, m['o254'])
    return 1 if m['mmx'] else 0


# ---- case generation -------------------------------------------------------

ALPHAS = [0, 1, 2, 3, 128, 254, 255]


def rand_pixels(rng, n):
    out = bytearray()
    for _ in range(n):
        a = rng.choice(ALPHAS) if rng.random() < 0.6 else rng.randrange(256)
        c = [rng.choice([0, 3, 4, 7, 8, 12, 250, 255]) if rng.random() < 0.3 else rng.randrange(256)
             for _ in range(3)]
        out += struct.pack('<I', c[0] | c[1] << 8 | c[2] << 16 | a << 24)
    return out


def make_cases(seed=106):
    rng = random.Random(seed)
    T = [rng.randbytes(65536) for _ in range(3)]
    W = [rng.choice([0, 1, 0x400000, 0x7FFFFF, 0x800000, FULL, 0x900000]) if rng.random() < 0.3
         else rng.randrange(0x800001) for _ in range(256)]
    cases = []
    configs = []
    for cls in range(8):
        for depth, dither, work in [(8, 0, 0), (8, 1, 0), (16, 0, 0), (16, 1, 0), (24, 0, 0), (32, 0, 0),
                                    (15, 0, 1), (15, 1, 1), (8, 0, 1), (24, 0, 1), (16, 1, 1)]:
            for task in (COPY, SCALE, BLEND, PART, BLENDPART, WORK):
                configs.append((task, depth, dither, cls, work, 0))
        for kind in range(1, 6):
            configs.append((LOOKUP, 32, 0, cls, 0, kind))
    for task, depth, dither, cls, work, kind in configs:
        for rep in range(2):
            m = member(task, depth, dither, cls, work, kind)
            ox, oy = rng.randrange(-3, 5), rng.randrange(-3, 5)
            if task == COPY:
                w, h = rng.choice([8, 16, 24]), rng.randrange(1, 12)
                d = m['depth'] if m and 'depth' in m else (16 if depth in (15, 16) and not work else 32 if work else depth)
                if work:
                    d = 32
                row = w * 4 + 4 * rng.randrange(0, 3)
                args = [w, h, row]
                src = rand_pixels(rng, w * h)
                dst = bytearray(rng.randrange(256) for _ in range(row * h))
            elif task == WORK:
                w, h = rng.randrange(1, 40), rng.randrange(1, 9)
                if rep == 1:
                    h |= 1
                srow = w * 4 + 4 * rng.randrange(0, 2)
                args = [w, h, srow, srow]
                src = rand_pixels(rng, (srow // 4) * h)
                dst = bytearray(src)
            else:
                bw, bh = rng.choice([8, 16, 32]), rng.choice([8, 16, 32])
                sw = rng.choice([bw // 2, bw, bw * 2 - 1, rng.randrange(1, 3 * bw), 3])
                sh = rng.choice([bh // 2, bh, bh + 3, rng.randrange(1, 3 * bh), 5])
                if task in (SCALE, BLEND):
                    if rep == 1:
                        sh |= 1
                    fc, fr, w, h = 0, 0, sw, sh
                else:
                    fc, fr = rng.randrange(sw), rng.randrange(sh)
                    w, h = rng.randrange(1, sw - fc + 1), rng.randrange(1, sh - fr + 1)
                row = w * 4 + 4 * rng.randrange(0, 2)
                if task in (SCALE, BLEND):
                    args = [bw, bh, sw, sh, row]
                else:
                    args = [fc, fr, w, h, bw, bh, sw, sh, row]
                src = rand_pixels(rng, bw * bh)
                dst = bytearray(rng.randrange(256) for _ in range(row * h))
            initial = bytes(dst)
            mode = depth | (0x8000 if dither else 0)
            src_for_run = bytes(src)
            if task == WORK:
                ret = run(m, task, args, src_for_run, dst, ox, oy, T, W)
            else:
                ret = run(m, task, args, src_for_run, dst, ox, oy, T, W)
            cases.append((task, cls, mode, work, kind, args, ox, oy, src, initial, bytes(dst), ret))
    # Rows wider than the error row: converted in pieces of 1024 columns.
    for cls in (REF, CMOV, SSE):
        for task, w in ((COPY, 1040), (WORK, 1030)):
            m = member(task, 8, 1, cls, 0)
            h = 2
            if task == COPY:
                row = w
                args = [w, h, row]
                src = rand_pixels(rng, w * h)
                dst = bytearray(rng.randrange(256) for _ in range(row * h))
            else:
                args = [w, h, w * 4, w * 4]
                src = rand_pixels(rng, w * h)
                dst = bytearray(src)
            initial = bytes(dst)
            ret = run(m, task, args, bytes(src), dst, 0, 0, T, W)
            cases.append((task, cls, 0x8008, 0, 0, args, 0, 0, src, initial, bytes(dst), ret))
    return T, W, cases


def write_cases(path):
    T, W, cases = make_cases()
    with open(path, 'wb') as f:
        f.write(b'QXK1')
        for t in T:
            f.write(t)
        f.write(struct.pack('<256I', *W))
        f.write(struct.pack('<I', len(cases)))
        for task, cls, mode, work, kind, args, ox, oy, src, initial, expected, ret in cases:
            a = list(args) + [0] * (11 - len(args))
            f.write(struct.pack('<5I', task, cls, mode, work, kind))
            f.write(struct.pack('<11i', *a))
            f.write(struct.pack('<2i', ox, oy))
            f.write(struct.pack('<I', len(src)))
            f.write(src)
            f.write(struct.pack('<I', len(initial)))
            f.write(initial)
            f.write(expected)
            f.write(struct.pack('<I', ret))


def write_tables(path):
    with open(path, 'wb') as f:
        for e in PAL:
            f.write(bytes(e))
        f.write(bytes(IB))
        f.write(bytes(IG))
        f.write(bytes(IR))


if __name__ == '__main__':
    if sys.argv[1] == 'tables':
        write_tables(sys.argv[2])
    else:
        write_cases(sys.argv[2])
