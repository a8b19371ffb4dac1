#!/usr/bin/env python3
"""Independent reader of one rotated-area record inside a container chunk.

Usage: read_area_record.py FILE
Prints the fields, one per line, as repr floats / ints.
"""
import struct
import sys

data = open(sys.argv[1], "rb").read()
# 76-byte container header, then a 20-byte chunk header: size, ..., type, subtype.
pos = 76 + 20
version, length = struct.unpack_from("<II", data, pos)
print("version", version)
print("length", length)
body = pos + 8
if version != 0:
    pv, plen, scale, ox, oy = struct.unpack_from("<IIddd", data, body)
    print("placement", pv, plen, repr(scale), repr(ox), repr(oy))
    body += plen
rect = struct.unpack_from("<dddd", data, body)
body += 32
print("rect", *map(repr, rect))
(angle,) = struct.unpack_from("<d", data, body)
body += 8
print("angle", repr(angle))
(count,) = struct.unpack_from("<I", data, body)
body += 4
print("count", count)
for i in range(count):
    x, y = struct.unpack_from("<dd", data, body)
    body += 16
    print("point", repr(x), repr(y))
bounds = struct.unpack_from("<dddd", data, body)
body += 32
print("bounds", *map(repr, bounds))
print("end", body - pos)
