#!/usr/bin/env python3
"""Independent reader of folder image-information files, written from the
record tables.

Container: 76-byte header ("QON " at 0, first-chunk offset at 72), then
chunks of a 20-byte header (size with header, 1, type, subtype, 20) and
their data. The first chunk of type 12 holds the manager record: 268 bytes
(version 1, element count, first-element offset (268) or 0, 256 zeros), then
the element records one behind the other. All numbers are little-endian and
every offset is relative to the first byte of its own record.

Element: a 56-byte header (version, reserved, angle as a double, name
offset, name length with its zero, package offset, body count, bodies
offset, mirror flags at 36 and 37, a reserved byte at 38, 17 zeros), the
name, the package (a 28-byte list header: version, header size, class
count; per class a 28-byte outer header: version, header size, filter id,
then the class record: version, header size, data size, enabled flag, and
the data), then per body its 32-bit type and its record:
  link (1): version, base offset (36), descriptor offset, link flags 1 and
            2, file size, 12 zeros; the base record; the descriptor record;
  inline (2): form, base offset (32), data offset, data end offset, data
            length, source descriptor offset, source size, source time
            offset; the base record, the data block, the descriptor, the
            time record.
Base record (52 bytes): version, time-stamp offset (52 or 0), kind code,
quality code, rectangle (4 x 32), valid byte, main byte, 18 zeros; then the
16-byte time record (version 1, time, two zeros) when the offset is not 0.
Descriptor record (28 bytes): version, path offset (28 or 0), path length
with its zero, 16 zeros; then the path.

An element record has no length field: it ends where the last of its parts
ends, and the next element starts there. The walk checks that the elements
end exactly at the chunk's end, that every version is 1 and that every
reserved field is zero.

  read <file>       prints one JSON object: magic, chunk (type/subtype/
                    size), version, count, offset, reserved_zero, elements
                    (per element: name, angle, mirrors, filter ids, bodies
                    with type, codes, rectangle, main flag, time, link
                    flags, file size and path), paths (every stored path,
                    sorted), walk_ok and, when the walk failed, walk_error
  elements <file>   prints one line per element record, in stored order:
                    name, angle, mirror flags and its bodies as
                    type:main:flag1,flag2:path, then "walk ok" or
                    "walk failed: ..."
"""
import json
import struct
import sys


class Bad(Exception):
    pass


def u32(data, at):
    if at < 0 or at + 4 > len(data):
        raise Bad("read past the data at %d" % at)
    return struct.unpack_from("<I", data, at)[0]


def i32(data, at):
    return struct.unpack_from("<i", data, at)[0] if at + 4 <= len(data) else u32(data, at)


def zeros(data, at, n, what):
    if data[at:at + n] != bytes(n):
        raise Bad("%s not zero at %d" % (what, at))


def version1(data, at, what):
    v = u32(data, at)
    if v != 1:
        raise Bad("%s version %d at %d" % (what, v, at))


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


def descriptor(data, at):
    version1(data, at, "descriptor")
    off, length = u32(data, at + 4), u32(data, at + 8)
    zeros(data, at + 12, 16, "descriptor reserved")
    if off == 0:
        return None, at + 28
    if off != 28 or length < 1 or data[at + off + length - 1:at + off + length] != b"\0":
        raise Bad("descriptor path at %d" % at)
    text = data[at + off:at + off + length - 1]
    return text.decode("latin-1"), at + off + length


def time_record(data, at):
    version1(data, at, "time")
    zeros(data, at + 8, 8, "time reserved")
    return i32(data, at + 4), at + 16


def base(data, at, body):
    version1(data, at, "body base")
    ts_off = u32(data, at + 4)
    body["kind"], body["quality"] = i32(data, at + 8), i32(data, at + 12)
    body["rect"] = list(struct.unpack_from("<iiii", data, at + 16))
    body["rect_valid"], body["main"] = data[at + 32], data[at + 33]
    zeros(data, at + 34, 18, "body base reserved")
    end = at + 52
    body["time"] = None
    if ts_off:
        if ts_off != 52:
            raise Bad("time-stamp offset %d at %d" % (ts_off, at))
        body["time"], end = time_record(data, at + ts_off)
    return end


def link_body(data, at):
    version1(data, at, "link")
    base_off, desc_off = u32(data, at + 4), u32(data, at + 8)
    body = {"type": 1, "flags": [i32(data, at + 12), i32(data, at + 16)], "file_size": i32(data, at + 20)}
    zeros(data, at + 24, 12, "link reserved")
    if base_off != 36 or desc_off < 36 + 52:
        raise Bad("link offsets at %d" % at)
    end = base(data, at + base_off, body)
    if at + desc_off != end:
        raise Bad("link descriptor not behind its base record at %d" % at)
    body["path"], end = descriptor(data, at + desc_off)
    return body, end


