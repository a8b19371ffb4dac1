#!/usr/bin/env python3
"""Writes small little-endian TIFF files whose maker-specific size facts the
probe tests read, independently of the program's TIFF code (struct only).

Jobs follow each other on the command line:
  nef PATH MODEL SUBWIDTH SUBHEIGHT
      a raw-style file: a 16 x 12 RGB main image, the camera model, and one
      sub-image directory (tag 330) of SUBWIDTH x SUBHEIGHT 16-bit CFA data;
  olympus PATH WIDTH HEIGHT
      a 64 x 48 RGB TIFF whose Exif maker note (header "OLYMP", version 1)
      holds the output image width (tag 4142) and height (tag 4143); 0 leaves
      the tag out.
"""
import struct
import sys

SHORT, LONG, ASCII, UNDEFINED = 3, 4, 2, 7
SIZES = {SHORT: 2, LONG: 4, ASCII: 1, UNDEFINED: 1}


class Tiff:
    """Directories and data blocks laid out after the 8-byte header."""

    def __init__(self):
        self.out = bytearray(b"II*\x00" + struct.pack("<I", 0))

    def block(self, data):
        if len(self.out) % 2:
            self.out.append(0)
        at = len(self.out)
        self.out += data
        return at

    def directory(self, entries):
        """entries: (tag, type, values) with values a list of numbers or
        bytes; values longer than 4 bytes go into blocks first."""
        packed = []
        for tag, kind, values in sorted(entries):
            if kind in (ASCII, UNDEFINED):
                raw = bytes(values)
                count = len(raw)
            else:
                raw = b"".join(struct.pack("<H" if kind == SHORT else "<I", v) for v in values)
                count = len(values)
            if len(raw) <= 4:
                field = raw.ljust(4, b"\x00")
            else:
                field = struct.pack("<I", self.block(raw))
            packed.append(struct.pack("<HHI", tag, kind, count) + field)
        body = struct.pack("<H", len(packed)) + b"".join(packed) + struct.pack("<I", 0)
        return self.block(body)

    def first(self, offset):
        self.out[4:8] = struct.pack("<I", offset)


def rgb_main(t, width, height, make, model, extra):
    strip = t.block(bytes([90, 120, 200]) * (width * height))
    return [
        (256, LONG, [width]), (257, LONG, [height]), (258, SHORT, [8, 8, 8]), (259, SHORT, [1]),
        (262, SHORT, [2]), (271, ASCII, make.encode() + b"\x00"), (272, ASCII, model.encode() + b"\x00"),
        (273, LONG, [strip]), (277, SHORT, [3]), (278, LONG, [height]), (279, LONG, [width * height * 3]),
    ] + extra


def nef(path, model, width, height):
    t = Tiff()
    strip = t.block(bytes(width * height * 2))
    sub = t.directory([
        (254, LONG, [0]), (256, LONG, [width]), (257, LONG, [height]), (258, SHORT, [16]), (259, SHORT, [1]),
        (262, SHORT, [32803]), (273, LONG, [strip]), (277, SHORT, [1]), (278, LONG, [height]),
        (279, LONG, [width * height * 2]),
    ])
    main = t.directory(rgb_main(t, 16, 12, "NIKON CORPORATION", model, [(254, LONG, [1]), (330, LONG, [sub])]))
    t.first(main)
    open(path, "wb").write(t.out)


def olympus(path, width, height):
    t = Tiff()
    tags = []
    if width:
        tags.append(struct.pack("<HHII", 4142, LONG, 1, width))
    if height:
        tags.append(struct.pack("<HHII", 4143, LONG, 1, height))
    note = b"OLYMP\x00\x01\x00" + struct.pack("<H", len(tags)) + b"".join(tags) + struct.pack("<I", 0)
    exif = t.directory([(37500, UNDEFINED, note), (36864, UNDEFINED, b"0220")])
    main = t.directory(rgb_main(t, 64, 48, "OLYMPUS OPTICAL CO.,LTD", "C5050Z", [(34665, LONG, [exif])]))
    t.first(main)
    open(path, "wb").write(t.out)


if __name__ == "__main__":
    # Any number of jobs in a row: "nef PATH MODEL W H", "olympus PATH W H".
    args = sys.argv[1:]
    while args:
        kind = args[0]
        if kind == "nef":
            nef(args[1], args[2], int(args[3]), int(args[4]))
            args = args[5:]
        elif kind == "olympus":
            olympus(args[1], int(args[2]), int(args[3]))
            args = args[4:]
        else:
            raise SystemExit("unknown kind " + kind)
