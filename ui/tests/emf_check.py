# Reads an enhanced metafile from the public record layout, independently
# of the C++ reader, and prints what it found, one "key value" per line:
# python3 emf_check.py <file>.
import struct
import sys

data = open(sys.argv[1], "rb").read()
problems = []
typ, size = struct.unpack_from("<II", data, 0)
bounds = struct.unpack_from("<4i", data, 8)
frame = struct.unpack_from("<4i", data, 24)
sig, version, nbytes, nrecords, nhandles = struct.unpack_from("<IIIIH", data, 40)
if typ != 1 or sig != 0x464D4520:
    problems.append("header")
if nbytes != len(data):
    problems.append("nBytes %d of %d" % (nbytes, len(data)))
at, count, types, biggest = 0, 0, [], 0
while at < len(data):
    t, s = struct.unpack_from("<II", data, at)
    if s < 8 or s % 4 or at + s > len(data):
        problems.append("record at %d" % at)
        break
    types.append(t)
    if t in (37, 40):  # select, delete
        ih, = struct.unpack_from("<I", data, at + 8)
        if not ih & 0x80000000:
            biggest = max(biggest, ih)
    if t in (38, 39, 82):  # pen, brush, font
        ih, = struct.unpack_from("<I", data, at + 8)
        biggest = max(biggest, ih)
    count += 1
    at += s
    if t == 14:
        break
if at != len(data):
    problems.append("bytes after the end record")
if types[-1:] != [14]:
    problems.append("no end record")
if count != nrecords:
    problems.append("nRecords %d of %d" % (nrecords, count))
if nhandles <= biggest:
    problems.append("nHandles %d for index %d" % (nhandles, biggest))
print("bounds", *bounds)
print("frame", *frame)
print("types", *sorted(set(types)))
print("problems", len(problems), *problems)
