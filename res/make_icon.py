#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes main.ico, the remover's icon: a sheet of paper with a red cross over it, as a 32x32
and a 16x16 picture of 16 colours. Run once; the output is kept in the repository.

    python3 make_icon.py [OUTPUT]    (default: main.ico beside this script)
"""
import os
import struct
import sys

# The 16 colours of the standard palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREY, RED, WHITE = 0, 8, 9, 15
CLEAR = None


def pixel(x, y, size):
    """The palette index at (x, y), y from the top, or CLEAR for a transparent pixel."""
    u = x * 32 // size  # work on a 32-unit grid so both sizes share one drawing
    v = y * 32 // size
    fold = 8
    inside = 5 <= u <= 26 and 1 <= v <= 30 and not (u > 26 - fold and v < 1 + fold and (u - (26 - fold)) > (v - 1))
    edge = inside and (u in (5, 26) or v in (1, 30) or (u - (26 - fold)) == (v - 1))
    a, b = u - 16, v - 17
    cross = abs(a - b) <= 2 and -9 <= a <= 9 or abs(a + b) <= 2 and -9 <= a <= 9
    if cross and 2 <= v <= 29:
        return RED
    if edge:
        return BLACK
    if inside:
        if u > 26 - fold and v < 1 + fold:
            return GREY
        return GREY if v % 5 == 0 and 8 <= u <= 23 else WHITE
    return CLEAR


def image(size):
    """One picture in the icon form: header, palette, colour rows and mask rows, bottom up."""
    xor_stride = (size * 4 + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):
        row = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x in range(size):
            p = pixel(x, y, size)
            index = 0 if p is CLEAR else p
            row[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if p is CLEAR:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += row
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def icon(sizes):
    pictures = [image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, pictures):
        out += struct.pack('<BBBBHHII', s, s, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b''.join(pictures)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'main.ico')
    with open(target, 'wb') as f:
        f.write(icon([32, 16]))


if __name__ == '__main__':
    main()
