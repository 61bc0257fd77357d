#!/usr/bin/env python3
"""Renders the knob texture: a porcelain-and-bakelite knob seen from above.

Deterministic (a fixed-seed grain), standard library only. The disc fills the central 71 % of the
square; everything outside it is transparent. Run it to remake porcelain-bakelite-small-knob.png.
"""
import math
import random
import struct
import sys
import zlib

SIZE = 256
DISC = 0.71


def png(width, height, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def render():
    rng = random.Random(1954)
    grain = [rng.uniform(-1.0, 1.0) for _ in range(SIZE * SIZE)]
    centre = (SIZE - 1) / 2.0
    radius = SIZE * DISC / 2.0
    out = bytearray(SIZE * SIZE * 4)
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x - centre, y - centre
            r = math.hypot(dx, dy) / radius
            i = (y * SIZE + x) * 4
            if r > 1.0:
                continue
            edge = min(1.0, (1.0 - r) * radius)          # one-pixel anti-aliased rim
            angle = math.atan2(dy, dx)
            # bakelite skirt with knurling, porcelain cap in the middle
            if r > 0.78:
                knurl = 0.5 + 0.5 * math.cos(angle * 36.0)
                base = 38 + 18 * knurl
                shade = base * (1.05 - 0.35 * (r - 0.78) / 0.22)
                col = (shade, shade * 0.93, shade * 0.86)
            else:
                light = 0.5 + 0.5 * math.cos(angle + 2.3)     # light from the upper left
                dome = math.sqrt(max(0.0, 1.0 - (r / 0.78) ** 2))
                v = 150 + 80 * dome + 25 * light * (1 - dome)
                col = (v, v * 0.97, v * 0.9)
            g = grain[y * SIZE + x] * 6.0
            out[i:i + 3] = bytes(max(0, min(255, int(c + g))) for c in col)
            out[i + 3] = int(255 * edge)
    return png(SIZE, SIZE, out)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "porcelain-bakelite-small-knob.png"
    with open(target, "wb") as f:
        f.write(render())
