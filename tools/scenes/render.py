"""Renders the frames of a scene with cairo, from the same description the
writer turns into a movie: the independent picture of what the player must
show."""

import cairo

from scenes.model import BitmapFill, Button, Gradient, MorphShape, Place, Shape, Solid, Sprite, object_age
from scenes.text import EM, StaticText

GRADIENT_HALF = 16384.0


def _cairo_matrix(m):
    a, b, c, d, tx, ty = m.floats()
    return cairo.Matrix(a, b, c, d, tx, ty)


def _color(rgba, cxforms):
    for cx in cxforms:
        rgba = cx.apply(rgba)
    r, g, b, a = rgba
    return r / 255.0, g / 255.0, b / 255.0, a / 255.0


def _bitmap_surface(bitmap, cxforms):
    """The bitmap as cairo's premultiplied ARGB32, its colours transformed
    first; premultiplied with the rounding the movie's bytes use."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, bitmap.width, bitmap.height)
    stride = surface.get_stride()
    data = bytearray(stride * bitmap.height)
    for i, pixel in enumerate(bitmap.pixels):
        for cx in cxforms:
            pixel = cx.apply(pixel)
        r, g, b, a = pixel
        o = (i // bitmap.width) * stride + (i % bitmap.width) * 4
        # Native-endian 0xAARRGGBB: B, G, R, A on little-endian machines.
        data[o:o + 4] = bytes(((b * a + 127) // 255, (g * a + 127) // 255, (r * a + 127) // 255, a))
    surface.get_data()[:] = data
    surface.mark_dirty()
    return surface


def _pattern(fill, cxforms, dictionary):
    if isinstance(fill, BitmapFill):
        pattern = cairo.SurfacePattern(_bitmap_surface(dictionary[fill.bitmap], cxforms))
        pattern.set_filter(cairo.FILTER_NEAREST)
        pattern.set_extend(cairo.EXTEND_REPEAT if fill.repeat else cairo.EXTEND_PAD)
        inverse = _cairo_matrix(fill.matrix)
        inverse.invert()
        pattern.set_matrix(inverse)
        return pattern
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


def _draw_shape(cr, shape, cxforms, dictionary):
    cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    for fill_index in range(1, len(shape.fills) + 1):
        paths = [p for p in shape.paths if p.fill == fill_index]
        if not paths:
            continue
        cr.new_path()
        for p in paths:
            _trace(cr, p)
            cr.close_path()
        cr.set_source(_pattern(shape.fills[fill_index - 1], cxforms, dictionary))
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


class Drawing:
    """What one frame's drawing shares: the characters as defined at that
    frame, the state of the buttons (the pointer is over the scene's one
    interactive object, or pressed on it), and the sprites and buttons being
    drawn (neither draws inside itself: a player refuses such nesting)."""

    def __init__(self, scene, dictionary, state="up"):
        self.scene, self.dictionary, self.state, self.open_sprites = scene, dictionary, state, []

    def clip_to(self, cr, name, age, ratio=0):
        """Adds the filled area of a character (its paths, or its sprite's
        objects at the frame shown) to the current path."""
        char = self.dictionary[name]
        if isinstance(char, MorphShape):
            char = char.at(ratio)
        if isinstance(char, Shape):
            for p in char.paths:
                if p.fill:
                    _trace(cr, p)
                    cr.close_path()
            return
        if not isinstance(char, Sprite) or name in self.open_sprites:
            return
        self.open_sprites.append(name)
        index = age % len(char.frames)
        for depth, place in sorted(char.frames[index].items()):
            cr.save()
            cr.transform(_cairo_matrix(place.matrix))
            self.clip_to(cr, place.char, object_age(char, index, depth, age), place.ratio or 0)
            cr.restore()
        self.open_sprites.pop()

    def timeline(self, cr, timeline, age, cxforms):
        """Draws a timeline that has been shown for `age` frames (it loops);
        clip layers clip the objects up to their clip depth."""
        index = age % len(timeline.frames)
        items = sorted(timeline.frames[index].items())
        ages = {depth: object_age(timeline, index, depth, age) for depth, _ in items}
        self.items(cr, items, ages, cxforms)

    def items(self, cr, items, ages, cxforms):
        i = 0
        while i < len(items):
            depth, place = items[i]
            if place.clip_depth:
                j = i + 1
                while j < len(items) and items[j][0] <= place.clip_depth:
                    j += 1
                self.begin_clip(cr, place, ages[depth])
                self.items(cr, items[i + 1:j], ages, cxforms)
                self.end_clip(cr)
                i = j
                continue
            self.place(cr, place, ages[depth], cxforms)
            i += 1

    def local_bounds(self, sprite, age):
        """The edge bounds of a sprite's shapes at its frame, in its own twips."""
        index = age % len(sprite.frames)
        xs, ys = [], []
        for place in sprite.frames[index].values():
            char = self.dictionary[place.char]
            if not isinstance(char, Shape):
                return None
            xmin, xmax, ymin, ymax = char.bounds()
            m = cairo.Matrix(*place.matrix.floats())
            for x, y in ((xmin, ymin), (xmax, ymin), (xmin, ymax), (xmax, ymax)):
                px, py = m.transform_point(x, y)
                xs.append(px)
                ys.append(py)
        return (min(xs), max(xs), min(ys), max(ys)) if xs else None

    def grid_cells(self, sprite, place, age):
        """The nine (destination rectangle, matrix) pairs of a sprite drawn
        through its scaling grid, in the parent's twips; None when the grid
        does not apply (no grid, a matrix that is not a positive scale, a
        grid not strictly inside the bounds)."""
        grid = sprite.grid
        m = place.matrix
        if not grid or grid[0] >= grid[1] or grid[2] >= grid[3] or m.b or m.c or m.a <= 0 or m.d <= 0:
            return None
        s = self.local_bounds(sprite, age)
        if s is None:
            return None
        left, right, top, bottom = grid[0] - s[0], s[1] - grid[1], grid[2] - s[2], s[3] - grid[3]
        if min(left, right, top, bottom) <= 0:
            return None
        a, d = m.a / 65536.0, m.d / 65536.0
        x1, x2 = round(a * s[0] + m.tx), round(a * s[1] + m.tx)
        y1, y2 = round(d * s[2] + m.ty), round(d * s[3] + m.ty)

        def stops(lo, hi, before, after):
            first, second = lo + before, hi - after
            if first >= second:
                # The margins do not fit: both shrink in proportion.
                w = (hi - lo) / float(before + after + 1)
                first, second = lo + round(before * w), hi - round(after * w)
            return [lo, first, second, hi]
        dx, dy = stops(x1, x2, left, right), stops(y1, y2, top, bottom)
        sx, sy = [s[0], grid[0], grid[1], s[1]], [s[2], grid[2], grid[3], s[3]]
        cells = []
        for r in range(3):
            for c in range(3):
                kx = (dx[c + 1] - dx[c]) / float(sx[c + 1] - sx[c])
                ky = (dy[r + 1] - dy[r]) / float(sy[r + 1] - sy[r])
                if kx <= 0 or ky <= 0:
                    continue            # a cell squeezed to nothing draws nothing
                cells.append(((dx[c], dx[c + 1], dy[r], dy[r + 1]),
                              cairo.Matrix(kx, 0, 0, ky, dx[c] - kx * sx[c], dy[r] - ky * sy[r])))
        return cells

    def begin_clip(self, cr, place, age):
        """Clips what follows to the filled area of a clip layer's object."""
        cr.save()
        cr.new_path()
        cr.save()
        cr.transform(_cairo_matrix(place.matrix))
        self.clip_to(cr, place.char, age, place.ratio or 0)
        cr.restore()
        cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        cr.clip()

    def end_clip(self, cr):
        cr.restore()

    def draw_shape(self, cr, shape, cxforms):
        _draw_shape(cr, shape, cxforms, self.dictionary)

    def place(self, cr, place, age, cxforms):
        char = self.dictionary[place.char]
        if place.char in self.open_sprites:
            return
        cr.save()
        cr.transform(_cairo_matrix(place.matrix))
        inner = [place.cxform] + cxforms       # the object's own transform first
        if isinstance(char, MorphShape):
            char = char.at(place.ratio or 0)
        if isinstance(char, Shape):
            self.draw_shape(cr, char, inner)
        elif isinstance(char, StaticText):
            self.text(cr, char, inner)
        elif isinstance(char, Sprite) and self.grid_cells(char, place, age):
            self.open_sprites.append(place.char)
            cr.restore()
            cr.save()
            for (dx0, dx1, dy0, dy1), cell in self.grid_cells(char, place, age):
                # Each cell of the grid maps its part of the sprite onto its
                # place in the parent: clip to that place, draw through the map.
                cr.save()
                cr.rectangle(dx0, dy0, dx1 - dx0, dy1 - dy0)
                cr.clip()
                cr.transform(cell)
                self.timeline(cr, char, age, inner)
                cr.restore()
            self.open_sprites.pop()
        elif isinstance(char, Sprite):
            self.open_sprites.append(place.char)
            label = char.label_frame("_" + self.state) if place.events and self.state != "up" else None
            if label is not None:
                # A sprite with mouse events goes to the frame of its state's label.
                index = label
                items = sorted(char.frames[index].items())
                self.items(cr, items, {d: 0 for d, _ in items}, inner)
            else:
                self.timeline(cr, char, age, inner)
            self.open_sprites.pop()
        elif isinstance(char, Button):
            self.open_sprites.append(place.char)
            for record in sorted(char.records, key=lambda r: r.depth):
                if self.state in record.states:
                    self.place(cr, Place(record.char, record.matrix, record.cxform), 0, inner)
            self.open_sprites.pop()
        cr.restore()


    def text(self, cr, text, cxforms):
        font = self.dictionary[text.font]
        for run, index, x, y in text.glyph_positions(font):
            glyph = font.glyphs[index][1]
            cr.save()
            cr.translate(x, y)
            cr.scale(run.height / float(EM), run.height / float(EM))
            _draw_shape(cr, Shape([Solid(run.color)], [], glyph.paths), cxforms, self.dictionary)
            cr.restore()


def dictionary_at(scene, frame):
    """The characters as defined when the frame shows (first pass)."""
    dictionary = dict(scene.characters)
    for f in sorted(scene.redefine):
        if f <= frame:
            dictionary.update(scene.redefine[f])
    return dictionary


def stage_matrix(stage, window):
    """The show-all stage matrix for a window in pixels: the whole stage,
    scaled uniformly and centred. (scale, x offset, y offset)."""
    sw, sh = stage
    ww, wh = window
    scale = min(ww / float(sw), wh / float(sh))
    return scale, (ww - sw * scale) / 2.0, (wh - sh * scale) / 2.0


def render_frame(scene, frame, window=None, state="up"):
    """An RGB24 cairo surface of one frame, at the stage size or, given a
    window size, scaled to it with the background around the stage; state:
    the buttons' state ("up", "over" or "down")."""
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
    Drawing(scene, dictionary_at(scene, frame), state).timeline(cr, scene, frame, [])
    surface.flush()
    return surface
