#!/usr/bin/env python3
"""The panels' resource images: the button states and the mark, drawn in
the reference colours that the buttons replace by the system colours, and
the slider strips.

  make_resources.py --pixels DIR   writes DIR/<file>.pixels for each .qlf file
                                   (per image: u16 name length, the name,
                                   i16 left, i16 top, u16 width, u16 height,
                                   then width * height pixels of blue, green,
                                   red, alpha)
  make_resources.py --png DIR      writes the PNG sources: DIR/<file stem>/
                                   <position>-<element name>.png, RGBA, with
                                   an oFFs chunk (pixels) for an image whose
                                   top-left is not (0, 0)
  make_resources.py --check DIR    reads the container headers of the .qlf
                                   files in DIR and their chunk lists

The PNG sources are kept in png/ beside this script; the .qlf files beside
it are packed from them by the resource test (QON_UPDATE_RESOURCES=1),
which also checks that the .qlf files hold what this script draws and what
the PNG sources hold.
"""
import os
import struct
import sys
import zlib

HIGHLIGHT = (255, 255, 255)
FACE = (236, 233, 216)
SHADOW = (172, 168, 153)
DARK = (113, 111, 100)
GRAY = (128, 128, 128)
BLACK = (0, 0, 0)

# file -> element count
FILES = {"cmnres.qlf": 7, "btninc.qlf": 8, "btndec.qlf": 8, "btnmenu.qlf": 8, "mark.qlf": 1}

# The button state images by state number: pressed 1, pointer over 2,
# disabled 4.
STATE_NAMES = ["N", "P", "S", "PS", "D", "DP", "DS", "DPS"]


def blank(w, h, colour, alpha=255):
    return [[colour + (alpha,) for _ in range(w)] for _ in range(h)]


def frame(img, x0, y0, x1, y1, top_left, bottom_right):
    """The rectangle's outermost pixels: top row and left column without
    their last pixel in one colour, right column and bottom row in the other."""
    for x in range(x0, x1 - 1):
        img[y0][x] = top_left + (255,)
    for y in range(y0, y1 - 1):
        img[y][x0] = top_left + (255,)
    for y in range(y0, y1):
        img[y][x1 - 1] = bottom_right + (255,)
    for x in range(x0, x1):
        img[y1 - 1][x] = bottom_right + (255,)


def triangle(img, cx, cy, direction, colour):
    """A solid arrow head of 4 rows pointing left, right or down."""
    for k in range(4):
        for j in range(-k, k + 1):
            if direction == "right":  # the tip at the right
                x, y = cx + 1 - k, cy + j
            elif direction == "left":
                x, y = cx - 2 + k, cy + j
            else:
                x, y = cx + j, cy + 1 - k
            if 0 <= y < len(img) and 0 <= x < len(img[0]):
                img[y][x] = colour + (255,)


def button(w, h, direction):
    """The eight state images: bit 1 pressed, bit 2 pointer over, bit 4
    disabled."""
    states = []
    for state in range(8):
        pressed, over, disabled = state & 1, state & 2, state & 4
        img = blank(w, h, FACE)
        if pressed and not disabled:
            frame(img, 0, 0, w, h, SHADOW, DARK)
            frame(img, 1, 1, w - 1, h - 1, FACE, HIGHLIGHT)
        else:
            frame(img, 0, 0, w, h, HIGHLIGHT, DARK)
            frame(img, 1, 1, w - 1, h - 1, FACE, SHADOW)
        shift = 1 if pressed and not disabled else 0
        cx, cy = w // 2 + shift, h // 2 + shift
        if disabled:
            triangle(img, cx + 1, cy + 1, direction, HIGHLIGHT)
            triangle(img, cx, cy, direction, GRAY)
        else:
            triangle(img, cx, cy, direction, (0, 0, 128) if over and not pressed else BLACK)
        states.append(img)
    return states


def mark():
    img = blank(9, 9, (0, 0, 0), alpha=0)
    for x, y in [(1, 4), (2, 5), (3, 6), (4, 5), (5, 4), (6, 3), (7, 2)]:
        for dy in (0, 1):
            img[y + dy][x] = (0, 128, 0, 255)
    return img


def ramp(w, h, stops):
    """A horizontal strip through the colour stops."""
    img = []
    row = []
    for x in range(w):
        t = x / (w - 1) * (len(stops) - 1)
        i = min(int(t), len(stops) - 2)
        f = t - i
        a, b = stops[i], stops[i + 1]
        row.append(tuple(round(a[c] + (b[c] - a[c]) * f) for c in range(3)) + (255,))
    for _ in range(h):
        img.append(list(row))
    return img


