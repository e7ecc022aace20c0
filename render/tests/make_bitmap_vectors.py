#!/usr/bin/python3
"""Writes BitmapVectors.h: a small bitmap (drawn by cairo, with
half-transparent texels) filled into a canvas scaled and rotated, nearest
and bilinear, clamped and repeated, with the pixels cairo's image backend
paints for the same surface pattern."""

import math
import sys

import cairo

from cairo_vectors import pixels

WIDTH, HEIGHT = 48, 40
BW, BH = 8, 6

# filter (0 nearest, 1 bilinear), clamp, scale, angle, translation
CASES = [(f, c, s, a, t) for f in (0, 1) for c in (1, 0)
         for s, a, t in ((3.0, 0.0, (4, 5)), (2.5, 30.0, (20, 2)), (5.0, -10.0, (-3, 0)))]


def bitmap():
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, BW, BH)
    ctx = cairo.Context(surface)
    for y in range(BH):
        for x in range(BW):
            a = 1.0 if (x + y) % 3 else 0.5
            ctx.set_source_rgba((x * 37 % 256) / 255.0, (y * 53 % 256) / 255.0, ((x * y * 29) % 256) / 255.0, a)
            ctx.rectangle(x, y, 1, 1)
            ctx.set_operator(cairo.OPERATOR_SOURCE)
            ctx.fill()
    return surface


def matrix_of(scale, angle, t):
    r = math.radians(angle)
    return (scale * math.cos(r), scale * math.sin(r), -scale * math.sin(r), scale * math.cos(r), t[0], t[1])


def main():
    image = bitmap()
    out = ["// Made by render/tests/make_bitmap_vectors.py with pycairo %s; do not edit." % cairo.version,
           "#pragma once", "#include <cstdint>", "", "namespace bitmap_vectors {",
           "constexpr int kWidth = %d, kHeight = %d, kBitmapWidth = %d, kBitmapHeight = %d, kCaseCount = %d;"
           % (WIDTH, HEIGHT, BW, BH, len(CASES)),
           "constexpr uint32_t kBitmap[kBitmapWidth * kBitmapHeight] = {" +
           ", ".join("0x%08Xu" % v for v in pixels(image, BW, BH)) + "};",
           "struct Case { int bilinear, clamp; double a, b, c, d, tx, ty; };",
           "constexpr Case kCases[] = {"]
    results = []
    for f, clamp, scale, angle, t in CASES:
        a, b, c, d, tx, ty = matrix_of(scale, angle, t)
        out.append("    {%d, %d, %.17g, %.17g, %.17g, %.17g, %d, %d}," % (f, clamp, a, b, c, d, tx, ty))
        surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, WIDTH, HEIGHT)
        ctx = cairo.Context(surface)
        pattern = cairo.SurfacePattern(image)
        pattern.set_filter(cairo.FILTER_BILINEAR if f else cairo.FILTER_NEAREST)
        pattern.set_extend(cairo.EXTEND_PAD if clamp else cairo.EXTEND_REPEAT)
        m = cairo.Matrix(a, b, c, d, tx, ty)
        m.invert()
        pattern.set_matrix(m)
        ctx.set_source(pattern)
        ctx.paint()
        results.append(pixels(surface, WIDTH, HEIGHT))
    out.append("};")
    out.append("constexpr uint32_t kPixels[kCaseCount][kWidth * kHeight] = {")
    for r in results:
        out.append("    {" + ", ".join("0x%08Xu" % v for v in r) + "},")
    out.append("};")
    out.append("} // namespace bitmap_vectors")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
