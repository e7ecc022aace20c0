#!/usr/bin/python3
"""Writes StrokeVectors.h: open and closed paths of lines and quadratic
curves stroked by cairo's image backend with round, bevel and miter joins,
the three caps and two miter limits. Coordinates are quarter pixels (the
rasterizer's subpixels at factor 4); quadratics reach cairo as cubics."""

import sys

import cairo

from cairo_vectors import pixels, quad_to

WIDTH, HEIGHT = 64, 48

ZIGZAG = [(0, (24, 24), (24, 24), (96, 150)), (0, (96, 150), (96, 150), (150, 40)),
          (1, (150, 40), (230, 20), (220, 160))]
SHARP = [(0, (20, 160), (20, 160), (128, 30)), (0, (128, 30), (128, 30), (236, 160))]
SQUARE = [(0, (40, 40), (40, 40), (200, 40)), (0, (200, 40), (200, 40), (200, 150)),
          (0, (200, 150), (200, 150), (40, 150)), (0, (40, 150), (40, 150), (40, 40))]

# width (subpixels), join (0 round, 1 bevel, 2 miter), cap (0 round, 1 none,
# 2 square), miter limit, segments
CASES = [
    (24, 0, 0, 3.0, ZIGZAG), (24, 1, 1, 3.0, ZIGZAG), (24, 2, 2, 3.0, ZIGZAG),
    (20, 2, 1, 3.0, SHARP), (20, 2, 1, 1.2, SHARP), (16, 0, 0, 3.0, SQUARE), (16, 2, 0, 3.0, SQUARE),
    (40, 0, 0, 3.0, [(1, (30, 100), (128, -60), (226, 100))]),
]

CAIRO_JOIN = {0: cairo.LINE_JOIN_ROUND, 1: cairo.LINE_JOIN_BEVEL, 2: cairo.LINE_JOIN_MITER}
CAIRO_CAP = {0: cairo.LINE_CAP_ROUND, 1: cairo.LINE_CAP_BUTT, 2: cairo.LINE_CAP_SQUARE}


def render(case):
    width, join, cap, limit, segments = case
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, WIDTH, HEIGHT)
    ctx = cairo.Context(surface)
    ctx.scale(0.25, 0.25)
    ctx.set_line_width(width)
    ctx.set_line_join(CAIRO_JOIN[join])
    ctx.set_line_cap(CAIRO_CAP[cap])
    ctx.set_miter_limit(limit)
    ctx.move_to(*segments[0][1])
    for kind, p, c, q in segments:
        if kind == 0:
            ctx.line_to(*q)
        else:
            quad_to(ctx, p, c, q)
    if segments[0][1] == segments[-1][3]:
        ctx.close_path()
    ctx.set_source_rgba(0, 0, 0, 1)
    ctx.stroke()
    return pixels(surface, WIDTH, HEIGHT)


def main():
    out = ["// Made by render/tests/make_stroke_vectors.py with pycairo %s; do not edit." % cairo.version,
           "#pragma once", "#include <cstdint>", "", "namespace stroke_vectors {",
           "constexpr int kWidth = %d, kHeight = %d, kCaseCount = %d;" % (WIDTH, HEIGHT, len(CASES)),
           "struct Segment { int isCurve, x0, y0, cx, cy, x1, y1; };",
           "struct Case { int width, join, cap; double miterLimit; int segmentCount; Segment segments[4]; };",
           "constexpr Case kCases[] = {"]
    for width, join, cap, limit, segments in CASES:
        segs = ", ".join("{%d, %d, %d, %d, %d, %d, %d}" % (k, p[0], p[1], c[0], c[1], q[0], q[1])
                         for k, p, c, q in segments)
        out.append("    {%d, %d, %d, %r, %d, {%s}}," % (width, join, cap, limit, len(segments), segs))
    out.append("};")
    out.append("constexpr uint32_t kPixels[kCaseCount][kWidth * kHeight] = {")
    for case in CASES:
        out.append("    {" + ", ".join("0x%08Xu" % v for v in render(case)) + "},")
    out.append("};")
    out.append("} // namespace stroke_vectors")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
