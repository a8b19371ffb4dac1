#!/usr/bin/env python3
"""Writes small RGBA PNG files for the icon tests, independently of the
program's PNG code (zlib and struct only).

Each argument is path|width|height|kind|colours (colours comma-separated)
with kind
  solid   one colour RRGGBB,
  halves  the left half the first colour, the right half the second,
  ring    one colour inside a fully transparent border a quarter wide,
  half    one colour at alpha 128 (semi-transparent everywhere).
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def pixel(kind, colours, x, y, w, h):
    if kind == "solid":
        return rgb(colours[0]) + (255,)
    if kind == "halves":
        return rgb(colours[0] if x < w // 2 else colours[1]) + (255,)
    if kind == "ring":
        bx, by = w // 4, h // 4
        inside = bx <= x < w - bx and by <= y < h - by
        return rgb(colours[0]) + ((255,) if inside else (0,))
    if kind == "half":
        return rgb(colours[0]) + (128,)
    raise SystemExit("unknown kind " + kind)


def write(path, w, h, kind, colours):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(pixel(kind, colours, x, y, w, h))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows)))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


for arg in sys.argv[1:]:
    path, w, h, kind, colours = arg.split("|")
    write(path, int(w), int(h), kind, colours.split(","))
