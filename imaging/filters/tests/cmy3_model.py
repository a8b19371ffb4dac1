#!/usr/bin/env python3
"""Independent numpy model of the auto-correction filter.

Every division truncates toward zero (tdiv; a zero divisor gives 0), as the
filter's integer arithmetic does.

Reads commands from stdin, one a line, and prints one or two lines each:
  tables P0 .. P9
      the three tone tables (blue, green, red; 4096 entries each) of the
      record whose words 0 .. 9 are given (the rest 0).
  map BPP P0 .. P9 W...
      the words of 48- or 64-bit pixels after the filter (fourth words
      kept).
  lut8 P0 .. P9
      the three 8-bit tables of the block-wise correction: entry i =
      encode(tone(decode(i))), 255 where the tone exceeds 4087, with the
      process-wide gamma tables (1.8, gains 255, no limit).
  prescan W H BPP SX SY TX TY S0 .. S27 WORDS...
      the prescan of a W x H image of BPP bits (its colour words given line
      by line, 3 or 4 per pixel) with sample steps SX SY, targets TX TY and
      settings words 0 .. 27. Prints the 70 words of the derived record,
      then the report's UTF-8 bytes ("-" for an empty report).
  prescan8 W H SX SY TX TY S0 .. S27 BYTES...
      the same for a 32-bit image (B, G, R, A bytes) decoded to 64 bits
      through the process-wide decoding table.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gamma_model import table as gamma_table  # noqa: E402

BLOCKS = 15
NBLOCKS = BLOCKS * BLOCKS

WEIGHT_ROWS = [
    [75, 80, 90, 100, 120, 150, 170, 190, 170, 150, 120, 100, 90, 80, 75],
    [80, 85, 100, 110, 130, 160, 180, 200, 180, 160, 130, 110, 100, 85, 80],
    [85, 90, 110, 120, 140, 170, 190, 210, 190, 170, 140, 120, 110, 90, 85],
    [90, 100, 120, 130, 150, 180, 200, 220, 200, 180, 150, 130, 120, 100, 90],
    [95, 110, 125, 140, 160, 190, 210, 230, 210, 190, 160, 140, 125, 110, 95],
    [110, 120, 130, 150, 170, 210, 230, 240, 230, 210, 170, 150, 130, 120, 110],
    [115, 125, 140, 170, 190, 220, 256, 256, 256, 220, 190, 170, 140, 125, 115],
    [120, 150, 180, 200, 220, 240, 256, 256, 256, 240, 220, 200, 180, 150, 120],
]
WEIGHTS = WEIGHT_ROWS + WEIGHT_ROWS[6::-1]


def tdiv(a, b):
    """Truncating division of ints or int64 arrays; 0 where b is 0."""
    if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
        a = np.asarray(a, dtype=np.int64)
        b = np.asarray(b, dtype=np.int64)
        safe = np.where(b == 0, 1, b)
        q = np.abs(a) // np.abs(safe)
        return np.where(b == 0, 0, np.where((a < 0) != (safe < 0), -q, q))
    if b == 0:
        return 0
    q = abs(a) // abs(b)
    return -q if (a < 0) != (b < 0) else q


def tone(P, c, x, lift=True):
    """Tone of int64 array x for channel c (0 blue, 1 green, 2 red)."""
    x = np.asarray(x, dtype=np.int64)
    s = P[3] - P[2 - c]  # blue: P3 - P2, green: P3 - P1, red: P3 - P0
    i = np.clip(x, 0, 4095)
    off = np.where(i < 1024, tdiv(s * i, 1024), np.where(i <= 3071, s, tdiv(s * (4095 - i), 1024)))
    v = P[6] + np.maximum(0, x + off)
    j = np.clip(v, 0, 4095)
    g = np.where(j < 1024, tdiv((P[4] - 256) * j, 1024) + 256,
                 np.where(j <= 3071, P[4], tdiv((P[4] - 256) * (4095 - j), 1024) + 256))
    o = tdiv((v - P[5]) * g, 256) + P[5]
    if lift and P[7] != 0:
        o = np.where(o < 512, o + tdiv(P[7] * o, 512),
            np.where(o < 1536, o + tdiv((P[8] - P[7]) * (o - 512), 1024) + P[7],
            np.where(o < 2560, o + tdiv((P[9] - P[8]) * (o - 1536), 1024) + P[8],
            np.where(o < 4095, o + tdiv((4095 - o) * P[9], 1535), o))))
    return np.clip(o, 0, 65535)


def tone1(P, x):
    """Scalar tone without the shadow lift (every channel alike here)."""
    return int(tone(P, 1, np.array([x]), lift=False)[0])


def record(words):
    P = [int(v) for v in words] + [0] * (70 - len(words))
    return P


def tables(P):
    x = np.arange(4096, dtype=np.int64)
    return [tone(P, c, x) for c in range(3)]


def default_record():
    P = [0] * 70
    P[4], P[5] = 256, 2043
    return P


def active(P):
    return P[3] != 0 or P[0] != 0 or P[1] != 0 or P[2] != 0 or P[4] != 256 or P[6] != 0


def prescan(width, height, px, steps, targets, S):
    """px: array (height, width, 3) of int64 words. Returns (record, report)."""
    out = default_record()
    report = []
    if width < 30 or height < 30:
        return out, ""

    def auto(step, dim, target):
        return step if step > 0 else min(max(tdiv(dim, target), 1), 16)

    xs = auto(steps[0], width, targets[0])
    ys = auto(steps[1], height, targets[1])
    sb = np.zeros(NBLOCKS, dtype=np.int64)
    sg, sr, sd, cnt = sb.copy(), sb.copy(), sb.copy(), sb.copy()
    for y in range(0, height, ys):
        row = y * BLOCKS // height
        line = px[y]
        for x in range(0, width, xs):
            k = row * BLOCKS + x * BLOCKS // width
            b, g, r = (int(v) for v in line[x])
            sb[k] += b
            sg[k] += g
            sr[k] += r
            cnt[k] += 1
            if x > 0:
                b0, g0, r0 = (int(v) for v in line[x - 1])
                sd[k] += abs(b - b0) + abs(g - g0) + abs(r - r0)
    blocks = []
    for k in range(NBLOCKS):
        n = int(cnt[k])
        B, G, R = tdiv(int(sb[k]), n), tdiv(int(sg[k]), n), tdiv(int(sr[k]), n)
        mx = max(B, G, R)
        L = ((B + 6 * G + 3 * R) // 10 + mx) // 2
        K = max(abs(R - B), abs(G - R), abs(B - G))
        Sat = tdiv(4087 * K, L // 2 + 2043)
        T = tdiv(tdiv(tdiv(int(sd[k]), 3), n) * 4087, L // 2 + 2043)
        blocks.append({"B": B, "G": G, "R": R, "L": L, "S": Sat, "T": T})

    neutral = [b for b in blocks if b["S"] < S[13] and b["L"] > S[14]]
    db = dg = dr = 0
    if neutral:
        ab = sum(b["B"] for b in neutral) // len(neutral)
        ag = sum(b["G"] for b in neutral) // len(neutral)
        ar = sum(b["R"] for b in neutral) // len(neutral)
        report.append("Color Correct PreScan: B:%d G:%d R:%d\n" % (ab, ag, ar))
        m = (ab + ag + ar) // 3
        db, dg, dr = m - ab, m - ag, m - ar
    else:
        report.append("Color Correct PreScan: 無効\n")

    for k, b in enumerate(blocks):
        Bs, Gs, Rs = b["B"] + db, b["G"] + dg, b["R"] + dr
        K2 = max(abs(Rs - Bs), abs(Gs - Rs), abs(Bs - Gs))
        S2 = tdiv(4087 * K2, b["L"] // 2 + 2043)
        inner = S[19] * b["T"] + S[20] * S2
        b["W"] = tdiv(tdiv(inner * WEIGHTS[k // BLOCKS][k % BLOCKS], 256), 256) + 1

    brightest = blocks[0]
    darkest = blocks[0]
    for b in blocks:
        if b["L"] > brightest["L"]:
            brightest = b
        if b["L"] < darkest["L"]:
            darkest = b
    sw = sum(b["W"] for b in blocks)
    mb = tdiv(sum(b["B"] * b["W"] for b in blocks), sw)
    mg = tdiv(sum(b["G"] * b["W"] for b in blocks), sw)
    mr = tdiv(sum(b["R"] * b["W"] for b in blocks), sw)
    meanL = tdiv(tdiv(mb + 6 * mg + 3 * mr, 10) + max(mb, mg, mr), 2)
    meanW = tdiv(sw, NBLOCKS)

    if brightest["L"] - darkest["L"] <= S[0]:
        report.append("Correct: 無効\n")
        return out, "".join(report)

    bright = 0
    if S[1] > meanL:
        bright = S[1] - meanL
        report.append("Brightness Correct(1st:Up): Brightness=%d\n" % bright)
        h = 0
        busy = tdiv(S[21] * meanW, 256)
        for b in blocks:
            if b["W"] > busy:
                h = max(h, min(b["L"] + tdiv(b["T"] * 256, S[22]), 4087))
        bright = min(4087 - h, bright)
        report.append("Brightness Correct(2nd:白飛び抑制): Brightness=%d\n" % bright)
    elif S[2] < meanL:
        bright = S[2] - meanL
        report.append("Brightness Correct(1st:Down): Brightness=%d\n" % bright)
    bright = tdiv(S[5] * bright, 256)
    if bright < S[3]:
        bright = S[3]
    if bright > S[4]:
        bright = S[4]
    out[3] = bright
    report.append("Brightness Correct(Final): Brightness=%d\n" % bright)
    own = list(out)

    top = min(max(brightest["L"] + brightest["T"], 0), 65535)
    bottom = min(max(darkest["L"] - darkest["T"], 0), 65535)
    diff = tone1(own, top) - tone1(own, bottom)
    c = tdiv(diff * 256, 4087)
    report.append("Contrast Correct(1st): diff=%d, contrast=%d\n" % (diff, c))
    gain = 256
    if S[6] > c:
        gain = tdiv(S[6] * 256, c + 1)
        report.append("Contrast Correct(2nd:Up): contrast=%d\n" % gain)
    elif S[7] < c:
        gain = tdiv(S[7] * 256, c + 1)
        report.append("Contrast Correct(2nd:Down): contrast=%d\n" % gain)
    gain = tdiv((gain - 256) * S[11] + 65536, 256)
    if gain < S[9]:
        gain = S[9]
    if gain > S[10]:
        gain = S[10]
    out[4] = gain
    report.append("Contrast Correct(Final): contrast=%d\n" % gain)
    out[5] = tone1(own, meanL) + S[8]
    report.append("Contrast Center: contrast_center=%d\n" % out[5])
    own = list(out)

    chosen = [b for b in blocks if b["S"] < S[13] and tone1(own, b["L"]) > S[14]]
    report.append("Color Correct: Selected block count=%d/%d\n" % (len(chosen), NBLOCKS))
    if len(chosen) > tdiv(S[12] * NBLOCKS, 100):
        n = len(chosen)
        ab = sum(b["B"] for b in chosen) // n
        ag = sum(b["G"] for b in chosen) // n
        ar = sum(b["R"] for b in chosen) // n
        report.append("Color Correct: Selected block avarage=(B:%d G:%d R:%d)\n" % (ab, ag, ar))
        m = (ar + ag + ab) // 3
        out[0] = tdiv((ar - m) * S[15], 256) + S[16]
        out[1] = tdiv((ag - m) * S[15], 256) + S[17]
        out[2] = tdiv((ab - m) * S[15], 256) + S[18]
        report.append("Color Correct: (C:%d M:%d Y:%d)\n" % (out[0], out[1], out[2]))
    else:
        out[0] = out[1] = out[2] = 0
        report.append("Color Correct: 無効\n")

    if S[23] > 0 and S[24] < S[25]:
        dark = sum(1 for b in blocks if b["L"] < 512)
        pct = dark * 100 // NBLOCKS
        if pct > S[24]:
            v = min(tdiv((pct - S[24]) * S[23], S[25] - S[24]), S[23])
            out[7], out[8], out[9] = v, tdiv(S[26] * v, 100), tdiv(S[27] * v, 100)
        else:
            out[7] = out[8] = out[9] = 0
        report.append("Black Contrast: (Percent=%d, black_contrast=%d)\n" % (pct, out[7]))
    else:
        report.append("Black Contrast: 無効\n")
    return out, "".join(report)


def print_prescan(P, text):
    print(" ".join(map(str, P)))
    data = text.encode("utf-8")
    print(" ".join(map(str, data)) if data else "-")


def main():
    dec = gamma_table(["dec8", 1.8, 1.8, 1.8, 255, 255, 255, 0])
    enc = gamma_table(["enc8", 1.8, 1.8, 1.8, 255, 255, 255, 0])
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        cmd, args = w[0], [int(v) for v in w[1:]]
        if cmd == "tables":
            t = tables(record(args[:10]))
            print(" ".join(str(int(v)) for tt in t for v in tt))
        elif cmd == "map":
            bpp, P, words = args[0], record(args[1:11]), np.array(args[11:], dtype=np.int64)
            stride = bpp // 16
            px = words.reshape(-1, stride).copy()
            if active(P):
                for c in range(3):
                    px[:, c] = tone(P, c, px[:, c])
            print(" ".join(map(str, px.reshape(-1))))
        elif cmd == "lut8":
            P = record(args[:10])
            out = []
            for c in range(3):
                d = np.array(dec[256 * c:256 * (c + 1)], dtype=np.int64)
                t = tone(P, c, d)
                e = np.array(enc[4088 * c:4088 * (c + 1)], dtype=np.int64)
                out.extend(np.where(t > 4087, 255, e[np.minimum(t, 4087)]).tolist())
            print(" ".join(map(str, out)))
        elif cmd in ("prescan", "prescan8"):
            if cmd == "prescan":
                W, H, bpp = args[:3]
                rest = args[3:]
                ch = bpp // 16
            else:
                W, H = args[:2]
                rest = args[2:]
                ch = 4
            steps, targets, S = rest[0:2], rest[2:4], rest[4:32] + [0] * 61
            data = np.array(rest[32:], dtype=np.int64).reshape(H, W, ch)[:, :, :3]
            if cmd == "prescan8":
                for c in range(3):
                    d = np.array(dec[256 * c:256 * (c + 1)], dtype=np.int64)
                    data[:, :, c] = d[data[:, :, c]]
            P, text = prescan(W, H, data, steps, targets, S)
            print_prescan(P, text)
        else:
            sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
