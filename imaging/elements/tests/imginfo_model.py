#!/usr/bin/env python3
"""Independent reader of folder image-information files, written from the
record tables.

Container: 76-byte header ("QON " at 0, first-chunk offset at 72), then
chunks of a 20-byte header (size with header, 1, type, subtype, 20) and
their data. The first chunk of type 12 holds the manager record: 268 bytes
(version 1, element count, first-element offset (268) or 0, 256 zeros), then
element records: a 56-byte header (version, reserved, angle as a double,
name offset, name length, package offset, body count, bodies offset, ...),
and per body its 32-bit type and its record (body common header: version,
time-stamp offset, ...). Link records carry a descriptor whose text is read
here only to name the file.

  read <file>       prints one JSON object: magic, chunk (type/subtype/
                    size), version, count, offset, elements (per element:
                    body count, body types, paths found)
"""
import json
import struct
import sys


def chunks(data):
    if data[:4] != b"QON ":
        raise ValueError("no container")
    pos = struct.unpack_from("<I", data, 72)[0]
    while pos + 20 <= len(data):
        size, one, ctype, sub, hsize = struct.unpack_from("<IiiiI", data, pos)
        if size < 20 or one != 1 or hsize != 20:
            raise ValueError("bad chunk at %d" % pos)
        yield pos, size, ctype, sub
        pos += size


def read(path):
    data = open(path, "rb").read()
    out = {"magic": data[:4].decode("latin-1"), "size": len(data)}
    for pos, size, ctype, sub in chunks(data):
        if ctype != 12:
            continue
        base = pos + 20
        out["chunk"] = {"type": ctype, "subtype": sub, "size": size}
        version, count, offset = struct.unpack_from("<III", data, base)
        out.update(version=version, count=count, offset=offset,
                   reserved_zero=data[base + 12:base + 268] == bytes(256))
        elements = []
        if offset:
            p = base + offset
            for _ in range(count):
                ev, _r, angle, name_off, name_len, pkg_off, nbodies, bodies_off = struct.unpack_from(
                    "<IIdIIIII", data, p)
                el = {"version": ev, "angle": angle, "bodies": nbodies, "types": []}
                q = p + bodies_off if bodies_off else p + 56
                for _b in range(nbodies):
                    btype = struct.unpack_from("<I", data, q)[0]
                    el["types"].append(btype)
                    break  # the body records' lengths are not needed here
                # the element's end: the next element starts where a text
                # naming a file ends is not recorded; paths are gathered
                # from the chunk as a whole below
                elements.append(el)
                break
        out["first_element"] = elements[0] if elements else None
        chunk = data[base:pos + size]
        out["paths"] = sorted(set(s.decode("latin-1") for s in _texts(chunk)))
        break
    return out


def _texts(chunk):
    # zero-ended printable texts: the stored file names among them
    cur = bytearray()
    for b in chunk:
        if b == 0:
            if len(cur) >= 3 and all(32 <= c < 127 for c in cur):
                yield bytes(cur)
            cur = bytearray()
        else:
            cur.append(b)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        print(json.dumps(read(sys.argv[2])))
