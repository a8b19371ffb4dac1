#!/usr/bin/env python3
"""Writes CFA DNGs for the file record's tests: cfa_dng.py OUT W H CFA LOW ...
(one group of five arguments per file).

16-bit little-endian samples in one strip, white level 4095, sample
(x, y) = LOW + (x * 7 + (y % 4) * 13) % (4096 - LOW); CFA 0..3 puts red at
cell 0..3 of the 2 x 2 block. IFD0 is an 8 x 8 RGB preview, the raw image its
SubIFD. Rows repeat every four, so large frames are quick to make.

cfa_dng.py --flat OUT W H R G B writes one flat frame instead: red, green
and blue cells hold R, G and B (red at cell 0).
"""
import struct
import sys


def write(out, W, H, cfa, low, flat=None):
    span = 4096 - low
    rows = [struct.pack("<%dH" % W, *[low + (x * 7 + k * 13) % span for x in range(W)]) for k in range(4)]
    if flat:
        r, g, b = flat
        rows = [struct.pack("<%dH" % W, *[(r, g)[x & 1] if k % 2 == 0 else (g, b)[x & 1] for x in range(W)])
                for k in range(4)]
    raw = b"".join(rows[y % 4] for y in range(H))
    preview = bytes(range(8 * 8 * 3))
    pattern = [[0, 1, 1, 2], [1, 0, 2, 1], [1, 2, 0, 1], [2, 1, 1, 0]][cfa]
    ifd0 = [(254, 4, [1]), (256, 4, [8]), (257, 4, [8]), (258, 3, [8, 8, 8]), (259, 3, [1]), (262, 3, [2]),
            (271, 2, b"Qon\0"), (272, 2, b"Test\0"), (273, 4, ["preview"]), (277, 3, [3]), (278, 4, [8]),
            (279, 4, [len(preview)]), (284, 3, [1]), (330, 13, ["raw_ifd"]), (50706, 1, [1, 4, 0, 0]),
            (50708, 2, b"Test\0")]
    sub = [(254, 4, [0]), (256, 4, [W]), (257, 4, [H]), (258, 3, [16]), (259, 3, [1]), (262, 3, [32803]),
           (273, 4, ["raw"]), (277, 3, [1]), (278, 4, [H]), (279, 4, [len(raw)]), (284, 3, [1]),
           (33421, 3, [2, 2]), (33422, 1, pattern), (50717, 4, [4095]), (50719, 4, [0, 0]), (50720, 4, [W, H])]
    places = {"preview": 8, "raw": 8 + len(preview)}
    ifd0_at = 8 + len(preview) + len(raw)
    ifd0_at += ifd0_at & 1

    def size(entries):
        extra = 0
        for _, typ, vals in entries:
            n = len(vals) * {1: 1, 2: 1, 3: 2, 4: 4, 13: 4}[typ]
            if n > 4:
                extra += n + (n & 1)
        return 2 + 12 * len(entries) + 4 + extra

    places["raw_ifd"] = ifd0_at + size(ifd0)

    def ifd(entries, at):
        body, area = b"", b""
        area_at = at + 2 + 12 * len(entries) + 4
        for tag, typ, vals in sorted(entries, key=lambda e: e[0]):
            vals = [places[v] if isinstance(v, str) else v for v in vals]
            if typ in (1, 2):
                data = bytes(vals)
            elif typ == 3:
                data = struct.pack("<%dH" % len(vals), *vals)
            else:
                data = struct.pack("<%dI" % len(vals), *vals)
            if len(data) <= 4:
                body += struct.pack("<HHI", tag, typ, len(vals)) + data.ljust(4, b"\0")
            else:
                body += struct.pack("<HHII", tag, typ, len(vals), area_at + len(area))
                area += data + (b"\0" if len(data) & 1 else b"")
        return struct.pack("<H", len(entries)) + body + struct.pack("<I", 0) + area

    data = b"II*\0" + struct.pack("<I", ifd0_at) + preview + raw
    data += b"\0" * (ifd0_at - len(data))
    data += ifd(ifd0, ifd0_at) + ifd(sub, places["raw_ifd"])
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    args = sys.argv[1:]
    if args and args[0] == "--flat":
        write(args[1], int(args[2]), int(args[3]), 0, 0, tuple(int(v) for v in args[4:7]))
        sys.exit(0)
    for i in range(0, len(args) - 4, 5):
        write(args[i], *(int(v) for v in args[i + 1:i + 5]))
