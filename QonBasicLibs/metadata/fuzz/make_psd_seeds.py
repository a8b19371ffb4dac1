#!/usr/bin/env python3
# Writes the seed files of the IptcRecordParse, PSImageResourceParse and
# PSFileRead fuzz targets: small IPTC records (standard and extended length
# forms), "8BIM" sections and Photoshop files (raw and RLE, 8 and 16 bits).
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def dataset(rec, num, data, octets=0):
    if octets == 0:
        return bytes([0x1C, rec, num]) + struct.pack('>H', len(data)) + data
    return bytes([0x1C, rec, num]) + struct.pack('>H', 0x8000 | octets) + len(data).to_bytes(octets, 'big') + data


def block(rid, name, data):
    b = b'8BIM' + struct.pack('>H', rid) + bytes([len(name)]) + name
    if (len(name) + 1) % 2:
        b += b'\0'
    return b + struct.pack('>I', len(data)) + data + (b'\0' if len(data) % 2 else b'')


def psd(channels, rows, cols, depth, compression, image, resources=b''):
    h = b'8BPS' + struct.pack('>H', 1) + b'\0' * 6 + struct.pack('>HIIHH', channels, rows, cols, depth, 3)
    return h + struct.pack('>I', 0) + struct.pack('>I', len(resources)) + resources + struct.pack('>I', 0) + \
        struct.pack('>H', compression) + image


def write(target, name, data):
    d = os.path.join(HERE, 'seeds', target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


record = dataset(2, 25, b'alpha') + dataset(2, 25, b'beta') + dataset(2, 120, b'x' * 300, 4) + dataset(2, 0, b'\0\4')
write('IptcRecordParse', 'record.bin', record)
write('IptcRecordParse', 'padded.bin', dataset(1, 90, b'\x1b%G') + b'\0\0\0')
write('PSImageResourceParse', 'iptc.bin', block(1028, b'', record) + block(1005, b'grid', b'\1' * 16))
write('PSImageResourceParse', 'odd.bin', block(1036, b'thumb', b'abc'))
rle_rows = [bytes([0x100 - 3, 7]), bytes([1, 5, 6, 0x100 - 1, 9])]
counts = b''.join(struct.pack('>H', len(r)) for r in rle_rows * 2)
write('PSFileRead', 'rle8.psd', psd(2, 2, 4, 8, 1, counts + b''.join(rle_rows * 2), block(1028, b'', record)))
write('PSFileRead', 'raw16.psd', psd(3, 2, 3, 16, 0, bytes(range(36))))
