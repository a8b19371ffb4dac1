#!/usr/bin/env python3
"""Independent reader of the head of a polygon, text or GDI drawing-object
record at the start of the first chunk of a little-endian container.

Usage: read_drawn_record.py FILE polygon|text|gdi [BIG_ENDIAN_COPY]
Prints "field value" lines. With a third path, also writes the same record
into a container of the other byte order: the head's numbers here, the base
records by read_bs_record.py.
"""
import contextlib
import io
import os
import runpy
import struct
import sys
import tempfile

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
elif sys.argv[2] == "text":
    v, hl, to, tl = struct.unpack_from("<IIII", body, 0)
    out.update(version=v, head=hl, text_offset=to, text_length=tl)
    out["base_version"] = struct.unpack_from("<i", body, hl)[0]
    if to:
        t = body[to:to + tl]
        out.update(text=t[:-1].decode("latin-1"), text_zero=int(t[-1:] == b"\0"), text_end=to + tl)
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


def reverse(buf, off, fmt):
    for i in range(struct.calcsize("<" + fmt) // struct.calcsize("<" + fmt[0])):
        n = struct.calcsize("<" + fmt[0])
        buf[off + i * n:off + (i + 1) * n] = buf[off + i * n:off + (i + 1) * n][::-1]


def swapped_base(tail):
    """The base records (and whatever follows them) in the other order."""
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, "in.qon"), os.path.join(d, "out.qon")
        with open(src, "wb") as f:
            f.write(data[:HEAD] + struct.pack("<IIIII", CHUNK + len(tail), 1, 1, 0, CHUNK) + tail)
        # run in this interpreter, its printout dropped
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "read_bs_record.py")
        saved = sys.argv
        sys.argv = [script, src, dst]
        with contextlib.redirect_stdout(io.StringIO()):
            runpy.run_path(script, run_name="__main__")
        sys.argv = saved
        other = open(dst, "rb").read()
    return bytearray(other[HEAD + CHUNK:])


if len(sys.argv) > 3:
    b = bytearray(body)
    reverse(b, 0, "IIII")
    if sys.argv[2] == "polygon":
        base_at = hl
        b[base_at:] = swapped_base(bytes(body[base_at:]))
        if ao:
            reverse(b, ao, "dddd")
    elif sys.argv[2] == "text":
        base_at = hl
        b[base_at:] = swapped_base(bytes(body[base_at:]))
    else:
        base_at = bo + bl
        b[base_at:] = swapped_base(bytes(body[base_at:]))
        reverse(b, bo, "i")
        reverse(b, bo + 16, "d")
        reverse(b, bo + 24, "iiiiiiii")
        reverse(b, bo + 56, "ii")
    head = bytearray(data[:HEAD])
    struct.pack_into(">III", head, 64, 1, 1, HEAD)
    chunk = struct.pack(">IIIII", CHUNK + len(b), 1, 1, 0, CHUNK)
    open(sys.argv[3], "wb").write(bytes(head) + chunk + bytes(b))
