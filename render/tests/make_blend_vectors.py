#!/usr/bin/python3
"""Writes BlendVectors.h: premultiplied source and destination pixels and
what cairo's image backend makes of them under its operators multiply,
screen, lighten, darken, difference, add, overlay and hard light (the same
separable formulas as the player's blend modes of those names)."""

import random
import sys

import cairo

OPERATORS = [(3, cairo.OPERATOR_MULTIPLY), (4, cairo.OPERATOR_SCREEN), (5, cairo.OPERATOR_LIGHTEN),
             (6, cairo.OPERATOR_DARKEN), (7, cairo.OPERATOR_DIFFERENCE), (8, cairo.OPERATOR_ADD),
             (13, cairo.OPERATOR_OVERLAY), (14, cairo.OPERATOR_HARD_LIGHT)]


def premultiplied(rng):
    a = rng.choice([0, 255, 255, 128, rng.randrange(256)])
    return (a << 24) | sum((rng.randrange(a + 1) if a else 0) << s for s in (0, 8, 16))


def surface_of(words):
    data = bytearray(b"".join(w.to_bytes(4, "little") for w in words))
    stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_ARGB32, len(words))
    assert stride == 4 * len(words)
    return cairo.ImageSurface.create_for_data(data, cairo.FORMAT_ARGB32, len(words), 1, stride), data


def main():
    rng = random.Random(11)
    sources = [premultiplied(rng) for _ in range(256)]
    destinations = [premultiplied(rng) for _ in range(256)]
    fixed = [(0, 0xFFFFFFFF), (0xFF808080, 0xFFFFFFFF), (0x80402010, 0), (0xFFFFFFFF, 0xFF000000)]
    for s, d in fixed:
        sources.append(s)
        destinations.append(d)
    out = ["// Made by render/tests/make_blend_vectors.py with pycairo %s; do not edit." % cairo.version,
           "#pragma once", "#include <cstdint>", "", "namespace blend_vectors {",
           "constexpr int kCount = %d, kModes = %d;" % (len(sources), len(OPERATORS)),
           "constexpr uint32_t kSources[kCount] = {" + ", ".join("0x%08Xu" % v for v in sources) + "};",
           "constexpr uint32_t kDestinations[kCount] = {" + ", ".join("0x%08Xu" % v for v in destinations) + "};",
           "constexpr int kModeNumbers[kModes] = {" + ", ".join(str(m) for m, _ in OPERATORS) + "};",
           "constexpr uint32_t kResults[kModes][kCount] = {"]
    for _, op in OPERATORS:
        dst, data = surface_of(destinations)
        src, _ = surface_of(sources)
        ctx = cairo.Context(dst)
        ctx.set_operator(op)
        ctx.set_source_surface(src, 0, 0)
        ctx.paint()
        dst.flush()
        words = [int.from_bytes(bytes(data[i * 4:i * 4 + 4]), "little") for i in range(len(sources))]
        out.append("    {" + ", ".join("0x%08Xu" % v for v in words) + "},")
    out.append("};")
    out.append("} // namespace blend_vectors")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
