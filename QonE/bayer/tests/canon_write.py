#!/usr/bin/env python3
"""Canon raw TIFF and CR2 files of known samples for the Canon input tests.

canon_write.py OUT SAMPLES.u16 --model 0x80000188 [--kind cr2|tiff]
    [--rows K] [--seed S] [--wb N] [--iso N] [--visible W,H] [--noslices]
    [--frame W,H] [--badoffset] [--ifd0 FILE --ifd0size W,H]

The lossless JPEG stream comes from codecs/jpeg/tests/ljpeg_encode.py: K
rows of two components, each row its own restart interval, so that the
frame's rows cycle through them and a full-size frame is quick to make.
Models outside the table take the --frame size. The frame's shape follows
the model (raw width x raw height of the table
the tools share): 0x80000188 three slices (1680, 1680, rest), 0x80000189
two, other CR2 models one row a line, raw TIFF files one row two lines.
SAMPLES.u16 receives the raw frame as the tools lay it out, little-endian.

The maker note carries the model id (tag 0x10), the shot information with
the white-balance setting (tag 4), the colour data (tag 0x4001, CR2), the
white-balance table (tag 0xA4, raw TIFF), the colour matrices (tag 0xA6)
and, for raw TIFF, the stream position (tag 0x81).

--ifd0 puts an image in IFD0 as one strip: a JPEG file (its size given by
--ifd0size) as compression 6, or, for a ".rgb" file, W x H x 3 bytes of
8-bit RGB, uncompressed.
"""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "codecs", "jpeg", "tests"))
import ljpeg_encode  # noqa: E402

# model: (name, raw width, raw height, visible width, visible height)
MODELS = {
    0x80000001: ("Canon EOS-1D", 2496, 1662, 2464, 1648),
    0x80000175: ("Canon EOS 20D", 3596, 2360, 3504, 2336),
    0x80000188: ("Canon EOS-1Ds Mark II", 5108, 3349, 4992, 3328),
    0x80000189: ("Canon EOS 350D DIGITAL", 3516, 2328, 3456, 2304),
}


def split_stream(stream):
    """(SOI, list of (marker, segment bytes) before SOS, SOS segment, list of
    interval data)."""
    p = 2
    segs = []
    while True:
        marker = stream[p + 1]
        length = struct.unpack(">H", stream[p + 2:p + 4])[0]
        seg = stream[p:p + 2 + length]
        p += 2 + length
        if marker == 0xDA:
            sos = seg
            break
        segs.append((marker, seg))
    data = stream[p:stream.rindex(b"\xff\xd9")]
    intervals = []
    start = 0
    i = 0
    while i < len(data) - 1:
        if data[i] == 0xFF and 0xD0 <= data[i + 1] <= 0xD7:
            intervals.append(data[start:i])
            i += 2
            start = i
            continue
        i += 1
    intervals.append(data[start:])
    return segs, sos, intervals


def make_stream(x, rows, k, seed, sof_at=None):
    """A stream of `rows` rows of x samples per component cycling through k
    encoded rows, and those k rows' samples (each 2x interleaved)."""
    a = argparse.Namespace(width=x, height=k, comps=2, precision=12, predictor=1, pt=0, restart=x,
                           pattern="smooth", seed=seed, damage=False)
    samples = ljpeg_encode.make_samples(a)
    segs, sos, intervals = split_stream(ljpeg_encode.encode(a, samples))
    assert len(intervals) == k
    out = bytearray(b"\xff\xd8")
    sof = [s for m, s in segs if m == 0xC3][0]
    sof = sof[:5] + struct.pack(">H", rows) + sof[7:]
    others = b"".join(s for m, s in segs if m != 0xC3)
    if sof_at is not None:
        pad = sof_at - len(out) - 4
        out += b"\xff\xfe" + struct.pack(">H", pad + 2) + bytes(pad)
    out += sof + others + sos
    for y in range(rows):
        out += intervals[y % k]
        if y + 1 < rows:
            out += bytes([0xFF, 0xD0 + (y % 8)])
    out += b"\xff\xd9"
    flat = [[v for col in row for v in col] for row in samples]
    return bytes(out), flat


