#!/usr/bin/env python3
"""Draws the bundle's icon, packaging/icon.png: 512x512 pixels, 8-bit RGBA.

A teal tile with rounded corners and a white "T" over a clock face ring.
Uses only the standard library (zlib for the PNG's compressed data), and the
same run writes the same bytes.

Usage: python3 packaging/draw_icon.py [output.png]
"""
import math
import struct
import sys
import zlib

SIZE = 512
SAMPLES = 4  # per axis, for smooth edges
TILE = (0x1F, 0x6F, 0x78)
INK = (0xFF, 0xFF, 0xFF)


def inside_tile(x, y):
    r = 96  # corner radius
    cx = min(max(x, r), SIZE - r)
    cy = min(max(y, r), SIZE - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_ink(x, y):
    d = math.hypot(x - 256, y - 256)
    if 176 <= d <= 204:  # the ring
        return True
    if 150 <= y <= 190 and 156 <= x <= 356:  # the T's bar
        return True
    return 190 <= y <= 366 and 236 <= x <= 276  # the T's stem


def pixel(px, py):
    tile = ink = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            x = px + (i + 0.5) / SAMPLES
            y = py + (j + 0.5) / SAMPLES
            if inside_tile(x, y):
                tile += 1
                ink += inside_ink(x, y)
    if tile == 0:
        return b"\0\0\0\0"
    colour = [round((t * (tile - ink) + k * ink) / tile) for t, k in zip(TILE, INK)]
    return bytes(colour + [round(255 * tile / SAMPLES**2)])


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "packaging/icon.png"
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
