#!/usr/bin/env python3
"""Independent reader of the filter package of the first image element in a
folder image-information file, written from the record tables.

Container: "QON " at 0, first-chunk offset at 72; chunks of a 20-byte
header (size with header, 1, type, subtype, 20). The first chunk of type 12
holds the manager record: 268 bytes (version 1, element count, offset of the
first element), then the element records. Element header (56 bytes):
version, reserved, angle (double at 8), name offset, name length, package
offset (24), body count, bodies offset, mirror flags, reserved byte (38).
Package: a 28-byte list header (version 1, header size 28, count), then per
class an outer header (version 1, 28, filter id) and a class record
(version 1, header size 32, data size, enabled byte at 12), then the data.

  read <file>   prints one JSON object: count, angle, mark, package (per
                class: id, enabled, size, words (the first 8 signed
                32-bit words), byte8 (the byte at offset 8), shorts (the
                first 7 unsigned 16-bit values))
  lines <file>  the same as lines of words: "count N", "angle A", "mark M",
                and per class "class ID ENABLED SIZE BYTE8 W0..W7 S0..S6"
"""
import json
import struct
import sys


def read(path):
    data = open(path, "rb").read()
    if data[:4] != b"QON ":
        raise ValueError("no container")
    pos = struct.unpack_from("<I", data, 72)[0]
    while pos + 20 <= len(data):
        size, one, ctype, _sub, hsize = struct.unpack_from("<IiiiI", data, pos)
        if size < 20 or one != 1 or hsize != 20:
            raise ValueError("bad chunk")
        if ctype == 12:
            break
        pos += size
    else:
        raise ValueError("no manager chunk")
    base = pos + 20
    version, count, offset = struct.unpack_from("<III", data, base)
    out = {"count": count, "package": []}
    if not offset or not count:
        return out
    p = base + offset
    angle = struct.unpack_from("<d", data, p + 8)[0]
    pkg_off = struct.unpack_from("<I", data, p + 24)[0]
    out["angle"] = angle
    out["mark"] = data[p + 38]
    if pkg_off:
        q = p + pkg_off
        lv, lh, n = struct.unpack_from("<III", data, q)
        if lv != 1 or lh != 28:
            raise ValueError("bad list header")
        q += 28
        for _ in range(n):
            ov, oh, fid = struct.unpack_from("<III", data, q)
            if ov != 1 or oh != 28:
                raise ValueError("bad outer header")
            q += 28
            cv, ch, dsize = struct.unpack_from("<III", data, q)
            if cv != 1 or ch != 32:
                raise ValueError("bad class record")
            enabled = data[q + 12]
            block = data[q + 32:q + 32 + dsize]
            q += 32 + dsize
            words = list(struct.unpack_from("<8i", block, 0)) if len(block) >= 32 else []
            shorts = list(struct.unpack_from("<7H", block, 0)) if len(block) >= 14 else []
            out["package"].append({"id": fid, "enabled": enabled, "size": dsize, "words": words,
                                   "byte8": block[8] if len(block) > 8 else None, "shorts": shorts})
    return out


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "read":
        print(json.dumps(read(sys.argv[2])))
    elif len(sys.argv) == 3 and sys.argv[1] == "lines":
        r = read(sys.argv[2])
        print("count", r["count"])
        if "angle" in r:
            print("angle", repr(r["angle"]))
            print("mark", r["mark"])
        for c in r["package"]:
            print("class", c["id"], c["enabled"], c["size"], c["byte8"], *c["words"], *c["shorts"])
    else:
        sys.exit("usage: read|lines <file>")
