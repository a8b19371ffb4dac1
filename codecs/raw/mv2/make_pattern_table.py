#!/usr/bin/env python3
"""Writes the MV2 pattern table file (resources/MV2PatternTable.bin).

Each entry names, for one judge mask, the kernels that average exactly the
neighbours the mask finds similar, or the full average when no kernel fits.

Non-green sites (table 0, 8-bit masks): the green kernel takes the direct
neighbours U, L, R, D whose same-colour site two steps further out (bits 0,
1, 2, 3) is similar to the site; the diagonal kernel takes the diagonal pair
UL-DR (bit 6) or UR-DL (bit 7) whose two ends are similar to each other.
Green sites (table 1, 10-bit masks): the row colour takes L when the green
two steps left is similar (bit 8), R when the one two steps right is (bit 6);
the column colour takes D when the green two rows down is similar (bit 5),
and U as well when the greens two rows up and down agree (bit 9).

Usage: make_pattern_table.py [output path]
"""
import os
import struct
import sys

# Kernel index of MV2KernelsDirect for each set of direct neighbours.
DIRECT = {
    frozenset("U"): 1, frozenset("R"): 2, frozenset("D"): 3, frozenset("L"): 4,
    frozenset("RU"): 5, frozenset("UD"): 6, frozenset("LU"): 7, frozenset("RD"): 8,
    frozenset("LR"): 9, frozenset("LD"): 10, frozenset("RLU"): 11, frozenset("RDU"): 12,
    frozenset("RLD"): 13, frozenset("LDU"): 14,
}


def non_green_entry(mask):
    similar = frozenset(n for bit, n in ((0, "U"), (1, "L"), (2, "R"), (3, "D")) if mask >> bit & 1)
    direct = DIRECT.get(similar, 0)  # none or all four: the full average
    ul_dr, ur_dl = mask >> 6 & 1, mask >> 7 & 1
    diagonal = 6 if ul_dr and not ur_dl else 9 if ur_dl and not ul_dr else 0
    return direct | diagonal << 16


def green_entry(mask):
    left, right = mask >> 8 & 1, mask >> 6 & 1
    horizontal = 1 if left and not right else 2 if right and not left else 0
    down, ends_agree = mask >> 5 & 1, mask >> 9 & 1
    vertical = 2 if down and not ends_agree else 0
    return horizontal | vertical << 16


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "..", "resources", "MV2PatternTable.bin")
    data = bytearray()
    for size, entry in ((256, non_green_entry), (1024, green_entry)):
        data += struct.pack("<I", size)
        for mask in range(size):
            data += struct.pack("<I", entry(mask))
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
