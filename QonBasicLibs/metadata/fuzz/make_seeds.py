#!/usr/bin/env python3
# Writes the small seed files of the TiffIfdRead fuzz target: one TIFF of
# every field type in each byte order, with an Exif IFD and a second IFD in
# the main chain.
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def tiff(order):
    e = '<' if order == b'II' else '>'
    p = lambda f, *v: struct.pack(e + f, *v)
    main = [(256, 3, 1, p('H', 4)), (257, 3, 1, p('H', 3)), (271, 2, 5, b'Make\0'),
            (282, 5, 1, p('II', 72, 1)), (33421, 3, 2, p('HH', 2, 2)), (33422, 1, 4, bytes([1, 0, 2, 1])),
            (34665, 4, 1, None), (50721, 10, 9, b''.join(p('ii', i, 2) for i in range(9)))]
    exif = [(1, 6, 2, bytes([0x80, 0x7F])), (2, 7, 3, b'ab\n'), (3, 8, 1, p('h', -2)), (4, 9, 2, p('ii', -1, 1)),
            (5, 11, 1, p('f', 1.5)), (6, 12, 1, p('d', -2.25)), (7, 13, 1, p('I', 0)), (33723, 4, 1, b'\x1c\x02\x00\x00')]
    second = [(254, 4, 1, p('I', 1)), (256, 4, 1, p('I', 2))]

    def layout(entries, at, next_offset):
        n = len(entries)
        values_at = at + 2 + 12 * n + 4
        ent, vals = b'', b''
        for tag, typ, count, v in entries:
            if len(v) <= 4:
                ent += p('HHI', tag, typ, count) + v.ljust(4, b'\0')
            else:
                ent += p('HHII', tag, typ, count, values_at + len(vals))
                vals += v + (b'\0' if len(v) % 2 else b'')
        return p('H', n) + ent + p('I', next_offset) + vals

    size = lambda entries: len(layout([(t, y, c, v or b'') for t, y, c, v in entries], 0, 0))
    main_size = size(main)
    exif_at = 8 + main_size
    second_at = exif_at + size(exif)
    main = [(t, y, c, v if v is not None else p('I', exif_at)) for t, y, c, v in main]
    return order + p('H', 42) + p('I', 8) + layout(main, 8, second_at) + layout(exif, exif_at, 0) + layout(second, second_at, 0)


os.makedirs(os.path.join(HERE, 'seeds', 'TiffIfdRead'), exist_ok=True)
for order in (b'II', b'MM'):
    with open(os.path.join(HERE, 'seeds', 'TiffIfdRead', order.decode().lower() + '.tif'), 'wb') as f:
        f.write(tiff(order))


# Seeds of the TiffExifRead target (a first option byte, then the file):
# TIFFs whose Exif IFD carries the own maker note (offsets from byte 16 of
# the note) in each byte order, and one with a note whose offsets count from
# its first byte ("FZ" header, IFD at 8).
def maker_tiff(order, kind):
    e = '<' if order == b'II' else '>'
    p = lambda f, *v: struct.pack(e + f, *v)
    param = bytes(range(40))
    if kind == 'qon':
        head, base_shift = b'QONMAKERNOTE000\0' + order + p('H', 0x1234) + p('I', 8), 16
    else:
        head, base_shift = b'FZNOTE\x08\x00', 0
    ifd_at = len(head) - base_shift
    values_at = ifd_at + 2 + 24 + 4
    note = head + p('H', 2) + p('HHI', 1, 7, 4) + b'0001' + p('HHII', 256, 7, len(param), values_at) + p('I', 0) + param
    # IFD0 at 8 with the Exif pointer, the Exif IFD at 26 with the note at 44.
    ifd0 = p('H', 1) + p('HHII', 34665, 4, 1, 26) + p('I', 0)
    exif = p('H', 1) + p('HHII', 37500, 7, len(note), 44) + p('I', 0)
    return order + p('H', 42) + p('I', 8) + ifd0 + exif + note


os.makedirs(os.path.join(HERE, 'seeds', 'TiffExifRead'), exist_ok=True)
for order in (b'II', b'MM'):
    with open(os.path.join(HERE, 'seeds', 'TiffExifRead', 'qon-' + order.decode().lower() + '.tif'), 'wb') as f:
        f.write(b'\x01' + maker_tiff(order, 'qon'))
