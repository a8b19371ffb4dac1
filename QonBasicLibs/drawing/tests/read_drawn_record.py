#!/usr/bin/env python3
"""Independent reader of the head of a polygon or GDI drawing-object record at
the start of the first chunk of a little-endian container.

Usage: read_drawn_record.py FILE polygon|gdi
Prints "field value" lines.
"""
import struct
import sys

HEAD = 76
CHUNK = 20
data = open(sys.argv[1], "rb").read()
body = data[HEAD + CHUNK:]
out = {}
if sys.argv[2] == "polygon":
    v, hl, ao, code = struct.unpack_from("<IIII", body, 0)
    out.update(version=v, head=hl, area_offset=ao, area_code="%08x" % code,
               colour=body[16:19].hex(), opacity=body[19], alpha_only=body[20],
               pad_zero=int(all(b == 0 for b in body[21:40])))
    # the base object record follows the head
    out["base_version"] = struct.unpack_from("<i", body, hl)[0]
    if ao:
        # area record without header: the rectangle as four doubles
        out["area_rect"] = " ".join("%g" % x for x in struct.unpack_from("<4d", body, ao))
else:
    v, hl, bo, bl = struct.unpack_from("<IIII", body, 0)
    out.update(version=v, head=hl, body_offset=bo, body_length=bl)
    b = body[bo:bo + bl]
    key, = struct.unpack_from("<i", b, 0)
    angle, = struct.unpack_from("<d", b, 16)
    out.update(key_mode=key, key_colour=b[4:8].hex(), option_a=b[8], option_b=b[9], angle="%g" % angle,
               primary=" ".join(map(str, struct.unpack_from("<4i", b, 24))),
               override=" ".join(map(str, struct.unpack_from("<4i", b, 40))),
               reference=" ".join(map(str, struct.unpack_from("<2i", b, 56))), reference_flag=b[64],
               pad_zero=int(all(x == 0 for x in b[10:16] + b[65:136])))
    out["base_version"] = struct.unpack_from("<i", body, bo + bl)[0]
for k, val in out.items():
    print(k, val)
