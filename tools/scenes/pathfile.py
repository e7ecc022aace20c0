"""The path file of a scene: what the cairo renderer draws, flattened per
frame, so that a C++ benchmark can replay the same drawing through cairo
without the scene's timelines.

Little-endian binary:
  header   "VRPATHS1", u32 width, u32 height, u32 frames, u32 shapes,
           u8 background r, g, b, u8 0
  shape    u16 operations, then each operation:
             u8 kind: 1 solid fill, 2 linear fill, 3 radial fill, 4 stroke
             solid:    u8 r, g, b, a
             gradient: f32 matrix[6] (the gradient square to shape twips),
                       u8 stops, each u8 ratio, u8 r, g, b, a
             stroke:   f32 width (twips), u8 cap, u8 join, f32 miter limit,
                       u8 r, g, b, a
             u32 segments, each u8 kind (0 move, 1 line, 2 quadratic curve,
                       3 close) and its i32 points in twips
  frame    u32 items, each:
             u8 1 draw:       u16 shape, f32 matrix[6] (shape twips to
                              stage pixels), u8 transforms, each i16 mult[4]
                              add[4] (applied in order, clamping each time)
             u8 2 clip begin: u16 shape, f32 matrix[6]: what follows is
                              clipped to the shape's filled area (even-odd)
             u8 3 clip end
Matrices are cairo's (xx, yx, xy, yy, x0, y0). Fills are even-odd; caps
0 butt, 1 round, 2 square; joins 0 miter, 1 round, 2 bevel.
"""

import struct

import cairo

from scenes.model import Gradient, Shape, Solid
from scenes.render import Drawing, dictionary_at

MAGIC = b"VRPATHS1"
OP_SOLID, OP_LINEAR, OP_RADIAL, OP_STROKE = 1, 2, 3, 4
ITEM_DRAW, ITEM_CLIP_BEGIN, ITEM_CLIP_END = 1, 2, 3
CAPS = {"none": 0, "round": 1, "square": 2}
JOINS = {"miter": 0, "round": 1, "bevel": 2}
SEG_MOVE, SEG_LINE, SEG_QUAD, SEG_CLOSE = 0, 1, 2, 3


class PathFileError(Exception):
    pass


def _segments(path):
    out = struct.pack("<Bii", SEG_MOVE, *path.start)
    for seg in path.segments:
        if seg[0] == "L":
            out += struct.pack("<Bii", SEG_LINE, seg[1], seg[2])
        else:
            out += struct.pack("<Biiii", SEG_QUAD, *seg[1:])
    count = 1 + len(path.segments)
    if path.end() == path.start:
        out += struct.pack("<B", SEG_CLOSE)
        count += 1
    return struct.pack("<I", count) + out


def _matrix(m):
    return struct.pack("<6f", *m)


def write_shape(shape):
    ops = []
    for index, fill in enumerate(shape.fills, 1):
        paths = [p for p in shape.paths if p.fill == index]
        if not paths:
            continue
        if isinstance(fill, Solid):
            head = struct.pack("<B4B", OP_SOLID, *fill.color)
        elif isinstance(fill, Gradient):
            head = struct.pack("<B", OP_LINEAR if fill.kind == "linear" else OP_RADIAL) + _matrix(fill.matrix.floats())
            head += struct.pack("<B", len(fill.stops)) + b"".join(struct.pack("<B4B", r, *c) for r, c in fill.stops)
        else:
            raise PathFileError("only solid and gradient fills go into a path file")
        ops += [head + _segments(p) for p in paths]
    for p in shape.paths:
        if p.line:
            line = shape.lines[p.line - 1]
            ops.append(struct.pack("<BfBBf4B", OP_STROKE, line.width, CAPS[line.cap], JOINS[line.join],
                                   line.miter, *line.color) + _segments(p))
    return struct.pack("<H", len(ops)) + b"".join(ops)


