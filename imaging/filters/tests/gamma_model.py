#!/usr/bin/python3
"""Independent model of the gamma tables' formulas.

Reads lines "KIND G0 G1 G2 GAIN0 GAIN1 GAIN2 LIMIT" on stdin (KIND is dec8,
enc8, dec16 or enc16) and prints, for each, one line holding the three
channel tables, channel 0 first.
"""
import math
import sys


def trunc(v):
    return int(math.trunc(v))


def table(words):
    kind = words[0]
    gammas = [float(v) for v in words[1:4]]
    gains = [int(v) & 0xFF for v in words[4:7]]
    limit = int(words[7]) != 0
    out = []
    for c in range(3):
        g, gain = gammas[c], gains[c]
        if kind == "dec8":
            scale = min(gains) * 4087 / gain
            for i in range(256):
                v = trunc((i / 255) ** g * scale + 0.5)
                if limit:
                    v = max(v, i)
                    v = min(v, max(0, trunc(scale - (255 - i) + 0.5)))
                out.append(v)
        elif kind == "enc8":
            scale = gain / max(gains) * 255
            for i in range(4088):
                v = trunc((i / 4087) ** (1 / g) * scale + 0.5)
                if limit:
                    if i < 256:
                        v = min(v, i)
                    v = max(v, max(0, trunc(scale - (4087 - i) + 0.5)))
                out.append(v)
        elif kind == "dec16":
            scale = min(gains) * 4087 / gain
            for i in range(4088):
                v = trunc((i / 4087) ** g * scale + 0.5)
                if limit:
                    v = max(v, trunc(i / 16 + 0.5))
                    v = min(v, max(0, trunc(scale - (4087 - i) / 16 + 0.5)))
                out.append(v)
        elif kind == "enc16":
            scale = gain / max(gains) * 4087
            for i in range(4088):
                out.append(trunc((i / 4087) ** (1 / g) * scale + 0.5))
        else:
            sys.exit("unknown kind " + kind)
    return out


def main():
    for line in sys.stdin:
        if line.split():
            sys.stdout.write(" ".join(str(v) for v in table(line.split())) + "\n")


if __name__ == "__main__":
    main()
