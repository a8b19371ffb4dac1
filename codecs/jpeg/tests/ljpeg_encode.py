#!/usr/bin/env python3
"""Small lossless JPEG (SOF3) encoder that makes the decoder's test streams.

ljpeg_encode.py OUT.ljpg SAMPLES.u16 --width W --height H [--comps N]
    [--precision P] [--predictor K] [--pt T] [--restart R] [--pattern NAME]
    [--seed S] [--damage] [--dng OUT.dng]

SAMPLES.u16 receives the expected output: little-endian u16, rows top to
bottom, each row the columns in order with the components of a column
together. --dng also wraps the stream in a one-tile DNG (compression 7,
frame width x components as the image width) for independent readers.
"""
import argparse
import heapq
import random
import struct


def make_samples(a):
    rnd = random.Random(a.seed)
    maxv = (1 << (a.precision - a.pt)) - 1
    rows = []
    for y in range(a.height):
        row = []
        for x in range(a.width):
            col = []
            for c in range(a.comps):
                if a.pattern == "extreme":
                    # Alternating extremes force differences of category 16.
                    v = 0 if (x + y + c) % 2 == 0 else (1 << 15) >> a.pt
                elif a.pattern == "noise":
                    v = rnd.randint(0, maxv)
                else:
                    base = (x * 37 + y * 11 + c * 1000) % (maxv + 1)
                    v = min(maxv, max(0, base + rnd.randint(-20, 20)))
                col.append(v & maxv)
            row.append(col)
        rows.append(row)
    return rows


def predict(k, ra, rb, rc):
    if k == 1: return ra
    if k == 2: return rb
    if k == 3: return rc
    if k == 4: return ra + rb - rc
    if k == 5: return ra + ((rb - rc) >> 1)
    if k == 6: return rb + ((ra - rc) >> 1)
    q = ra + rb
    return int(q / 2)  # toward zero


def differences(a, rows):
    """Per sample (y, x, c) the difference, in stream order, with restarts."""
    out = []  # list of intervals, each a list of (c, diff)
    interval = []
    first = True
    have_prev = False
    prev = None
    total = a.width * a.height
    index = 0
    default = 1 << (a.precision - a.pt - 1)
    for y in range(a.height):
        cur = rows[y]
        for x in range(a.width):
            for c in range(a.comps):
                if first:
                    p = default
                elif not have_prev:
                    p = default if x == 0 else cur[x - 1][c]
                elif x == 0:
                    p = prev[0][c]
                else:
                    p = predict(a.predictor, cur[x - 1][c], prev[x][c], prev[x - 1][c])
                d = (cur[x][c] - p) & 0xFFFF
                if d >= 0x8000:
                    d -= 0x10000
                interval.append((c, d))
            first = False
            index += 1
            if a.restart and index % a.restart == 0 and index != total:
                out.append(interval)
                interval = []
                first = True
                have_prev = False
        have_prev = not first
        prev = cur
    out.append(interval)
    return out


def category(d):
    if d == -0x8000:
        return 16
    return abs(d).bit_length()


def huffman_lengths(freq):
    heap = [(f + 1, i, [s]) for i, (s, f) in enumerate(sorted(freq.items()))]
    heapq.heapify(heap)
    length = {s: 0 for s in freq}
    n = len(heap)
    while len(heap) > 1:
        f1, _, s1 = heapq.heappop(heap)
        f2, _, s2 = heapq.heappop(heap)
        for s in s1 + s2:
            length[s] += 1
        n += 1
        heapq.heappush(heap, (f1 + f2, n, s1 + s2))
    # A code of all ones is not allowed: lengthen the longest by one (room
    # for 17 symbols stays within 16 bits).
    return length


def canonical(length):
    syms = sorted(length, key=lambda s: (length[s], s))
    code = 0
    codes = {}
    prev_len = 0
    for s in syms:
        code <<= (length[s] - prev_len)
        prev_len = length[s]
        codes[s] = (code, length[s])
        code += 1
    return syms, codes


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = 0
                self.n = 0

    def flush(self):
        while self.n:
            self.put(1, 1)