class _MatrixStack:
    """Stands in for a cairo context: keeps the current matrix only."""

    def __init__(self, matrix):
        self.matrix, self.saved = matrix, []

    def save(self):
        self.saved.append(self.matrix)

    def restore(self):
        self.matrix = self.saved.pop()

    def transform(self, m):
        self.matrix = m.multiply(self.matrix)

    def translate(self, x, y):
        self.transform(cairo.Matrix(x0=x, y0=y))

    def scale(self, x, y):
        self.transform(cairo.Matrix(xx=x, yy=y))


class _Recorder(Drawing):
    def __init__(self, scene, dictionary, shape_index, items):
        super().__init__(scene, dictionary)
        self.shape_index, self.out = shape_index, items

    def _shape_id(self, shape):
        key = id(shape)
        if key not in self.shape_index:
            raise PathFileError("a shape that is not a character of the scene")
        return self.shape_index[key]

    def draw_shape(self, cr, shape, cxforms):
        body = struct.pack("<BH", ITEM_DRAW, self._shape_id(shape)) + _matrix(tuple(cr.matrix))
        body += struct.pack("<B", len(cxforms))
        for cx in cxforms:
            body += struct.pack("<8h", *(cx.mult + cx.add))
        self.out.append(body)

    def begin_clip(self, cr, place, age):
        char = self.dictionary[place.char]
        if not isinstance(char, Shape):
            raise PathFileError("only shapes clip in a path file")
        cr.save()
        cr.transform(cairo.Matrix(*place.matrix.floats()))
        self.out.append(struct.pack("<BH", ITEM_CLIP_BEGIN, self._shape_id(char)) + _matrix(tuple(cr.matrix)))
        cr.restore()

    def end_clip(self, cr):
        self.out.append(struct.pack("<B", ITEM_CLIP_END))


def write_path_file(scene, out):
    """Writes the path file of a scene's frames (first pass) to a binary file object."""
    shapes = [c for c in scene.characters.values() if isinstance(c, Shape)]
    index = {id(s): i for i, s in enumerate(shapes)}
    out.write(MAGIC + struct.pack("<4I", scene.stage[0], scene.stage[1], len(scene.frames), len(shapes)))
    out.write(bytes(scene.background) + b"\x00")
    for shape in shapes:
        out.write(write_shape(shape))
    for frame in range(len(scene.frames)):
        items = []
        # Stage pixels from twips, as the renderer starts.
        _Recorder(scene, dictionary_at(scene, frame), index, items).timeline(
            _MatrixStack(cairo.Matrix(xx=0.05, yy=0.05)), scene, frame, [])
        out.write(struct.pack("<I", len(items)) + b"".join(items))


class _Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise PathFileError("path file is truncated at %d" % self.pos)
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values


def _read_segments(r):
    (count,) = r.take("<I")
    segs = []
    for _ in range(count):
        (kind,) = r.take("<B")
        if kind == SEG_MOVE or kind == SEG_LINE:
            segs.append((kind,) + r.take("<ii"))
        elif kind == SEG_QUAD:
            segs.append((kind,) + r.take("<iiii"))
        elif kind == SEG_CLOSE:
            segs.append((kind,))
        else:
            raise PathFileError("segment kind %d" % kind)
    return segs


def _trace_segments(cr, segs):
    x = y = 0
    for seg in segs:
        if seg[0] == SEG_MOVE:
            cr.move_to(seg[1], seg[2])
            x, y = seg[1], seg[2]
        elif seg[0] == SEG_LINE:
            cr.line_to(seg[1], seg[2])
            x, y = seg[1], seg[2]
        elif seg[0] == SEG_QUAD:
            cx, cy, ex, ey = seg[1:]
            cr.curve_to(x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y),
                        ex + 2.0 / 3 * (cx - ex), ey + 2.0 / 3 * (cy - ey), ex, ey)
            x, y = ex, ey
        else:
            cr.close_path()


