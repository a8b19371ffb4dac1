#!/usr/bin/env python3
"""An independent model of the develop's colour chain on a colour-chart frame.

From LibRaw's `unprocessed_raw` mosaic and `raw-identify -v` (the sensor's
image area and the as-shot white balance), with a given black level, a
bilinear demosaic and the camera matrix of a definition file, the model
computes each chart patch's linear sRGB; the developed JPEG is decoded by
the curve its profile states (x^(1/2.2), linear with slope 16 near black).
One scale (the exposure, which the model does not compute) is fitted on the
green channel; the ratios developed / model per patch and channel are then
printed, and a last line

    SUMMARY worst <ratio deviation> means <r> <g> <b>

gives the largest deviation from 1 over the channels above 2 % of white
and the mean ratio of each channel over the 18 colour patches.

Usage: chain_model.py RAW JPEG DEFINITION.mvd BLACK10 CHART_TOOLS_DIR
(unprocessed_raw writes RAW.pgm beside RAW.)
(BLACK10: the black level on the sensor's 10-bit scale.)
"""

import json
import os
import re
import subprocess
import sys

import numpy as np


def read_pgm16(path):
    data = open(path, "rb").read()
    head = data.split(b"\n", 3)
    w, h = (int(v) for v in head[1].split())
    return np.frombuffer(head[3], dtype=">u2", count=w * h).reshape(h, w).astype(np.float64)


def identify(raw):
    text = subprocess.run(["raw-identify", "-v", raw], capture_output=True, text=True, check=True).stdout
    def value(name):
        return int(re.search(r"^%s\s*=\s*(\d+)" % name, text, re.M).group(1))
    area = (value("SensorTopBorder"), value("SensorBottomBorder") + 1,
            value("SensorLeftBorder"), value("SensorRightBorder") + 1)
    shot = [int(v) for v in re.search(r"^\s*As shot\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)", text, re.M).groups()]
    pattern = re.search(r"^Filter pattern:\s*(\w{4})", text, re.M).group(1)
    return area, shot, pattern


def definition_matrix(path):
    rows, section = {}, None
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.strip()
        if line.startswith("["):
            section = line
        elif section == "[CM_PRESET_sRGB]" and line[:7] in ("MatrixR", "MatrixG", "MatrixB"):
            rows[line[6]] = [float(v) for v in line.split("=", 1)[1].split(",")]
    return np.array([rows["R"], rows["G"], rows["B"]])


def bilinear(mosaic, pattern):
    """Each missing sample the weighted mean of its 3 x 3 neighbours of that colour."""
    h, w = mosaic.shape
    kernel = np.array([[1, 2, 1], [2, 4, 2], [1, 2, 1]], dtype=np.float64)
    out = np.empty((h, w, 3))
    for c, name in enumerate("RGB"):
        mask = np.zeros((h, w))
        for i in range(2):
            for j in range(2):
                if pattern[2 * i + j] == name:
                    mask[i::2, j::2] = 1.0
        vp = np.pad(mosaic * mask, 1, mode="reflect")
        mp = np.pad(mask, 1, mode="reflect")
        s = sum(kernel[a, b] * vp[a:a + h, b:b + w] for a in range(3) for b in range(3))
        n = sum(kernel[a, b] * mp[a:a + h, b:b + w] for a in range(3) for b in range(3))
        out[:, :, c] = np.where(mask > 0, mosaic, s / n)
    return out


def main(argv):
    raw, jpeg, mvd, black, tools = argv[1], argv[2], argv[3], float(argv[4]), argv[5]
    sys.path.insert(0, tools)
    import chart_de as cd

    subprocess.run(["unprocessed_raw", raw], capture_output=True, check=True)
    mosaic = read_pgm16(raw + ".pgm")
    (top, bottom, left, right), shot, pattern = identify(raw)
    a = mosaic[top:bottom, left:right]
    if top % 2:
        pattern = pattern[2:] + pattern[:2]
    if left % 2:
        pattern = pattern[1] + pattern[0] + pattern[3] + pattern[2]
    a = np.clip((a - black) / (1023.0 - black), 0.0, None)
    gains = {"R": shot[0] / shot[1], "G": 1.0, "B": shot[2] / shot[3]}
    g = np.empty_like(a)
    for i in range(2):
        for j in range(2):
            g[i::2, j::2] = gains[pattern[2 * i + j]]
    model = bilinear(a * g, pattern) @ definition_matrix(mvd).T

    img, _ = cd.read_image(jpeg)
    toe = 16.0 ** (-1.0 / 1.2)
    ours = np.where(img < toe, img / 16.0, np.clip(img, 0, None) ** 2.2)
    if ours.shape[:2] != model.shape[:2]:
        print("size differs: developed %s, model %s" % (ours.shape[:2], model.shape[:2]))
        return 1

    doc = json.load(open(os.path.join(tools, "corners.json")))
    entry = doc["canon_powershot_g2_CRW_0304"]["develop"]
    margin = doc.get("_margin", cd.DEFAULT_MARGIN)
    H = cd.homography(cd.block_cells((0, 0, 6, 4), margin), np.array(entry["corners"]))
    Hinv = np.linalg.inv(H)
    half = cd.BOX_FRACTION * (1.0 - 2.0 * margin) / 2.0

    def means(image):
        out = []
        for p in range(1, 25):
            r, c = divmod(p - 1, 6)
            uc, vc = c + 0.5, r + 0.5
            quad = cd.apply_h(H, [(uc - half, vc - half), (uc + half, vc - half),
                                  (uc + half, vc + half), (uc - half, vc + half)])
            x0, y0 = np.floor(quad.min(axis=0)).astype(int)
            x1, y1 = np.ceil(quad.max(axis=0)).astype(int)
            ys, xs = np.mgrid[y0:y1 + 1, x0:x1 + 1]
            uv = cd.apply_h(Hinv, np.c_[xs.ravel(), ys.ravel()])
            inside = (np.abs(uv[:, 0] - uc) <= half) & (np.abs(uv[:, 1] - vc) <= half)
            out.append(image[ys.ravel()[inside], xs.ravel()[inside]].mean(axis=0))
        return np.array(out)

    mo, mm = means(ours), means(model)
    scale = float(np.median(mo[:, 1] / mm[:, 1]))
    ratio = mo / (mm * scale)
    worst = 0.0
    for p in range(24):
        print("patch %2d model %s ratio %s" % (p + 1, np.round(mm[p] * scale, 4), np.round(ratio[p], 3)))
        for c in range(3):
            if mm[p, c] * scale > 0.02:
                worst = max(worst, abs(ratio[p, c] - 1.0))
    m = ratio[:18].mean(axis=0)
    print("exposure scale %.4f (%+.3f EV)" % (scale, np.log2(scale)))
    print("SUMMARY worst %.4f means %.4f %.4f %.4f" % (worst, m[0], m[1], m[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
