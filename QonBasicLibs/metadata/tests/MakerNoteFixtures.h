// Fixture files of the camera maker-note tests, written by a Python script
// (struct packing, independent of our TIFF writer) into a folder: TIFF
// structures with an Exif IFD holding a Pentax, Panasonic, LEICA or Olympus
// maker note and the IFD0 tags of those cameras' raw files, and JPEG files
// made by ImageMagick carrying the same Exif block in APP1.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"
#include "QonBasicLibs/metadata/tests/TiffExifTestTools.h"

namespace qon_test {

// The script lays out each TIFF block twice. The first pass uses an empty position table and
// records where the Exif IFD, the note, the sub-IFDs and the strip land; the second writes those
// offsets into the pointer tags. This works only while no entry changes size with its position,
// which the script asserts by comparing both tables. In the Pentax file IFD0 starts at 8 with 12
// entries, so longer values begin at 8 + 2 + 144 + 4 = 158: the 19-byte make is padded to 20 and
// the model follows at 178. The entries are sorted by tag id, as TIFF requires.
inline const char* const kMakerNoteFixtureScript = R"PY(
import os, struct, subprocess, sys

OUT = sys.argv[1]
SIZE = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1, 8: 2, 9: 4, 10: 8, 13: 4}
FMT = {1: 'B', 3: 'H', 4: 'I', 5: 'I', 8: 'h', 9: 'i', 10: 'i', 13: 'I'}


