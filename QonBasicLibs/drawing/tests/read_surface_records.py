#!/usr/bin/env python3
"""Independent reader of bitmap-surface records written one after the other
into the first chunk of a little-endian container.

Usage: read_surface_records.py FILE SURFACES OUT_PREFIX
Prints one line per surface and per image record:
  surface S version V count N first F appendix A
  record S R offset O extent E length L
then, for a record holding data, its tile stream:
  stream S R encoding C width W height H [jpeg N]
and, for a reference, the absolute position it refers to:
  reference S R at P
A record holding JPEG data (encoding 2) has the JPEG bytes written to
OUT_PREFIX-S-R.jpg.
"""
import struct
import sys

HEAD = 76
data = open(sys.argv[1], "rb").read()
surfaces = int(sys.argv[2])
prefix = sys.argv[3]
assert data[:4] == b"QON "
pos = HEAD + 20  # the first chunk's data

for s in range(surfaces):
    p0 = pos
    version, base, first, appendix, count = struct.unpack_from("<5I", data, p0)
    print(f"surface {s} version {version} count {count} first {first} appendix {appendix}")
    rec = p0 + first
    end = p0 + base
    for r in range(count):
        ver, offset, extent, length = struct.unpack_from("<IiII", data, rec)
        print(f"record {s} {r} offset {offset} extent {extent} length {length}")
        at = rec + offset
        if offset < 0:
            print(f"reference {s} {r} at {at}")
        elif offset > 0:
            words = struct.unpack_from("<12i", data, at)
            encoding, data_offset = words[10], words[11]
            line = f"stream {s} {r} encoding {encoding} width {words[8]} height {words[9]}"
            if encoding == 2 and words[8] > 0:
                (n,) = struct.unpack_from("<I", data, at + data_offset)
                jpeg = data[at + data_offset + 4:at + data_offset + 4 + n]
                open(f"{prefix}-{s}-{r}.jpg", "wb").write(jpeg)
                line += f" jpeg {n}"
            print(line)
        rec += extent
        end = rec
    pos = end
