#!/usr/bin/env python3
"""Independent model of the hue-selective enhancement filter.

The built-in rules (written below in the rule notation "sector: a/b, c-d"),
the saturation and value records they make (merge rule and curve formula of
the HSV curve table), the 8-bit hue/saturation/value conversions and the
bilinear per-pixel adjustment.

Usage:
  pge7_model.py curves W0 .. W6
      one line "flags HUE SAT VAL" (1 = every curve of that axis identity),
      then one line per record that holds a curve: "s INDEX v0 .. v255" or
      "v INDEX v0 .. v255".
  pge7_model.py pixels
      per case ("default": 255 0 0 255 255 255 255, "half": all 128) the
      checksums of tone_model.py over every 8-bit colour ("pge7_8_CASE") and
      over its 16-bit samples in 48 bits ("pge7_16_CASE").
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tone_model import checksums, colours8, samples16  # noqa: E402

RULES = """
0 S 28: 0.9/0.9, 192-128; 29: 0.85/0.85, 192-112; 30: 0.8/0.8, 192-96; 31: 0.75/0.75, 192-80; 0: 0.7/0.7, 192-72; 1: 0.85/0.85, 192-144; 2: 0.95/0.95, 192-176
0 V 28: 0.9/0.9, 192-160; 29: 0.8/0.8, 192-144; 30: 0.75/0.75, 192-120; 31: 0.7/0.7, 192-96; 0: 0.7/0.7, 192-80; 1: 0.85/0.85, 192-144; 2: 0.95/0.95, 192-176
1 S 0: 0.9/0.9, 192-112; 1: 0.8/0.8, 192-80; 2: 0.7/0.7, 192-72; 3: 0.85/0.8, 192-80
1 V 0: 0.95/0.95, 192-112; 1: 0.8/0.8, 192-90; 2: 0.7/0.7, 192-80; 3: 0.8/0.8, 192-96; 4: 0.9/0.9, 192-112
2 S 2: 0.95/0.95, 128-112; 3: 0.9/0.9, 128-96; 4: 0.8/0.8, 128-80; 5: 0.7/0.7, 128-55; 6: 0.7/0.7, 128-55; 7: 0.85/0.85, 128-80
2 V 2: 0.9/0.97, 128-112; 3: 0.8/0.95, 128-96; 4: 0.7/0.9, 128-80; 5: 0.6/0.8, 128-55; 6: 0.65/0.8, 128-55; 7: 0.8/0.95, 128-80; 8: 0.9/0.97, 128-112
3 S 4: 0.9/0.9, 128-80; 5: 0.85/0.85, 128-70; 6: 0.82/0.82, 128-65; 7: 0.8/0.8, 128-60; 8: 0.77/0.77, 128-55; 9: 0.75/0.75, 128-50; 10: 0.72/0.72, 128-45; 11: 0.7/0.7, 128-40; 12: 0.72/0.72, 128-45; 13: 0.75/0.75, 128-50; 14: 0.77/0.77, 128-55; 15: 0.85/0.85, 128-64
3 V 4: 0.9/0.97, 128-80; 5: 0.85/0.95, 128-70; 6: 0.8/0.92, 128-65; 7: 0.75/0.9, 128-60; 8: 0.72/0.87, 128-55; 9: 0.7/0.85, 128-50; 10: 0.68/0.82, 128-45; 11: 0.65/0.8, 128-40; 12: 0.68/0.82, 128-45; 13: 0.7/0.85, 128-50; 14: 0.75/0.87, 128-55; 15: 0.85/0.9, 128-64
4 S 13: 0.85/0.95, 128-96; 14: 0.75/0.85, 128-80; 15: 0.7/0.8, 96-64; 16-17: 0.65/0.7, 96-48; 18: 0.75/0.8, 96-64; 19: 0.8/0.85, 128-80; 20: 0.82/0.9, 128-96; 21: 0.86/0.95, 128-112
4 V 14: 1.0/0.9, 64-48; 15: 1.0/0.8, 64-64; 16-17: 1.0/0.8, 64-64; 18: 1.0/0.8, 64-64; 19: 1.0/0.9, 64-64
5 S 16: 0.75/0.95, 144-128; 17: 0.7/0.9, 144-112; 18: 0.65/0.85, 144-96; 19: 0.68/0.82, 144-80; 20: 0.7/0.8, 144-55; 21: 0.7/0.75, 144-50; 22: 0.75/0.8, 144-80; 23: 0.8/0.85, 144-112; 24: 0.85/0.9, 144-128; 25: 0.9/0.95, 144-144
5 V 17: 0.9/0.9, 144-112; 18: 0.85/0.85, 144-96; 19: 0.8/0.82, 144-80; 20: 0.75/0.78, 144-72; 21: 0.7/0.75, 144-64; 22: 0.75/0.78, 144-68; 23: 0.8/0.82, 144-72; 24: 0.85/0.9, 144-96; 25: 0.9/0.95, 144-112
6 S 24: 0.95/0.95, 192-112; 25: 0.9/0.9, 192-96; 26: 0.8/0.8, 192-80; 27: 0.8/0.8, 192-80; 28: 0.9/0.9, 192-96; 29: 0.95/0.95, 192-112
6 V 24: 0.95/0.95, 192-128; 25: 0.85/0.85, 192-120; 26: 0.8/0.8, 192-112; 27: 0.8/0.8, 192-96; 28: 0.9/0.9, 192-96; 29: 0.95/0.95, 192-112
"""


def parse_rules():
    rules = []  # (group, axis, from, to, a, b, c, d)
    for line in RULES.strip().splitlines():
        group, axis, rest = line.split(" ", 2)
        for item in rest.split(";"):
            sectors, rule = item.split(":")
            lo, _, hi = sectors.strip().partition("-")
            ab, cd = rule.split(",")
            a, b = (float(x) for x in ab.split("/"))
            c, d = (int(x) for x in cd.split("-"))
            rules.append((int(group), axis, int(lo), int(hi or lo), a, b, c, d))
    return rules


def near_one(x):
    return abs(x - 1.0) <= 1e-10


def build_curve(g1, g2, p):
    """The curve of a record, or None for the identity."""
    def contrast(i):
        if i < p:
            return p - p * ((p - i) / p) ** g2
        if i == p:
            return float(p)
        return p + (255 - p) * ((i - p) / (255 - p)) ** g2

    out = [0] * 256
    out[255] = 255
    for i in range(1, 255):
        if near_one(g1):
            v = contrast(i)
        elif near_one(g2):
            v = 255 * (i / 255) ** g1
        else:
            v = 255 * (contrast(i) / 255) ** g1
        out[i] = min(255, max(0, math.trunc(v)))
    return None if out == list(range(256)) else out


class Record:
    def __init__(self):
        self.g1, self.g2, self.p, self.curve, self.identity = 1.0, 1.0, 127, None, True


def merge(old, new):
    if old <= 1.0 and new <= 1.0:
        return min(old, new)
    if old >= 1.0 and new >= 1.0:
        return max(old, new)
    return new


class Table:
    def __init__(self):
        self.sat = [Record() for _ in range(512)]
        self.val = [Record() for _ in range(512)]
        self.flags = {"S": True, "V": True}

    def add(self, axis, lo, hi, a1, a2, b1, b2, c, d, w):
        if w == 0 or lo > hi:
            return
        records = self.sat if axis == "S" else self.val
        s = w / 255
        for k in range(lo, hi + 1):
            for j in range(16):
                g1 = (((15 - j) * a1 + j * a2) / 15) ** s
                g2 = (((15 - j) * b1 + j * b2) / 15) ** s
                p = (c * (15 - j) + d * j) // 15
                r = records[16 * k + j]
                n1, n2, np_ = merge(r.g1, g1), merge(r.g2, g2), min(r.p, p)
                if (n1, n2, np_) != (r.g1, r.g2, r.p):
                    r.g1, r.g2, r.p = n1, n2, np_
                    if near_one(n1) and near_one(n2):
                        r.curve, r.identity = None, True
                    else:
                        r.curve = build_curve(n1, n2, np_)
                        r.identity = r.curve is None
                if not r.identity:
                    self.flags[axis] = False


def table_for(strengths):
    t = Table()
    for group, axis, lo, hi, a, b, c, d in parse_rules():
        t.add(axis, lo, hi, 1.0, a, 1.0, b, c, d, strengths[group])
    return t


def lookup(records):
    """256 x 256 array: row r = record r's curve (identity without one)."""
    arr = np.tile(np.arange(256, dtype=np.int32), (len(records), 1))
    for i, r in enumerate(records):
        if r.curve is not None:
            arr[i] = r.curve
    return arr


