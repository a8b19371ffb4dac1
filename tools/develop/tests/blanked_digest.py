"""Prints the SHA-256 of a JPEG whose IFD0 DateTime (tag 306, the time the
file was written) is blanked, so that two writes of the same develop compare
equal."""
import hashlib
import struct
import sys

data = bytearray(open(sys.argv[1], "rb").read())
at = 2
while at + 4 <= len(data) and data[at] == 0xFF:
    marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
    if marker == 0xE1 and data[at + 4:at + 10] == b"Exif\0\0":
        tiff = at + 10
        e = "<" if data[tiff:tiff + 2] == b"II" else ">"
        ifd = tiff + struct.unpack(e + "I", data[tiff + 4:tiff + 8])[0]
        for k in range(struct.unpack(e + "H", data[ifd:ifd + 2])[0]):
            tag, typ, count, value = struct.unpack(e + "HHII", data[ifd + 2 + 12 * k:ifd + 14 + 12 * k])
            if tag == 306 and count > 4:
                data[tiff + value:tiff + value + count] = bytes(count)
        break
    at += 2 + length
print(hashlib.sha256(data).hexdigest())
