"""Helpers the cairo vector scripts share: quadratics as cubics, and a
surface's pixels as 32-bit words."""


def quad_to(ctx, p, c, q):
    """Appends the cubic equal to the quadratic p, c, q (p is the current point)."""
    c1 = (p[0] + 2.0 / 3.0 * (c[0] - p[0]), p[1] + 2.0 / 3.0 * (c[1] - p[1]))
    c2 = (q[0] + 2.0 / 3.0 * (c[0] - q[0]), q[1] + 2.0 / 3.0 * (c[1] - q[1]))
    ctx.curve_to(c1[0], c1[1], c2[0], c2[1], q[0], q[1])


def pixels(surface, width, height):
    """The ARGB32 surface's pixels, premultiplied 0xAARRGGBB words, row by row."""
    surface.flush()
    data = bytes(surface.get_data())
    stride = surface.get_stride()
    return [int.from_bytes(data[y * stride + x * 4:y * stride + x * 4 + 4], "little")
            for y in range(height) for x in range(width)]
