#!/usr/bin/env python3
"""Writes the MV2 pattern table file (resources/MV2PatternTable.bin).

Each entry names, for one judge mask, the kernel of each missing colour with
the least squared error over a set of training photographs. The photographs
are read through libtiff's RGBA interface, scaled to 12 bits (v * 4095 /
255) and mosaicked in all four Bayer layouts; every site away from a 3-pixel
border is judged with the judge's default threshold (81) and its two missing
colours are computed with every kernel the developer has. A mask that the
photographs never show, or where no kernel beats it, keeps kernel 0, the full
average (so such sites are developed bilinearly).

The shipped table was trained on the corpus photographs listed in TRAINING
(the photograph of the demosaic quality tests is left out of them so that the
tests measure the table on a picture it has not seen).

Usage: make_pattern_table.py [--corpus DIR] [output path]
Needs python3-numpy and libtiff.
"""
import argparse
import ctypes
import ctypes.util
import os
import struct
import sys

import numpy as np

THRESHOLD = 81
BORDER = 3
TRAINING = [
    "TIFF/libtiffpic_pc260001.tif",
    "TIFF/libtiffpic_zackthecat.tif",
    "TIFF/libtiffpic_ycbcr-cat.tif",
    "TIFF/libtiffpic_smallliz.tif",
    "TIFF/pillow_hopper.tif",
    "TIFF/pillow_tiff_tiled_ycbcr_jpeg_2x2_sampling.tif",
    "TIFF/libtiffpic_quad-lzw.tif",
    "TIFF/libtiffpic_strike.tif",
]


def load_photo(lib, path):
    """The picture as 12-bit red, green, blue (h, w, 3), even sizes; None when unreadable."""
    t = lib.TIFFOpen(path.encode(), b"r")
    if not t:
        return None
    w, h = ctypes.c_uint32(), ctypes.c_uint32()
    lib.TIFFGetField(t, 256, ctypes.byref(w))
    lib.TIFFGetField(t, 257, ctypes.byref(h))
    W, H = w.value, h.value
    ok = 0 < W <= 8192 and 0 < H <= 8192
    buf = np.zeros(W * H if ok else 0, np.uint32)
    if ok:
        ok = lib.TIFFReadRGBAImageOriented(t, W, H, buf.ctypes.data, 1, 0) == 1  # top-left origin
    lib.TIFFClose(t)
    if not ok:
        return None
    rgb = np.stack([buf & 255, (buf >> 8) & 255, (buf >> 16) & 255], -1).reshape(H, W, 3).astype(np.int64)
    return (rgb * 4095 // 255)[: H & ~1, : W & ~1]


def open_libtiff():
    lib = ctypes.CDLL(ctypes.util.find_library("tiff") or "libtiff.so.6")
    lib.TIFFOpen.restype = ctypes.c_void_p
    lib.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.TIFFGetField.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]
    lib.TIFFReadRGBAImageOriented.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_void_p,
                                              ctypes.c_int, ctypes.c_int]
    lib.TIFFClose.argtypes = [ctypes.c_void_p]
    lib.TIFFSetWarningHandler.argtypes = [ctypes.c_void_p]
    lib.TIFFSetWarningHandler(None)
    return lib


def reflect(n, pad):
    """Indices of a line padded by pad on each side: beyond the edge the outermost two samples alternate."""
    i = np.arange(-pad, n + pad)
    out = i.copy()
    out[i < 0] = (-i[i < 0]) & 1
    hi = i >= n
    out[hi] = (n - 1) - ((i[hi] - (n - 1)) & 1)
    return out


def near(a, b):
    d = a - b
    return ((d >= -THRESHOLD) & (d <= THRESHOLD)).astype(np.int64)


