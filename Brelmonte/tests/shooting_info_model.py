#!/usr/bin/env python3
"""Independent model of the status bar's shooting-information line.

Reads the files' tags with `exiftool -n -j` and prints, one line per file,
its expected line (UTF-8). The rules: file name; " " and the date
"YY/MM/DD HH:MM:SS[.sub]"; " F" number (%-4.2f below 1, %-4.1f below 10,
else %-4.0f); the exposure time (the shutter-speed value's time when there
is one, else the exposure time) as the camera shows it, then " "; "ISO%-4.0f";
the bias (" 0.0EV", "＋%3.1fEV", "－%3.1fEV") and " "; the program's short
name; "(" metering ") " or " "; "f=" focal length; "Sbj=" distance " ";
"Flash=ON" when the flash fired (value & 7 in 1, 5, 7).
"""
import json
import math
import os
import subprocess
import sys

FAST = [4, 5, 6, 8, 10, 13, 15, 20, 25, 30, 45, 50, 60, 80, 90, 100, 125, 160, 180, 200, 250, 320, 350, 400,
        500, 640, 750, 800, 1000, 1250, 1500, 1600, 2000, 2500, 3000, 3200, 4000, 5000, 6000, 6400, 8000,
        10000, 12000, 12800, 16000, 20000]
TENTHS = [3, 4, 5, 6, 7, 8, 10, 13, 15, 16, 20, 25, 30, 32, 40, 50, 60, 80, 100, 130, 150, 200, 250, 300, 380,
          470, 600]
PROGRAMS = {1: "M", 2: "P", 3: "Av", 4: "Tv", 5: "A-DEP", 6: "Action", 7: "Portrait", 8: "Landscape"}
METERING = {1: "Ave", 2: "Center", 3: "Spot", 4: "Multi", 5: "Pattern", 6: "Partial", 255: "Other"}


def nearest(series, v):
    for k, s in enumerate(series):
        if v <= s:
            if k > 0 and v < math.sqrt(series[k - 1] * s):
                return series[k - 1]
            return s
    return series[-1]


def exposure(t):
    if not (t > 0) or math.isinf(t):
        return ""
    if t < 0.275:
        return "1/%d" % nearest(FAST, 1.0 / t)
    if t <= 4.0:
        w = nearest(TENTHS, 10.0 * t)
        return "%d" % (w // 10) if w % 10 == 0 else "%d,%d" % (w // 10, w % 10)
    return "%d" % ((int(10.0 * t) + 5) // 10)


def line(name, tags):
    out = name
    if not tags:
        return out
    date = tags.get("DateTimeOriginal")
    if isinstance(date, str) and len(date) == 19:
        d = date[:4] + "/" + date[5:7] + "/" + date[8:]
        sub = tags.get("SubSecTimeOriginal")
        if sub is not None and str(sub) != "":
            d += "." + str(sub)
        out += " " + d[2:]
    f = tags.get("FNumber")
    if isinstance(f, (int, float)) and f > 0:
        out += " " + ("F%-4.2f" % f if f < 1 else "F%-4.1f" % f if f < 10 else "F%-4.0f" % f)
    t = tags.get("ShutterSpeedValue", tags.get("ExposureTime"))
    if isinstance(t, (int, float)) and t > 0:
        e = exposure(float(t))
        if e:
            out += e + " "
    iso = tags.get("ISO")
    if isinstance(iso, (int, float)) and iso > 0:
        out += "ISO%-4.0f" % iso
    b = tags.get("ExposureCompensation")
    if isinstance(b, (int, float)):
        out += (" 0.0EV" if b == 0 else "－%3.1fEV" % -b if b < 0 else "＋%3.1fEV" % b) + " "
    out += PROGRAMS.get(tags.get("ExposureProgram"), "")
    m = METERING.get(tags.get("MeteringMode"), "")
    out += "(" + m + ") " if m else " "
    fl = tags.get("FocalLength")
    if isinstance(fl, (int, float)) and fl > 0:
        out += "f=%0.2fmm " % fl if fl < 10 else "f=%0.1fmm " % fl if fl < 100 else "f=%dmm " % int(fl)
    sd = tags.get("SubjectDistance")
    if isinstance(sd, (int, float)):
        out += "Sbj=" + ("%4.2fm" % sd if sd < 10 else "%4.1fm" % sd) + " "
    fv = tags.get("Flash")
    if isinstance(fv, int) and (fv & 7) in (1, 5, 7):
        out += "Flash=ON"
    return out


def main():
    files = sys.argv[1:]
    data = json.loads(subprocess.run(["exiftool", "-n", "-j", "-EXIF:all"] + files, check=True,
                                     capture_output=True).stdout or b"[]")
    by_file = {os.path.abspath(d["SourceFile"]): d for d in data}
    lines = []
    for f in files:
        tags = {k: v for k, v in by_file.get(os.path.abspath(f), {}).items() if k != "SourceFile"}
        lines.append(line(os.path.basename(f), tags))
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
