"""Rewrites an enhanced metafile into device units for a converter that
honours neither mapping records nor plain pens' widths, from the public
record layout and the mapping rules, independently of the C++ code:

    python3 emf_device_units.py IN OUT

The mapping (map mode, window and viewport origins and extents, saved and
restored with the device context) is applied to the coordinates of the
drawing records and to pen widths, and its records are dropped; each plain
pen (type 38) becomes the same pen as an extended pen (type 95: geometric,
round ends and joins, for widths above 1), whose width such converters
honour. A record with coordinates this model does not know, met under a
mapping other than the identity, ends the run with an error. Prints
"records N pens P".
"""
import struct
import sys

MAPPING = {9: "wext", 10: "worg", 11: "vext", 12: "vorg"}
POINT_AT_8 = {27, 54, 15}            # move, line, pixel: one point
RECT_AT_8 = {42, 43, 30}             # ellipse, rectangle, clip: one rectangle
POLY32 = {2, 3, 4, 5, 6}             # bounds, count, 32-bit points
POLY16 = {85, 86, 87, 88, 89}        # bounds, count, 16-bit points
UNMAPPED = {1, 14, 17, 18, 19, 20, 22, 24, 25, 33, 34, 37, 39, 40, 59, 60, 61, 62, 63, 64, 68, 75, 82}

data = open(sys.argv[1], "rb").read()
state = {"mode": 1, "wext": (1, 1), "worg": (0, 0), "vext": (1, 1), "vorg": (0, 0)}
saved = []


def mapped():
    return state["mode"] in (7, 8)


def dev(x, y):
    if not mapped():
        return x, y
    (wx, wy), (ox, oy) = state["wext"], state["worg"]
    (vx, vy), (px, py) = state["vext"], state["vorg"]
    return round((x - ox) * vx / wx + px), round((y - oy) * vy / wy + py)


def identity():
    return not mapped() or (state["wext"] == state["vext"] and state["worg"] == (0, 0) and state["vorg"] == (0, 0))


out, at, records, pens = bytearray(), 0, 0, 0
while at + 8 <= len(data):
    kind, size = struct.unpack_from("<II", data, at)
    if size < 8 or at + size > len(data):
        raise SystemExit("bad record at %d" % at)
    rec = bytearray(data[at:at + size])
    at += size
    if kind == 17:
        state["mode"] = struct.unpack_from("<I", rec, 8)[0]
        continue
    if kind in MAPPING:
        state[MAPPING[kind]] = struct.unpack_from("<ii", rec, 8)
        continue
    if kind == 33:
        saved.append(dict(state))
    elif kind == 34:
        n, = struct.unpack_from("<i", rec, 8)
        for _ in range(-n if n < 0 else 0):
            if saved:
                state = saved.pop()
    if kind in POINT_AT_8:
        struct.pack_into("<ii", rec, 8, *dev(*struct.unpack_from("<ii", rec, 8)))
    elif kind in RECT_AT_8:
        l, t, r, b = struct.unpack_from("<iiii", rec, 8)
        struct.pack_into("<iiii", rec, 8, *dev(l, t), *dev(r, b))
    elif kind in POLY32 or kind in POLY16:
        n, = struct.unpack_from("<I", rec, 24)
        fmt, step = ("<ii", 8) if kind in POLY32 else ("<hh", 4)
        for i in range(n):
            struct.pack_into(fmt, rec, 28 + step * i, *dev(*struct.unpack_from(fmt, rec, 28 + step * i)))
    elif kind == 38:
        index, style, width, _, colour = struct.unpack_from("<IIiiI", rec, 8)
        if mapped():
            width = round(abs(width * state["vext"][0] / state["wext"][0]))
        if width > 1 and style != 5:
            style |= 0x10000
        body = struct.pack("<IIIII", index, 0, 0, 0, 0) + struct.pack("<IIIIII", style, max(width, 1), 0, colour, 0, 0)
        rec = bytearray(struct.pack("<II", 95, 8 + len(body)) + body)
        pens += 1
    elif kind not in UNMAPPED and not identity():
        raise SystemExit("record %d under a mapping" % kind)
    out += rec
    records += 1
struct.pack_into("<II", out, 48, len(out), records)
open(sys.argv[2], "wb").write(bytes(out))
print("records", records, "pens", pens)