def replay(data, frames=None):
    """Replays a path file through cairo, as the C++ benchmark does: yields
    (frame index, RGB24 surface). A reference for the format, used by the tests."""
    r = _Reader(data)
    if r.take("8s")[0] != MAGIC:
        raise PathFileError("not a path file")
    width, height, count, shape_count = r.take("<4I")
    background = r.take("<3Bx")
    shapes = []
    for _ in range(shape_count):
        (ops,) = r.take("<H")
        shape = []
        for _ in range(ops):
            (kind,) = r.take("<B")
            if kind == OP_SOLID:
                spec = ("solid", r.take("<4B"))
            elif kind in (OP_LINEAR, OP_RADIAL):
                matrix = r.take("<6f")
                (n,) = r.take("<B")
                spec = ("gradient", kind, matrix, [r.take("<B4B") for _ in range(n)])
            elif kind == OP_STROKE:
                spec = ("stroke",) + r.take("<fBBf4B")
            else:
                raise PathFileError("operation kind %d" % kind)
            shape.append((spec, _read_segments(r)))
        shapes.append(shape)
    caps = [cairo.LINE_CAP_BUTT, cairo.LINE_CAP_ROUND, cairo.LINE_CAP_SQUARE]
    joins = [cairo.LINE_JOIN_MITER, cairo.LINE_JOIN_ROUND, cairo.LINE_JOIN_BEVEL]
    for frame in range(count):
        surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
        cr = cairo.Context(surface)
        cr.set_source_rgb(*(c / 255.0 for c in background))
        cr.paint()
        (items,) = r.take("<I")
        for _ in range(items):
            (kind,) = r.take("<B")
            if kind == ITEM_CLIP_END:
                cr.restore()
                continue
            shape, *m = r.take("<H6f")
            if shape >= len(shapes):
                raise PathFileError("shape %d of %d" % (shape, len(shapes)))
            if kind == ITEM_CLIP_BEGIN:
                cr.save()
                cr.new_path()
                cr.save()
                cr.set_matrix(cairo.Matrix(*m))
                for spec, segs in shapes[shape]:
                    if spec[0] != "stroke":
                        _trace_segments(cr, segs)
                cr.restore()
                cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
                cr.clip()
                continue
            (n,) = r.take("<B")
            transforms = [r.take("<8h") for _ in range(n)]

            def color(rgba):
                for t in transforms:
                    rgba = [max(0, min(255, ((c * t[i]) >> 8) + t[4 + i])) for i, c in enumerate(rgba)]
                return [c / 255.0 for c in rgba]
            cr.save()
            cr.set_matrix(cairo.Matrix(*m))
            for spec, segs in shapes[shape]:
                cr.new_path()
                _trace_segments(cr, segs)
                if spec[0] == "solid":
                    cr.set_source_rgba(*color(spec[1]))
                elif spec[0] == "gradient":
                    half = 16384.0
                    pattern = (cairo.LinearGradient(-half, 0, half, 0) if spec[1] == OP_LINEAR
                               else cairo.RadialGradient(0, 0, 0, 0, 0, half))
                    for stop in spec[3]:
                        pattern.add_color_stop_rgba(stop[0] / 255.0, *color(stop[1:]))
                    pattern.set_extend(cairo.EXTEND_PAD)
                    inverse = cairo.Matrix(*spec[2])
                    inverse.invert()
                    pattern.set_matrix(inverse)
                    cr.set_source(pattern)
                else:
                    _, width_twips, cap, join, miter, *rgba = spec
                    cr.set_line_width(width_twips)
                    cr.set_line_cap(caps[cap])
                    cr.set_line_join(joins[join])
                    cr.set_miter_limit(miter)
                    cr.set_source_rgba(*color(rgba))
                    cr.stroke()
                    continue
                cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
                cr.fill()
            cr.restore()
        surface.flush()
        if frames is None or frame in frames:
            yield frame, surface
