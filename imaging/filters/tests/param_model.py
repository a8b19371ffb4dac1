#!/usr/bin/env python3
"""Reader and writer of the stored form of filter parameter classes, written
from the record tables with struct (little-endian 32-bit words).

  param_model.py read FILE   parses a container file of one chunk holding
                             parameter-class streams one after the other, and
                             prints per class: id, version, header sizes, data
                             size, enabled flag, whether every reserved byte is
                             0, and the block's 32-bit words.
  param_model.py write DIR   writes bare record fixtures into DIR.
"""
import os
import struct
import sys

OUTER = 28
RECORD = 32


def outer(fid, header_size=OUTER, version=1):
    return struct.pack("<3I", version, header_size, fid) + bytes(header_size - 12)


def record(block, enabled=1, header_size=RECORD, data_size=None, version=1):
    if data_size is None:
        data_size = len(block)
    head = struct.pack("<3IB", version, header_size, data_size, enabled) + bytes(header_size - 13)
    return head + block


def words(*values, count):
    return struct.pack("<%di" % count, *(list(values) + [0] * (count - len(values))))


def sepia(h, lo, hi):
    return words(h, lo, hi, count=67)


def mono(mode):
    return words(mode, count=65)


def list_header(count, header_size=28):
    return struct.pack("<3I", 1, header_size, count) + bytes(header_size - 12)


def write(folder):
    fixtures = {
        # Three classes in stream order: mono (disabled), sepia, mono.
        "three": list_header(3)
        + outer(1600) + record(mono(2), enabled=0)
        + outer(2401) + record(sepia(30, 40, 50))
        + outer(1600) + record(mono(1)),
        # A class record whose header is 40 bytes: the 8 extra bytes are
        # filled with 0xEE and must be skipped.
        "wide": outer(2401) + record(sepia(7, 8, 9), header_size=40).replace(bytes(8) + sepia(7, 8, 9), b"\xee" * 8 + sepia(7, 8, 9), 1),
        # A longer data size than the block: read up to the block, then the
        # next class follows the extra bytes.
        "long": list_header(2)
        + outer(1600) + record(mono(1) + b"\xab" * 12)
        + outer(1600) + record(mono(2)),
        # An unknown id stops the list after the first class.
        "unknown": list_header(3)
        + outer(1600) + record(mono(1))
        + outer(2400) + record(sepia(1, 2, 3))
        + outer(1600) + record(mono(2)),
        # The record claims the whole block but the data end 100 bytes in.
        "short": outer(2401) + record(sepia(1, 2, 3))[: RECORD + 100],
        # A data size shorter than the block, with the bytes it claims present.
        "small": outer(2401) + record(sepia(1, 2, 3)[:100]),
        # A list whose count cannot fit in the data.
        "count": list_header(0x7FFFFFFF) + outer(1600) + record(mono(1)),
        # A class record of another version.
        "version": outer(1600) + record(mono(1), version=2),
    }
    for name, data in fixtures.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(data)


def read(path):
    data = open(path, "rb").read()
    assert data[:4] == b"QON ", "container signature"
    first = struct.unpack_from("<I", data, 72)[0]
    size, one, _type, _sub, chunk_header = struct.unpack_from("<5I", data, first)
    assert one == 1 and chunk_header == 20
    pos, end = first + 20, first + size
    assert end == len(data), "chunk size"
    while pos < end:
        version, osize, fid = struct.unpack_from("<3I", data, pos)
        oreserved = data[pos + 12: pos + osize]
        rec = pos + osize
        rversion, rsize, dsize, enabled = struct.unpack_from("<3IB", data, rec)
        rreserved = data[rec + 13: rec + rsize]
        block = data[rec + rsize: rec + rsize + dsize]
        assert len(block) == dsize
        zeros = int(not any(oreserved) and not any(rreserved))
        w = struct.unpack("<%di" % (dsize // 4), block[: dsize // 4 * 4])
        print(fid, version, osize, rversion, rsize, dsize, enabled, zeros, *w)
        pos = rec + rsize + dsize


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        read(sys.argv[2])
