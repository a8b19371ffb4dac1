# Calendar data with pictures from the public layout of the stored form,
# independently of the C++ code:
#   python3 calendar_data.py read <file>
#     prints "days N", "pictures M", then "picture size offset name bitsize"
#     for each entry, and "problems K ..." (bits beyond the block, entries
#     not one after the other);
#   python3 calendar_data.py write <out> <layout-file> <emf> <name>
#     writes calendar data without day elements and one picture;
#   python3 calendar_data.py chunk1 <out> <base-records> <emf> <calendar-data> <year> <month> <value1> <value2>
#     writes a calendar layer chunk of version 1: the GDI layer record of
#     its old form (head: version 1, head size 16, offset and size of the
#     picture bits; the drawing object's records at the head size, the bits
#     after them), then the calendar head (version 1, year, month, the two
#     values, head size 32, offset of the calendar data from the head, its
#     length), the drawing object's records again and the calendar data.
#     The drawing object's records are given whole (their own format).
import struct
import sys

LAYOUT, DAY, ENTRY = 4016, 2224, 268

if sys.argv[1] == "read":
    data = open(sys.argv[2], "rb").read()
    n, = struct.unpack_from("<i", data, LAYOUT)
    section = LAYOUT + 4 + DAY * max(n, 0)
    m, = struct.unpack_from("<I", data, section)
    print("days", n)
    print("pictures", m)
    problems = []
    expect = 4 + ENTRY * m
    for i in range(m):
        size, offset = struct.unpack_from("<II", data, section + 4 + ENTRY * i)
        raw = data[section + 4 + ENTRY * i + 8: section + 4 + ENTRY * (i + 1)]
        name = raw.split(b"\0")[0].decode("latin-1")
        if offset != expect:
            problems.append("offset %d" % i)
        if section + offset + size > len(data):
            problems.append("bits %d" % i)
        bits = data[section + offset: section + offset + size]
        print("picture", size, offset, name, "emf" if bits[:4] == b"\x01\0\0\0" else "zeros")
        expect = offset + size
    if section + expect != len(data):
        problems.append("length")
    print("problems", len(problems), *problems)
elif sys.argv[1] == "chunk1":
    out, base_file, emf, data_file = sys.argv[2:6]
    year, month, value1, value2 = (int(v) for v in sys.argv[6:10])
    base = open(base_file, "rb").read()
    bits = open(emf, "rb").read()
    data = open(data_file, "rb").read()
    gdi = struct.pack("<IIII", 1, 16, 16 + len(base), len(bits)) + base + bits
    head = struct.pack("<IiiiiIII", 1, year, month, value1, value2, 32, 32 + len(base), len(data))
    open(out, "wb").write(gdi + head + base + data)
    print("ok")
else:
    out, layout, emf, name = sys.argv[2:6]
    block = open(layout, "rb").read()[:LAYOUT]
    bits = open(emf, "rb").read()
    entry = struct.pack("<II", len(bits), 4 + ENTRY) + name.encode("latin-1").ljust(260, b"\0")
    open(out, "wb").write(block + struct.pack("<i", 0) + struct.pack("<I", 1) + entry + bits)
    print("ok")
