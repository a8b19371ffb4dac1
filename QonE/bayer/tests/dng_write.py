#!/usr/bin/env python3
"""Writes a small DNG for the Bayer input tests with python3 struct.

dng_write.py OUT.dng --width W --height H [options]
dng_write.py --batch LIST   (one "OUT.dng options" per line)

IFD0 is an 8 x 8 RGB preview carrying the colour tags; the raw image is
IFD0's SubIFD. With --in-ifd0 the raw image and the colour tags are IFD0
and there is no other IFD, as cameras write them. --expect OUT.u16 receives
the stored raw samples (before any linearisation) as little-endian u16, the
whole frame row by row.

Lossless JPEG tiles (--tile) are streams of --bits precision. --ljpeg C,K
shapes each tile's stream: C components, each stream row holding K tile
rows (K = 1 and C = 2 by default; C = 1, K = 2 is a stream row twice as wide
as the tile, as some cameras write it). --pattern writes a CFAPattern of
four colour indexes in place of the --cfa layout (a four-colour sensor).
"""
import argparse
import array
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "codecs", "jpeg",
                                "tests"))


def ints(text, conv=int):
    return [conv(v) for v in text.split(",")] if text else None


def main(argv=None):
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--width", type=int, required=True)
    p.add_argument("--height", type=int, required=True)
    p.add_argument("--bits", type=int, default=16)
    p.add_argument("--order", default="II")
    p.add_argument("--cfa", type=int, default=0)
    p.add_argument("--linear", action="store_true")
    p.add_argument("--black")
    p.add_argument("--black-dim")
    p.add_argument("--white", type=int)
    p.add_argument("--lin", type=int, default=0, help="linearisation table entries")
    p.add_argument("--lin-top", type=int, help="the table's last value (default: the white level)")
    p.add_argument("--active")
    p.add_argument("--crop", help="x,y,w,h; 'none' for no DefaultCrop")
    p.add_argument("--tile", help="tile width,length: lossless JPEG tiles")
    p.add_argument("--ljpeg", help="components,tile rows per stream row of each tile's stream")
    p.add_argument("--plain-tiles", action="store_true", help="with --tile: uncompressed 16-bit tiles")
    p.add_argument("--in-ifd0", action="store_true", help="the raw image is IFD0, with no other IFD")
    p.add_argument("--pattern", help="a,b,c,d: CFAPattern colour indexes in place of --cfa")
    p.add_argument("--bad", choices=["blocks", "count", "bits"],
                   help="tags that contradict the data: the strip or tile lists lose their last entry (blocks), "
                   "the last byte count runs past the file's end (count), BitsPerSample is two below the "
                   "stream's depth (bits)")
    p.add_argument("--rps", type=int)
    p.add_argument("--baseline", type=float)
    p.add_argument("--neutral")
    p.add_argument("--cm1")
    p.add_argument("--illum1", type=int)
    p.add_argument("--cm2")
    p.add_argument("--illum2", type=int)
    p.add_argument("--analog")
    p.add_argument("--scale")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--maxraw", type=int, help="largest stored value")
    p.add_argument("--expect")
    p.add_argument("--repeat", type=int, help="rows repeat after this many (large files)")
    p.add_argument("--same-tiles", action="store_true", help="every tile holds the first tile's stream")
    p.add_argument("--patches", help="R:G:B,R:G:B,...: flat vertical bands of equal width instead of noise")
    p.add_argument("--zigzag", type=int, help="with --gradient: the ramp runs up and down every ZIGZAG pixels "
                   "along x + y")
    p.add_argument("--gradient", help="R:G:B: each channel ramps from 0 at the top left to the value at the "
                   "bottom right instead of noise")
    p.add_argument("--jpeg-preview", help="FILE: a baseline JPEG stored as a further SubIFD, a reduced "
                   "YCbCr image of compression 7 in one strip (with --in-ifd0 IFD0's only SubIFD)")
    p.add_argument("--tag", action="append", default=[],
                   help="IFD:ID:TYPE:V,V,...: an entry of IFD (raw or ifd0) in place of the one the options give "
                   "(BYTE and ASCII values are the bytes; TYPE 5 and 10 values are numerators over 1)")
    p.add_argument("--samples", help="FILE of the stored samples instead of noise: little-endian u16, the whole "
                   "frame row by row (the layout --expect writes)")
    a = p.parse_args(argv)
    be = a.order == "MM"
    E = ">" if be else "<"
    W, H = a.width, a.height
    spp = 3 if a.linear else 1
    top = (1 << a.bits) - 1
    maxraw = a.maxraw if a.maxraw is not None else (a.lin + 3 if a.lin else (a.white or top))
    maxraw = min(maxraw, top)
    rnd = random.Random(a.seed)
    if a.samples:
        # Rows stay compact arrays: a large frame as lists of ints would not fit.
        frame = array.array("H")
        with open(a.samples, "rb") as f:
            frame.frombytes(f.read())
        if sys.byteorder == "big":
            frame.byteswap()
        n = W * spp
        if len(frame) != n * H:
            sys.exit("dng_write: %s holds %d samples, not %d" % (a.samples, len(frame), n * H))
        samples = [frame[y * n:(y + 1) * n] for y in range(H)]
    elif a.repeat:
        base = [[rnd.randint(0, maxraw) for _ in range(W * spp)] for _ in range(a.repeat)]
        samples = [base[y % a.repeat] for y in range(H)]
    else:
        samples = [[rnd.randint(0, maxraw) for _ in range(W * spp)] for _ in range(H)]
    if a.patches:
        bands = [ints(t.replace(":", ",")) for t in a.patches.split(",")]
        cell = [[0, 1, 1, 2], [1, 0, 2, 1], [1, 2, 0, 1], [2, 1, 1, 0]][a.cfa]
        for y in range(H):
            for x in range(W):
                v = bands[x * len(bands) // W]
                if a.linear:
                    samples[y][3 * x:3 * x + 3] = v
                else:
                    samples[y][x] = v[cell[(y & 1) * 2 + (x & 1)]]
    if a.gradient:
        top_v = ints(a.gradient.replace(":", ","))
        cell = [[0, 1, 1, 2], [1, 0, 2, 1], [1, 2, 0, 1], [2, 1, 1, 0]][a.cfa]
        span = max(W + H - 2, 1)
        for y in range(H):
            for x in range(W):
                if a.zigzag:
                    u = (x + y) % a.zigzag
                    v = [t * min(u, a.zigzag - u) * 2 // a.zigzag for t in top_v]
                else:
                    v = [t * (x + y) // span for t in top_v]
                if a.linear:
                    samples[y][3 * x:3 * x + 3] = v
                else:
                    samples[y][x] = v[cell[(y & 1) * 2 + (x & 1)]]
    if a.expect:
        with open(a.expect, "wb") as f:
            for r in samples:
                f.write(struct.pack("<%dH" % len(r), *r))

    blobs = []  # (key, bytes)

    def blob(data):
        blobs.append(bytes(data))
        return len(blobs) - 1

    raw_blocks = []  # blob indexes of strips or tiles
    if a.tile:
        import ljpeg_encode
        tw, tl = ints(a.tile)
        comps, per_row = ints(a.ljpeg) if a.ljpeg else (3 if a.linear else 2, 1)
        if tl % per_row or (tw * spp * per_row) % comps:
            sys.exit("dng_write: --ljpeg %s does not divide a %d x %d tile" % (a.ljpeg, tw, tl))
        for ty in range(0, H, tl):
            for tx in range(0, W, tw):
                if a.same_tiles and raw_blocks:
                    raw_blocks.append(raw_blocks[0])
                    continue
                # The tile's samples in one run, cut into stream rows.
                flat = []
                for y in range(ty, ty + tl):
                    for x in range(tx, tx + tw):
                        for c in range(spp):
                            flat.append(samples[y][x * spp + c] if y < H and x < W else 0)
                if a.plain_tiles:
                    raw_blocks.append(blob(struct.pack(E + "%dH" % len(flat), *flat)))
                    continue
                n = tw * spp * per_row
                rows = []
                for r in range(0, len(flat), n):
                    run = flat[r:r + n]
                    rows.append([run[i:i + comps] for i in range(0, n, comps)])
                ns = argparse.Namespace(width=len(rows[0]), height=len(rows), comps=comps, precision=a.bits,
                                        predictor=1, pt=0, restart=0, damage=False)
                raw_blocks.append(blob(ljpeg_encode.encode(ns, rows)))
    else:
        rps = a.rps or H
        for y0 in range(0, H, rps):
            data = bytearray()
            for r in samples[y0:y0 + rps]:
                if a.bits == 16 and isinstance(r, array.array) and not be and sys.byteorder == "little":
                    data += r.tobytes()
                elif a.bits == 16:
                    data += struct.pack(E + "%dH" % len(r), *r)
                else:
                    row = bytearray()
                    acc = 0
                    nb = 0
                    for v in r:
                        acc = (acc << 12) | v
                        nb += 12
                        while nb >= 8:
                            nb -= 8
                            row.append((acc >> nb) & 0xFF)
                    if nb:
                        row.append((acc << (8 - nb)) & 0xFF)
                    data += row
            raw_blocks.append(blob(data))
    preview = None if a.in_ifd0 else blob(bytes(range(8 * 8 * 3)))
    jpeg_ifd = None
    if a.jpeg_preview:
        with open(a.jpeg_preview, "rb") as f:
            jpeg = f.read()
        jw = jh = 0
        i = 2
        while i + 9 < len(jpeg) and jpeg[i] == 0xFF:
            marker, length = jpeg[i + 1], struct.unpack(">H", jpeg[i + 2:i + 4])[0]
            if marker in (0xC0, 0xC1, 0xC2):
                jh, jw = struct.unpack(">HH", jpeg[i + 5:i + 9])
                luma = jpeg[i + 11] if i + 11 < len(jpeg) else 0x11
                break
            i += 2 + length
        if not jw:
            sys.exit("dng_write: %s has no frame header" % a.jpeg_preview)
        jpeg_ifd = [(254, 4, [1]), (256, 4, [jw]), (257, 4, [jh]), (258, 3, [8, 8, 8]), (259, 3, [7]),
                    (262, 3, [6]), (273, 4, ("blob", [blob(jpeg)])), (277, 3, [3]), (278, 4, [jh]),
                    (279, 4, [len(jpeg)]), (284, 3, [1]), (530, 3, [luma >> 4, luma & 15])]

    def rational(v):
        return (int(round(v * 10000)), 10000)

    def srational(v):
        return (int(round(v * 10000)), 10000)

    ifd0 = [(254, 4, [1]), (256, 4, [8]), (257, 4, [8]), (258, 3, [8, 8, 8]), (259, 3, [1]), (262, 3, [2]),
            (271, 2, b"Qon\0"), (272, 2, b"Test\0"), (273, 4, ("blob", [preview])), (277, 3, [3]),
            (278, 4, [8]), (279, 4, [8 * 8 * 3]), (284, 3, [1]), (330, 13, ("ifd", 1)),
            (50706, 1, [1, 4, 0, 0]), (50708, 2, b"Test\0")]
    if a.baseline is not None:
        ifd0.append((50730, 10, [srational(a.baseline)]))
    if a.neutral:
        ifd0.append((50728, 5, [rational(v) for v in ints(a.neutral, float)]))
    if a.analog:
        ifd0.append((50727, 5, [rational(v) for v in ints(a.analog, float)]))
    for tag, text in ((50721, a.cm1), (50722, a.cm2)):
        if text:
            ifd0.append((tag, 10, [srational(v) for v in ints(text, float)]))
    for tag, v in ((50778, a.illum1), (50779, a.illum2)):
        if v is not None:
            ifd0.append((tag, 3, [v]))

    raw = [(254, 4, [0]), (256, 4, [W]), (257, 4, [H]), (258, 3, [a.bits] * spp), (259, 3, [7 if a.tile and not a.plain_tiles else 1]),
           (262, 3, [34892 if a.linear else 32803]), (277, 3, [spp]), (284, 3, [1])]
    if a.in_ifd0:
        # IFD0 keeps its names and colour tags and takes the raw image's.
        keep = {e[0] for e in raw}
        ifd0 = [e for e in ifd0 if e[0] not in keep and e[0] not in (273, 278, 279, 330)]
        if jpeg_ifd:
            ifd0.append((330, 13, ("ifd", 1)))
    listed = raw_blocks[:-1] if a.bad == "blocks" else raw_blocks
    counts = [len(blobs[b]) for b in listed]
    if a.bad == "count":
        counts[-1] += 1 << 20
    if a.bad == "bits":
        raw[3] = (258, 3, [a.bits - 2] * spp)
    if a.tile:
        tw, tl = ints(a.tile)
        raw += [(322, 4, [tw]), (323, 4, [tl]), (324, 4, ("blob", listed)), (325, 4, counts)]
    else:
        raw += [(273, 4, ("blob", listed)), (278, 4, [a.rps or H]), (279, 4, counts)]
    if not a.linear:
        pattern = ints(a.pattern) if a.pattern else [[0, 1, 1, 2], [1, 0, 2, 1], [1, 2, 0, 1], [2, 1, 1, 0]][a.cfa]
        raw += [(33421, 3, [2, 2]), (33422, 1, pattern)]
    if a.lin:
        wl = a.lin_top or a.white or top
        table = [min(65535, (i * i * wl) // ((a.lin - 1) ** 2) + i % 3) for i in range(a.lin)]
        raw.append((50712, 3, table))
    if a.black_dim:
        raw.append((50713, 3, ints(a.black_dim)))
    if a.black:
        raw.append((50714, 5, [rational(v) for v in ints(a.black, float)]))
    if a.white is not None:
        raw.append((50717, 4, [a.white] * (3 if a.linear else 1)))
    if a.scale:
        raw.append((50718, 5, [rational(v) for v in ints(a.scale, float)]))
    if a.crop != "none":
        x, y, w, h = ints(a.crop) if a.crop else (0, 0, W, H)
        raw += [(50719, 4, [x, y]), (50720, 4, [w, h])]
    if a.active:
        raw.append((50829, 4, ints(a.active)))

    for entry in a.tag:
        where, tag, typ, values = entry.split(":", 3)
        tag, typ = int(tag), int(typ)
        vals = ints(values) if values else []
        if typ in (5, 10):
            vals = [(v, 1) for v in vals]
        ifd0[:] = [e for e in ifd0 if e[0] != tag]
        raw[:] = [e for e in raw if e[0] != tag]
        (raw if where == "raw" else ifd0).append((tag, typ, vals))

    # Layout: header, blobs, IFD0, raw IFD; value areas after each IFD.
    pos = 8
    blob_at = []
    # Blobs follow one another unpadded (LibRaw reads strips as one run).
    for b in blobs:
        blob_at.append(pos)
        pos += len(b)
    pad = pos & 1
    pos += pad
    sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 10: 8, 13: 4}

    def pack_values(typ, vals):
        if typ in (1, 2):
            return bytes(vals)
        if typ == 3:
            return struct.pack(E + "%dH" % len(vals), *vals)
        if typ in (4, 13):
            return struct.pack(E + "%dI" % len(vals), *vals)
        if typ == 5:
            return b"".join(struct.pack(E + "II", *v) for v in vals)
        return b"".join(struct.pack(E + "ii", *v) for v in vals)

    def ifd_bytes(entries, at, sub_ats):
        entries = sorted(entries, key=lambda e: e[0])
        head = struct.pack(E + "H", len(entries))
        area = bytearray()
        area_at = at + 2 + 12 * len(entries) + 4
        body = b""
        for tag, typ, vals in entries:
            if isinstance(vals, tuple) and vals[0] == "blob":
                vals = [blob_at[i] for i in vals[1]]
            elif isinstance(vals, tuple) and vals[0] == "ifd":
                vals = sub_ats
            data = pack_values(typ, vals)
            count = len(vals)
            if len(data) <= 4:
                body += struct.pack(E + "HHI", tag, typ, count)[:8] + data.ljust(4, b"\0")
            else:
                body += struct.pack(E + "HHII", tag, typ, count, area_at + len(area))
                area += data
                if len(area) & 1:
                    area += b"\0"
        return head + body + struct.pack(E + "I", 0) + bytes(area)

    ifd0_at = pos
    if a.in_ifd0:
        ifd0 = ifd0 + raw
        raw = None
    n_sub = (raw is not None) + (jpeg_ifd is not None)
    probe = ifd_bytes(ifd0, ifd0_at, [0] * n_sub)
    raw_at = ifd0_at + len(probe)
    jpeg_at = raw_at + (len(ifd_bytes(raw, raw_at, [])) if raw is not None else 0)
    sub_ats = ([raw_at] if raw is not None else []) + ([jpeg_at] if jpeg_ifd else [])
    out = bytearray((b"MM\0*" if be else b"II*\0") + struct.pack(E + "I", ifd0_at))
    for b in blobs:
        out += b
    out += b"\0" * pad
    out += ifd_bytes(ifd0, ifd0_at, sub_ats)
    if raw is not None:
        out += ifd_bytes(raw, raw_at, [])
    if jpeg_ifd:
        out += ifd_bytes(jpeg_ifd, jpeg_at, [])
    with open(a.out, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--batch":
        with open(sys.argv[2]) as f:
            for line in f:
                if line.strip():
                    main(line.split())
    else:
        main()
