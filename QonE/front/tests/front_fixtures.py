#!/usr/bin/env python3
"""Small TIFF and Exif JPEG files with a chosen maker note, for kind detection.

front_fixtures.py tiff OUT [--be] [--bits 8|16] [--make TEXT] [--note KIND]
front_fixtures.py jpeg OUT BASE.jpg [--be] [--make TEXT] [--note KIND]
front_fixtures.py --batch LIST   (one command line per line)

KIND: own, own-bad (own signature, wrong byte-order mark), pentax, olympus,
panasonic, canon:MODEL:TAG129 (a bare maker-note IFD with tag 6 and tag 129), none.
The TIFF holds a 4 x 2 image of one (16-bit) or three (8-bit) samples.
"""
import argparse
import struct

ASCII, SHORT, LONG, UNDEFINED = 2, 3, 4, 7
SIZES = {ASCII: 1, SHORT: 2, LONG: 4, UNDEFINED: 1}


class Block:
    """A TIFF block: entries laid out with their out-of-line data after them."""

    def __init__(self, e):
        self.e = e
        self.data = bytearray()

    def ifd(self, base, entries, next_offset=0):
        """An IFD placed at offset base; values longer than 4 bytes follow it."""
        entries = sorted(entries, key=lambda t: t[0])
        size = 2 + 12 * len(entries) + 4
        extra = bytearray()
        out = bytearray(struct.pack(self.e + "H", len(entries)))
        for tag, typ, value in entries:
            if typ in (ASCII, UNDEFINED):
                raw = value if isinstance(value, bytes) else value.encode() + b"\0"
                count = len(raw)
            else:
                vals = value if isinstance(value, list) else [value]
                fmt = "H" if typ == SHORT else "I"
                raw = b"".join(struct.pack(self.e + fmt, v) for v in vals)
                count = len(vals)
            if len(raw) <= 4:
                field = raw.ljust(4, b"\0")
            else:
                field = struct.pack(self.e + "I", base + size + len(extra))
                extra += raw
                if len(extra) % 2:
                    extra += b"\0"
            out += struct.pack(self.e + "HHI", tag, typ, count) + field
        out += struct.pack(self.e + "I", next_offset)
        return bytes(out + extra)


def maker_note(kind, e, where):
    """The MakerNote bytes; where is the note's offset from the TIFF header."""
    if kind == "own":
        mark = b"II" if e == "<" else b"MM"
        return b"QONMAKERNOTE000\0" + mark + struct.pack(e + "H", 0x1234) + struct.pack(e + "I", 8) + b"\0" * 6
    if kind == "own-bad":
        return b"QONMAKERNOTE000\0" + b"II" + struct.pack(">H", 0x1234) + b"\0" * 10
    if kind == "pentax":
        return b"AOC\0" + (b"II" if e == "<" else b"MM") + struct.pack(e + "H", 0) + b"\0" * 4
    if kind == "olympus":
        return b"OLYMP\0\x01\x00" + struct.pack(e + "H", 0) + b"\0" * 4
    if kind == "panasonic":
        return b"Panasonic\0\0\0" + Block(e).ifd(where + 12, [(1, UNDEFINED, b"0100")])
    if kind.startswith("canon:"):
        _, model, tag129 = kind.split(":")
        return Block(e).ifd(where, [(6, ASCII, model), (129, LONG, int(tag129))])
    return None


def exif_tiff(e, make, note, bits, image):
    """A TIFF block: IFD0 (with the image when given), the Exif IFD, the note."""
    spp = 1 if bits == 16 else 3
    width, height = 4, 2
    pixels = b"".join(struct.pack(e + "H", (x * 300 + y * 40) & 0xFFFF) for y in range(height) for x in range(width)) \
        if bits == 16 else bytes((x * 50 + y * 20 + c * 10) & 0xFF for y in range(height) for x in range(width)
                                 for c in range(3))
    # Two passes: the first finds the sizes, the second writes the offsets.
    exif_at, note_at, pix_at = 0, 0, 0
    for _ in range(2):
        b = Block(e)
        ifd0 = [(271, ASCII, make), (272, ASCII, "Test camera"), (34665, LONG, exif_at)]
        if image:
            ifd0 += [(256, SHORT, width), (257, SHORT, height), (258, SHORT, [bits] * spp if spp > 1 else bits),
                     (259, SHORT, 1), (262, SHORT, 1 if spp == 1 else 2), (273, LONG, pix_at),
                     (277, SHORT, spp), (278, SHORT, height), (279, LONG, len(pixels))]
        head = (b"II*\0" if e == "<" else b"MM\0*") + struct.pack(e + "I", 8)
        first = b.ifd(8, ifd0)
        exif_at = 8 + len(first)
        nbytes = maker_note(note, e, 0) if note != "none" else None
        exif_entries = [(36864, UNDEFINED, b"0230")]
        if nbytes is not None:
            exif_entries.append((37500, UNDEFINED, nbytes))
        exif_ifd = b.ifd(exif_at, exif_entries)
        # The note's own offsets count from the TIFF header: place it at the
        # end, rebuilt for its final position.
        note_at = exif_at + len(exif_ifd)
        if nbytes is not None:
            nbytes = maker_note(note, e, note_at)
            exif_entries[-1] = (37500, UNDEFINED, b"\0" * len(nbytes))
            exif_ifd = b.ifd(exif_at, exif_entries)
            # Point the MakerNote value at the tail instead of inline data.
        pix_at = note_at + (len(nbytes) if nbytes is not None else 0)
        pix_at += pix_at % 2
    out = bytearray(head + first + exif_ifd)
    if nbytes is not None:
        # Patch the MakerNote entry's offset to note_at and append the note.
        n = struct.unpack(e + "H", exif_ifd[:2])[0]
        for i in range(n):
            at = exif_at + 2 + 12 * i
            tag = struct.unpack(e + "H", out[at:at + 2])[0]
            if tag == 37500:
                out[at + 8:at + 12] = struct.pack(e + "I", note_at)
        out = out[:note_at] + nbytes
    while len(out) < pix_at:
        out += b"\0"
    if image:
        out += pixels
    return bytes(out)


def main(argv=None):
    p = argparse.ArgumentParser()
    p.add_argument("what", choices=["tiff", "jpeg"])
    p.add_argument("out")
    p.add_argument("base", nargs="?")
    p.add_argument("--be", action="store_true")
    p.add_argument("--bits", type=int, default=8)
    p.add_argument("--make", default="Test")
    p.add_argument("--note", default="none")
    a = p.parse_args(argv)
    e = ">" if a.be else "<"
    if a.what == "tiff":
        data = exif_tiff(e, a.make, a.note, a.bits, True)
    else:
        block = b"Exif\0\0" + exif_tiff(e, a.make, a.note, a.bits, False)
        jpeg = open(a.base, "rb").read()
        data = jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(block) + 2) + block + jpeg[2:]
    open(a.out, "wb").write(data)


if __name__ == "__main__":
    import shlex
    import sys
    if len(sys.argv) == 3 and sys.argv[1] == "--batch":
        # One command line per line of the list.
        for line in open(sys.argv[2]):
            if line.strip():
                main(shlex.split(line))
    else:
        main()
