#!/usr/bin/env python3
"""Writes raw files without header structure and prints their rows as a raw
reader scales them.

usage: headerless_raw_model.py CASE...
CASE: OUT,BITS,ORDER,HEADER,WIDTH,HEIGHT,LINE,WHITE,SEED

BITS is 8, 12 or 16 (12-bit samples stored in two bytes), ORDER "big" or
"little", HEADER the bytes before the first row, LINE the bytes from one
row to the next (0: the row itself). Every sample is scaled to the reader's
range as value * 4095 // WHITE, at most 65535. For each case one printed
line per row, the scaled samples separated by spaces, then a line "--".
"""
import struct
import sys


def write_case(out, bits, order, header, width, height, line, white, seed):
    state = seed
    size = 1 if bits == 8 else 2
    row_bytes = size * width
    line = line if line > 0 else row_bytes
    code = "B" if size == 1 else "H"
    prefix = ">" if order == "big" else "<"
    data = bytearray(b"\xAA" * header)
    for _ in range(height):
        samples = []
        for _ in range(width):
            state = (state * 1103515245 + 12345) % (1 << 31)
            samples.append(state % (1 << bits))
        # The extreme values are in every file.
        samples[0] = 0
        samples[-1] = (1 << bits) - 1
        data += struct.pack(prefix + code * width, *samples)
        data += b"\xEE" * (line - row_bytes)
        print(" ".join(str(min(v * 4095 // white, 65535)) for v in samples))
    with open(out, "wb") as f:
        f.write(data)
    print("--")


def main():
    for case in sys.argv[1:]:
        out, bits, order, *numbers = case.split(",")
        write_case(out, int(bits), order, *map(int, numbers))


if __name__ == "__main__":
    main()
