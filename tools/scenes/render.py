"""Renders the frames of a scene with cairo, from the same description the
writer turns into a movie: the independent picture of what the player must
show."""

import cairo

from scenes.model import Gradient, Shape, Solid, Sprite, object_age

GRADIENT_HALF = 16384.0


def _cairo_matrix(m):
    a, b, c, d, tx, ty = m.floats()
    return cairo.Matrix(a, b, c, d, tx, ty)


def _color(rgba, cxforms):
    for cx in cxforms:
        rgba = cx.apply(rgba)
    r, g, b, a = rgba
    return r / 255.0, g / 255.0, b / 255.0, a / 255.0


def _pattern(fill, cxforms):
    if isinstance(fill, Solid):
        return cairo.SolidPattern(*_color(fill.color, cxforms))
    if isinstance(fill, Gradient):
        if fill.kind == "linear":
            pattern = cairo.LinearGradient(-GRADIENT_HALF, 0, GRADIENT_HALF, 0)
        else:
            pattern = cairo.RadialGradient(0, 0, 0, 0, 0, GRADIENT_HALF)
        for ratio, color in fill.stops:
            pattern.add_color_stop_rgba(ratio / 255.0, *_color(color, cxforms))
        pattern.set_extend(cairo.EXTEND_PAD)
        # A pattern's matrix maps user space to pattern space.
        inverse = _cairo_matrix(fill.matrix)
        inverse.invert()
        pattern.set_matrix(inverse)
        return pattern
    raise TypeError("fill %r" % fill)


def _trace(cr, path):
    cr.move_to(*path.start)
    x, y = path.start
    for seg in path.segments:
        if seg[0] == "L":
            cr.line_to(seg[1], seg[2])
            x, y = seg[1], seg[2]
        else:
            # A quadratic curve as the cubic with the same shape.
            cx, cy, ex, ey = seg[1:]
            cr.curve_to(x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y),
                        ex + 2.0 / 3 * (cx - ex), ey + 2.0 / 3 * (cy - ey), ex, ey)
            x, y = ex, ey


CAPS = {"round": cairo.LINE_CAP_ROUND, "none": cairo.LINE_CAP_BUTT, "square": cairo.LINE_CAP_SQUARE}
JOINS = {"round": cairo.LINE_JOIN_ROUND, "bevel": cairo.LINE_JOIN_BEVEL, "miter": cairo.LINE_JOIN_MITER}


def _draw_shape(cr, shape, cxforms):
    cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    for fill_index in range(1, len(shape.fills) + 1):
        paths = [p for p in shape.paths if p.fill == fill_index]
        if not paths:
            continue
        cr.new_path()
        for p in paths:
            _trace(cr, p)
            cr.close_path()
        cr.set_source(_pattern(shape.fills[fill_index - 1], cxforms))
        cr.fill()
    for p in shape.paths:
        if not p.line:
            continue
        line = shape.lines[p.line - 1]
        cr.new_path()
        _trace(cr, p)
        if p.end() == p.start:
            cr.close_path()
        cr.set_line_width(line.width)
        cr.set_line_cap(CAPS[line.cap])
        cr.set_line_join(JOINS[line.join])
        cr.set_miter_limit(line.miter)
        cr.set_source_rgba(*_color(line.color, cxforms))
        cr.stroke()


def _clip_to(cr, scene, char, age):
    """Adds the filled area of a character (its paths, or its sprite's
    objects at the frame shown) to the current path."""
    if isinstance(char, Shape):
        for p in char.paths:
            if p.fill:
                _trace(cr, p)
                cr.close_path()
        return
    index = age % len(char.frames)
    for depth, place in sorted(char.frames[index].items()):
        cr.save()
        cr.transform(_cairo_matrix(place.matrix))
        _clip_to(cr, scene, scene.characters[place.char], object_age(char, index, depth, age))
        cr.restore()


def _draw_timeline(cr, scene, timeline, age, cxforms):
    """Draws a timeline that has been shown for `age` frames (it loops);
    clip layers clip the objects up to their clip depth."""
    index = age % len(timeline.frames)
    items = sorted(timeline.frames[index].items())
    ages = {depth: object_age(timeline, index, depth, age) for depth, _ in items}
    _draw_list(cr, scene, items, ages, cxforms)


def _draw_list(cr, scene, items, ages, cxforms):
    i = 0
    while i < len(items):
        depth, place = items[i]
        if place.clip_depth:
            j = i + 1
            while j < len(items) and items[j][0] <= place.clip_depth:
                j += 1
            cr.save()
            cr.new_path()
            cr.save()
            cr.transform(_cairo_matrix(place.matrix))
            _clip_to(cr, scene, scene.characters[place.char], ages[depth])
            cr.restore()
            cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
            cr.clip()
            _draw_list(cr, scene, items[i + 1:j], ages, cxforms)
            cr.restore()
            i = j
            continue
        _draw_place(cr, scene, place, ages[depth], cxforms)
        i += 1


def _draw_place(cr, scene, place, age, cxforms):
    char = scene.characters[place.char]
    cr.save()
    cr.transform(_cairo_matrix(place.matrix))
    inner = [place.cxform] + cxforms       # the object's own transform first
    if isinstance(char, Shape):
        _draw_shape(cr, char, inner)
    elif isinstance(char, Sprite):
        _draw_timeline(cr, scene, char, age, inner)
    cr.restore()


def stage_matrix(stage, window):
    """The show-all stage matrix for a window in pixels: the whole stage,
    scaled uniformly and centred. (scale, x offset, y offset)."""
    sw, sh = stage
    ww, wh = window
    scale = min(ww / float(sw), wh / float(sh))
    return scale, (ww - sw * scale) / 2.0, (wh - sh * scale) / 2.0


def render_frame(scene, frame, window=None):
    """An RGB24 cairo surface of one frame, at the stage size or, given a
    window size, scaled to it with the background around the stage."""
    width, height = window or scene.stage
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    cr = cairo.Context(surface)
    cr.set_source_rgb(*(c / 255.0 for c in scene.background))
    cr.paint()
    if window:
        scale, x, y = stage_matrix(scene.stage, window)
        cr.translate(x, y)
        cr.scale(scale, scale)
    cr.scale(1 / 20.0, 1 / 20.0)          # twips to pixels
    # The main timeline's frame n: its first pass, so its age is n.
    _draw_timeline(cr, scene, scene, frame, [])
    surface.flush()
    return surface
