#!/usr/bin/env python3
"""Writes the toolbar strips toolbar129.bmp (disabled), toolbar130.bmp
(normal) and toolbar131.bmp (hot): 32 images of 24 x 24 side by side,
24-bit, black the transparent colour and light grey (192, 192, 192) the
parts the program shows in the button face colour. Images 22-31 are the
operation-mode states (fit, 25 %, 50 %, 100 %, 200 %, 400 %, free zoom,
loupe in, loupe out, hand). Run from anywhere; writes beside itself."""
import math
import os
import struct

W, H, N = 24, 24, 32
FACE = (192, 192, 192)

# 3 x 5 digit glyphs for the zoom images.
DIGITS = {
    '0': ["111", "101", "101", "101", "111"], '1': ["010", "110", "010", "010", "111"],
    '2': ["111", "001", "111", "100", "111"], '4': ["101", "101", "111", "001", "001"],
    '5': ["111", "100", "111", "001", "111"],
}


class Img:
    def __init__(self):
        self.p = [[(0, 0, 0)] * W for _ in range(H)]

    def set(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.set(x, y0, c)
            self.set(x, y1 - 1, c)
        for y in range(y0, y1):
            self.set(x0, y, c)
            self.set(x1 - 1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c, ring=None):
        for y in range(H):
            for x in range(W):
                d = math.hypot(x - cx, y - cy)
                if d <= r and (ring is None or d >= r - ring):
                    self.set(x, y, c)

    def text(self, x, y, s, c):
        for ch in s:
            g = DIGITS.get(ch)
            if g:
                for gy, row in enumerate(g):
                    for gx, b in enumerate(row):
                        if b == '1':
                            self.set(x + gx, y + gy, c)
            x += 4


def arrow_right(im, y, c):
    im.line(5, y, 18, y, c)
    for k in range(4):
        im.line(18 - k, y - k, 18 - k, y + k, c)


def draw(i, im, ink, accent, second):
    if i == 0:    # open file
        im.rect(6, 3, 17, 21, FACE); im.frame(6, 3, 17, 21, ink); im.line(8, 8, 14, 8, ink); im.line(8, 12, 14, 12, ink)
    elif i == 1:  # open folder
        im.rect(3, 8, 21, 19, accent); im.rect(3, 6, 10, 8, accent); im.frame(3, 8, 21, 19, ink)
    elif i == 2:  # settings
        im.disc(12, 12, 8, ink); im.disc(12, 12, 3, FACE)
    elif i == 3:  # undo
        im.disc(12, 13, 7, accent, 2); im.rect(12, 6, 20, 20, (0, 0, 0)); im.line(5, 13, 9, 9, ink); im.line(5, 13, 1, 9, ink)
    elif i == 4:  # redo
        im.disc(12, 13, 7, accent, 2); im.rect(4, 6, 12, 20, (0, 0, 0)); im.line(19, 13, 15, 9, ink); im.line(19, 13, 23, 9, ink)
    elif i == 5:  # thumbnails
        for gy in range(3):
            for gx in range(3):
                im.rect(4 + gx * 6, 4 + gy * 6, 8 + gx * 6, 8 + gy * 6, accent)
    elif i == 6:  # preview
        im.rect(3, 5, 21, 19, FACE); im.frame(3, 5, 21, 19, ink); im.disc(12, 12, 4, accent)
    elif i == 7:  # previous: points left
        for k in range(7):
            im.line(9 + k, 12 - k, 9 + k, 12 + k, accent)
    elif i == 8:  # next: points right
        for k in range(7):
            im.line(15 - k, 12 - k, 15 - k, 12 + k, accent)
    elif i == 10:  # histogram
        for k, h in enumerate([3, 6, 10, 14, 12, 8, 5, 9, 4]):
            im.rect(3 + 2 * k, 20 - h, 5 + 2 * k, 20, accent)
        im.line(2, 20, 21, 20, ink)
    elif i == 11:  # highlight and shadow warning
        im.rect(4, 4, 12, 20, (250, 40, 40)); im.rect(12, 4, 20, 20, (40, 40, 250)); im.frame(4, 4, 20, 20, ink)
    elif i == 12:  # rotate -90
        im.disc(12, 12, 8, accent, 2); im.rect(12, 3, 21, 12, (0, 0, 0)); im.line(12, 4, 16, 4, ink)
    elif i == 13:  # rotate +90
        im.disc(12, 12, 8, accent, 2); im.rect(3, 3, 12, 12, (0, 0, 0)); im.line(8, 4, 12, 4, ink)
    elif i == 14:  # reflect in preview
        arrow_right(im, 12, accent); im.frame(3, 4, 21, 20, ink)
    elif i == 15:  # develop and save
        im.rect(5, 4, 19, 20, accent); im.rect(8, 4, 16, 10, FACE); im.frame(5, 4, 19, 20, ink)
    elif i == 16:  # batch develop
        for k in range(3):
            im.rect(3 + 3 * k, 3 + 3 * k, 14 + 3 * k, 14 + 3 * k, accent); im.frame(3 + 3 * k, 3 + 3 * k, 14 + 3 * k, 14 + 3 * k, ink)
    elif i == 17:  # batch register
        im.frame(4, 4, 20, 20, ink); im.line(7, 12, 11, 16, accent); im.line(11, 16, 17, 7, accent)
    elif i == 18:  # trimming
        im.line(7, 2, 7, 17, ink); im.line(4, 17, 20, 17, ink); im.line(17, 7, 17, 21, ink); im.line(7, 7, 20, 7, ink)
    elif i == 19:  # exposure tool
        im.disc(12, 12, 8, FACE); im.disc(12, 12, 8, ink, 1); im.rect(12, 4, 20, 20, accent)
    elif i == 20:  # grey-balance tool
        im.line(5, 19, 15, 9, ink); im.disc(17, 7, 4, FACE); im.disc(17, 7, 4, ink, 1)
    elif i == 21:  # information and help
        im.disc(12, 12, 9, accent); im.rect(11, 10, 13, 18, FACE); im.rect(11, 6, 13, 8, FACE)
    elif i == 22:  # fit
        im.frame(3, 5, 21, 19, ink); im.rect(5, 7, 19, 17, accent)
    elif 23 <= i <= 27:  # 25 % ... 400 %
        im.disc(10, 10, 7, ink, 2); im.line(15, 15, 21, 21, ink); im.line(16, 15, 21, 20, ink)
        im.text(4, 18, {23: "25", 24: "50", 25: "1", 26: "2", 27: "4"}[i], second)
    elif i == 28:  # free zoom
        im.disc(10, 10, 7, ink, 2); im.line(15, 15, 21, 21, ink); im.disc(10, 10, 4, accent)
    elif i == 29:  # loupe in
        im.disc(10, 10, 7, ink, 2); im.line(15, 15, 21, 21, ink); im.line(7, 10, 13, 10, accent); im.line(10, 7, 10, 13, accent)
    elif i == 30:  # loupe out
        im.disc(10, 10, 7, ink, 2); im.line(15, 15, 21, 21, ink); im.line(7, 10, 13, 10, accent)
    elif i == 31:  # hand
        im.rect(7, 9, 17, 20, FACE); im.frame(7, 9, 17, 20, ink)
        for k in range(4):
            im.rect(7 + 3 * k, 4, 9 + 3 * k, 10, FACE); im.frame(7 + 3 * k, 4, 9 + 3 * k, 10, ink)
    else:  # 9 and spare: the mode button's own image (a dot grid)
        for gy in range(4, 20, 4):
            for gx in range(4, 20, 4):
                im.rect(gx, gy, gx + 2, gy + 2, accent)


def strip(ink, accent, second):
    images = []
    for i in range(N):
        im = Img()
        draw(i, im, ink, accent, second)
        images.append(im)
    return images


def write_bmp(path, images):
    width = W * len(images)
    row_bytes = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):
        row = bytearray()
        for im in images:
            for x in range(W):
                r, g, b = im.p[y][x]
                row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_bmp(os.path.join(here, "toolbar130.bmp"), strip((24, 24, 40), (40, 100, 210), (200, 40, 40)))
    write_bmp(os.path.join(here, "toolbar131.bmp"), strip((10, 10, 20), (70, 140, 250), (240, 70, 40)))
    write_bmp(os.path.join(here, "toolbar129.bmp"), strip((128, 128, 128), (150, 150, 150), (140, 140, 140)))


if __name__ == "__main__":
    main()