with open(os.path.join(HERE, 'seeds', 'TiffExifRead', 'fz.tif'), 'wb') as f:
    f.write(b'\x01' + maker_tiff(b'MM', 'fz'))


# Canon seeds: a TIFF whose Exif IFD holds a Canon maker note (a bare IFD
# whose offsets count from the TIFF header) for TiffExifRead, and a CRW with
# the records that become Exif tags for CiffRead.
def canon_tiff(order):
    e = '<' if order == b'II' else '>'
    p = lambda f, *v: struct.pack(e + f, *v)
    arr = lambda f, vals: b''.join(p(f, v) for v in vals)

    def ifd(entries, at):
        values_at = at + 2 + 12 * len(entries) + 4
        ent, vals = b'', b''
        for tag, typ, count, v in sorted(entries):
            if len(v) <= 4:
                ent += p('HHI', tag, typ, count) + v.ljust(4, b'\0')
            else:
                ent += p('HHII', tag, typ, count, values_at + len(vals))
                vals += v + (b'\0' if len(v) % 2 else b'')
        return p('H', len(entries)) + ent + p('I', 0) + vals

    cd = [1000 + i for i in range(170)]
    note = [(1, 8, 8, arr('h', [16, 0, 1, 2, 3, 4, 5, 6])), (2, 3, 4, arr('H', [2, 1600, 0, 0])),
            (4, 3, 8, arr('H', [16, 0, 160, 0, 96, 192, 65516, 0])), (6, 2, 8, b'Canon X\0'),
            (16, 4, 1, p('I', 0x80000175)), (129, 4, 1, p('I', 4096)),
            (164, 3, 264, arr('H', range(264))), (166, 3, 90, arr('H', range(90))), (16385, 3, len(cd), arr('H', cd))]
    main = lambda exif_at: [(256, 3, 1, p('H', 640)), (259, 3, 1, p('H', 6)), (271, 2, 6, b'Canon\0'),
                            (273, 4, 1, p('I', 8)), (34665, 4, 1, p('I', exif_at))]
    exif_at = 8 + len(ifd(main(0), 0))
    note_at = exif_at + 2 + 12 * 2 + 4
    mn = ifd(note, note_at)
    exif = [(37500, 7, len(mn), mn), (40962, 4, 1, p('I', 3504))]
    return order + p('H', 42) + p('I', 8) + ifd(main(exif_at), 8) + ifd(exif, exif_at)


def canon_crw():
    p = lambda f, *v: struct.pack('<' + f, *v)

    def heap(records):
        data, table = b'', b''
        for word, value in records:
            if word >= 0x4000:
                table += p('H', word) + value.ljust(8, b'\0')
                continue
            if isinstance(value, list):
                value = heap(value)
            table += p('HII', word, len(value), len(data))
            data += value + (b'\0' if len(value) % 2 else b'')
        return data + p('H', len(records)) + table + p('I', len(data))

    shorts = lambda vals: b''.join(p('H', v & 0xFFFF) for v in vals)
    exposure = [68, 0, 160, 0, 160, 192, -20] + [0] * 11 + [150, 250] + [0] * 14
    shot = [96] + [0] * 19 + [3] + [0] * 8 + [1] + [0] * 18
    info = [(0x080a, b'Canon\0Canon EOS D60\0'), (0x5029, shorts([2, 1600, 0, 0])),
            (0x5834, p('II', 0x1140000, 0)), (0x180e, p('III', 1000000000, 0, 0)),
            (0x1031, shorts([34, 3152, 2068] + [0] * 14))]
    props = [(0x102a, shorts(exposure)), (0x102d, shorts(shot)), (0x1810, p('7I', 64, 48, 0x3f800000, 90, 12, 12, 1)),
             (0x3004, info)]
    root = [(0x300a, props), (0x2005, bytes(16))]
    return b'II' + p('I', 26) + b'HEAPCCDR' + p('I', 0x00010002) + bytes(8) + heap(root)


with open(os.path.join(HERE, 'seeds', 'TiffExifRead', 'canon.tif'), 'wb') as f:
    f.write(b'\x00' + canon_tiff(b'MM'))
with open(os.path.join(HERE, 'seeds', 'CiffRead', 'shot.crw'), 'wb') as f:
    f.write(canon_crw())
