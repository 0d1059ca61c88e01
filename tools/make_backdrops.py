#!/usr/bin/env python3
"""Writes the program's page backdrops as small 8-bit BMP files.

    python3 tools/make_backdrops.py [--out data/Data]

Each picture is a soft light-to-dark shading around the window colour (red 173, green 165,
blue 146) with one faint motif per page; the program stretches it over the page, so a third
of the page's size is plenty. Standard library only; the output is the same on every run.
"""
import argparse
import math
import os
import struct

# The palette: a ramp from a dark to a light tint of the window colour.
DARK = (138, 130, 112)
LIGHT = (204, 197, 178)
LEVELS = 256


def palette():
    entries = bytearray()
    for i in range(LEVELS):
        t = i / (LEVELS - 1)
        r, g, b = (round(d + (l - d) * t) for d, l in zip(DARK, LIGHT))
        entries += bytes((b, g, r, 0))  # BMP palette entries are blue, green, red, reserved
    return bytes(entries)


def write_bmp(path, width, height, shade):
    """shade(x, y) gives 0..1 (0 dark, 1 light) for the pixel at x, y (y downward)."""
    row_size = (width + 3) & ~3
    pixels = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up rows
        row = bytearray(row_size)
        for x in range(width):
            value = min(1.0, max(0.0, shade(x, y)))
            row[x] = round(value * (LEVELS - 1))
        pixels += row
    pal = palette()
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835,
                       LEVELS, 0)
    with open(path, "wb") as out:
        out.write(header + info + pal + pixels)


def base_shading(u, v):
    """Light at the upper left, a little darker towards the lower right, soft vignette."""
    diagonal = 0.62 - 0.22 * (0.55 * u + 0.45 * v)
    dx, dy = u - 0.45, v - 0.4
    vignette = -0.12 * (dx * dx + dy * dy)
    return diagonal + vignette


def soft_line(distance, width):
    """1 on the line, falling to 0 at width."""
    return max(0.0, 1.0 - abs(distance) / width)


def introduction(w, h):
    # Faint arcs around a point to the right of the title: a figure's swing.
    cx, cy = 0.86, 0.62
    def shade(x, y):
        u, v = x / (w - 1), y / (h - 1)
        r = math.hypot((u - cx) * w / h, v - cy)
        rings = sum(soft_line(r - radius, 0.012) for radius in (0.28, 0.38, 0.48, 0.58))
        return base_shading(u, v) + 0.07 * rings * (0.4 + 0.6 * u)
    return shade


def mesh_import(w, h):
    # A faint triangle grid, strongest at the right: the mesh being read.
    cell = 18.0
    def shade(x, y):
        u, v = x / (w - 1), y / (h - 1)
        a = soft_line(math.remainder(y, cell), 0.8)
        b = soft_line(math.remainder(x * 0.866 + y * 0.5, cell), 0.8)
        c = soft_line(math.remainder(x * 0.866 - y * 0.5, cell), 0.8)
        return base_shading(u, v) + 0.045 * max(a, b, c) * (0.25 + 0.75 * u)
    return shade


def animation(w, h):
    # Soft horizontal streaks at the bottom: motion.
    def shade(x, y):
        u, v = x / (w - 1), y / (h - 1)
        streaks = sum(soft_line(v - row, 0.01) * (0.3 + 0.7 * u)
                      for row in (0.80, 0.86, 0.92))
        return base_shading(u, v) + 0.06 * streaks
    return shade


def export(w, h):
    # A few long diagonal strokes towards the upper right: the animation leaving for MAX.
    def shade(x, y):
        u, v = x / (w - 1), y / (h - 1)
        strokes = 0.0
        for k in range(4):
            d = (u * 0.5 - v * 0.86) + 0.55 - k * 0.05
            strokes += soft_line(d, 0.008) * max(0.0, u - 0.35)
        return base_shading(u, v) + 0.09 * strokes
    return shade


def dialog(w, h):
    def shade(x, y):
        u, v = x / (w - 1), y / (h - 1)
        return 0.6 - 0.16 * v - 0.05 * u
    return shade


PICTURES = [
    # file, width, height, motif
    ("BackDrop01.bmp", 212, 151, introduction),
    ("BackDrop03.bmp", 212, 151, mesh_import),
    ("BackDrop04.bmp", 212, 151, export),
    ("BackDrop06.bmp", 212, 151, animation),
    ("BackDrop07.bmp", 116, 52, dialog),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "data",
                                                      "Data"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, width, height, motif in PICTURES:
        write_bmp(os.path.join(args.out, name), width, height, motif(width, height))


if __name__ == "__main__":
    main()
