#!/usr/bin/env python3
"""Writes one parameter definition per camera of camera_figures.tsv.

Each definition is Default/Generic.mvd with the camera's own parts put in:
  - [COMMON] SensorWidth and SensorHeight (mm);
  - [APPENDIX] CAMERA_NAME;
  - light presets WB_L_FINE, WB_L_CLOUDY, WB_L_TUNGSTEN (and, for cameras
    with a line in camera_lights.tsv, the lights of the camera's own table)
    after the include of the shared lights;
  - a [CM_PRESET_sRGB] colour matrix with its calibration, after
    [CM_NOTHING].
Everything else (the develop defaults, among them a demosaic preset for
each method the develop panels offer) is the template's, so a change of
Generic.mvd reaches every camera when this script runs again:

    python3 resources/cameras/make_definitions.py          # writes
    python3 resources/cameras/make_definitions.py --check  # compares only

The conversion of a camera's published XYZ-to-camera matrix C (D65 white,
rows camera red, green, blue):
  1. A = C x S, where S is the linear-sRGB-to-XYZ matrix of the sRGB
     primaries and D65 white (IEC 61966-2-1: the columns are the primaries'
     XYZ, each row sums to the white's XYZ). A maps linear sRGB to camera RGB.
  2. Each row of A is divided by its sum, so that sRGB white gives camera
     values 1, 1, 1 (the white balance takes the rest).
  3. The definition's matrix (MatrixR, MatrixG, MatrixB: camera RGB to
     linear sRGB, row by row) is the inverse of the normalised A.
  4. Base white balance: the camera's response to D65 white is the row sums
     s of A; the gains that make it grey are s_G / s_R (BaseWBR) and
     s_G / s_B (BaseWBB), at D65's 6504 K and 0.0032 above the black-body
     locus (CIE D65: x 0.3127, y 0.3290).
  5. Light presets: the camera's response c = C x XYZ to a standard light of
     chromaticity x, y (XYZ = x / y, 1, (1 - x - y) / y), and its gains
     c_G / c_R, c_G / c_B: daylight is CIE D55, cloudy CIE D65, tungsten CIE
     illuminant A. A camera's own table (camera_lights.tsv) replaces them.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT = os.path.join(HERE, '..', 'Default')
TEMPLATE = os.path.join(DEFAULT, 'Generic.mvd')

# Linear sRGB to XYZ, D65 (rows X, Y, Z; columns red, green, blue).
SRGB_TO_XYZ = [[0.412453, 0.357580, 0.180423],
               [0.212671, 0.715160, 0.072169],
               [0.019334, 0.119193, 0.950227]]
D65_KELVIN = 6504
D65_DELTA = 0.0032

# Standard lights: chromaticity x, y.
LIGHTS = [
    ('L_FINE', (0.33242, 0.34743), 'Daylight', '晴天'),             # CIE D55
    ('L_CLOUDY', (0.31271, 0.32902), 'Cloudy', '曇天'),             # CIE D65
    ('L_TUNGSTEN', (0.44757, 0.40745), 'Tungsten', '白熱電球'),     # CIE A
]
OWN_LIGHT_TITLES = {
    'L_FINE': ('Daylight', '晴天'),
    'L_CLOUDY': ('Cloudy', '曇天'),
    'L_TUNGSTEN': ('Tungsten', '白熱電球'),
    'L_FLUORESCENT_WHITE': ('Fluorescent', '蛍光灯'),
    'L_FLASH': ('Flash', 'ストロボ'),
}


def multiply(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def invert(m):
    a, b, c = m[0]
    d, e, f = m[1]
    g, h, i = m[2]
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    if abs(det) < 1e-12:
        raise ValueError('singular matrix')
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


def xyz_to_camera(figures):
    return [[figures[3 * r + c] / 10000.0 for c in range(3)] for r in range(3)]


def convert(figures):
    """(camera RGB to linear sRGB rows, BaseWBR, BaseWBB) of the figures."""
    a = multiply(xyz_to_camera(figures), SRGB_TO_XYZ)
    sums = [sum(row) for row in a]
    if min(sums) <= 0:
        raise ValueError('a camera channel does not see white')
    normalised = [[v / sums[r] for v in a[r]] for r in range(3)]
    return invert(normalised), sums[1] / sums[0], sums[1] / sums[2]


def light_gains(figures, xy):
    x, y = xy
    xyz = [x / y, 1.0, (1.0 - x - y) / y]
    c = [sum(m * v for m, v in zip(row, xyz)) for row in xyz_to_camera(figures)]
    return c[1] / c[0], c[1] / c[2]


def read_table(name):
    rows = []
    with open(os.path.join(HERE, name), encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            rows.append(line.split('\t'))
    return rows


def cameras():
    out = []
    for fields in read_table('camera_figures.tsv'):
        if len(fields) != 5:
            raise ValueError('camera_figures.tsv: five fields wanted: %r' % fields)
        name, sensor, figures, source, tried = fields
        width, height = (float(v) for v in sensor.split('x'))
        numbers = [int(v) for v in figures.split(',')]
        if len(numbers) != 9:
            raise ValueError('%s: nine figures wanted' % name)
        out.append({'name': name, 'sensor': (width, height), 'figures': numbers, 'source': source,
                    'tried': tried})
    return out


def own_lights():
    """name -> [(preset, red level, green level, blue level)]"""
    lights = {}
    for fields in read_table('camera_lights.tsv'):
        name, preset, levels = fields[0], fields[1], fields[2]
        r, g, b = (float(v) for v in levels.split('/'))
        lights.setdefault(name, []).append((preset, r, g, b))
    return lights


def file_name(camera_name):
    return re.sub(r'[^A-Za-z0-9]', '', camera_name) + '.mvd'


def number(v):
    return repr(float(v)) if not float(v).is_integer() else str(int(v))


def g15(v):
    """A value with 15 significant digits, as the definitions write them."""
    return '%.15g' % v


def titled(english, japanese):
    return ['#ifdef=ENGLISH', 'Title=' + english, '#else', 'Title=' + japanese, '#endif']


def section_bounds(lines, name):
    """(first, end) line indexes of section [name], or None."""
    head = '[' + name + ']'
    for i, line in enumerate(lines):
        if line.strip() == head:
            j = i + 1
            while j < len(lines) and not lines[j].startswith('['):
                j += 1
            # Comments just before the next section belong to it.
            while j > i + 1 and lines[j - 1].startswith(';'):
                j -= 1
            return i, j
    return None


def drop_section(lines, name):
    b = section_bounds(lines, name)
    if b:
        del lines[b[0]:b[1]]


def definition(template, camera, lights):
    lines = template.split('\n')
    # The template's own head comment gives way to the camera's.
    while lines and lines[0].startswith(';'):
        lines.pop(0)
    width, height = camera['sensor']
    matrix, wbr, wbb = convert(camera['figures'])
    head = ['; The definition for the %s, written by cameras/make_definitions.py' % camera['name'],
            '; from Generic.mvd and the camera\'s published figures (%s).' % camera['source'],
            '; Sensor: %s x %s mm.' % (number(width), number(height))]

    common = section_bounds(lines, 'COMMON')
    lines[common[1]:common[1]] = ['SensorWidth=' + number(width), 'SensorHeight=' + number(height)]
    appendix = section_bounds(lines, 'APPENDIX')
    lines[appendix[0] + 1:appendix[1]] = ['CAMERA_NAME=' + camera['name']]

    for preset in list(OWN_LIGHT_TITLES):
        drop_section(lines, 'WB_' + preset)
    presets = []
    if camera['name'] in lights:
        presets.append('; Light presets: the camera\'s own white-balance table as its maker note')
        presets.append('; records it (red and blue levels over green).')
        for preset, r, g, b in lights[camera['name']]:
            english, japanese = OWN_LIGHT_TITLES[preset]
            presets += ['[WB_' + preset + ']', 'WBR=' + g15(r / g), 'WBB=' + g15(b / g)]
            presets += titled(english, japanese)
    else:
        presets.append('; Light presets: the camera\'s response to CIE D55 (daylight), D65')
        presets.append('; (cloudy) and illuminant A (tungsten) through its matrix.')
        for preset, xy, english, japanese in LIGHTS:
            r, b = light_gains(camera['figures'], xy)
            presets += ['[WB_' + preset + ']', 'WBR=' + g15(r), 'WBB=' + g15(b)]
            presets += titled(english, japanese)
    include = next(i for i, line in enumerate(lines) if line.startswith('#include=Include/Lights.txt'))
    lines[include + 1:include + 1] = presets

    drop_section(lines, 'CM_PRESET_sRGB')
    cm = ['; Camera RGB to linear sRGB, each row summing to 1, from the camera\'s',
          '; XYZ-to-camera figures (%s) in units of 1/10000:' % camera['source'],
          '; ' + ', '.join(str(v) for v in camera['figures']) + ',',
          '; multiplied by the sRGB primaries (D65), rows normalised, inverted.',
          '; Base white balance: the camera\'s response to D65 white (red',
          '; %.5f, blue %.5f over green) at %d K, %s above the black-body locus.' % (wbr, wbb, D65_KELVIN,
                                                                                   D65_DELTA),
          '[CM_PRESET_sRGB]']
    for key, row in zip(('MatrixR', 'MatrixG', 'MatrixB'), matrix):
        cm.append(key + '=' + ','.join(g15(v) for v in row))
    cm += ['MatrixEstimateVal=-1', 'Gamma=2.2', 'CS=sRGB', 'BaseWBR=' + g15(wbr), 'BaseWBB=' + g15(wbb),
           'BaseKelvin=%d' % D65_KELVIN, 'DeltaBlackBody=' + repr(D65_DELTA)]
    cm += titled('Standard', '標準')
    nothing = section_bounds(lines, 'CM_NOTHING')
    lines[nothing[1]:nothing[1]] = cm
    return '\n'.join(head + lines)


def main(argv):
    check = '--check' in argv
    with open(TEMPLATE, encoding='utf-8') as f:
        template = f.read()
    lights = own_lights()
    seen = {}
    stale = []
    for camera in cameras():
        name = file_name(camera['name'])
        if name.lower() in seen or name.lower() == 'generic.mvd':
            raise ValueError('%s and %s share the file %s' % (camera['name'], seen.get(name.lower()), name))
        seen[name.lower()] = camera['name']
        text = definition(template, camera, lights)
        path = os.path.join(DEFAULT, name)
        old = open(path, encoding='utf-8').read() if os.path.exists(path) else None
        if old != text:
            stale.append(name)
            if not check:
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(text)
    if check and stale:
        print('out of date: ' + ' '.join(stale))
        return 1
    print('%d definitions %s' % (len(seen), 'checked' if check else 'written'))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
