#!/usr/bin/python3
"""Independent numpy models for the thumbnail chain's tests. Each command
but tables takes one or more groups of its arguments and prints a line per
group.

  bmpdiff RAW W H STRIDE BMP   the largest channel difference between RAW (W
                               x H blue-green-red pixels, lines STRIDE bytes
                               apart) and a 24-bit BMP (djpeg -bmp), then the
                               mean difference of blue, green and red in
                               hundredths
  ycc PLANES RAW W H STRIDE    RAW against the 14-bit fixed-point YCbCr to
                               blue-green-red conversion of PLANES (W x H Y,
                               then Cb, then Cr bytes): the count of samples
                               that differ
  area SRC W H RAW DW DH STRIDE the largest channel difference between RAW (DW
                               x DH pixels, lines STRIDE bytes apart) and the
                               rounded exact-coverage average of SRC, then the
                               mean difference in hundredths (SRC: W x H pixels of
                               three bytes, lines packed; a SRC ending in
                               .bmp is a 24-bit BMP, W and H ignored)
  tables                       the gamma 1.8 tables with gains 255: one line
                               of 256 decode entries (8-bit to 12-bit
                               linear), one line of 4088 encode entries
"""
import sys

import numpy as np


def read_raw(path, w, h, stride):
    a = np.fromfile(path, np.uint8)
    return a[: h * stride].reshape(h, stride)[:, : 3 * w].reshape(h, w, 3).astype(np.int64)


def read_bmp(path):
    b = open(path, "rb").read()
    off = int.from_bytes(b[10:14], "little")
    w = int.from_bytes(b[18:22], "little", signed=True)
    h = int.from_bytes(b[22:26], "little", signed=True)
    bits = int.from_bytes(b[28:30], "little")
    assert bits == 24, bits
    rs = (w * 3 + 3) // 4 * 4
    img = np.frombuffer(b, np.uint8, count=rs * abs(h), offset=off).reshape(abs(h), rs)[:, : 3 * w]
    img = img.reshape(abs(h), w, 3)
    if h > 0:
        img = img[::-1]
    return img.astype(np.int64)


def fixed(a):
    # Division by 16384 truncating toward zero (exact: a power of two).
    return np.trunc(a / 16384.0).astype(np.int64)


def run(cmd, args):
    if cmd == "bmpdiff":
        w, h, stride = map(int, args[1:4])
        ours = read_raw(args[0], w, h, stride)
        ref = read_bmp(args[4])
        if ref.shape != ours.shape:
            print(-1)
            return
        d = np.abs(ours - ref)
        means = np.round(d.mean(axis=(0, 1)) * 100).astype(np.int64)
        print(int(d.max()), *means)
    elif cmd == "ycc":
        w, h, stride = map(int, args[2:5])
        p = np.fromfile(args[0], np.uint8).astype(np.int64).reshape(3, h, w)
        y, cb, cr = p[0], p[1] - 128, p[2] - 128
        blue = np.clip(y + fixed(29032 * cb), 0, 255)
        green = np.clip(y + fixed(-5638 * cb) - fixed(11700 * cr), 0, 255)
        red = np.clip(y + fixed(22970 * cr), 0, 255)
        model = np.stack([blue, green, red], axis=2)
        ours = read_raw(args[1], w, h, stride)
        print(int((model != ours).sum()))
    elif cmd == "area":
        dw, dh, stride = map(int, args[4:7])
        if args[0].endswith(".bmp"):
            src = read_bmp(args[0]).astype(np.float64)
            h, w = src.shape[0], src.shape[1]
        else:
            w, h = int(args[1]), int(args[2])
            src = np.fromfile(args[0], np.uint8).astype(np.float64).reshape(h, w, 3)
        ours = read_raw(args[3], dw, dh, stride)

        def weights(n, m):
            # Row j: the overlap of source cell i with [j n / m, (j + 1) n / m).
            step = n / m
            wt = np.zeros((m, n))
            for j in range(m):
                a, b = j * step, (j + 1) * step
                for i in range(int(np.floor(a)), min(n, int(np.ceil(b)))):
                    wt[j, i] = max(0.0, min(b, i + 1) - max(a, i))
            return wt / wt.sum(axis=1, keepdims=True)

        wy, wx = weights(h, dh), weights(w, dw)
        rows = np.tensordot(wy, src, axes=(1, 0))  # dh x w x 3
        model = np.tensordot(rows, wx, axes=(1, 1)).transpose(0, 2, 1)  # dh x dw x 3
        d = np.abs(np.round(model) - ours)
        print(int(d.max()), int(np.round(d.mean() * 100)))
    elif cmd == "tables":
        i = np.arange(256, dtype=np.float64)
        print(" ".join(str(v) for v in np.floor((i / 255.0) ** 1.8 * 4087.0 + 0.5).astype(np.int64)))
        j = np.arange(4088, dtype=np.float64)
        print(" ".join(str(v) for v in np.floor((j / 4087.0) ** (1.0 / 1.8) * 255.0 + 0.5).astype(np.int64)))


def main():
    # Each command may be given several groups of its arguments: one line of
    # output per group.
    cmd = sys.argv[1]
    size = {"bmpdiff": 5, "ycc": 5, "area": 7, "tables": 0}[cmd]
    args = sys.argv[2:]
    if size == 0:
        run(cmd, args)
        return
    for i in range(0, len(args), size):
        run(cmd, args[i : i + size])


if __name__ == "__main__":
    main()
