#!/usr/bin/env python3
"""An independent NumPy model of the tone-curve surface's pictures.

  tone_curve_model.py grid L T R B            the grid image of a plot area
  tone_curve_model.py outbar L T R B REV      the output bar (REV 0 or 1)
  tone_curve_model.py inbar L T R B REV       the input bar
  tone_curve_model.py marker KIND             single-curve default marker 0..2
  tone_curve_model.py rgbmarker CH KIND       four-curve marker of channel CH,
                                              kind 0..3 (3: indicator circle)
  tone_curve_model.py new W H                 a new single-curve control of
                                              W x H, composed

Several requests separated by "--" are answered in order. For each it
writes "left top right bottom\\n" and then the pixels of that rectangle,
4 bytes each (blue, green, red, alpha), rows top to bottom. Unwritten pixels
are 0.
"""
import math
import sys

import numpy as np

WHITE = (255, 255, 255)
LIGHT_FRAME = WHITE          # colour 2
DARK_FRAME = (160, 160, 160)  # colour 3


class Image:
    """A sparse image: pixels written so far, valid rectangle their bounds."""

    def __init__(self, fill=None):
        self.px = {}
        self.fill = fill
        self.rect = None

    def set(self, x, y, rgb):
        self.px[(x, y)] = rgb
        self.grow(x, y, x + 1, y + 1)

    def grow(self, l, t, r, b):
        if r <= l or b <= t:
            return
        if self.rect is None:
            self.rect = [l, t, r, b]
        else:
            self.rect = [min(self.rect[0], l), min(self.rect[1], t), max(self.rect[2], r), max(self.rect[3], b)]

    def hline(self, x, y, n, rgb):
        for i in range(n):
            self.set(x + i, y, rgb)

    def vline(self, x, y, n, rgb):
        for i in range(n):
            self.set(x, y + i, rgb)

    def frame(self, l, t, r, b, first, second):
        """Bottom and right in the second colour, then top and left in the
        first (which wins the corners it shares)."""
        w, h = r - l, b - t
        self.hline(l, b - 1, w, second)
        self.vline(r - 1, t, h, second)
        self.hline(l, t, w, first)
        self.vline(l, t, h, first)

    def array(self, rect=None):
        l, t, r, b = rect or self.rect or (0, 0, 0, 0)
        a = np.zeros((b - t, r - l, 4), dtype=np.uint8)
        if self.fill is not None:
            a[:, :] = self.fill[2], self.fill[1], self.fill[0], 255
        for (x, y), (cr, cg, cb) in self.px.items():
            if l <= x < r and t <= y < b:
                a[y - t, x - l] = (cb, cg, cr, 255)
        return a


def trunc(v):
    return int(math.trunc(v))


def grid(l, t, r, b):
    img = Image()
    w, h = r - l, b - t
    dark, light = (16, 16, 16), (112, 112, 112)
    sy, sx = 0.05 * h, 0.05 * w
    p, k = 0.0, 0
    while p < h:
        img.hline(l, t + trunc(p), w, dark if k % 5 == 0 else light)
        p += sy
        k += 1
    p, k = 0.0, 0
    while p < w:
        img.vline(l + trunc(p), t, h, dark if k % 5 == 0 else light)
        p += sx
        k += 1
    img.frame(l, t, r, b, LIGHT_FRAME, DARK_FRAME)
    return img


