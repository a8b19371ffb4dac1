#!/usr/bin/env python3
"""Independent model of the image-model records, written from their tables.

A container file: 76-byte header (first-chunk offset at 72), then chunks of
a 20-byte header (size, 1, type, subtype, 20) and data. The records lie at
the start of the first chunk's data, little-endian.

  read <file> descriptor|body|link   prints the record as JSON
  write-descriptor <file> <text>     a descriptor record ("" = no path)
  write-link <file> <path> <flag1> <flag2> <size> [time]
                                     a link record: header, base, descriptor
  write-raw <file> <hex>             a container around the given bytes
"""
import json
import struct
import sys

CHUNK_TYPE = 0x4B4E494C


def container(data):
    head = bytearray(76)
    head[0:4] = b"QON "
    head[4:30] = b"Multi purpose file format."
    struct.pack_into("<III", head, 64, 0, 1, 76)
    chunk = struct.pack("<IIiiI", 20 + len(data), 1, CHUNK_TYPE, 0, 20)
    return bytes(head) + chunk + data


def chunk_data(raw):
    first = struct.unpack_from("<I", raw, 72)[0]
    size = struct.unpack_from("<I", raw, first)[0]
    return raw[first + 20:first + size]


def descriptor(text):
    if text is None:
        return struct.pack("<III", 1, 0, 0) + bytes(16)
    body = text.encode("utf-8") + b"\0"
    return struct.pack("<III", 1, 28, len(body)) + bytes(16) + body


def body(rect=(0, 0, 0, 0), valid=0, main=0, kind=128, quality=128, time=None):
    head = struct.pack("<IIii4iBB", 1, 52 if time is not None else 0, kind, quality, *rect, valid, main) + bytes(18)
    assert len(head) == 52
    if time is not None:
        head += struct.pack("<IiII", 1, time, 0, 0)
    return head


def read_descriptor(d, at=0):
    version, offset, length = struct.unpack_from("<III", d, at)
    out = {"version": version, "offset": offset, "length": length, "zero": d[at + 12:at + 28] == bytes(16)}
    if offset:
        text = d[at + offset:at + offset + length]
        out["text"] = text.split(b"\0")[0].decode("utf-8")
        out["terminated"] = text.endswith(b"\0")
    return out


def read_body(d, at=0):
    (version, toff, kind, quality, l, t, r, b, valid, main) = struct.unpack_from("<IIii4iBB", d, at)
    out = {"version": version, "time_offset": toff, "kind": kind, "quality": quality, "rect": [l, t, r, b],
           "valid": valid, "main": main, "zero": d[at + 34:at + 52] == bytes(18), "size": 52}
    if toff:
        tv, tm, z1, z2 = struct.unpack_from("<IiII", d, at + toff)
        out.update({"time_version": tv, "time": tm, "time_zero": z1 == 0 and z2 == 0, "size": toff + 16})
    return out


def read_link(d):
    (version, boff, doff, f1, f2, size) = struct.unpack_from("<IIIiii", d, 0)
    return {"version": version, "base_offset": boff, "descriptor_offset": doff, "flag1": f1, "flag2": f2,
            "file_size": size, "zero": d[24:36] == bytes(12), "base": read_body(d, boff),
            "descriptor": read_descriptor(d, doff), "total": len(d)}


def flatten(rec, prefix=""):
    for key, value in rec.items():
        if isinstance(value, dict):
            yield from flatten(value, prefix + key + ".")
        else:
            yield prefix + key, value


def main(argv):
    cmd = argv[1]
    if cmd == "read":
        d = chunk_data(open(argv[2], "rb").read())
        kind = argv[3]
        rec = {"descriptor": read_descriptor, "body": read_body, "link": read_link}[kind](d)
        rec["data_size"] = len(d)
        # One "key value" line per field, nested fields as "outer.inner".
        for key, value in flatten(rec):
            print(key, json.dumps(value))
    elif cmd == "write-descriptor":
        open(argv[2], "wb").write(container(descriptor(argv[3] if argv[3] else None)))
    elif cmd == "write-link":
        path, f1, f2, size = argv[3], int(argv[4]), int(argv[5]), int(argv[6])
        time = int(argv[7]) if len(argv) > 7 else None
        base = body(time=time)
        doff = 36 + len(base)
        head = struct.pack("<IIIiii", 1, 36, doff, f1, f2, size) + bytes(12)
        open(argv[2], "wb").write(container(head + base + descriptor(path)))
    elif cmd == "write-raw":
        open(argv[2], "wb").write(container(bytes.fromhex(argv[3])))
    else:
        raise SystemExit("unknown command")


if __name__ == "__main__":
    main(sys.argv)
