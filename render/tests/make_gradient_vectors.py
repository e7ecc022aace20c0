#!/usr/bin/python3
"""Writes GradientVectors.h: linear, radial and focal gradients with pad,
reflect and repeat spread filling a small canvas, with the pixels cairo's
image backend paints for them. The gradient square (-16384..16384 on both
axes) is mapped to device pixels by each case's matrix; stops at ratio r
sit at cairo offset r / 256, where the ramp entry r lies."""

import math
import sys

import cairo

from cairo_vectors import pixels

WIDTH, HEIGHT = 64, 48
STOPS = [(0, 0xFF1040C0), (96, 0xFFF0E020), (255, 0xFF20A040)]
HALF_STOPS = [(0, 0x80FF0000), (255, 0x800000FF)]

# kind (16 linear, 18 radial, 19 focal), spread (0 pad, 1 reflect, 2
# repeat), focal ratio, scale, angle in degrees, centre, stops
CASES = []
for kind, focal in ((16, 0), (18, 0), (19, 128), (19, -200)):
    for spread in (0, 1, 2):
        if kind == 18 and spread:
            continue  # radial gradients with a spread become focal ones
        CASES.append((kind, spread, focal, 0.0009, 30.0, (30, 22), STOPS))
CASES.append((16, 0, 0, 0.002, -15.0, (32, 24), HALF_STOPS))
CASES.append((18, 0, 0, 0.0015, 0.0, (20, 30), STOPS))


def matrix_of(scale, angle, centre):
    a = math.radians(angle)
    return (scale * math.cos(a), scale * math.sin(a), -scale * math.sin(a), scale * math.cos(a),
            centre[0], centre[1])


def render(case):
    kind, spread, focal, scale, angle, centre, stops = case
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, WIDTH, HEIGHT)
    ctx = cairo.Context(surface)
    # Pattern space is the gradient square / 64 (radius 256): pixman's
    # fixed point cannot hold the square of 16384.
    if kind == 16:
        pattern = cairo.LinearGradient(-256, 0, 256, 0)
    else:
        f = max(-250, min(250, focal)) / 256.0
        pattern = cairo.RadialGradient(f * 256, 0, 0, 0, 0, 256)
    for ratio, colour in stops:
        pattern.add_color_stop_rgba(ratio / 256.0, ((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0,
                                    (colour & 255) / 255.0, (colour >> 24) / 255.0)
    pattern.set_extend({0: cairo.EXTEND_PAD, 1: cairo.EXTEND_REFLECT, 2: cairo.EXTEND_REPEAT}[spread])
    a, b, c, d, tx, ty = matrix_of(scale, angle, centre)
    m = cairo.Matrix(a * 64, b * 64, c * 64, d * 64, tx, ty)
    m.invert()
    pattern.set_matrix(m)
    ctx.set_source(pattern)
    ctx.paint()
    return pixels(surface, WIDTH, HEIGHT)


def main():
    out = ["// Made by render/tests/make_gradient_vectors.py with pycairo %s; do not edit." % cairo.version,
           "#pragma once", "#include <cstdint>", "", "namespace gradient_vectors {",
           "constexpr int kWidth = %d, kHeight = %d, kCaseCount = %d;" % (WIDTH, HEIGHT, len(CASES)),
           "struct Case { int kind, spread, focal; double a, b, c, d; int tx, ty; int stopCount;"
           " uint8_t ratios[4]; uint32_t colours[4]; };",
           "constexpr Case kCases[] = {"]
    for case in CASES:
        kind, spread, focal, scale, angle, centre, stops = case
        a, b, c, d, tx, ty = matrix_of(scale, angle, centre)
        ratios = ", ".join(str(r) for r, _ in stops)
        colours = ", ".join("0x%08Xu" % col for _, col in stops)
        out.append("    {%d, %d, %d, %.17g, %.17g, %.17g, %.17g, %d, %d, %d, {%s}, {%s}}," %
                   (kind, spread, focal, a, b, c, d, tx, ty, len(stops), ratios, colours))
    out.append("};")
    out.append("constexpr uint32_t kPixels[kCaseCount][kWidth * kHeight] = {")
    for case in CASES:
        out.append("    {" + ", ".join("0x%08Xu" % v for v in render(case)) + "},")
    out.append("};")
    out.append("} // namespace gradient_vectors")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
