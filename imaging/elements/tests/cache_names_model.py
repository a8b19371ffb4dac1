#!/usr/bin/env python3
"""Independent model of the thumbnail and image-cache file names.

Reads tab-separated requests from stdin, one a line, and prints one name a
line:
  thumb  <path>  <L>  <T or ->  <class>
  cache  <path>  <P>  <seconds>  <L>  <class>  <quality>  <w>  <h>
T is a count of 100 ns since 1601; "-" leaves the key out ("*").
Cache times are local fields taken back as a file time without a zone step.
"""
import calendar
import struct
import sys
import time
import zlib

DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUV"


def base32(value, n):
    return "".join(DIGITS[(value >> (5 * (n - 1 - i))) & 31] for i in range(n))


def upper_sjis(data):
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        if (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC) and i + 1 < len(data):
            out += data[i:i + 2]
            i += 2
            continue
        out.append(b - 32 if 0x61 <= b <= 0x7A else b)
        i += 1
    return bytes(out)


def path_crc(path):
    data = path.encode("latin-1")
    colon = data.find(b":")
    if colon >= 0:
        data = data[colon + 1:]
    return zlib.crc32(upper_sjis(data)) & 0xFFFFFFFF if data else 0


def key_digits(length, t):
    c = zlib.crc32(struct.pack("<IQ", length & 0xFFFFFFFF, t)) & 0xFFFFFFFF
    return base32((c ^ (c >> 15)) & 0x7FFF, 3)


def class_char(k):
    if k < 0:
        return "?"
    return chr(ord("0") + k) if k < 10 else chr(ord("A") + k - 10)


def local_filetime(seconds):
    fields = time.localtime(seconds)
    return (calendar.timegm(fields[:6] + (0, 0, 0)) + 11644473600) * 10000000


for raw in sys.stdin.buffer:
    f = raw.decode("latin-1").rstrip("\n").split("\t")
    if f[0] == "thumb":
        name = base32(path_crc(f[1]) & 0x3FFFFFFF, 6)
        if f[3] == "-":
            name += "*"
        else:
            name += key_digits(int(f[2]), int(f[3])) + class_char(int(f[4]))
    else:
        p = int(f[2])
        q = int(f[6])
        q = 80 if q < 0 else q
        name = base32((path_crc(f[1]) + p) & 0x3FFFFFFF, 6)
        name += key_digits(int(f[4]), local_filetime(int(f[3])))
        name += class_char(int(f[5])) + "%02X_%dx%d" % (q, int(f[7]), int(f[8]))
    print(name)
