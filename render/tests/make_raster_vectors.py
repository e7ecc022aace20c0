#!/usr/bin/python3
"""Writes RasterVectors.h: random filled scenes (lines and quadratic curves,
opaque and half-transparent, even-odd and non-zero) with the pixels cairo's
image backend paints for them, the outside reference of the rasterizer's
tests. Coordinates are integers in quarter pixels (the rasterizer's
subpixels at anti-alias factor 4); quadratics reach cairo as the equal
cubics."""

import random
import sys

import cairo

from cairo_vectors import pixels, quad_to

WIDTH, HEIGHT = 64, 48
SCENES = 6


def star(rng, cx, cy, r):
    points = []
    for i in range(5):
        import math
        a = math.pi / 2 + i * 4 * math.pi / 5
        points.append((int(cx + r * math.cos(a)), int(cy - r * math.sin(a))))
    return points


def make_scene(rng, index):
    shapes = []
    for s in range(rng.randint(3, 5)):
        alpha = rng.choice([255, 255, 128, 200])
        colour = (alpha << 24) | (rng.randrange(256) << 16) | (rng.randrange(256) << 8) | rng.randrange(256)
        rule = rng.choice([1, 2])
        if s == 0 and index % 2 == 0:
            vertices = star(rng, rng.randint(80, 176), rng.randint(64, 128), rng.randint(40, 90))
        else:
            cx, cy = rng.randint(0, WIDTH * 4), rng.randint(0, HEIGHT * 4)
            vertices = [(cx + rng.randint(-90, 90), cy + rng.randint(-90, 90)) for _ in range(rng.randint(3, 7))]
        segments = []
        for i, p in enumerate(vertices):
            q = vertices[(i + 1) % len(vertices)]
            if rng.random() < 0.5:
                c = ((p[0] + q[0]) // 2 + rng.randint(-40, 40), (p[1] + q[1]) // 2 + rng.randint(-40, 40))
                segments.append((1, p, c, q))
            else:
                segments.append((0, p, p, q))
        shapes.append((colour, rule, segments))
    return shapes


def render(shapes):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, WIDTH, HEIGHT)
    ctx = cairo.Context(surface)
    ctx.scale(0.25, 0.25)
    for colour, rule, segments in shapes:
        a = (colour >> 24) / 255.0
        ctx.set_source_rgba(((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0,
                            (colour & 255) / 255.0, a)
        ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD if rule == 1 else cairo.FILL_RULE_WINDING)
        ctx.move_to(*segments[0][1])
        for kind, p, c, q in segments:
            if kind == 0:
                ctx.line_to(*q)
            else:
                quad_to(ctx, p, c, q)
        ctx.close_path()
        ctx.fill()
    return pixels(surface, WIDTH, HEIGHT)


def main():
    rng = random.Random(20261218)
    out = ["// Made by render/tests/make_raster_vectors.py with pycairo %s; do not edit." % cairo.version,
           "#pragma once", "#include <cstdint>", "",
           "namespace raster_vectors {",
           "constexpr int kWidth = %d, kHeight = %d, kScenes = %d;" % (WIDTH, HEIGHT, SCENES),
           "struct Segment { int scene, shape, isCurve, x0, y0, cx, cy, x1, y1; };",
           "struct Shape { int scene; uint32_t argb; int rule; };"]
    segs, shps, pix = [], [], []
    for n in range(SCENES):
        shapes = make_scene(rng, n)
        for si, (colour, rule, segments) in enumerate(shapes):
            shps.append("{%d, 0x%08Xu, %d}" % (n, colour, rule))
            for kind, p, c, q in segments:
                segs.append("{%d, %d, %d, %d, %d, %d, %d, %d, %d}" % (n, si, kind, p[0], p[1], c[0], c[1], q[0], q[1]))
        pix.append(render(shapes))
    out.append("constexpr Segment kSegments[] = {\n    " + ",\n    ".join(segs) + "};")
    out.append("constexpr Shape kShapes[] = {\n    " + ",\n    ".join(shps) + "};")
    out.append("constexpr uint32_t kPixels[kScenes][kWidth * kHeight] = {")
    for p in pix:
        out.append("    {" + ", ".join("0x%08Xu" % v for v in p) + "},")
    out.append("};")
    out.append("} // namespace raster_vectors")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
