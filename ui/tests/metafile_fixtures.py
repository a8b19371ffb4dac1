# Writes Windows metafiles from the public record layout, independently of
# the C++ reader: python3 metafile_fixtures.py <folder>. Each picture is
# written twice: "<name>.wmf" with a placeable header (bounding box in
# logical units, 96 units per inch) and "<name>.raw.wmf" without.
import struct
import sys


def rec(function, *words, raw=b""):
    body = b"".join(struct.pack("<h", w) if w < 0x8000 else struct.pack("<H", w) for w in words) + raw
    if len(body) % 2:
        body += b"\0"
    return struct.pack("<IH", 3 + len(body) // 2, function) + body


def colour(r, g, b):
    return struct.pack("<I", r | g << 8 | b << 16)


def pen(style, width, rgb):
    return rec(0x02FA, style, width, 0, raw=colour(*rgb))


def brush(style, rgb):
    return struct.pack("<IH", 3 + 4, 0x02FC) + struct.pack("<H", style) + colour(*rgb) + struct.pack("<H", 0)


def select(i):
    return rec(0x012D, i)


def delete(i):
    return rec(0x01F0, i)


def points(pts):
    return b"".join(struct.pack("<hh", x, y) for x, y in pts)


def metafile(records, objects, box):
    body = b"".join(records) + struct.pack("<IH", 3, 0)
    biggest = max(struct.unpack_from("<I", r)[0] for r in records + [struct.pack("<IH", 3, 0)])
    head = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, objects, biggest, 0)
    plain = head + body
    key = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, box[0], box[1], box[2], box[3], 96, 0)
    check = 0
    for i in range(10):
        check ^= struct.unpack_from("<H", key, 2 * i)[0]
    return key + struct.pack("<H", check) + plain, plain


def window(w, h):
    # White corner pixels hold the picture's extent for readers that fit
    # the drawing's own bounds.
    corners = [rec(0x041F, 0xFFFF, 0x00FF, y, x) for x, y in ((0, 0), (w - 1, h - 1))]
    return [rec(0x020B, 0, 0), rec(0x020C, h, w)] + corners


def dib(w, h):
    # 24-bit bottom-up: red left half, blue right half, a green bottom row.
    rows = b""
    stride = (w * 3 + 3) // 4 * 4
    for y in range(h):
        row = b""
        for x in range(w):
            if y == 0:
                row += bytes((0, 255, 0))
            elif x < w // 2:
                row += bytes((0, 0, 255))
            else:
                row += bytes((255, 0, 0))
        rows += row + b"\0" * (stride - len(row))
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0)
    return head + rows


PICTURES = {
    "polygon": (64, 48, [pen(0, 1, (0, 0, 0)), brush(0, (255, 0, 0)), select(0), select(1),
                         rec(0x0324, 4, raw=points([(8, 6), (56, 10), (40, 42), (12, 30)]))], 2),
    "polyline": (64, 48, [pen(0, 3, (0, 0, 255)), select(0),
                          rec(0x0325, 4, raw=points([(4, 4), (60, 8), (10, 40), (58, 44)]))], 1),
    "rectangle": (64, 48, [pen(0, 1, (0, 128, 0)), brush(0, (255, 255, 0)), select(0), select(1),
                           rec(0x041B, 40, 54, 8, 10)], 2),
    "ellipse": (64, 48, [pen(5, 1, (0, 0, 0)), brush(0, (0, 0, 255)), select(0), select(1),
                         rec(0x0418, 44, 60, 4, 4)], 2),
    # An outline only (hollow brush): readers that do not fill ellipses
    # still draw it.
    "ring": (64, 48, [pen(0, 1, (0, 0, 0)), brush(1, (0, 0, 0)), select(0), select(1),
                      rec(0x0418, 44, 60, 4, 4)], 2),
    "stretchdib": (64, 48, [rec(0x0F43, 0x0020, 0x00CC, 0, 8, 8, 0, 0, 40, 48, 4, 8, raw=dib(8, 8))], 0),
}


def text_picture():
    face = b"Sans\0"
    font = struct.pack("<IH", 3 + (18 + 32) // 2, 0x02FB) + struct.pack("<hhhhh", -24, 0, 0, 0, 400) + \
        bytes((0, 0, 0, 0, 0, 0, 0, 0)) + face + b"\0" * (32 - len(face))
    text = b"Hello"
    out = rec(0x0521, len(text), raw=text + b"\0" + struct.pack("<hh", 10, 6))
    return (96, 48, [font, select(0), rec(0x0102, 1), out], 1)


PICTURES["text"] = text_picture()

if __name__ == "__main__":
    folder = sys.argv[1]
    for name, (w, h, records, objects) in PICTURES.items():
        placeable, plain = metafile(window(w, h) + records, objects, (0, 0, w, h))
        open(f"{folder}/{name}.wmf", "wb").write(placeable)
        open(f"{folder}/{name}.raw.wmf", "wb").write(plain)
    # Without window or corner pixels: the drawing alone bounds it.
    _, bare = metafile(PICTURES["rectangle"][2], 2, (0, 0, 64, 48))
    open(f"{folder}/bare.raw.wmf", "wb").write(bare)
    print("ok")
