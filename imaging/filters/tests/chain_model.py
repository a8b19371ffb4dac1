#!/usr/bin/python3
"""Independent model of one filter run in place over a tiled image, step by
step: widening, format negotiation, the line conversions through the gamma
tables, the test filter, the selection mask, the margins, the blend mask and
the channels written back.

Input on stdin: cases of four lines each:
  W H BPP MODE POINT WIDEN FORMATS(comma list) RL RT RR RB AL AT AR AB
  image samples (W*H*4, row after row; 8-bit for BPP 4, 16-bit for BPP 8)
  selection mask bytes (W*H*4) or "-"
  blend mask bytes (W*H*4) or "-"
Output per case: a line "-1", the image samples after the run on one line
("FAIL" when the run is refused), then each input line the filter is
handed, one per line.

The test filter: 8-bit samples v -> 255 - v (alpha too); 16-bit colour
v -> v + 1500 and 16-bit alpha v -> 4087 - v, kept to 16 bits.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gamma_model  # noqa: E402

DEC = np.array(gamma_model.table("dec8 1.8 1.8 1.8 255 255 255 0".split()), dtype=np.int64).reshape(3, 256)
ENC = np.array(gamma_model.table("enc8 1.8 1.8 1.8 255 255 255 0".split()), dtype=np.int64).reshape(3, 4088)


def decode(px8, keep_alpha):
    out = np.zeros(px8.shape[:-1] + (4 if keep_alpha else 3,), dtype=np.int64)
    for c in range(3):
        out[..., c] = DEC[c][px8[..., c]]
    if keep_alpha:
        out[..., 3] = np.minimum(px8[..., 3] * 16 + 7, 4087)
    return out


def encode(px16, alpha_from):
    out = alpha_from.copy()
    for c in range(3):
        v = px16[..., c]
        out[..., c] = np.where(v > 4087, 255, ENC[c][np.minimum(v, 4087)])
    if px16.shape[-1] == 4:
        out[..., 3] = np.minimum(px16[..., 3] >> 4, 255)
    return out


def test_filter(px, bits):
    px = px.copy()
    if bits in (24, 32):
        return 255 - px
    px[..., :3] += 1500
    if bits == 64:
        px[..., 3] = 4087 - px[..., 3]
    return px & 0xFFFF  # 16-bit samples


def intersect(a, b):
    r = [max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])]
    return r if r[2] > r[0] and r[3] > r[1] else [0, 0, 0, 0]


def run(lines):
    print(-1)
    head = lines[0].split()
    w, h, bpp, mode, point, widen = (int(v) for v in head[:6])
    formats = [int(v) for v in head[6].split(",")]
    rect = [int(v) for v in head[7:11]]
    area = [int(v) for v in head[11:15]]
    image = np.array(lines[1].split(), dtype=np.int64).reshape(h, w, 4)
    sel = None if lines[2].strip() == "-" else np.array(lines[2].split(), dtype=np.int64).reshape(h, w, 4)
    bld = None if lines[3].strip() == "-" else np.array(lines[3].split(), dtype=np.int64).reshape(h, w, 4)
    bits = bpp * 8
    work = rect
    widened = widen and (area[2] - area[0] > 1 or area[3] - area[1] > 1)
    if widened:
        bounds = [min(0, rect[0]), min(0, rect[1]), max(w, rect[2]), max(h, rect[3])]
        work = intersect([rect[0] + area[0], rect[1] + area[1], rect[2] + area[2], rect[3] + area[3]], bounds)
    # Format negotiation.
    if bits in formats:
        agreed = bits
    elif bits == 32 and 64 in formats:
        agreed = 64
    elif bits == 32 and mode == 1 and 24 in formats:
        agreed = 24
    elif bits == 32 and mode == 1 and 48 in formats:
        agreed = 48
    elif bits == 64:
        agreed = 32
    else:
        print("FAIL")
        return
    l, t, r, b = work
    before = image[t:b, l:r].copy()
    if agreed == bits:
        handed = before.copy()
    elif agreed == 64:
        handed = decode(before, True)
    elif agreed == 48:
        handed = decode(before, False)
    elif agreed == 24:
        handed = before[..., :3].copy()
    else:  # 64-bit image, 32-bit filter
        handed = encode(before, np.zeros_like(before))
    filtered = test_filter(handed, agreed)
    if agreed == bits:
        out = filtered
    elif agreed in (64, 48):
        out = encode(filtered, np.zeros_like(before))
    elif agreed == 24:
        out = np.concatenate([filtered, np.zeros_like(before[..., 3:])], axis=-1)
    else:
        out = decode(filtered, True)
    # The channels of the mode: colour only keeps alpha, alpha only keeps
    # colour.
    if mode == 1:
        out[..., 3] = before[..., 3]
    elif mode == 2:
        out[..., :3] = before[..., :3]
    if sel is not None:
        m = sel[t:b, l:r]
        out = np.where(m == 0, before, out)
    if bld is not None:
        m = bld[t:b, l:r]
        a = m[..., 3:4]
        wgt = np.concatenate([m[..., :3] * a // 255, a], axis=-1)
        blended = ((255 - wgt) * before + wgt * out) // 255
        if mode == 1:
            blended[..., 3] = before[..., 3]
        elif mode == 2:
            blended[..., :3] = before[..., :3]
        out = blended
    # Only the requested rectangle changes.
    keep = np.ones(out.shape[:2], dtype=bool)
    keep[rect[1] - t: rect[3] - t, rect[0] - l: rect[2] - l] = False
    out = np.where(keep[..., None], before, out)
    image[t:b, l:r] = out
    print(" ".join(str(v) for v in image.ravel()))
    if not point or agreed != bits:
        for row in handed:
            print(" ".join(str(v) for v in row.ravel()))


def main():
    lines = [line for line in sys.stdin.read().split("\n") if line.strip()]
    for i in range(0, len(lines), 4):
        run(lines[i: i + 4])


if __name__ == "__main__":
    main()
