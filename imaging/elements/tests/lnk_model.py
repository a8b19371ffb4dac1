#!/usr/bin/env python3
"""Independent writer of shell-link (.lnk) files, from the public format.

  local <file> <path> [description]    LinkInfo with a volume and a local path
                                       (and an item list in front to skip)
  network <file> <share> <suffix>      LinkInfo with a network share only
  both <file> <local> <share> <suffix> local path and network share
"""
import struct
import sys

CLSID = bytes.fromhex("0114020000000000c000000000000046")


def header(flags):
    h = struct.pack("<I16sIIQQQIIIHHII", 0x4C, CLSID, flags, 0x20, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0)
    assert len(h) == 0x4C
    return h


def link_info(local=None, share=None, suffix=b""):
    flags = 0
    parts = b""
    offset = 0x1C
    volume_off = local_off = net_off = 0
    if local is not None:
        flags |= 1
        volume = struct.pack("<IIII", 0x11, 3, 0x1234ABCD, 0x10) + b"\0"
        volume_off = offset
        parts += volume
        offset += len(volume)
        local_off = offset
        parts += local + b"\0"
        offset += len(local) + 1
    if share is not None:
        flags |= 2
        net = struct.pack("<IIIII", 0, 2, 0x14, 0, 0x20000) + share + b"\0"
        net = struct.pack("<I", len(net)) + net[4:]
        net_off = offset
        parts += net
        offset += len(net)
    suffix_off = offset
    parts += suffix + b"\0"
    offset += len(suffix) + 1
    head = struct.pack("<IIIIIII", offset, 0x1C, flags, volume_off, local_off, net_off, suffix_off)
    return head + parts


def string_data(text):
    units = text.encode("utf-16-le")
    return struct.pack("<H", len(units) // 2) + units


def main(argv):
    kind, out = argv[1], argv[2]
    if kind == "local":
        desc = argv[4] if len(argv) > 4 else ""
        flags = 0x01 | 0x02 | 0x80 | (0x04 if desc else 0)
        idlist = struct.pack("<H", 2 + 6) + struct.pack("<H", 6) + b"\x1f\x50\0\0" + struct.pack("<H", 0)
        data = header(flags) + idlist + link_info(local=argv[3].encode()) + (string_data(desc) if desc else b"")
    elif kind == "network":
        data = header(0x02 | 0x80) + link_info(share=argv[3].encode(), suffix=argv[4].encode())
    elif kind == "both":
        data = header(0x02 | 0x80) + link_info(local=argv[3].encode(), share=argv[4].encode(), suffix=argv[5].encode())
    else:
        raise SystemExit("unknown kind")
    open(out, "wb").write(data + b"\0\0\0\0")


if __name__ == "__main__":
    main(sys.argv)
