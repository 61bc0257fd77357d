#!/usr/bin/env python3
"""Renders the knob texture: a black bakelite knob cap seen from above.

The knob drawing lays this image over its base ring, so the disc fills the central 71 % of the
square and everything outside it is transparent. The top has a fine, soft grain and a faint spun
finish under a broad highlight from the upper left; a narrow bevelled rim closes it off.

Deterministic (fixed-seed grain, standard library only): running it again gives the same bytes.
Run it from this folder to remake porcelain-bakelite-small-knob.png.
"""
import math
import random
import struct
import sys
import zlib

SIZE = 256
DISC = 0.71
RIM = 0.90          # where the flat top ends and the bevelled rim begins (fraction of the radius)
SUPERSAMPLE = 3     # per axis, for a clean edge


def png(width, height, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def soft_grain(rng):
    """White noise smoothed over a 3 x 3 neighbourhood: fine, but not pixel-sharp, so it survives
    the knob's downscaling without turning into glitter."""
    noise = [rng.uniform(-1.0, 1.0) for _ in range(SIZE * SIZE)]
    out = [0.0] * (SIZE * SIZE)
    for y in range(SIZE):
        for x in range(SIZE):
            total = 0.0
            for dy in (-1, 0, 1):
                yy = min(SIZE - 1, max(0, y + dy))
                for dx in (-1, 0, 1):
                    xx = min(SIZE - 1, max(0, x + dx))
                    total += noise[yy * SIZE + xx]
            out[y * SIZE + x] = total / 3.0      # about unit spread again
    return out


def shade(r, angle):
    """Linear grey level (0..1) of the cap at normalised radius r and angle (0 = right, y down)."""
    light = math.cos(angle - math.radians(225))          # +1 towards the upper left
    if r < RIM:
        t = r / RIM
        base = 0.016 + 0.006 * (1.0 - t * t)               # a barely domed top
        spun = 0.0025 * math.sin(t * 190.0)                # concentric turning marks
        # broad soft highlight, up and to the left of the centre
        hx, hy = math.cos(math.radians(225)) * 0.42, math.sin(math.radians(225)) * 0.42
        px, py = t * math.cos(angle), t * math.sin(angle)
        glow = 0.045 * math.exp(-((px - hx) ** 2 + (py - hy) ** 2) / 0.09)
        return base + spun + glow + 0.004 * light * t
    # bevelled rim: catches the light on the upper left, falls into shadow on the lower right
    u = (r - RIM) / (1.0 - RIM)
    groove = 0.012 * math.exp(-((u - 0.08) / 0.06) ** 2)
    bevel = 0.03 + 0.035 * light * (1.0 - u) - groove
    return max(0.004, bevel * (1.0 - 0.45 * u))


def render():
    rng = random.Random(1954)
    grain = soft_grain(rng)
    centre = SIZE / 2.0
    radius = SIZE * DISC / 2.0
    out = bytearray(SIZE * SIZE * 4)
    step = 1.0 / SUPERSAMPLE
    for y in range(SIZE):
        for x in range(SIZE):
            covered = 0
            level = 0.0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    dx = x + (sx + 0.5) * step - centre
                    dy = y + (sy + 0.5) * step - centre
                    r = math.hypot(dx, dy) / radius
                    if r <= 1.0:
                        covered += 1
                        level += shade(r, math.atan2(dy, dx))
            if covered == 0:
                continue
            level /= covered
            level += grain[y * SIZE + x] * 0.004
            v = max(0.0, min(1.0, level)) ** (1 / 2.2)    # to display gamma
            i = (y * SIZE + x) * 4
            # bakelite is a warm black
            out[i] = min(255, int(round(v * 255 * 1.00)))
            out[i + 1] = min(255, int(round(v * 255 * 0.97)))
            out[i + 2] = min(255, int(round(v * 255 * 0.93)))
            out[i + 3] = int(round(255 * covered / (SUPERSAMPLE * SUPERSAMPLE)))
    return png(SIZE, SIZE, out)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "porcelain-bakelite-small-knob.png"
    with open(target, "wb") as f:
        f.write(render())