def errors(rgb, code):
    """For site kinds 0 (red and blue) and 1 (green): the squared error of every kernel of each
    missing colour summed per mask, shapes (kernels, masks)."""
    h, w, _ = rgb.shape
    y = np.arange(h)[:, None]
    x = np.arange(w)[None, :]
    phase = ((y & 1) * 2 + (x & 1)) ^ code
    channel = np.where(phase == 0, 0, np.where(phase == 3, 2, 1))
    m = np.take_along_axis(rgb, channel[:, :, None], 2)[:, :, 0]
    mp = m[np.ix_(reflect(h, 2), reflect(w, 2))]

    def at(dx, dy):
        return mp[2 + dy: 2 + dy + h, 2 + dx: 2 + dx + w]

    V = at(0, 0)
    L, R, U, D = at(-1, 0), at(1, 0), at(0, -1), at(0, 1)
    UL, UR, DL, DR = at(-1, -1), at(1, -1), at(-1, 1), at(1, 1)
    L2, R2, U2, D2 = at(-2, 0), at(2, 0), at(0, -2), at(0, 2)
    below = near(D2, V)
    green_mask = (near(L2, R2) | near(UL, V) << 1 | near(UR, V) << 2 | near(DR, V) << 3 | near(DL, V) << 4 |
                  below << 5 | near(R2, V) << 6 | below << 7 | near(L2, V) << 8 | near(U2, D2) << 9)
    other_mask = (near(U2, V) | near(L2, V) << 1 | near(R2, V) << 2 | near(D2, V) << 3 | near(U, D) << 4 |
                  near(L, R) << 5 | near(UL, DR) << 6 | near(UR, DL) << 7)
    direct = [(L + R + U + D) >> 2, U, R, D, L, (R + U) >> 1, (U + D) >> 1, (L + U) >> 1, (R + D) >> 1,
              (L + R) >> 1, (L + D) >> 1, (R + L + U) // 3, (R + D + U) // 3, (R + L + D) // 3, (L + D + U) // 3]
    diagonal = [(UL + DL + UR + DR) >> 2, UL, UR, DR, DL, (UL + UR) >> 1, (DR + UL) >> 1, (DL + UL) >> 1,
                (DR + UR) >> 1, (DL + UR) >> 1, (DL + DR) >> 1, (UR + DL + UL) // 3, (UL + DR + UR) // 3,
                (DL + UR + DR) // 3, (DR + UL + DL) // 3]
    horizontal = [(L + R) >> 1, L, R]
    vertical = [(U + D) >> 1, U, D]
    inner = np.zeros((h, w), bool)
    inner[BORDER:h - BORDER, BORDER:w - BORDER] = True
    red, green, blue = rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 2]
    result = []
    for sites, mask, size, first, second in (
            ((phase == 0) | (phase == 3), other_mask, 256, direct, diagonal),
            ((phase == 1) | (phase == 2), green_mask, 1024, horizontal, vertical)):
        s = sites & inner
        p = phase[s]
        if size == 256:  # green, then the other non-green colour
            truth = (green[s], np.where(p == 0, blue[s], red[s]))
        else:  # the row colour (red at phase 1), then the column colour
            truth = (np.where(p == 1, red[s], blue[s]), np.where(p == 1, blue[s], red[s]))
        mk = mask[s]
        result.append(tuple(np.stack([np.bincount(mk, (k[s] - t) ** 2, size) for k in ks]).astype(np.float64)
                            for ks, t in ((first, truth[0]), (second, truth[1]))))
    return result


def train(photos):
    total = None
    for rgb in photos:
        for code in range(4):
            e = errors(rgb, code)
            total = e if total is None else [tuple(a + b for a, b in zip(t, u)) for t, u in zip(total, e)]
    # argmin takes the first of equal errors, so unseen masks keep kernel 0.
    return [first.argmin(0) | second.argmin(0) << 16 for first, second in total]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", "..", ".."))
    ap = argparse.ArgumentParser()
    ap.add_argument("--corpus", default=os.path.join(root, "..", "shared", "corpus"))
    ap.add_argument("output", nargs="?", default=os.path.join(root, "resources", "MV2PatternTable.bin"))
    args = ap.parse_args()
    lib = open_libtiff()
    photos = []
    for name in TRAINING:
        rgb = load_photo(lib, os.path.join(args.corpus, name))
        if rgb is None:
            sys.exit("make_pattern_table: cannot read " + name)
        photos.append(rgb)
    data = bytearray()
    for table in train(photos):
        data += struct.pack("<I", len(table))
        data += struct.pack("<%dI" % len(table), *(int(v) for v in table))
    with open(args.output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
