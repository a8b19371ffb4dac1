#!/usr/bin/env python3
"""Model of two stacked images painted by the reference kernels on a 32-bit
screen: the bottom image copied, the top one mixed by its alpha as
(top * a + bottom * (255 - a)) // 255 per channel.

Usage: stack_blend_model.py bottom.raw top.raw width height out.raw
Inputs hold width x height pixels of four bytes (blue, green, red, alpha);
the output holds three bytes (red, green, blue) per pixel."""
import sys

bottom_path, top_path, width, height, out_path = sys.argv[1:6]
n = int(width) * int(height)
bottom = open(bottom_path, "rb").read()
top = open(top_path, "rb").read()
assert len(bottom) == len(top) == 4 * n
out = bytearray()
for i in range(n):
    b = bottom[4 * i:4 * i + 4]
    t = top[4 * i:4 * i + 4]
    a = t[3]
    mixed = [(t[k] * a + b[k] * (255 - a)) // 255 for k in range(3)]
    out += bytes((mixed[2], mixed[1], mixed[0]))
open(out_path, "wb").write(out)