def ceil_div(n, d):
    return -((-n) // d)


def rgb_to_hsv8(B, G, R):
    V = np.maximum(np.maximum(R, G), B)
    mn = np.minimum(np.minimum(R, G), B)
    rng = V - mn
    safe = np.where(rng == 0, 1, rng)
    S = np.where(rng == 0, 0, 255 * rng // np.where(V == 0, 1, V))
    H = np.zeros_like(V)
    done = rng == 0
    cases = [
        ((R >= G) & (G >= B), lambda: 43 * (G - B) // safe),
        ((G > R) & (G >= B) & (B >= R), lambda: 85 + 43 * (B - R) // safe),
        ((G > R) & (R > B), lambda: 85 - (42 * (R - B) // safe)),
        ((B >= R) & (R >= G), lambda: 170 + 43 * (R - G) // safe),
        ((R > B) & (B > G), lambda: 255 - (42 * (B - G) // safe)),
        ((B > G) & (G > R), lambda: 170 - (42 * (G - R) // safe)),
    ]
    for cond, f in cases:
        pick = cond & ~done
        H = np.where(pick, f(), H)
        done = done | pick
    return H, S, V


def hsv_to_rgb8(H, S, V):
    K = ceil_div(S * V, 255)
    m = V - K
    B = np.empty_like(V)
    G = np.empty_like(V)
    R = np.empty_like(V)
    for cond, (r, g, b) in (
        (H < 44, (V, m + ceil_div(H * K, 43), m)),
        ((H >= 44) & (H < 85), (m + ceil_div((85 - H) * K, 42), V, m)),
        ((H >= 85) & (H < 129), (m, V, m + ceil_div((H - 85) * K, 43))),
        ((H >= 129) & (H < 170), (m, m + ceil_div((170 - H) * K, 42), V)),
        ((H >= 170) & (H <= 213), (m + ceil_div((H - 170) * K, 43), m, V)),
        (H > 213, (V, m, m + ceil_div((255 - H) * K, 42))),
    ):
        R = np.where(cond, r, R)
        G = np.where(cond, g, G)
        B = np.where(cond, b, B)
    grey = S == 0
    return (np.where(grey, V, np.clip(B, 0, 255)), np.where(grey, V, np.clip(G, 0, 255)),
            np.where(grey, V, np.clip(R, 0, 255)))


def adjust(t, sat_lut, val_lut, B, G, R):
    H, S, V = rgb_to_hsv8(B, G, R)
    k = H // 8
    k2 = (k + 1) % 32
    wh = (H % 8) * 32
    s = S // 16
    s2 = np.minimum(s + 1, 15)
    ws = (S % 16) * 16
    v = V // 16
    v2 = np.minimum(v + 1, 15)
    wv = (V % 16) * 16
    S2, V2 = S, V
    if not t.flags["S"]:
        f = lambda a, b: sat_lut[16 * a + b, S]  # noqa: E731
        S2 = ((f(k, v) * (255 - wh) + f(k2, v) * wh) * (255 - wv) + (f(k, v2) * (255 - wh) + f(k2, v2) * wh) * wv) // 65025
    if not t.flags["V"]:
        f = lambda a, b: val_lut[16 * a + b, V]  # noqa: E731
        V2 = ((f(k, s) * (255 - wh) + f(k2, s) * wh) * (255 - ws) + (f(k, s2) * (255 - wh) + f(k2, s2) * wh) * ws) // 65025
    return hsv_to_rgb8(H, S2, V2)


CASES = {"default": [255, 0, 0, 255, 255, 255, 255], "half": [128] * 7}


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else "pixels"
    if what == "curves":
        t = table_for([int(x) for x in sys.argv[2:9]])
        print("flags 1 %d %d" % (t.flags["S"], t.flags["V"]))
        for axis, records in (("s", t.sat), ("v", t.val)):
            for i, r in enumerate(records):
                if r.curve is not None:
                    print(axis, i, " ".join(map(str, r.curve)))
        return
    out = []
    chunk = 1 << 22
    for name, strengths in CASES.items():
        t = table_for(strengths)
        sat_lut, val_lut = lookup(t.sat), lookup(t.val)
        sums = []
        for start in range(0, 1 << 24, chunk):
            b, g, r = (x.astype(np.int32) for x in colours8(start, chunk))
            B, G, R = adjust(t, sat_lut, val_lut, b, g, r)
            checksums(B, G, R, start, sums)
        out.append(f"pge7_8_{name} " + " ".join(map(str, sums)))
        sums = []
        b, g, r = (np.minimum(x.astype(np.int64) // 16, 255) for x in samples16(0, 1 << 18))
        B, G, R = adjust(t, sat_lut, val_lut, b, g, r)
        B, G, R = (np.minimum(x * 16 + 7, 4087) for x in (B, G, R))
        checksums(B, G, R, 0, sums)
        out.append(f"pge7_16_{name} " + " ".join(map(str, sums)))
    print("\n".join(out))


if __name__ == "__main__":
    main()
