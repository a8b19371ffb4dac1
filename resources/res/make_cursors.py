#!/usr/bin/env python3
"""Writes the main dialog's cursor pictures cursor<id>.bmp: 32 x 32,
24-bit, magenta (255, 0, 255) the transparent colour. Each picture puts its
hot spot where the dialog's cursor table says:
  144 open hand (16, 16)          145 dropper, tip at (1, 30)
  457 cross, white dot (12, 12)   458 cross, grey dot (12, 12)
  459 cross, black dot (12, 12)   460 open hand (16, 16)
  461 closed hand (16, 16)        462 arrow, tip at (1, 1)
  463 four-way move (16, 16)
Run from anywhere; writes beside itself."""
import os
import struct

W = H = 32
CLEAR = (255, 0, 255)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)


class Img:
    def __init__(self):
        self.p = [[CLEAR] * W for _ in range(H)]

    def set(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def outline(self):
        """Black edge around every painted white pixel."""
        edge = []
        for y in range(H):
            for x in range(W):
                if self.p[y][x] != CLEAR:
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    xx, yy = x + dx, y + dy
                    if 0 <= xx < W and 0 <= yy < H and self.p[yy][xx] == WHITE:
                        edge.append((x, y))
                        break
        for x, y in edge:
            self.set(x, y, BLACK)

    def write(self, path):
        row = W * 3
        data = bytearray()
        for y in range(H - 1, -1, -1):
            for r, g, b in self.p[y]:
                data += bytes((b, g, r))
        header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
        info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        assert row % 4 == 0
        with open(path, 'wb') as f:
            f.write(header + info + data)


def hand(closed):
    m = Img()
    # Palm.
    m.rect(9, 15, 24, 26, WHITE)
    m.rect(10, 26, 23, 29, WHITE)
    # Fingers: long when open, knuckles only when closed.
    tops = (13, 15, 16) if closed else (5, 3, 4)
    for i, top in enumerate(tops):
        x = 10 + i * 4
        m.rect(x, top, x + 3, 16, WHITE)
    x = 22
    m.rect(x, 14 if closed else 7, x + 2, 16, WHITE)
    # Thumb.
    if closed:
        m.rect(6, 18, 9, 22, WHITE)
    else:
        for k in range(6):
            m.rect(4 + k, 14 + k, 7 + k, 17 + k, WHITE)
    m.outline()
    # Gaps between the fingers.
    for i in range(1, 3):
        x = 10 + i * 4 - 1
        for y in range(tops[i], 15):
            m.set(x, y, BLACK)
    return m


def dropper():
    m = Img()
    # Tube from the tip at (1, 30) up to the bulb at the top right.
    for k in range(18):
        m.rect(2 + k, 28 - k, 5 + k, 30 - k, WHITE)
    m.rect(19, 5, 28, 14, WHITE)
    m.outline()
    for k in range(6):
        m.set(19 + k, 14 - k, BLACK)
    m.set(1, 30, BLACK)
    m.set(2, 30, BLACK)
    m.set(1, 29, BLACK)
    return m


def cross(dot):
    m = Img()
    c = 12
    for k in range(0, 25):
        if abs(k - c) > 2:
            m.set(k, c, BLACK)
            m.set(c, k, BLACK)
            m.set(k, c + 1, WHITE)
            m.set(c + 1, k, WHITE)
    m.set(c, c, BLACK)
    # The dot of the level picked, at the lower right.
    m.rect(17, 17, 28, 28, BLACK)
    m.rect(18, 18, 27, 27, dot)
    return m


def arrow():
    m = Img()
    for y in range(1, 18):
        m.rect(1, y, 1 + (y - 1) * 10 // 16 + 1, y + 1, WHITE)
    for k in range(9):
        m.rect(6 + k // 2, 15 + k, 9 + k // 2, 16 + k, WHITE)
    m.outline()
    return m


def move():
    m = Img()
    c = 16
    m.rect(c - 1, 5, c + 2, 28, WHITE)
    m.rect(5, c - 1, 28, c + 2, WHITE)
    for k in range(5):
        m.rect(c - k, 4 + k, c + k + 1, 5 + k, WHITE)
        m.rect(c - k, 28 - k, c + k + 1, 29 - k, WHITE)
        m.rect(4 + k, c - k, 5 + k, c + k + 1, WHITE)
        m.rect(28 - k, c - k, 29 - k, c + k + 1, WHITE)
    m.outline()
    m.set(c, c, BLACK)
    return m


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = {
        144: hand(False), 145: dropper(), 457: cross(WHITE), 458: cross(GREY), 459: cross(BLACK),
        460: hand(False), 461: hand(True), 462: arrow(), 463: move(),
    }
    for cid, img in pictures.items():
        img.write(os.path.join(here, 'cursor%d.bmp' % cid))


if __name__ == '__main__':
    main()
