#!/usr/bin/env python3
"""Independent reader of one drawing-object record (object record, holder
record, optional appendix) at the start of the first chunk of a container.

Usage: read_bs_record.py FILE [BIG_ENDIAN_COPY]
Prints "field value" lines. With a second path, also writes the same object
into a container of the other byte order (every integer and double reversed).
"""
import struct
import sys

HEAD = 76
CHUNK = 20
data = open(sys.argv[1], "rb").read()
start = HEAD + CHUNK
(chunk_size,) = struct.unpack_from("<I", data, HEAD)
(chunk_type,) = struct.unpack_from("<I", data, HEAD + 8)
body = data[start:HEAD + chunk_size]

# Object record, 816 bytes.
OBJ = [  # offset, format, field
    (0, "i", "version"), (4, "i", "size"),
    (520, "d", "offset_x"), (528, "d", "offset_y"), (536, "d", "scale"),
    (544, "i", "mode"), (548, "B", "display"), (549, "B", "transparent"),
    (552, "i", "group"), (556, "i", "appendix_offset"),
    (560, "d", "resolution"), (568, "d", "resolution2"), (576, "i", "mode2"),
    (580, "i", "limit_w"), (584, "i", "limit_h"), (588, "i", "limit2_w"), (592, "i", "limit2_h"),
    (596, "i", "info_kind"), (600, "i", "entry2"), (604, "B", "number_flag"),
    (608, "i", "create_no"), (612, "i", "aux_w"), (616, "i", "aux_h"),
    (620, "i", "aux2_w"), (624, "i", "aux2_h"),
]
HOLD = [(0, "B", "h_version"), (1, "B", "opacity"), (4, "i", "h_one"), (8, "i", "h_size"),
        (12, "I", "code"), (16, "i", "alpha_mode"), (20, "B", "threshold")]


def fields(table, buf, base, order="<"):
    return {name: struct.unpack_from(order + fmt, buf, base + off)[0] for off, fmt, name in table}


obj = fields(OBJ, body, 0)
name = body[8:520]
end = name.index(b"\0")
obj["name"] = name[:end].decode("latin-1") if end else "-"
obj["name_tail_zero"] = int(all(b == 0 for b in name[end:]))
obj["pad_zero"] = int(all(b == 0 for b in body[550:552] + body[605:608] + body[628:816]))
hold = fields(HOLD, body, obj["size"])
hold["h_pad_zero"] = int(all(b == 0 for b in body[obj["size"] + 21:obj["size"] + 280] + body[obj["size"] + 2:obj["size"] + 4]))
out = dict(obj)
out.update(hold)
after_holder = obj["size"] + hold["h_size"]
if obj["appendix_offset"]:
    a = obj["appendix_offset"]
    ver, kind, n = struct.unpack_from("<iii", body, a)
    out.update(a_version=ver, a_kind=kind, a_count=n, a_bytes=body[a + 12:a + 12 + n].hex())
    out["length"] = a + 12 + n
else:
    out["length"] = after_holder
for k in sorted(out):
    print(k, out[k])

if len(sys.argv) > 2:
    b = bytearray(body)

    def swap(table, base):
        for off, fmt, _ in table:
            size = struct.calcsize(fmt)
            b[base + off:base + off + size] = b[base + off:base + off + size][::-1]

    swap(OBJ, 0)
    swap(HOLD, obj["size"])
    if obj["appendix_offset"]:
        a = obj["appendix_offset"]
        for i in range(3):
            b[a + 4 * i:a + 4 * i + 4] = b[a + 4 * i:a + 4 * i + 4][::-1]
    head = bytearray(data[:HEAD])
    struct.pack_into(">III", head, 64, 1, 1, HEAD)
    chunk = struct.pack(">IIIII", CHUNK + len(b), 1, chunk_type, 0, CHUNK)
    open(sys.argv[2], "wb").write(bytes(head) + chunk + bytes(b))