def outbar(l, t, r, b, rev):
    img = Image()
    w, h = r - l, b - t
    for row in range(h):
        g = min(255, max(0, (row if rev else h - row) * 255 // h))
        img.hline(l, t + row, w, (g, g, g))
    img.frame(l, t, r, b, DARK_FRAME, LIGHT_FRAME)
    return img


def inbar(l, t, r, b, rev):
    img = Image()
    w, h = r - l, b - t
    for col in range(w):
        g = min(255, max(0, (w - col if rev else col) * 255 // w))
        img.vline(l + col, t, h, (g, g, g))
    img.frame(l, t, r, b, DARK_FRAME, LIGHT_FRAME)
    return img


def marker(kind):
    light = [(0, 0, 255), (255, 0, 0), (255, 255, 255)][kind]
    dark = [(0, 0, 208), (208, 0, 0), (208, 208, 208)][kind]
    img = Image()
    img.frame(-3, -3, 3, 3, light, dark)
    return img


def rgbmarker(channel, kind):
    c = [(0, 0, 0), (255, 0, 0), (0, int(0.7152 * 255), 0), (0, 0, 255)][channel]
    img = Image()
    if kind == 3:
        x, y, d = 0, 3, -3
        while x <= y:
            for px, py in ((x, y), (-x, y), (x, -y), (-x, -y), (y, x), (-y, x), (y, -x), (-y, -x)):
                img.set(px, py, c)
            if d <= 0:
                d += 4 * x + 6
            else:
                d += 4 * (x - y) + 10
                y -= 1
            x += 1
        return img
    img.frame(-3, -3, 4, 4, c, c)
    if kind == 1:
        for y in range(-2, 3):
            img.hline(-2, y, 5, c)
    return img


def cdiv(a, b):
    """Integer division truncated toward zero (as C++ does)."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def line(img, f, to, rgb):
    """The start pixel and every step towards the end, which is left out."""
    img.set(f[0], f[1], rgb)
    dx, dy = to[0] - f[0], to[1] - f[1]
    if dx == 0 and dy == 0:
        return
    if abs(dx) <= abs(dy):
        step = -1 if dy < 0 else 1
        for i in range(step, dy, step):
            img.set(f[0] + cdiv(i * dx, dy), f[1] + i, rgb)
    else:
        step = -1 if dx < 0 else 1
        for i in range(step, dx, step):
            img.set(f[0] + i, f[1] + cdiv(i * dy, dx), rgb)


def identity_line(plot):
    """The plotter's two-point curve (0, 0)-(1, 1) over the plot area."""
    l, t, r, b = plot
    w, h = r - l, b - t

    def at(x, y):
        return (l + trunc(w * x), t + trunc(h - h * y))

    img = Image()
    p0, pn = at(0, 0), at(1, 1)
    pen = (l, p0[1])
    for to in (p0, pn, (r, pn[1])):
        line(img, pen, to, (0, 0, 0))
        pen = to
    return img


def blend(canvas, img, origin, factor):
    """img's pixels (origin added) over the canvas with alpha a * f / 255,
    rounded to nearest."""
    H, W = canvas.shape[:2]
    if img.rect is None:
        return
    l, t, r, b = img.rect
    src = img.array().astype(np.int64)
    x0, x1 = max(l + origin[0], 0), min(r + origin[0], W)
    y0, y1 = max(t + origin[1], 0), min(b + origin[1], H)
    if x0 >= x1 or y0 >= y1:
        return
    s = src[y0 - origin[1] - t:y1 - origin[1] - t, x0 - origin[0] - l:x1 - origin[0] - l]
    d = canvas[y0:y1, x0:x1]
    a = s[:, :, 3:4] * factor // 255
    rgb = (s[:, :, :3] * a + d[:, :, :3] * (255 - a) + 127) // 255
    alpha = a + (d[:, :, 3:4] * (255 - a) + 127) // 255
    out = np.concatenate([rgb, alpha], axis=2)
    canvas[y0:y1, x0:x1] = np.where(a > 0, out, d)


def new_control(W, H):
    plot = (11, 0, W, H - 11)
    canvas = np.zeros((H, W, 4), dtype=np.int64)
    canvas[:, :] = (255, 255, 255, 255)  # background, colour 0
    blend(canvas, grid(*plot), (0, 0), 40)
    blend(canvas, identity_line(plot), (0, 0), 100)
    w, h = plot[2] - plot[0], plot[3] - plot[1]
    for x, y in ((0, 0), (1, 1)):
        blend(canvas, marker(0), (plot[0] + trunc(w * x), plot[1] + trunc(h - h * y)), 255)
    blend(canvas, outbar(0, 0, 10, H - 10, 0), (0, 0), 255)
    blend(canvas, inbar(10, H - 11, W, H, 0), (0, 0), 255)
    return (0, 0, W, H), canvas.astype(np.uint8)


def one(what, args):
    if what == "new":
        return new_control(*args)
    img = {"grid": lambda: grid(*args[:4]), "outbar": lambda: outbar(*args[:5]),
           "inbar": lambda: inbar(*args[:5]), "marker": lambda: marker(args[0]),
           "rgbmarker": lambda: rgbmarker(args[0], args[1])}[what]()
    return tuple(img.rect), img.array()


def main(argv):
    """Requests separated by "--", answered in order."""
    out = sys.stdout.buffer
    request = []
    for word in argv[1:] + ["--"]:
        if word != "--":
            request.append(word)
            continue
        if request:
            rect, a = one(request[0], [int(v) for v in request[1:]])
            out.write(("%d %d %d %d\n" % rect).encode())
            out.write(a.tobytes())
        request = []
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
