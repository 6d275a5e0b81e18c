#!/usr/bin/env python3
# Draws BrandMarkVex.png: a rounded square (corner radius 0.24 of its side, transparent
# outside) on the brand gradient with a white V and a small ink diamond. No dependencies.
import struct
import sys
import zlib

SIDE = 512
SAMPLES = 3  # per axis, for smooth edges
ACCENT = (91, 216, 246)
PRIMARY = (50, 101, 245)
INK = (11, 24, 48)
V_SHAPE = [(0.20, 0.25), (0.37, 0.25), (0.50, 0.60), (0.63, 0.25), (0.80, 0.25), (0.58, 0.78), (0.42, 0.78)]
DIAMOND = [(0.50, 0.64), (0.535, 0.70), (0.50, 0.76), (0.465, 0.70)]


def inside_rounded(x, y, r=0.24):
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_polygon(x, y, points):
    hit = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def colour(x, y):
    if not inside_rounded(x, y):
        return (0, 0, 0, 0)
    if inside_polygon(x, y, DIAMOND):
        return INK + (255,)
    if inside_polygon(x, y, V_SHAPE):
        return (255, 255, 255, 255)
    t = min(max((x + y) / 2, 0), 1)
    base = [a + (b - a) * t for a, b in zip(ACCENT, PRIMARY)]
    sheen = max(0.0, 0.18 * (1 - (x + y) / 0.9))
    return tuple(int(c + (255 - c) * sheen) for c in base) + (255,)


def pixel(px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            r, g, b, a = colour((px + (sx + 0.5) / SAMPLES) / SIDE, (py + (sy + 0.5) / SAMPLES) / SIDE)
            acc[0] += r * a
            acc[1] += g * a
            acc[2] += b * a
            acc[3] += a
    n = SAMPLES * SAMPLES
    if acc[3] == 0:
        return b"\0\0\0\0"
    return bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(acc[3] / n)])


def main(path):
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(SIDE)) for y in range(SIDE))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIDE, SIDE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "BrandMarkVex.png")