def point_marker(outline, fill):
    """A tone-curve point marker of 6 x 6 pixels around its origin: the
    outline lighter at the top and left, the inside filled."""
    light, dark = outline
    img = blank(6, 6, fill)
    frame(img, 0, 0, 6, 6, light, dark)
    return img


def images():
    return {
        "cmnres.qlf": [
            ("PROD_LPF", ramp(256, 6, [(40, 40, 40), (120, 140, 200)])),
            ("PROD_EXPOSURE", ramp(256, 6, [(0, 0, 0), (250, 250, 250)])),
            ("PROD2_COLOR_TEMP", ramp(256, 6, [(255, 137, 14), (255, 228, 206), (201, 218, 255), (159, 185, 255)])),
            ("HILIGHT_HIGHEST_FACT", ramp(256, 6, [(96, 96, 96), (250, 250, 210)])),
            ("TONECURVE_POINT_NORMAL", point_marker(((64, 64, 255), (0, 0, 160)), (255, 255, 255))),
            ("TONECURVE_POINT_SELECTED", point_marker(((255, 64, 64), (160, 0, 0)), (255, 160, 160))),
            ("TONECURVE_POINT_DISABLED", point_marker(((224, 224, 224), (144, 144, 144)), (200, 200, 200))),
        ],
        "btninc.qlf": list(zip(STATE_NAMES, button(12, 21, "right"))),
        "btndec.qlf": list(zip(STATE_NAMES, button(12, 21, "left"))),
        "btnmenu.qlf": list(zip(STATE_NAMES, button(15, 20, "down"))),
        "mark.qlf": [("MARKIMAGE", mark())],
    }


def origin(element):
    """The top-left of an element's image: the point markers are centred on
    their origin."""
    return (-3, -3) if element.startswith("TONECURVE_POINT_") else (0, 0)


def write_png(path, img, left, top):
    h, w = len(img), len(img[0])
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in img)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    if (left, top) != (0, 0):
        out += chunk(b"oFFs", struct.pack(">iiB", left, top, 0))
    out += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def write_pngs(folder):
    for name, elements in images().items():
        sub = os.path.join(folder, name[:-4])
        os.makedirs(sub, exist_ok=True)
        for old in os.listdir(sub):
            if old.endswith(".png"):
                os.remove(os.path.join(sub, old))
        for i, (element, img) in enumerate(elements):
            write_png(os.path.join(sub, "%d-%s.png" % (i, element)), img, *origin(element))


def write_pixels(folder):
    os.makedirs(folder, exist_ok=True)
    for name, elements in images().items():
        out = bytearray()
        for element, img in elements:
            h, w = len(img), len(img[0])
            n = element.encode("ascii")
            out += struct.pack("<H", len(n)) + n + struct.pack("<hhHH", *origin(element), w, h)
            for row in img:
                for r, g, b, a in row:
                    out += bytes((b, g, r, a))
        with open(os.path.join(folder, name + ".pixels"), "wb") as f:
            f.write(out)


def check_file(path, count):
    """The container's 76-byte header and its chunks: the layer header
    (type 13, version 1, the element count) and one bitmap chunk (type 2)
    per element, ending at the end of the file."""
    data = open(path, "rb").read()
    if len(data) < 76 or data[:4] != b"QON ":
        return "no container signature"
    if not data[4:30] == b"Multi purpose file format.":
        return "no container title"
    order, version, first = struct.unpack_from("<III", data, 64)
    if (order, version, first) != (0, 1, 76):
        return "byte order, version or first chunk %r" % ((order, version, first),)
    at, chunks = first, []
    while at < len(data):
        if at + 20 > len(data):
            return "cut chunk header at %d" % at
        size, one, kind, sub, head = struct.unpack_from("<IIiiI", data, at)
        if one != 1 or head != 20 or size < 20 or at + size > len(data):
            return "bad chunk at %d" % at
        chunks.append((kind, data[at + 20:at + size]))
        at += size
    if not chunks or chunks[0][0] != 13 or len(chunks[0][1]) < 36:
        return "no layer header chunk"
    fields = struct.unpack_from("<7i", chunks[0][1])
    if fields[0] != 1 or fields[6] != count:
        return "layer header %r, %d elements expected" % (fields, count)
    kinds = [k for k, _ in chunks[1:]]
    if kinds != [2] * count:
        return "element chunks %r" % kinds
    return None


def check(folder):
    bad = 0
    for name, count in FILES.items():
        path = os.path.join(folder, name)
        problem = check_file(path, count) if os.path.exists(path) else "missing"
        if problem:
            print("%s: %s" % (name, problem), file=sys.stderr)
            bad += 1
    return 1 if bad else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--pixels":
        write_pixels(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "--png":
        write_pngs(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "--check":
        return check(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
