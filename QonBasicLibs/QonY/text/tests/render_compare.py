"""Compares two renders of the same picture, raw RGB files of W x H.

Usage: render_compare.py THEIRS OURS W H X0 Y0 X1 Y1 [COLOUR]

Prints, outside the box (X0, Y0)-(X1, Y1) (left out of the pixel check):
the pixels that are not white in ours, and the pixels whose colours differ
by more than 48 in a channel, in both renders, from every colour of the
other render's 3 x 3 neighbourhood and every even mix of two of them
(antialiased edges, strokes half a pixel off and one-pixel shifts are not
counted). With COLOUR (rrggbb), then the ink boxes of pixels near
that colour inside the box, ours then theirs (x0 y0 x1 y1, -1s when none).
"""
import sys

import numpy as np

theirs_path, ours_path = sys.argv[1], sys.argv[2]
w, h, x0, y0, x1, y1 = (int(v) for v in sys.argv[3:9])
theirs = np.frombuffer(open(theirs_path, 'rb').read(), np.uint8).reshape(h, w, 3).astype(np.int32)
ours = np.frombuffer(open(ours_path, 'rb').read(), np.uint8).reshape(h, w, 3).astype(np.int32)


def far_from_neighbourhood(a, b):
    """Pixels of a whose colour is far from every colour of b's 3 x 3 around
    it and from every even mix of two of them (a stroke half a pixel off)."""
    pad = np.pad(b, ((1, 1), (1, 1), (0, 0)), mode='edge')
    around = [pad[dy:dy + h, dx:dx + w] for dy in range(3) for dx in range(3)]
    far = np.ones((h, w), bool)
    for i, n in enumerate(around):
        for m in around[i:]:
            far &= np.abs(2 * a - n - m).max(axis=2) > 2 * 48
    return far


outside = np.ones((h, w), bool)
outside[y0:y1 + 1, x0:x1 + 1] = False
ink = (ours.min(axis=2) < 250) & outside
bad = far_from_neighbourhood(ours, theirs) & far_from_neighbourhood(theirs, ours) & outside
print(int(ink.sum()), int(bad.sum()))
if len(sys.argv) > 9:
    c = np.array([int(sys.argv[9][i:i + 2], 16) for i in (0, 2, 4)])
    for img in (ours, theirs):
        near = (np.abs(img - c).max(axis=2) < 64) & ~outside
        ys, xs = np.nonzero(near)
        print(*(([xs.min(), ys.min(), xs.max(), ys.max()]) if len(xs) else [-1] * 4))