def encode(a, rows):
    intervals = differences(a, rows)
    ntab = min(a.comps, 2)
    freqs = [{s: 0 for s in range(17)} for _ in range(ntab)]
    for iv in intervals:
        for c, d in iv:
            freqs[c % ntab][category(d)] += 1
    tables = []
    for f in freqs:
        length = huffman_lengths(f)
        # Keep clear of the all-ones code: one extra symbol slot of the
        # longest length is left unused by giving symbol 16 one bit more.
        longest = max(length.values())
        if longest < 16:
            worst = max(length, key=lambda s: (length[s], s))
            length[worst] += 1
        tables.append(canonical(length))
    seg = bytearray()
    data = bytearray()
    for k, iv in enumerate(intervals):
        bw = Bits()
        for c, d in iv:
            s = category(d)
            code, n = tables[c % ntab][1][s]
            bw.put(code, n)
            if 0 < s < 16:
                bw.put(d if d > 0 else d + (1 << s) - 1, s)
        bw.flush()
        chunk = bw.out
        if a.damage and k == 1:
            # Garbage in place of the second interval.
            rnd = random.Random(99)
            chunk = bytearray(rnd.randint(0, 254) for _ in range(len(chunk)))
            for i in range(len(chunk)):
                if chunk[i] == 0xFF:
                    chunk[i] = 0x7F
        data += chunk
        if k + 1 < len(intervals):
            data += bytes([0xFF, 0xD0 + (k % 8)])
    seg += b"\xff\xd8"
    for t, (syms, codes) in enumerate(tables):
        counts = [0] * 16
        for s in syms:
            counts[codes[s][1] - 1] += 1
        body = bytes([t]) + bytes(counts) + bytes(syms)
        seg += b"\xff\xc4" + struct.pack(">H", len(body) + 2) + body
    body = struct.pack(">BHHB", a.precision, a.height, a.width, a.comps)
    for c in range(a.comps):
        body += bytes([c + 1, 0x11, 0])
    seg += b"\xff\xc3" + struct.pack(">H", len(body) + 2) + body
    if a.restart:
        seg += b"\xff\xdd\x00\x04" + struct.pack(">H", a.restart)
    body = bytes([a.comps])
    for c in range(a.comps):
        body += bytes([c + 1, (c % ntab) << 4])
    body += bytes([a.predictor, 0, a.pt])
    seg += b"\xff\xda" + struct.pack(">H", len(body) + 2) + body
    seg += data + b"\xff\xd9"
    return bytes(seg)


def write_dng(path, stream, width, height, precision):
    # Little-endian TIFF, one IFD, CFA with one tile holding the stream.
    entries = []
    def e(tag, typ, count, value):
        entries.append((tag, typ, count, value))
    extra = bytearray()
    base = 8
    e(254, 4, 1, 0)
    e(256, 4, 1, width)
    e(257, 4, 1, height)
    e(258, 3, 1, precision)
    e(259, 3, 1, 7)
    e(262, 3, 1, 32803)
    e(271, 2, 4, b"Qon\0")
    e(272, 2, 5, b"Test\0")
    e(277, 3, 1, 1)
    e(284, 3, 1, 1)
    e(322, 4, 1, width)
    e(323, 4, 1, height)
    e(324, 4, 1, None)  # tile offset, patched
    e(325, 4, 1, len(stream))
    e(33421, 3, 2, (2, 2))
    e(33422, 1, 4, bytes([0, 1, 1, 2]))
    e(50706, 1, 4, bytes([1, 4, 0, 0]))
    e(50708, 2, 5, b"Test\0")
    e(50717, 4, 1, (1 << precision) - 1)
    e(50721, 10, 9, (1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1))
    n = len(entries)
    ifd_size = 2 + 12 * n + 4
    extra_off = base + ifd_size
    ifd = struct.pack("<H", n)
    tile_pos = None
    for tag, typ, count, value in sorted(entries, key=lambda t: t[0]):
        if tag == 324:
            tile_pos = len(ifd) + 8
            ifd += struct.pack("<HHII", tag, typ, count, 0)
            continue
        if typ in (1, 2) and isinstance(value, bytes):
            raw = value
        elif typ == 3 and isinstance(value, tuple):
            raw = struct.pack("<%dH" % len(value), *value)
        elif typ == 10:
            raw = struct.pack("<%di" % len(value), *value)
        elif typ == 3:
            raw = struct.pack("<HH", value, 0)
        else:
            raw = struct.pack("<I", value)
        if len(raw) <= 4:
            ifd += struct.pack("<HHI", tag, typ, count) + raw.ljust(4, b"\0")
        else:
            off = extra_off + len(extra)
            extra += raw
            if len(extra) % 2:
                extra += b"\0"
            ifd += struct.pack("<HHII", tag, typ, count, off)
    ifd += struct.pack("<I", 0)
    stream_off = extra_off + len(extra)
    ifd = bytearray(ifd)
    struct.pack_into("<I", ifd, tile_pos, stream_off)
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", base) + ifd + extra + stream)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("samples")
    p.add_argument("--width", type=int, required=True)
    p.add_argument("--height", type=int, required=True)
    p.add_argument("--comps", type=int, default=2)
    p.add_argument("--precision", type=int, default=12)
    p.add_argument("--predictor", type=int, default=1)
    p.add_argument("--pt", type=int, default=0)
    p.add_argument("--restart", type=int, default=0)
    p.add_argument("--pattern", default="smooth")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--damage", action="store_true")
    p.add_argument("--dng")
    a = p.parse_args()
    rows = make_samples(a)
    stream = encode(a, rows)
    with open(a.out, "wb") as f:
        f.write(stream)
    with open(a.samples, "wb") as f:
        for row in rows:
            f.write(struct.pack("<%dH" % (a.width * a.comps),
                                *[(v << a.pt) & 0xFFFF for col in row for v in col]))
    if a.dng:
        write_dng(a.dng, stream, a.width * a.comps, a.height, a.precision)


if __name__ == "__main__":
    main()