def pack(e, typ, v):
    if isinstance(v, (bytes, bytearray)):
        return len(v) // SIZE[typ], bytes(v)
    if isinstance(v, str):
        b = v.encode() + b'\0'
        return len(b), b
    b = struct.pack(e + FMT[typ] * len(v), *v)
    return (len(v) // 2 if typ in (5, 10) else len(v)), b


def ifd(e, entries, at, nxt=0):
    # One IFD at offset 'at' from the offset base; values over 4 bytes follow
    # it; nxt: the next-IFD offset.
    entries = sorted(entries, key=lambda t: t[0])
    n = len(entries)
    out, vals = struct.pack(e + 'H', n), b''
    va = at + 2 + 12 * n + 4
    for tag, typ, v in entries:
        c, b = pack(e, typ, v)
        if len(b) <= 4:
            out += struct.pack(e + 'HHI', tag, typ, c) + b.ljust(4, b'\0')
        else:
            out += struct.pack(e + 'HHII', tag, typ, c, va + len(vals))
            vals += b + (b'\0' if len(b) & 1 else b'')
    return out + struct.pack(e + 'I', nxt) + vals


def value_at(entries, at, tag):
    # Where the IFD at 'at' puts the value area of the tag.
    entries = sorted(entries, key=lambda t: t[0])
    va = at + 2 + 12 * len(entries) + 4
    for t, typ, v in entries:
        n = len(pack('<', typ, v)[1])
        if t == tag:
            return va
        if n > 4:
            va += n + (n & 1)
    raise KeyError(tag)


def tiff(e, magic, ifd0, exif, head, note, subs=(), strip=b'', pre=None):
    # ifd0/exif/note/sub entries may hold callables of the positions dict,
    # resolved in a second pass (sizes never depend on positions). head is
    # the bytes before the note's IFD, or a callable (note position,
    # positions) giving the whole note. pre: an IFD at byte 12, before IFD0;
    # exif None: no Exif IFD.
    def once(pos):
        r = lambda es: [(t, y, v(pos) if callable(v) else v) for t, y, v in es]
        new = {}
        start, bp = 8, b''
        if pre is not None:
            bp = b'\0' * 4 + ifd(e, r(pre), 12)
            start = 8 + len(bp)
        i0 = r(ifd0) + ([(34665, 4, [pos.get('exif', 0)])] if exif is not None else [])
        if strip:
            i0 += [(273, 4, [pos.get('strip', 0)]), (279, 4, [len(strip)])]
        b0 = ifd(e, i0, start)
        cur = start + len(b0)
        bx = b''
        if exif is not None:
            new['exif'] = cur
            if callable(head):
                mk = lambda at: head(at, pos)
            else:
                mk = lambda at: head + ifd(e, r(note), at + len(head))
            ex = r(exif) + [(37500, 7, b'\0' * len(mk(0)))]
            new['note'] = value_at(ex, cur, 37500)
            ex = r(exif) + [(37500, 7, mk(pos.get('note', 0)))]
            bx = ifd(e, ex, cur)
            cur += len(bx)
        blobs = []
        for name, entries in subs:
            new[name] = cur
            bs = ifd(e, r(entries), pos.get(name, 0))
            blobs.append(bs)
            cur += len(bs)
        new['strip'] = cur
        hdr = (b'II' if e == '<' else b'MM') + struct.pack(e + 'HI', magic, start)
        return hdr + bp + b0 + bx + b''.join(blobs) + strip, new
    data, pos = once({})
    data, pos2 = once(pos)
    assert pos == pos2
    return data


BASE_JPEG = []


def jpeg(path, block):
    # One plain JPEG made by ImageMagick, reused for every file.
    if not BASE_JPEG:
        subprocess.check_call(['convert', '-size', '32x24', 'xc:gray', '-strip', path])
        BASE_JPEG.append(open(path, 'rb').read())
    j = BASE_JPEG[0]
    app1 = b'\xff\xe1' + struct.pack('>H', len(block) + 8) + b'Exif\0\0' + block
    open(path, 'wb').write(j[:2] + app1 + j[2:])


def save(name, data):
    open(os.path.join(OUT, name), 'wb').write(data)


def be(*v):
    return struct.pack('>' + 'H' * len(v), *v)


def sbe(*v):
    return struct.pack('>' + 'h' * len(v), *v)


def image0(e, w, h, make, model):
    return [(256, 3, [w]), (257, 3, [h]), (258, 3, [8]), (259, 3, [1]), (262, 3, [1]),
            (271, 2, make), (272, 2, model), (277, 3, [1]), (278, 3, [h])]


# ---- Pentax: 40 x 30 pixels, model id 76459 (family 76450) --------------------
def defects(e, entries):
    return struct.pack(e + 'I', len(entries)) + b''.join(
        struct.pack(e + 'I', x | y << 12 | n << 24 | m << 29) for x, y, n, m in entries)


def pentax(e):
    W, H = 40, 30
    m515 = [9000, 100, -50, 200, 8000, 300, -100, 50, 8500]
    m516 = [100, 200, 300, 400, 500, 600, 700, 800, 900]
    sensor = sbe(8192, -1024, 512, -2048, 9216, 256, 1024, -512, 8704)
    # Fine and Flash share 5500 K with shifts 0.001 and -0.001.
    targets = [be(0xBA4A, 0x000A)] + [be(0xFFFF ^ (12345 + t), 0) for t in
                                      (7500, 6500, 3200, 4200, 4900, 6000)] + [be(0xBA4A, 0xFFF6)]
    # Fine (525) holds the gains of a 5500 K target, the rest spread around it.
    presets = [(14336, 8192, 8192, 12288), (17000, 8192, 8192, 9000), (15500, 8192, 8192, 10500),
               (9500, 8192, 8192, 19000), (12500, 8192, 8192, 14000), (13500, 8192, 8192, 13000),
               (14000, 8192, 8192, 12600), (15000, 8192, 8192, 12000)]
    tone = bytes(min(255, int(255 * (i / 4095) ** 0.5 + 0.5)) for i in range(4096))
    note = [(5, 4, [76459]), (55, 3, [0]), (61, 3, [16384]), (31, 3, [2]), (56, 3, [12, 8]), (57, 3, [36, 24]),
            (512, 3, [64, 65, 66, 67]), (513, 3, [16384, 8192, 8192, 4096]),
            (515, 8, m515), (516, 8, m516), (541, 7, sensor), (542, 7, be(8192, 8192, 8192, 8192)),
            (1024, 7, defects(e, [(10, 5, 3, 3), (39, 29, 1, 0), (37, 2, 3, 1), (40, 1, 1, 0)])),
            (1025, 7, defects(e, [(7, 7, 2, 2)])),
            (1026, 1, tone), (1027, 7, struct.pack('>II', 4, 2) + bytes(range(1, 9))),
            (538, 7, be(3, 1, 128, 7, 2, 100, 10, 20, 30, 101, 11, 21, 31)),
            (539, 7, struct.pack('>I', 2) + sbe(*range(1, 10)) + sbe(*range(10, 19)))]
    note += [(525 + k, 3, list(presets[k])) for k in range(8)]
    note += [(83 + k, 7, targets[k]) for k in range(8)]
    head = b'AOC\0' + (b'II' if e == '<' else b'MM')
    return tiff(e, 42, image0(e, W, H, 'PENTAX Corporation', 'PENTAX *ist DS'), [(33434, 5, [1, 60])], head,
                note, strip=bytes(W * H))


# ---- Panasonic and LEICA: raw-file IFD0 (magic 0x55) ------------------------------
def panasonic(e, head, magic=0x55):
    i0 = [(1, 7, b'0310'), (2, 3, [1560]), (3, 3, [1040]), (4, 3, [8]), (5, 3, [12]), (6, 3, [1031]),
          (7, 3, [1543]), (9, 3, [2]), (17, 3, [512]), (18, 3, [256]),
          (19, 7, struct.pack(e + 'H', 2) + struct.pack(e + 'HHHHHH', 3, 512, 400, 9, 600, 380)),
          (31, 7, struct.pack(e + 'H', 5) + struct.pack(e + 'HH' * 5, 1559, 1039, 1560, 3, 4, 1040, 20, 9, 5, 9)),
          (271, 2, 'Panasonic'), (272, 2, 'DMC-FZ8')]
    note = [(1, 7, b'0100'), (3, 3, [2])]
    return tiff(e, magic, i0, [(33434, 5, [1, 100])], head, note, strip=bytes(64))


# ---- Olympus: sub-IFDs by LONG and IFD pointers ---------------------------------
def olympus(e):
    W, H = 16, 12
    note = [(514, 3, [1]), (518, 8, [10, -20, 30, 40, -50, 60]), (519, 2, 'SR83'), (521, 7, b'OLYMPUS DIGITAL'),
            (4113, 3, [v & 0xFFFF for v in (256, -32, 16, 8, 300, -40, -4, 2, 270)]),
            (4114, 3, [40, 41, 42, 43]), (4119, 3, [512, 64]), (4120, 3, [384, 64]), (4137, 3, [0]),
            (4140, 3, [12]), (4142, 4, [3264]), (4143, 4, [2448]), (4159, 3, [2]),
            (8224, 4, lambda p: [p.get('camera', 0)]), (8256, 13, lambda p: [p.get('imageproc', 0)]),
            (8208, 4, lambda p: [p.get('camera', 0)]), (8240, 4, [0x7FFFFF00])]
    subs = [('camera', [(257, 4, [4660]), (1281, 3, [5300])]),
            ('imageproc', [(1552, 3, [512]), (1554, 3, [24]), (1555, 3, [16]), (1556, 4, [3200])])]
    return tiff(e, 42, image0(e, W, H, 'OLYMPUS CORPORATION', 'E-1'), [(33434, 5, [1, 30])],
                b'OLYMP\0\x01\0', note, subs, bytes(W * H))


for e, tag in (('<', 'ii'), ('>', 'mm')):
    save('pentax-%s.tif' % tag, pentax(e))
    save('olympus-%s.tif' % tag, olympus(e))
    save('panasonic-%s.rw2' % tag, panasonic(e, b'Panasonic\0\0\0'))
jpeg(os.path.join(OUT, 'pentax.jpg'), pentax('>'))
jpeg(os.path.join(OUT, 'olympus.jpg'), olympus('<'))
jpeg(os.path.join(OUT, 'leica.jpg'), panasonic('<', b'LEICA\0\x01\x02\x03\x04\x05\x06', 42))


def fixed(v):
    # A 16.16 fixed value: signed integer part, unsigned fraction.
    i = int(v // 1)
    return struct.pack('>hH', i, int(round((v - i) * 65536)))


def note_ifd(e, entries):
    # A note that is one IFD at its first byte, offsets from the TIFF header.
    return lambda at, pos: ifd(e, entries, at)


# ---- Epson: "EPSON" + 3 bytes, IFD at 8; the raw frame in SubIFD 0 ------------------
def epson(e):
    note = [(523, 3, [3000]), (524, 3, [2000]), (525, 2, 'R-D1'), (640, 1, b'\x00\xd8\xff\xd9' + bytes(12)),
            (1025, 4, [64, 65, 66, 0x10043]), (1152, 7, bytes(range(20))), (3712, 7, b'\xaa\xbb')]
    i0 = image0(e, 16, 12, 'SEIKO EPSON CORP.', 'R-D1') + [(330, 4, lambda p: [p.get('raw', 0)])]
    return tiff(e, 42, i0, [(33434, 5, [1, 125])], b'EPSON\0\x01\x00', note,
                [('raw', [(256, 4, [3040]), (257, 4, [2024])])])


# ---- Mamiya: two chained IFDs, the raw image in SubIFD 0 ---------------------------------
def mamiya_data():
    colour = b''.join(fixed(k / 2.0 - 10) for k in range(72))
    ext = b''.join(fixed(k / 4.0) for k in range(27))
    tone = b''.join(struct.pack('>' + 'H' * 4096, *[(i * (k + 1)) & 0xFFFF for i in range(4096)]) for k in range(9))
    wb = b''.join(struct.pack('>I', 0xFFFFFC00 | ((i * 4 + k) * 3 % 1024)) for i in range(136) for k in range(4))
    return [(151, 7, bytes(range(100, 120))), (153, 7, colour), (156, 3, [4000]), (162, 3, [55]), (163, 3, [6]),
            (175, 7, bytes([1, 2, 3, 4])), (176, 7, ext), (177, 7, tone), (178, 7, wb),
            (179, 7, struct.pack('>IIII', 256, 512, 256, 0xFC00 | 128)), (180, 3, [3]), (181, 3, [4660])]


def mamiya(e, one=False, tone=True):
    profile = [(129, 2, 'MEF profile'), (136, 7, bytes(12))]
    second = [t for t in mamiya_data() if tone or t[0] != 177]

    def note(at, pos):
        if one:
            return ifd(e, profile + second, at)
        a = ifd(e, profile, at, 0)
        return ifd(e, profile, at, at + len(a)) + ifd(e, second, at + len(a))
    i0 = image0(e, 16, 12, 'Mamiya-OP Co.,Ltd.', 'Mamiya ZD') + [(330, 4, lambda p: [p.get('raw', 0)])]
    return tiff(e, 42, i0, [(33434, 5, [1, 60])], note, None, [('raw', [(256, 3, [4992]), (257, 3, [3744])])])


# ---- Nikon: headed (small TIFF header at byte 10) and headless notes -----------------------
def nikon_note(e, model_rows, headed=True, order=None, iso=400, with_sub=True):
    o = order or e
    lin = struct.pack(o + 'HHHHH', 1, 2, 3, 4, 5) + struct.pack(o + 'H' * 5, 0, 1000, 2000, 3000, 4000)
    wb = bytearray(32)
    struct.pack_into(o + 'HHHH', wb, 20, 512, 256, 384, 256)
    note = [(1, 7, b'\x00\x02\x01\x00'), (2, 3, [0, iso]), (29, 2, '2012345'), (150, 7, b'\x44\x20' + lin),
            (151, 7, bytes(wb)), (167, 4, [77])]

    def make(at, pos):
        base = 8 if headed else at + (0 if headed else 0)
        if not with_sub:  # no sub-image IFD, as the oldest bodies write
            main = ifd(o, note, base)
            head = b''
            if headed:
                head = b'Nikon\0\x02\x10\0\0' + (b'MM\0\x2a' if o == '>' else b'II\x2a\0') + struct.pack(o + 'I', 8)
            return head + main
        main = ifd(o, note + [(17, 4, [0])], base)
        sub_at = base + len(main)
        main = ifd(o, note + [(17, 4, [sub_at])], base)
        sub = ifd(o, [(259, 3, [6]), (513, 4, [4096]), (514, 4, [2])], sub_at)
        head = b''
        if headed:
            head = b'Nikon\0\x02\x10\0\0' + (b'MM\0\x2a' if o == '>' else b'II\x2a\0') + struct.pack(o + 'I', 8)
        return head + main + sub
    return make


def nikon(e, model='NIKON D70', headed=True, order=None, iso=400, with_sub=True):
    return tiff(e, 42, image0(e, 16, 12, 'NIKON CORPORATION', model), [(33434, 5, [1, 250])],
                nikon_note(e, None, headed, order, iso, with_sub), None)


# ---- Fujifilm: little-endian note, offsets from its first byte; the RAF container ---------
def fuji_exif(e):
    def note(at, pos):
        return b'FUJIFILM' + struct.pack('<I', 12) + ifd('<', [(0, 7, b'0130'), (4096, 2, 'NORMAL '),
                                                               (4097, 3, [3])], 12)
    return tiff(e, 42, image0(e, 16, 12, 'FUJIFILM', 'FinePix S2Pro'), [(33434, 5, [1, 500])], note, None)


def raf(jpegbytes):
    h = bytearray(108)
    h[0:16] = b'FUJIFILMCCD-RAW '
    h[16:20] = b'0100'
    h[22:28] = b'FF0123'
    h[28:40] = b'FinePixS2Pro'
    h[60:64] = b'0100'
    raw = bytes(range(16))
    struct.pack_into('>IIIIII', h, 84, 148, len(jpegbytes), 0, 0, 148 + len(jpegbytes), len(raw))
    return bytes(h) + bytes(40) + jpegbytes + raw


# ---- Minolta: the MRW block chain around a big-endian TIFF block ------------------------------
def minolta_tiff(e, settings=220):
    words = [0] * (settings // 4)
    words[28:31] = [512, 256, 384]
    words[37] = 5
    cs = struct.pack('>' + 'I' * len(words), *words) + bytes(settings % 4)
    note = [(0, 7, b'MLT0'), (3, 7, cs), (256, 4, [7]), (257, 4, [0x13, 2]), (260, 10, [-3, 2]), (273, 9, [-5])]
    return tiff(e, 42, image0(e, 16, 12, 'Minolta Co., Ltd.', 'DiMAGE A2'), [(33434, 5, [1, 30])],
                note_ifd(e, note), None)


def mrw(block):
    prd = b'21860002' + struct.pack('>HHHH', 1560, 2080, 1544, 2064) + bytes([8, 0x59, 0, 1, 2, 3, 4, 5])
    wbg = bytes([0, 1, 2, 3]) + struct.pack('>HHHH', 400, 256, 256, 300)
    rif = bytearray(60)
    rif[0:8] = bytes([1, 2, 3, 4, 0x97, 5, 6, 0x12])
    struct.pack_into('>' + 'H' * 12, rif, 8, *range(100, 112))
    struct.pack_into('>' + 'H' * 12, rif, 32, *range(200, 212))
    rif[56], rif[57] = 56, 57
    rif = bytes(rif) + bytes(4)
    blk = lambda tag, data: b'\0' + tag + struct.pack('>I', len(data)) + data
    body = blk(b'PRD', prd) + blk(b'TTW', block) + blk(b'WBG', wbg) + blk(b'RIF', rif)
    return b'\0MRM' + struct.pack('>I', len(body)) + body + bytes(2 * 16)


# ---- Kodak: an IFD at byte 12, exposure values in IFD0 ------------------------------------
def kodak(e, with_exif=True, flash=True):
    i0 = image0(e, 16, 12, 'EASTMAN KODAK COMPANY', 'DCS Pro 14N') + [
        (37397, 5, [400, 1]), (33434, 5, [1, 125]), (33437, 5, [56, 10]), (34850, 3, [2]), (37380, 10, [-1, 0]),
        (37381, 5, [35, 10]), (37383, 3, [5]), (37384, 4, [3]), (37386, 5, [500, 10]),
        (36867, 2, '2005:06:07 08:09:10'), (330, 4, lambda p: [p.get('thumb', 0), p.get('raw', 0)])]
    if flash:
        i0.append((37385, 3, [16]))
    pre = [(1001, 2, 'RAW0001.DCR'), (1003, 3, [2]), (1004, 3, [3]), (1005, 4, [4500]), (1006, 4, [3000])]
    note = [(1, 3, [1])]
    return tiff(e, 42, i0, [(40961, 3, [1])] if with_exif else None, b'Kodak\0\x01\x02', note,
                [('thumb', [(256, 4, [160]), (257, 4, [120])]), ('raw', [(256, 4, [4536]), (257, 4, [3024])])],
                pre=pre)


def jpeg_bytes(block):
    path = os.path.join(OUT, 'tmp.jpg')
    jpeg(path, block)
    b = open(path, 'rb').read()
    os.remove(path)
    return b


for e, tag in (('<', 'ii'), ('>', 'mm')):
    save('epson-%s.erf' % tag, epson(e))
    save('mamiya-%s.mef' % tag, mamiya(e))
    save('nikon-%s.nef' % tag, nikon(e))
    save('fuji-%s.tif' % tag, fuji_exif(e))
    save('kodak-%s.dcr' % tag, kodak(e))
save('mamiya-one.mef', mamiya('>', True))
save('mamiya-small.mef', mamiya('<', False, False))  # a fuzz seed
save('nikon-headless.tif', nikon('<', 'E5700', False))
save('nikon-foreign.nef', nikon('>', 'NIKON D70', True, '<'))
save('nikon-nosub.nef', nikon('>', 'NIKON D1 ', True, None, 200, False))
save('kodak-bare.dcr', kodak('<', False, False))
jpeg(os.path.join(OUT, 'fuji.jpg'), fuji_exif('>'))
save('fuji.raf', raf(jpeg_bytes(fuji_exif('>'))))
save('minolta.mrw', mrw(minolta_tiff('>')))
jpeg(os.path.join(OUT, 'minolta.jpg'), minolta_tiff('>'))
)PY";

// Writes the fixtures into the folder; false when a tool is missing or fails.
inline bool WriteMakerNoteFixtures(const std::string& folder) {
  // Checked before the folder is created, so a machine without the tools gets false and no
  // half-filled folder. The script itself needs ImageMagick's convert for the base picture of the
  // JPEG files.
  if (!HaveImageTools() || !HaveTool("python3")) return false;
  // The stream below cannot create directories, so the folder has to exist first. With -p, missing
  // parents are made too and an existing folder is no error. The quotes keep a path with spaces
  // one shell word.
  std::system(("mkdir -p '" + folder + "'").c_str());
  // The script lies in the fixture folder itself, so deleting the folder removes it along with the
  // files it wrote.
  const std::string script = folder + "/make_fixtures.py";
  {
    // The inner block closes the stream, and so flushes it, before the interpreter starts. Without
    // it Python could read an empty or cut-off script from the disk.
    std::ofstream f(script);
    // This writes up to the first NUL character. The raw string literal keeps each \0 of the
    // Python text as a backslash and a digit, so the script arrives whole; in an ordinary literal
    // the first one would end it.
    f << kMakerNoteFixtureScript;
  }
  // QON_TEST_PYTHON must expand to a string literal, because it is joined with the literal after
  // it at compile time. The folder becomes sys.argv[1] in the script. An uncaught Python
  // exception, such as a failed position assert or a failing convert call, ends with a nonzero
  // status and so gives false.
  return std::system((QON_TEST_PYTHON " '" + script + "' '" + folder + "'").c_str()) == 0;
}

// The folder of this run's fixtures, made once and removed at exit.
inline const std::string& MakerNoteFixtureFolder() {
  // Ties the files on disk to the life of one object: the constructor writes them and the
  // destructor deletes them. An empty path is the state for fixtures that could not be made, and
  // both the cleanup and the returned folder name rely on it.
  struct Folder {
    std::string path;
    Folder() {
      // The result is null when the variable is not set, so it is tested before a std::string is
      // built from it; building one from null is undefined.
      const char* tmp = std::getenv("QON_TEST_TMP");
      // The process id keeps test programs that run at the same time out of each other's folders,
      // and keeps the cleanup of one from deleting the files of another. With the variable unset
      // and process id 4711 the path is /tmp/maker-note-fixtures-4711.
      path = std::string(tmp ? tmp : "/tmp") + "/maker-note-fixtures-" + std::to_string(getpid());
      // Runs the whole script inside the constructor, so the first test that asks for a fixture
      // bears the time for all of them.
      if (!WriteMakerNoteFixtures(path)) {
        // Has to come before the path is cleared, since Remove takes the folder name from it; in
        // the other order a partly written folder would stay on the disk. If the tools were
        // missing and no folder was made, rm -rf still succeeds quietly.
        Remove();
        // Marks the fixtures as unavailable and turns the later call from the destructor into a
        // no-op.
        path.clear();
      }
    }
    // Runs at normal program exit, because the only object of this type is a static one. Until
    // then the files stay in place for all tests of the process.
    ~Folder() { Remove(); }
    void Remove() {
      // The test for an empty path is what makes a second call after a failed build harmless: no
      // shell command is started with an empty name.
      if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
  };
  // Initialised on the first call only, and C++ guards that against several threads. Since the
  // enclosing function is inline, all source files linked into one program share this object, so
  // the script runs once per process and not once per test file. The object may be const although
  // its destructor calls the non-const Remove, because const does not apply during destruction.
  static const Folder folder;
  // Empty when the fixtures could not be made, so a test can tell that case apart before it opens
  // a file. The reference stays valid until the static object is destroyed at exit.
  return folder.path;
}

// Reads the fixture file (or any bytes) through the object.
inline int16_t ReadBytes(QonZTiffExif* x, const std::vector<uint8_t>& bytes) {
  // The stream takes its length as a 32-bit signed number, so the input has to stay below 2 GiB.
  // For an empty vector the length is 0 and the pointer may be null.
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  // The status goes back unchanged, with 0 for success, so tests can check failing input such as a
  // cut-off block as well as good files.
  return x->ReadFrom(&s);
}
// Takes a bare file name as the script saves it, for example pentax-ii.tif for the little-endian
// and pentax-mm.tif for the big-endian form. The first use in a process also creates the fixtures.
inline int16_t ReadFixture(QonZTiffExif* x, const std::string& name) {
  return ReadBytes(x, ReadAll(MakerNoteFixtureFolder() + "/" + name));
}

// Tag by tag: id, type, count and value bytes.
inline void ExpectSameIfd(QonZTiffExifIFD a, QonZTiffExifIFD b) {
  // The loop walks both directories by one index, so equal counts must hold before it starts. The
  // comparison goes by position: the same tags in another order count as a difference. A failed
  // ASSERT leaves only this helper, and the calling test carries on unless it checks for fatal
  // failures.
  ASSERT_EQ(a.GetTagCount(), b.GetTagCount());
  // Both tags are reused in every round, which is why each fetch below has to succeed before
  // anything is compared; otherwise a tag of an earlier round could be judged again.
  QonZTiffExifTag s, t;
  for (int32_t j = 0; j < a.GetTagCount(); ++j) {
    ASSERT_EQ(a.GetTagAt(&s, j), 0);
    ASSERT_EQ(b.GetTagAt(&t, j), 0);
    EXPECT_EQ(s.GetId(), t.GetId());
    // The id is added to the message because the loop index is not printed, and a bare type
    // mismatch would not tell which tag differs.
    EXPECT_EQ(s.GetType(), t.GetType()) << s.GetId();
    EXPECT_EQ(s.GetCount(), t.GetCount()) << s.GetId();
    // Fatal, unlike the checks above, because the byte comparison below reads this many bytes from
    // both tags. With 8 bytes in one and 4 in the other it would run past the end of the shorter
    // value.
    ASSERT_EQ(s.GetDataSize(), t.GetDataSize()) << s.GetId();
    EXPECT_EQ(std::memcmp(s.GetData(), t.GetData(), size_t(s.GetDataSize())), 0) << s.GetId();
  }
}

// Collects the maker-note tags into a directory of their own, so that the notes of two objects,
// for instance before and after a round trip, can be handed to ExpectSameIfd.
inline QonZTiffExifIFD MakerNoteTags(QonZTiffExifWithMakerNote* x) {
  QonZTiffExifIFD ifd;
  QonZTiffExifTag t;
  // A tag that cannot be fetched is left out without a report, so the result may hold fewer tags
  // than the count says. An object with no maker-note tags gives an empty directory.
  for (int32_t j = 0; j < x->GetMakerNoteTagCount(); ++j)
    if (x->GetMakerNoteTagAt(&t, j) == 0) ifd.SetTag(t);
  return ifd;
}

// The object written as an Exif block in the byte order, read back into
// *back; false when a step fails.
template <class T>
bool WriteAndReadBack(const T& x, bool bigEndian, T* back, std::vector<uint8_t>* bytes = nullptr) {
  // The source is const and the byte order has to be set on the object that writes, so the work is
  // done on a copy. One source can therefore be written in both orders, one call after the other.
  T copy(x);
  // Must come before the write, as it can no longer affect a block that is already laid out.
  copy.SetBigEndian(bigEndian);
  QonZBuffer<uint8_t> block;
  // On a failed write neither the output vector nor the target object has been touched yet.
  if (copy.WriteToMemory(&block) != 0) return false;
  // Copies the block into a vector, the form that ReadBytes takes and that tests can compare or
  // alter.
  std::vector<uint8_t> b(block.GetData(), block.GetData() + block.GetCount());
  // Handed out before the block is read back, so a test can still look at the written bytes when
  // the reading fails.
  if (bytes) *bytes = b;
  // Turns the status convention, where 0 is success, into a bool where true is success.
  return ReadBytes(back, b) == 0;
}

}  // namespace qon_test
