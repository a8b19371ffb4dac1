# Named data records with a "DC_CALENDAR_DATA" block, from the public
# layout of the stored form, independently of the C++ code:
#   python3 calendar_block.py <out> <calendar-data-file> <count> <fade> <scale>
# writes the data of a named-data chunk: version 0, two records (a decoy
# whose name is longer, then the block). Each calendar record places its
# calendar at (scale, 7, 9) and shows April 2000; the layer placement is
# (2, 3, 4); base rectangle (0, 0, 64, 32), base colour red 10, green 20,
# blue 30, alpha 255.
import struct
import sys

out, data_file, count, fade, scale = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
calendar = open(data_file, "rb").read()
head = bytearray(112)
struct.pack_into("<4i", head, 4, 0, 0, 64, 32)
struct.pack_into("<3d", head, 40, 2.0, 3.0, 4.0)
struct.pack_into("<ii", head, 80, fade, count)
head[88:92] = bytes((10, 20, 30, 255))
records = bytearray()
data_at = 112 + 80 * count
for i in range(count):
    r = bytearray(80)
    struct.pack_into("<3d", r, 16, scale, 7.0, 9.0)
    struct.pack_into("<iiI", r, 40, 2000, 4, data_at)
    records += r
block = bytes(head) + bytes(records) + calendar


def record(name, data):
    return struct.pack("<II", len(name), len(data)) + name + data


chunk = struct.pack("<II", 0, 2) + record(b"DC_CALENDAR_DATA_OLD", b"x" * 40) + record(b"DC_CALENDAR_DATA", block)
open(out, "wb").write(chunk)
print("ok")
