// Fixture files of the camera maker-note tests, written by a Python script
// (struct packing, independent of our TIFF writer) into a folder: TIFF
// structures with an Exif IFD holding a Pentax, Panasonic, LEICA or Olympus
// maker note and the IFD0 tags of those cameras' raw files, and JPEG files
// made by ImageMagick carrying the same Exif block in APP1.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "QonBasicLibs/metadata/tests/TiffExifTestTools.h"

namespace qon_test {

inline const char* const kMakerNoteFixtureScript = R"PY(
import os, struct, subprocess, sys

OUT = sys.argv[1]
SIZE = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1, 8: 2, 13: 4}
FMT = {1: 'B', 3: 'H', 4: 'I', 5: 'I', 8: 'h', 13: 'I'}


def pack(e, typ, v):
    if isinstance(v, (bytes, bytearray)):
        return len(v) // SIZE[typ], bytes(v)
    if isinstance(v, str):
        b = v.encode() + b'\0'
        return len(b), b
    b = struct.pack(e + FMT[typ] * len(v), *v)
    return (len(v) // 2 if typ == 5 else len(v)), b


def ifd(e, entries, at):
    # One IFD at offset 'at' from the TIFF header; values over 4 bytes follow it.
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
    return out + struct.pack(e + 'I', 0) + vals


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


def tiff(e, magic, ifd0, exif, head, note, subs=(), strip=b''):
    # ifd0/exif/note/sub entries may hold callables of the positions dict,
    # resolved in a second pass (sizes never depend on positions).
    def once(pos):
        r = lambda es: [(t, y, v(pos) if callable(v) else v) for t, y, v in es]
        i0 = r(ifd0) + [(34665, 4, [pos.get('exif', 0)])]
        if strip:
            i0 += [(273, 4, [pos.get('strip', 0)]), (279, 4, [len(strip)])]
        new = {}
        b0 = ifd(e, i0, 8)
        new['exif'] = 8 + len(b0)
        notesize = len(head) + len(ifd(e, r(note), 0))
        ex = r(exif) + [(37500, 7, b'\0' * notesize)]
        new['note'] = value_at(ex, new['exif'], 37500)
        bn = head + ifd(e, r(note), pos.get('note', 0) + len(head))
        ex = r(exif) + [(37500, 7, bn)]
        bx = ifd(e, ex, new['exif'])
        cur = new['exif'] + len(bx)
        blobs = []
        for name, entries in subs:
            new[name] = cur
            bs = ifd(e, r(entries), pos.get(name, 0))
            blobs.append(bs)
            cur += len(bs)
        new['strip'] = cur
        hdr = (b'II' if e == '<' else b'MM') + struct.pack(e + 'HI', magic, 8)
        return hdr + b0 + bx + b''.join(blobs) + strip, new
    data, pos = once({})
    data, pos2 = once(pos)
    assert pos == pos2
    return data


def jpeg(path, block):
    subprocess.check_call(['convert', '-size', '32x24', 'xc:gray', '-strip', path])
    j = open(path, 'rb').read()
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
)PY";

// Writes the fixtures into the folder; false when a tool is missing or fails.
inline bool WriteMakerNoteFixtures(const std::string& folder) {
  if (!HaveImageTools() || !HaveTool("python3")) return false;
  std::system(("mkdir -p '" + folder + "'").c_str());
  const std::string script = folder + "/make_fixtures.py";
  {
    std::ofstream f(script);
    f << kMakerNoteFixtureScript;
  }
  return std::system(("python3 '" + script + "' '" + folder + "'").c_str()) == 0;
}

// The folder of this run's fixtures, made once and removed at exit.
inline const std::string& MakerNoteFixtureFolder() {
  struct Folder {
    std::string path;
    Folder() {
      const char* tmp = std::getenv("QON_TEST_TMP");
      path = std::string(tmp ? tmp : "/tmp") + "/maker-note-fixtures-" + std::to_string(getpid());
      if (!WriteMakerNoteFixtures(path)) {
        Remove();
        path.clear();
      }
    }
    ~Folder() { Remove(); }
    void Remove() {
      if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
  };
  static const Folder folder;
  return folder.path;
}

}  // namespace qon_test
