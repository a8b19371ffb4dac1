#!/usr/bin/env python3
"""Independent model of the album's written form. Writes to argv[1] the
changes to make (one "section TAB key TAB value" line each) and to argv[2]
the exact bytes the album must then hold: sections in order of first use,
names lower-cased (ASCII letters only), items sorted by key with ASCII case
folded (stable), key "=" value CR LF, sections holding only *TIMESTAMP left
out."""
import sys

CHANGES = [
    ('IMG_0002.JPG', 'DEGREE', '270'),
    ('IMG_0002.JPG', 'COMMENT', 'second'),
    ('img_0001.jpg', '*TIMESTAMP', '20240501100000'),
    ('IMG_0001.JPG', 'DEGREE', '90'),
    ('IMG_0002.JPG', 'auto_cyan', '-3'),
    ('IMG_0002.JPG', 'AUTO_BRIGHT', '12'),
    ('IMG_0003.JPG', '*TIMESTAMP', '20240501100010'),
    ('Photo \u3042.JPG', 'comment', 'a b  c'),
    ('IMG_0002.JPG', 'Correct', ''),
]


def lower_ascii(s):
    return ''.join(c.lower() if 'A' <= c <= 'Z' else c for c in s)


def main(changes_path, bytes_path):
    sections = {}
    for sec, key, value in CHANGES:
        sections.setdefault(lower_ascii(sec), {})[key] = value
    out = b''
    for name, items in sections.items():
        if not items or list(items) == ['*TIMESTAMP']:
            continue
        out += b'[' + name.encode('utf-8') + b']\r\n'
        for key in sorted(items, key=lambda k: lower_ascii(k).encode('utf-8')):
            out += key.encode('utf-8') + b'=' + items[key].encode('utf-8') + b'\r\n'
    with open(changes_path, 'wb') as f:
        for sec, key, value in CHANGES:
            f.write(('%s\t%s\t%s\n' % (sec, key, value)).encode('utf-8'))
    with open(bytes_path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
