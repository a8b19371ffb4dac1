"""The effect filters' 8-bit and 16-bit HSV models, vectorised over numpy
integer arrays (int64), written from their descriptions: RGB to HSV takes
the first matching channel order; HSV to RGB works by hue sextant with
ceiling steps (8-bit) or rounded-up integer steps (16-bit)."""
import numpy as np


def cdiv(n, d):
    return -((-n) // d)


def _order(b, g, r):
    """Index 0..5 of the first matching order, as listed in the models."""
    conds = [
        (r >= g) & (g >= b),
        (g >= b) & (b >= r),
        (g > r) & (r > b),
        (b >= r) & (r >= g),
        (r > b) & (b > g),
    ]
    return np.select(conds, [0, 1, 2, 3, 4], 5)


def rgb_to_hsv8(b, g, r):
    b, g, r = (np.asarray(x, dtype=np.int64) for x in (b, g, r))
    v = np.maximum(np.maximum(b, g), r)
    mn = np.minimum(np.minimum(b, g), r)
    rng = v - mn
    safe = np.where(rng == 0, 1, rng)
    s = np.where(rng == 0, 0, 255 * rng // np.where(v == 0, 1, v))
    o = _order(b, g, r)
    h = np.choose(o, [
        43 * (g - b) // safe,
        85 + 43 * (b - r) // safe,
        85 - 42 * (r - b) // safe,
        170 + 43 * (r - g) // safe,
        255 - 42 * (b - g) // safe,
        170 - 42 * (g - r) // safe,
    ])
    h = np.where(rng == 0, 0, h)
    return h, s, v


def hsv_to_rgb8(h, s, v):
    h, s, v = (np.asarray(x, dtype=np.int64) for x in (h, s, v))
    k = cdiv(s * v, 255)
    m = v - k
    sect = np.select([h < 44, h < 85, h < 129, h < 170, h <= 213], [0, 1, 2, 3, 4], 5)
    rise = [cdiv(h * k, 43), cdiv((85 - h) * k, 42), cdiv((h - 85) * k, 43), cdiv((170 - h) * k, 42),
            cdiv((h - 170) * k, 43), cdiv((255 - h) * k, 42)]
    B = np.choose(sect, [m, m, m + rise[2], v, v, m + rise[5]])
    G = np.choose(sect, [m + rise[0], v, v, m + rise[3], m, m])
    R = np.choose(sect, [v, m + rise[1], m, m, m + rise[4], v])
    grey = s == 0
    return np.where(grey, v, B), np.where(grey, v, G), np.where(grey, v, R)


def rgb_to_hsv16(b, g, r):
    b, g, r = (np.asarray(x, dtype=np.int64) for x in (b, g, r))
    v = np.maximum(np.maximum(b, g), r)
    mn = np.minimum(np.minimum(b, g), r)
    d = v - mn
    safe = np.where(d == 0, 1, d)
    s = np.where(d == 0, 0, d * 65535 // np.where(v == 0, 1, v))
    o = _order(b, g, r)
    h = np.choose(o, [
        (g - b) * 10923 // safe,
        21845 + (b - r) * 10923 // safe,
        21845 - (r - b) * 10922 // safe,
        43690 + (r - g) * 10923 // safe,
        65535 - (b - g) * 10922 // safe,
        43690 - (g - r) * 10922 // safe,
    ]) & 0xFFFF
    h = np.where(d == 0, 0, h)
    v = np.where(d == 0, r, v)
    return h, s, v


def hsv_to_rgb16(h, s, v):
    h, s, v = (np.asarray(x, dtype=np.int64) for x in (h, s, v))
    c = (s * v + 65534) // 65535
    m = v - c
    sect = np.select([h < 10924, h <= 21844, h <= 32768, h <= 43689, h <= 54613], [0, 1, 2, 3, 4], 5)
    up = [(h * c + 10922) // 10923, ((21845 - h) * c + 10921) // 10922, ((h - 21845) * c + 10922) // 10923,
          ((43690 - h) * c + 10921) // 10922, ((h - 43690) * c + 10922) // 10923,
          ((65535 - h) * c + 10921) // 10922]
    B = np.choose(sect, [m, m, up[2] + m, v, v, up[5] + m])
    G = np.choose(sect, [up[0] + m, v, v, up[3] + m, m, m])
    R = np.choose(sect, [v, up[1] + m, m, m, up[4] + m, v])
    grey = s == 0
    return (np.where(grey, v, B) & 0xFFFF, np.where(grey, v, G) & 0xFFFF, np.where(grey, v, R) & 0xFFFF)
