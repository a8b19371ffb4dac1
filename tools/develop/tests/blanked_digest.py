"""Prints the SHA-256 of a JPEG whose Exif time stamps are blanked wherever
they stand (IFD0, IFD1 and the Exif IFD: DateTime 306, DateTimeOriginal
36867, DateTimeDigitized 36868, their offsets 36880-36882 and sub-seconds
37520-37522), so that two writes of the same develop compare equal: a frame
without a capture time takes the time of writing for all three."""
import hashlib
import struct
import sys

TIME_TAGS = {306, 36867, 36868, 36880, 36881, 36882, 37520, 37521, 37522}
SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}

data = bytearray(open(sys.argv[1], "rb").read())


def blank_ifds(tiff, end):
    e = "<" if data[tiff:tiff + 2] == b"II" else ">"

    def u(fmt, at):
        return struct.unpack(e + fmt, data[at:at + struct.calcsize(fmt)])[0]

    pending = [u("I", tiff + 4)]
    seen = set()
    while pending:
        off = pending.pop()
        if off in seen or off < 8 or tiff + off + 2 > end:
            continue
        seen.add(off)
        ifd = tiff + off
        n = u("H", ifd)
        if ifd + 2 + 12 * n + 4 > end:
            continue
        for k in range(n):
            entry = ifd + 2 + 12 * k
            tag, typ, count = u("H", entry), u("H", entry + 2), u("I", entry + 4)
            size = SIZES.get(typ, 1) * count
            if tag == 34665:
                pending.append(u("I", entry + 8))
            elif tag in TIME_TAGS:
                at = entry + 8 if size <= 4 else tiff + u("I", entry + 8)
                if at + size <= end:
                    data[at:at + size] = bytes(size)
        pending.append(u("I", ifd + 2 + 12 * n))  # the next IFD (IFD1)


at = 2
while at + 4 <= len(data) and data[at] == 0xFF:
    marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
    if marker == 0xE1 and data[at + 4:at + 10] == b"Exif\0\0":
        blank_ifds(at + 10, min(len(data), at + 2 + length))
        break
    at += 2 + length
print(hashlib.sha256(data).hexdigest())
