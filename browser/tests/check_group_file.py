#!/usr/bin/env python3
"""Independent reader of a folder group file: checks its line form and the
invariants between map, group sections and file sections. Prints what is
wrong and exits 1; exits 0 when the file is sound. With "json" before the
path, a sound file's sections are printed as one JSON object (section names
as stored, keys and values as text)."""
import json
import re
import sys


def fail(msg):
    print(msg)
    sys.exit(1)


def main(path):
    data = open(path, 'rb').read()
    if data and not data.endswith(b'\r\n'):
        fail('no CR LF at the end')
    if re.search(rb'(?<!\r)\n', data) or re.search(rb'\r(?!\n)', data):
        fail('a line end other than CR LF')
    sections = {}
    current = None
    for line in data.split(b'\r\n')[:-1]:
        text = line.decode('utf-8')
        if text.startswith('[') and text.endswith(']'):
            current = text[1:-1]
            if current in sections:
                fail('section twice: ' + current)
            sections[current] = {}
            continue
        if current is None or '=' not in text:
            fail('line outside the form: ' + repr(text))
        key, value = text.split('=', 1)
        if key in sections[current]:
            fail('key twice: %s/%s' % (current, key))
        sections[current][key] = value
    groups = sections.get('*groupmap', {})
    count = int(groups.get('COUNT', '0'))
    used = set()
    for key, value in groups.items():
        if key == 'COUNT':
            continue
        m = re.fullmatch(r'MAP(\d{4})0', key)
        if not m:
            fail('unknown map key ' + key)
        if not re.fullmatch(r'[*-]{10}', value):
            fail('map line %s is %r' % (key, value))
        line = int(m.group(1))
        if line >= count:
            fail('map line %d beyond COUNT %d' % (line, count))
        used |= {line * 10 + i for i, c in enumerate(value) if c == '*'}
    files = {n: s for n, s in sections.items() if not n.startswith('*')}
    for name, sec in sections.items():
        m = re.fullmatch(r'\*group(\d{5,})', name)
        if not m and name != '*nogroup':
            continue
        g = int(m.group(1)) if m else -1
        n = int(sec.get('N_FILES', '-1'))
        members = [sec['FILE%05d' % k] for k in range(n) if 'FILE%05d' % k in sec]
        if len(members) != n or len([k for k in sec if k.startswith('FILE')]) != n:
            fail('%s: N_FILES %d but members %r' % (name, n, members))
        if members != sorted(members, key=lambda s: s.lower()):
            fail('%s: members out of order %r' % (name, members))
        if g >= 0:
            if n < 2:
                fail('%s: fewer than two members' % name)
            if g not in used:
                fail('%s: number not marked in the map' % name)
            for member in members:
                if int(files.get(member.lower(), {}).get('GROUP', '-1')) != g:
                    fail('%s: member %s has another GROUP' % (name, member))
    for name, sec in files.items():
        g = int(sec.get('GROUP', '-1'))
        if g >= 0:
            members = sections.get('*group%05d' % g, {})
            if name not in [v.lower() for k, v in members.items() if k.startswith('FILE')]:
                fail('%s: GROUP %d does not list it' % (name, g))
    return sections


if __name__ == '__main__':
    if sys.argv[1] == 'json':
        print(json.dumps(main(sys.argv[2])))
    else:
        main(sys.argv[1])
