#!/usr/bin/env python3
"""Checks every camera definition against the published figures it was made
from, without the writer's conversion code: the definition's matrix M
(camera RGB to linear sRGB) must undo the camera's XYZ-to-camera matrix C
seen through the sRGB primaries S, row-normalised: M x norm(C x S) = I, and
its rows must sum to 1, to 4 decimals; its base white balance must turn the
camera's response to D65 white grey. Also: each camera's name and sensor
size stand in its own file, and every file is the one the writer would
write from the current Generic.mvd (run make_definitions.py after changing
the template or the figures). Every definition, Generic.mvd included,
develops with MORVELIN16 and defines a demosaic preset for each method the
develop panels offer, whose values lie in their ranges: the panels edit a
frame's demosaic group only when it holds two presets or more.

Exit status 0 when all hold; the failures are listed otherwise.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT = os.path.join(HERE, '..', 'Default')

# The sRGB primaries and D65 white in XYZ, IEC 61966-2-1 (columns red,
# green, blue); typed here again rather than taken from the writer.
S = ((0.412453, 0.357580, 0.180423),
     (0.212671, 0.715160, 0.072169),
     (0.019334, 0.119193, 0.950227))


def sections(path):
    """{section: {key: value}} of a definition, macro lines ignored."""
    out, current = {}, None
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\r\n')
            if line.startswith('[') and line.endswith(']'):
                current = out.setdefault(line[1:-1], {})
            elif current is not None and '=' in line and not line.startswith(('#', ';')):
                key, value = line.split('=', 1)
                current.setdefault(key, value)
    return out


# The demosaic methods a user can choose on the develop panels, and the
# ranges of the preset keys (a key the file leaves out takes its default).
PANEL_DEMOSAIC = ('BAYER', 'NEAREST', 'BILINEAR', 'LOWPASS', 'MORVELIN10', 'MORVELIN15', 'MORVELIN16')
DEMOSAIC_RANGES = {'DemosaicPrecision': (0, 999), 'RawNRLevel': (0, 200), 'LowpassLevel': (1, 3),
                   'LPFLevel': (0, 256)}


def demosaic_failures(name, d):
    out = []
    method = d.get('DA_METHOD', {}).get('METHOD')
    if method != 'MORVELIN16':
        out.append('%s: demosaic METHOD %r, not MORVELIN16' % (name, method))
    for m in PANEL_DEMOSAIC:
        preset = d.get('DA_' + m)
        if preset is None:
            out.append('%s: no DA_%s' % (name, m))
            continue
        for key, value in preset.items():
            if key == 'Title':
                continue
            low, high = DEMOSAIC_RANGES.get(key, (None, None))
            if low is None:
                out.append('%s: DA_%s: unknown key %s' % (name, m, key))
            elif not value.strip().lstrip('-').isdigit() or not low <= int(value) <= high:
                out.append('%s: DA_%s: %s=%s outside %d..%d' % (name, m, key, value, low, high))
    return out


def figures():
    rows = []
    with open(os.path.join(HERE, 'camera_figures.tsv'), encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line and not line.startswith('#'):
                name, sensor, numbers, _source, _tried = line.split('\t')
                rows.append((name, sensor, [int(v) / 10000.0 for v in numbers.split(',')]))
    return rows


def file_of(name):
    return ''.join(ch for ch in name if ch.isascii() and ch.isalnum()) + '.mvd'


def main():
    failures = []
    names = set()
    for name, sensor, c in figures():
        path = os.path.join(DEFAULT, file_of(name))
        if not os.path.exists(path):
            failures.append('%s: no file %s' % (name, file_of(name)))
            continue
        names.add(file_of(name).lower())
        d = sections(path)
        if d.get('APPENDIX', {}).get('CAMERA_NAME') != name:
            failures.append('%s: CAMERA_NAME %r' % (name, d.get('APPENDIX', {}).get('CAMERA_NAME')))
        width, height = (float(v) for v in sensor.split('x'))
        common = d.get('COMMON', {})
        if float(common.get('SensorWidth', 'nan')) != width or float(common.get('SensorHeight', 'nan')) != height:
            failures.append('%s: sensor %s x %s' % (name, common.get('SensorWidth'), common.get('SensorHeight')))
        cm = d.get('CM_PRESET_sRGB', {})
        try:
            m = [[float(v) for v in cm[key].split(',')] for key in ('MatrixR', 'MatrixG', 'MatrixB')]
        except (KeyError, ValueError):
            failures.append('%s: no readable CM_PRESET_sRGB matrix' % name)
            continue
        a = [[sum(c[3 * r + k] * S[k][j] for k in range(3)) for j in range(3)] for r in range(3)]
        white = [sum(row) for row in a]
        n = [[v / white[r] for v in a[r]] for r in range(3)]
        for i in range(3):
            if round(sum(m[i]), 4) != 1.0:
                failures.append('%s: row %d of the matrix sums to %.6f' % (name, i, sum(m[i])))
            for j in range(3):
                p = sum(m[i][k] * n[k][j] for k in range(3))
                if abs(p - (1.0 if i == j else 0.0)) >= 0.5e-4:
                    failures.append('%s: (M x norm(C S))[%d][%d] = %.6f' % (name, i, j, p))
        wbr, wbb = float(cm.get('BaseWBR', 'nan')), float(cm.get('BaseWBB', 'nan'))
        # The gains times the camera's response to D65 white: equal channels.
        if abs(white[0] * wbr - white[1]) >= 0.5e-4 or abs(white[2] * wbb - white[1]) >= 0.5e-4:
            failures.append('%s: base white balance %r, %r' % (name, wbr, wbb))
        for preset in ('WB_L_FINE', 'WB_L_CLOUDY', 'WB_L_TUNGSTEN'):
            if preset not in d:
                failures.append('%s: no %s' % (name, preset))
        failures += demosaic_failures(name, d)
    failures += demosaic_failures('Generic', sections(os.path.join(DEFAULT, 'Generic.mvd')))
    generated = {f.lower() for f in os.listdir(DEFAULT) if f.lower().endswith('.mvd')} - {'generic.mvd'}
    for extra in sorted(generated - names):
        failures.append('%s: a definition without figures' % extra)
    writer = subprocess.run([sys.executable, os.path.join(HERE, 'make_definitions.py'), '--check'],
                            capture_output=True, text=True)
    if writer.returncode != 0:
        failures.append('make_definitions.py --check: ' + (writer.stdout + writer.stderr).strip())
    for f in failures:
        print(f)
    print('%d definitions, %d failures' % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