def frame_of(model, kind, width, height, rows, k):
    """The raw frame as little-endian bytes, line after line, from the
    cycled stream rows (each 2x samples, components interleaved)."""
    period = b"".join(struct.pack("<%dH" % len(r), *r) for r in rows)
    total = width * height * 2
    stream = period * (total // len(period) + 1)
    if kind == "tiff" or model not in (0x80000188, 0x80000189):
        return stream[:total]
    bounds = [0, 1680, 3360, width] if model == 0x80000188 else [0, width // 2, width]
    lines = [[] for _ in range(height)]
    at = 0
    for s in range(len(bounds) - 1):
        w = 2 * (bounds[s + 1] - bounds[s])
        for y in range(height):
            lines[y].append(stream[at:at + w])
            at += w
    return b"".join(b"".join(parts) for parts in lines)


E = "<"  # byte order of the TIFF being written


class Tiff:
    """Little-endian TIFF writer: IFDs laid out one after another."""

    def __init__(self):
        self.buf = bytearray()

    def pos(self):
        return len(self.buf)

    def align(self):
        if len(self.buf) % 2:
            self.buf += b"\0"

    def put(self, data):
        self.align()
        at = len(self.buf)
        self.buf += data
        return at

    def ifd(self, entries, next_ifd=0):
        """entries: (tag, type, count, bytes); returns (offset, position of
        the next-IFD word)."""
        entries = sorted(entries)
        values = []
        for tag, typ, count, raw in entries:
            values.append(raw)
        self.align()
        at = len(self.buf)
        size = 2 + 12 * len(entries) + 4
        extra_at = at + size
        extra = bytearray()
        body = struct.pack(E + "H", len(entries))
        for (tag, typ, count, raw) in entries:
            if len(raw) <= 4:
                body += struct.pack(E + "HHI", tag, typ, count) + raw.ljust(4, b"\0")
            else:
                body += struct.pack(E + "HHII", tag, typ, count, extra_at + len(extra))
                extra += raw
                if len(extra) % 2:
                    extra += b"\0"
        body += struct.pack(E + "I", next_ifd)
        self.buf += body + extra
        return at, at + size - 4

    def link(self, where, target):
        struct.pack_into(E + "I", self.buf, where, target)


def shorts(tag, values):
    return (tag, 3, len(values), struct.pack(E + "%dH" % len(values), *[v & 0xFFFF for v in values]))


def long_(tag, v):
    return (tag, 4, 1, struct.pack(E + "I", v))


def ascii_(tag, s):
    b = s.encode() + b"\0"
    return (tag, 2, len(b), b)


def undefined(tag, b):
    return (tag, 7, len(b), b)


def colour_data(model):
    """Tag 0x4001: 653 words (0x80000188) or 582 (0x80000189, 0x80000175),
    28 entries of levels and kelvin from word 24 or 25."""
    count = 653 if model == 0x80000188 else 582
    start = 24 if model == 0x80000188 else 25
    words = [0] * count
    for e in range(28):
        r, g, b = 1500 + 37 * e, 1024 + e, 1800 - 23 * e
        if e == 5:
            g = 0  # a zero green: no preset from this entry
        words[start + 5 * e:start + 5 * e + 5] = [r, g, g + 2 if g else 0, b, 3000 + 100 * e]
    return words


def table48():
    """Tag 0xA4: 11 entries of 24 signed words; R, G, B and a matrix at
    words 15-23."""
    words = []
    for e in range(11):
        entry = [0] * 24
        entry[0:3] = [600 + 11 * e, 512, 700 - 9 * e]
        if e == 7:
            entry[1] = 0  # a zero green: no preset from this entry
        entry[15:24] = [700 + e, -100, 20, -150, 650, -60, 0x1000, 30, 4095]
        words += entry
    return words


def colour_matrices():
    """Tag 0xA6: 5 records of 18 words, a matrix from word 9."""
    words = []
    for rec in range(5):
        r = [rec] * 9 + [512 + rec, -50, 10, -60, 520, -40, 5, -70, 600 - rec]
        words += r
    return words


def write(path, kind, model, seed, wb, iso, k, visible, slices, frame=None, bad_offset=False, ifd0=None):
    name, width, height, vw, vh = MODELS.get(model, ("Canon EOS test", 0, 0, 0, 0))
    if frame:
        width, height = frame
    if model not in MODELS and not visible:
        vw, vh = width, height
    # Models outside the fourth-IFD four name their data in tag 0x81.
    tag81 = kind == "tiff" or model not in (0x80000174, 0x80000175, 0x80000188, 0x80000189)
    if visible:
        vw, vh = visible
    if kind == "tiff":
        x, rows = width, height // 2
    else:
        x, rows = width // 2, height
    stream, enc_rows = make_stream(x, rows, k, seed, sof_at=36 if kind == "tiff" else None)

    global E
    # Raw TIFF files are big-endian, CR2 files little-endian.
    E = ">" if kind == "tiff" else "<"
    t = Tiff()
    magic = b"MM\0*" if kind == "tiff" else b"II*\0"
    t.buf += magic + struct.pack(E + "I", 16) + (b"CR\x02\x00" if kind == "cr2" else bytes(4)) + bytes(4)
    shot = [0] * 34
    shot[0] = 68
    shot[7] = wb
    maker = [shorts(4, shot), long_(0x10, model), ascii_(6, "Canon test image")]
    maker.append(shorts(0xA6, colour_matrices()))
    if kind == "tiff":
        maker.append(shorts(0xA4, table48()))
    else:
        maker.append(shorts(0x4001, colour_data(model)))
    if tag81:
        maker.append(long_(0x81, 0))  # patched below
    # The maker note IFD lives inside the Exif MakerNote value; offsets
    # count from the TIFF header.
    ifd0_at = 16
    t.buf += bytes(0)
    # IFD0 first, with the Exif pointer patched in later.
    exif_ptr_pos = None
    ifd0_entries = [ascii_(0x10F, "Canon"), ascii_(0x110, name), shorts(0x112, [1]), long_(0x8769, 0)]
    if ifd0:
        image, (iw, ih), is_rgb = ifd0
        ifd0_entries += [long_(0x100, iw), long_(0x101, ih), shorts(0x103, [1 if is_rgb else 6]),
                         long_(0x111, 0), long_(0x116, ih), long_(0x117, len(image))]
        if is_rgb:
            ifd0_entries += [shorts(0x102, [8, 8, 8]), shorts(0x106, [2]), shorts(0x115, [3])]
    at, next0 = t.ifd(ifd0_entries)
    assert at == ifd0_at
    # Locate the Exif pointer's value word.
    n = struct.unpack_from(E + "H", t.buf, at)[0]
    for i in range(n):
        if struct.unpack_from(E + "H", t.buf, at + 2 + 12 * i)[0] == 0x8769:
            exif_ptr_pos = at + 2 + 12 * i + 8
    # The maker note: build it at its final place.
    t.align()
    exif_at_guess = None
    # Exif IFD with the maker note written after it.
    mn_placeholder = bytes(2 + 12 * len(maker) + 4 + 4096)
    exif_entries = [shorts(0x8827, [iso]), long_(0xA002, vw), long_(0xA003, vh),
                    undefined(0x927C, mn_placeholder)]
    exif_at, _ = t.ifd(exif_entries)
    t.link(exif_ptr_pos, exif_at)
    # Where the maker note value landed.
    n = struct.unpack_from(E + "H", t.buf, exif_at)[0]
    mn_at = None
    for i in range(n):
        e = exif_at + 2 + 12 * i
        if struct.unpack_from(E + "H", t.buf, e)[0] == 0x927C:
            mn_at = struct.unpack_from(E + "I", t.buf, e + 8)[0]
    # Write the maker IFD into a scratch writer positioned at mn_at.
    scratch = Tiff()
    scratch.buf = bytearray(mn_at)
    scratch.ifd(maker)
    mn = bytes(scratch.buf[mn_at:])
    assert len(mn) <= len(mn_placeholder), len(mn)
    t.buf[mn_at:mn_at + len(mn)] = mn
    raw_pos_word = None
    if tag81:
        cnt = struct.unpack_from(E + "H", t.buf, mn_at)[0]
        for i in range(cnt):
            e = mn_at + 2 + 12 * i
            if struct.unpack_from(E + "H", t.buf, e)[0] == 0x81:
                raw_pos_word = e + 8
    # IFD1, IFD2 (empty of images) and IFD3 with the stream for CR2.
    ifds = []
    if kind == "cr2":
        a1, n1 = t.ifd([long_(0xFE, 1)])
        t.link(next0, a1)
        a2, n2 = t.ifd([long_(0xFE, 1)])
        t.link(n1, a2)
        entries = [shorts(0x103, [6]), long_(0x111, 0), long_(0x117, len(stream))]
        if slices and model == 0x80000188:
            entries.append(shorts(0xC640, [2, 1680, width - 3360]))
        elif slices and model == 0x80000189:
            entries.append(shorts(0xC640, [1, width // 2, width // 2]))
        a3, _ = t.ifd(entries)
        t.link(n2, a3)
        struct.pack_into(E + "I", t.buf, 12, a3)
        ifds = [a3]
    data_at = t.put(stream)
    if kind == "cr2":
        a3 = ifds[0]
        cnt = struct.unpack_from(E + "H", t.buf, a3)[0]
        for i in range(cnt):
            e = a3 + 2 + 12 * i
            if struct.unpack_from(E + "H", t.buf, e)[0] == 0x111:
                struct.pack_into(E + "I", t.buf, e + 8, len(t.buf) + 16 if bad_offset else data_at)
    if tag81:
        struct.pack_into(E + "I", t.buf, raw_pos_word, data_at)
    if ifd0:
        image_at = t.put(ifd0[0])
        n = struct.unpack_from(E + "H", t.buf, ifd0_at)[0]
        for i in range(n):
            e = ifd0_at + 2 + 12 * i
            if struct.unpack_from(E + "H", t.buf, e)[0] == 0x111:
                struct.pack_into(E + "I", t.buf, e + 8, image_at)
    with open(path, "wb") as f:
        f.write(t.buf)
    return frame_of(model, kind, width, height, enc_rows, k)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("samples")
    p.add_argument("--model", type=lambda s: int(s, 0), required=True)
    p.add_argument("--kind", default="cr2")
    p.add_argument("--rows", type=int, default=5)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--wb", type=int, default=1)
    p.add_argument("--iso", type=int, default=100)
    p.add_argument("--visible")
    p.add_argument("--noslices", action="store_true")
    p.add_argument("--frame", help="W,H of the stream's raw frame in place of the model's")
    p.add_argument("--badoffset", action="store_true", help="IFD 3 names data past the file's end")
    p.add_argument("--ifd0", help="a JPEG (or .rgb) file to put in IFD0")
    p.add_argument("--ifd0size", help="W,H of the IFD0 image")
    a = p.parse_args()
    ifd0 = None
    if a.ifd0:
        with open(a.ifd0, "rb") as f:
            ifd0 = (f.read(), tuple(int(v) for v in a.ifd0size.split(",")), a.ifd0.endswith(".rgb"))
    visible = tuple(int(v) for v in a.visible.split(",")) if a.visible else None
    shape = tuple(int(v) for v in a.frame.split(",")) if a.frame else None
    frame = write(a.out, a.kind, a.model, a.seed, a.wb, a.iso, a.rows, visible, not a.noslices, shape,
                  a.badoffset, ifd0)
    with open(a.samples, "wb") as f:
        f.write(frame)


if __name__ == "__main__":
    main()