def inline_body(data, at):
    form = u32(data, at)
    if form not in (1, 2):
        raise Bad("inline form %d at %d" % (form, at))
    base_off, data_off, end_off, length, desc_off, source_size, time_off = struct.unpack_from("<IIIIIiI", data, at + 4)
    body = {"type": 2, "form": form, "data_offset": data_off, "data_end": end_off,
            "data_length": length or (end_off - data_off), "source_size": source_size}
    if base_off != 32:
        raise Bad("inline base offset at %d" % at)
    end = base(data, at + base_off, body)
    if data_off:
        if data_off < end - at or end_off < data_off:
            raise Bad("inline data block at %d" % at)
        end = at + end_off
    body["path"] = None
    if desc_off:
        body["path"], end = descriptor(data, at + desc_off)
    body["source_time"] = None
    if time_off:
        body["source_time"], end = time_record(data, at + time_off)
    return body, end


def package(data, at):
    version1(data, at, "package")
    hsize, count = u32(data, at + 4), u32(data, at + 8)
    zeros(data, at + 12, 16, "package reserved")
    pos, ids = at + hsize, []
    for _ in range(count):
        version1(data, pos, "filter class")
        outer, fid = u32(data, pos + 4), i32(data, pos + 8)
        rec = pos + outer
        version1(data, rec, "filter record")
        rsize, dsize = u32(data, rec + 4), u32(data, rec + 8)
        ids.append(fid)
        pos = rec + rsize + dsize
    return ids, pos


def element(data, at):
    version1(data, at, "element")
    _r, angle, name_off, name_len, pkg_off, nbodies, bodies_off = struct.unpack_from("<IdIIIII", data, at + 4)
    if _r:
        raise Bad("element reserved at %d" % at)
    el = {"angle": angle, "mirror": [data[at + 36], data[at + 37]], "reserved": data[at + 38],
          "name": None, "filters": [], "bodies": []}
    zeros(data, at + 39, 17, "element reserved")
    end = at + 56
    if name_off:
        if name_off != 56 or name_len < 1 or data[at + 56 + name_len - 1] != 0:
            raise Bad("element name at %d" % at)
        el["name"] = data[at + 56:at + 56 + name_len - 1].decode("latin-1")
        end = at + 56 + name_len
    if pkg_off:
        if at + pkg_off != end:
            raise Bad("package not behind the name at %d" % at)
        el["filters"], end = package(data, at + pkg_off)
    if bodies_off:
        if at + bodies_off != end or nbodies < 1:
            raise Bad("bodies not behind the package at %d" % at)
        for _ in range(nbodies):
            btype = u32(data, end)
            reader = {1: link_body, 2: inline_body}.get(btype)
            if not reader:
                raise Bad("stored body of type %d at %d" % (btype, end))
            body, end = reader(data, end + 4)
            el["bodies"].append(body)
    elif nbodies:
        raise Bad("body count without bodies at %d" % at)
    return el, end


def read(path):
    data = open(path, "rb").read()
    out = {"magic": data[:4].decode("latin-1"), "size": len(data)}
    for pos, size, ctype, sub in chunks(data):
        if ctype != 12:
            continue
        base_at = pos + 20
        chunk_end = pos + size
        out["chunk"] = {"type": ctype, "subtype": sub, "size": size}
        version, count, offset = struct.unpack_from("<III", data, base_at)
        out.update(version=version, count=count, offset=offset,
                   reserved_zero=data[base_at + 12:base_at + 268] == bytes(256))
        elements, paths = [], []
        try:
            at = base_at + 268
            if offset:
                if offset != 268:
                    raise Bad("first-element offset %d" % offset)
                for _ in range(count):
                    el, at = element(data, at)
                    elements.append(el)
                    paths += [b["path"] for b in el["bodies"] if b.get("path") is not None]
            if at != chunk_end:
                raise Bad("records end at %d, the chunk at %d" % (at - base_at, chunk_end - base_at))
            out["walk_ok"] = True
        except (Bad, struct.error, IndexError) as e:
            out["walk_ok"] = False
            out["walk_error"] = str(e)
        out["elements"] = elements
        out["paths"] = sorted(set(paths))
        break
    return out


def elements(path):
    out = read(path)
    lines = []
    for el in out.get("elements", []):
        bodies = " ".join("%d:%d:%d,%d:%s" % (b["type"], b["main"], *b.get("flags", [0, 0]), b["path"])
                          for b in el["bodies"])
        lines.append("%s|%g|%d%d|%s" % (el["name"], el["angle"], el["mirror"][0], el["mirror"][1], bodies))
    lines.append("walk ok" if out.get("walk_ok") else "walk failed: %s" % out.get("walk_error", "no chunk 12"))
    return "\n".join(lines)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        print(json.dumps(read(sys.argv[2])))
    elif sys.argv[1] == "elements":
        print(elements(sys.argv[2]))
