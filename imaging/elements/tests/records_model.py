#!/usr/bin/env python3
"""Independent model of the image-model records, written from their tables.

A container file: 76-byte header (first-chunk offset at 72), then chunks of
a 20-byte header (size, 1, type, subtype, 20) and data. The records lie at
the start of the first chunk's data, little-endian.

  read <file> descriptor|body|link|inline|element|package
                                     prints the record, one "key value" line
                                     per field
  write-descriptor <file> <text>     a descriptor record ("" = no path)
  write-link <file> <path> <flag1> <flag2> <size> [time]
                                     a link record: header, base, descriptor
  write-raw <file> <hex>             a container around the given bytes
  write-inline <file> <form> <data-offset> <end-offset> <length>
               <descriptor-offset> <time-offset> <data-bytes>
                                     an inline record: the header as given
                                     (base at 32), the base record, then
                                     data-bytes zero bytes; a descriptor and
                                     a time record follow at the offsets
                                     given (0: none)
  set-u32 <file> <offset> <value>    rewrites one word of the chunk data
  to-form1 <file>                    turns a written inline record's data
                                     block (an element record) into the
                                     tile stream it holds (form 1)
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


def read_element_record(d, at):
    version, offset, extent, length = struct.unpack_from("<IiII", d, at)
    return {"version": version, "offset": offset, "extent": extent, "length": length}


def read_inline(d, at=0):
    (form, boff, doff, eoff, length, soff, ssize, toff) = struct.unpack_from("<IIIIIIiI", d, at)
    out = {"form": form, "base_offset": boff, "data_offset": doff, "end_offset": eoff, "length": length,
           "descriptor_offset": soff, "source_size": ssize, "time_offset": toff, "base": read_body(d, at + boff)}
    if doff:
        out["data"] = read_element_record(d, at + doff)
    if soff:
        out["descriptor"] = read_descriptor(d, at + soff)
    if toff:
        tv, tm, z1, z2 = struct.unpack_from("<IiII", d, at + toff)
        out["time"] = {"version": tv, "value": tm, "zero": z1 == 0 and z2 == 0}
    out["size"] = max(eoff, soff + (28 + out["descriptor"]["length"] if soff else 0), toff + 16 if toff else 0)
    return out


def read_package(d, at=0):
    version, size, count = struct.unpack_from("<III", d, at)
    return {"version": version, "header_size": size, "count": count, "zero": d[at + 12:at + 28] == bytes(16)}


def read_element(d, at=0):
    (version, reserved, angle, noff, nlen, poff, count, boff) = struct.unpack_from("<IIdIIIII", d, at)
    h, v, r = d[at + 36], d[at + 37], d[at + 38]
    out = {"version": version, "reserved": reserved, "angle": angle, "name_offset": noff, "name_length": nlen,
           "package_offset": poff, "body_count": count, "bodies_offset": boff, "mirror_h": h, "mirror_v": v,
           "reserved_byte": r, "zero": d[at + 39:at + 56] == bytes(17)}
    if noff:
        out["name"] = d[at + noff:at + noff + nlen].split(b"\0")[0].decode("utf-8")
    if poff:
        out["package"] = read_package(d, at + poff)
    types = []
    if boff:
        # Only the first body's type can be found without reading it.
        types.append(struct.unpack_from("<I", d, at + boff)[0])
    out["first_body_type"] = types[0] if types else -1
    return out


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
        rec = {"descriptor": read_descriptor, "body": read_body, "link": read_link, "inline": read_inline,
               "element": read_element, "package": read_package}[kind](d)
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
    elif cmd == "write-inline":
        form, doff, eoff, length, soff, toff, nbytes = (int(a, 0) for a in argv[3:10])
        head = struct.pack("<IIIIIIiI", form, 32, doff, eoff, length, soff, 4096, toff)
        rec = bytearray(head + body(rect=(0, 0, 8, 8), valid=1, main=1, time=1700000000))
        rec += bytes(nbytes)
        for at, part in ((soff, descriptor("src/a.jpg")), (toff, struct.pack("<IiII", 1, 1600000000, 0, 0))):
            if at and at + len(part) <= len(rec):
                rec[at:at + len(part)] = part
            elif at == len(rec):
                rec += part
        open(argv[2], "wb").write(container(bytes(rec)))
    elif cmd == "set-u32":
        raw = bytearray(open(argv[2], "rb").read())
        first = struct.unpack_from("<I", raw, 72)[0]
        struct.pack_into("<I", raw, first + 20 + int(argv[3], 0), int(argv[4], 0) & 0xFFFFFFFF)
        open(argv[2], "wb").write(bytes(raw))
    elif cmd == "to-form1":
        raw = bytearray(open(argv[2], "rb").read())
        first = struct.unpack_from("<I", raw, 72)[0]
        at = first + 20
        form, boff, doff, eoff, length = struct.unpack_from("<IIIII", raw, at)
        version, offset, extent, elength = struct.unpack_from("<IiII", raw, at + doff)
        assert form == 2 and offset == 16, "the data block is no element record with its stream behind it"
        struct.pack_into("<IIIII", raw, at, 1, boff, doff + 16, eoff, elength)
        open(argv[2], "wb").write(bytes(raw))
    elif cmd == "write-raw":
        open(argv[2], "wb").write(container(bytes.fromhex(argv[3])))
    else:
        raise SystemExit("unknown command")


if __name__ == "__main__":
    main(sys.argv)
