"""Scenes: vector timelines described once, then written as a movie and
rendered by cairo from the same description.

Every number is kept in the form the movie stores it (twips, 16.16 and 8.8
fixed point, 8-bit colour channels), so the writer and the renderer read the
same values and neither rounds on its own.
"""

import math

from classic.movie import BUTTON_STATES


class SceneError(Exception):
    pass


def twips(pixels):
    return int(round(pixels * 20))


def fixed16(value):
    return int(round(value * 65536))


class Matrix:
    """x' = a x + c y + tx, y' = b x + d y + ty; a, b, c, d in 16.16 fixed
    point, tx and ty in twips."""

    __slots__ = ("a", "b", "c", "d", "tx", "ty")

    def __init__(self, a=65536, b=0, c=0, d=65536, tx=0, ty=0):
        self.a, self.b, self.c, self.d, self.tx, self.ty = a, b, c, d, tx, ty

    @classmethod
    def make(cls, x=0.0, y=0.0, rotate=0.0, sx=1.0, sy=1.0):
        """Translation in pixels, rotation in degrees (clockwise on screen), scales."""
        r = math.radians(rotate)
        cos, sin = math.cos(r), math.sin(r)
        return cls(fixed16(sx * cos), fixed16(sx * sin), fixed16(-sy * sin), fixed16(sy * cos),
                   twips(x), twips(y))

    def floats(self):
        """(a, b, c, d, tx, ty) with the scale terms as real numbers, tx and ty in twips."""
        return (self.a / 65536.0, self.b / 65536.0, self.c / 65536.0, self.d / 65536.0,
                float(self.tx), float(self.ty))

    def is_identity(self):
        return (self.a, self.b, self.c, self.d, self.tx, self.ty) == (65536, 0, 0, 65536, 0, 0)

    def key(self):
        return (self.a, self.b, self.c, self.d, self.tx, self.ty)

    def __eq__(self, other):
        return isinstance(other, Matrix) and self.key() == other.key()

    def __hash__(self):
        return hash(self.key())


class ColorTransform:
    """Per channel: c' = clamp((c * mult >> 8) + add), mult in 8.8 fixed point,
    channels in the order red, green, blue, alpha."""

    __slots__ = ("mult", "add")

    def __init__(self, mult=(256, 256, 256, 256), add=(0, 0, 0, 0)):
        self.mult, self.add = tuple(mult), tuple(add)

    def is_identity(self):
        return self.mult == (256, 256, 256, 256) and self.add == (0, 0, 0, 0)

    def apply(self, rgba):
        return tuple(max(0, min(255, ((c * m) >> 8) + a)) for c, m, a in zip(rgba, self.mult, self.add))

    def key(self):
        return self.mult + self.add

    def __eq__(self, other):
        return isinstance(other, ColorTransform) and self.key() == other.key()

    def __hash__(self):
        return hash(self.key())


def rgba(text):
    """"rrggbb" or "rrggbbaa" as a tuple of four channels."""
    if len(text) not in (6, 8):
        raise SceneError("colour %r is not rrggbb or rrggbbaa" % text)
    value = int(text, 16)
    if len(text) == 6:
        value = (value << 8) | 0xFF
    return ((value >> 24) & 255, (value >> 16) & 255, (value >> 8) & 255, value & 255)


class Solid:
    def __init__(self, color):
        self.color = rgba(color) if isinstance(color, str) else tuple(color)


class Gradient:
    """kind "linear" or "radial"; stops [(ratio 0..255, colour)], at most 15
    (8 before version 8); matrix maps the gradient square (-16384..16384 on
    both axes) to shape coordinates."""

    def __init__(self, kind, stops, matrix):
        if kind not in ("linear", "radial"):
            raise SceneError("gradient kind %r" % kind)
        if not 1 <= len(stops) <= 15:
            raise SceneError("a gradient has 1 to 15 stops")
        ratios = [r for r, _ in stops]
        if ratios != sorted(ratios) or not all(0 <= r <= 255 for r in ratios):
            raise SceneError("gradient ratios must rise within 0..255")
        self.kind = kind
        self.stops = [(r, rgba(c) if isinstance(c, str) else tuple(c)) for r, c in stops]
        self.matrix = matrix

    @classmethod
    def box(cls, kind, stops, x, y, width, height, rotate=0.0):
        """A gradient spanning a box given in pixels (as drawing tools make them)."""
        m = Matrix.make(x + width / 2.0, y + height / 2.0, rotate,
                        twips(width) / 32768.0, twips(height) / 32768.0)
        return cls(kind, stops, m)


class Bitmap:
    """A bitmap character: width x height pixels as (r, g, b, a) rows,
    unpremultiplied."""

    def __init__(self, width, height, pixels):
        if width <= 0 or height <= 0 or len(pixels) != width * height:
            raise SceneError("bitmap of %dx%d needs %d pixels" % (width, height, width * height))
        self.width, self.height = width, height
        self.pixels = [tuple(p) for p in pixels]

    @classmethod
    def pattern(cls, width, height, seed):
        """A generated test picture: a checkerboard of two colours with a
        translucent band, different for each seed."""
        colours = [((seed * 53) % 256, 40, 200, 255), (250, (seed * 97) % 256, 30, 255)]
        pixels = []
        for y in range(height):
            for x in range(width):
                r, g, b, a = colours[((x // 4) + (y // 4)) % 2]
                if y == height // 2:
                    a = 128
                pixels.append((r, g, b, a))
        return cls(width, height, pixels)


class BitmapFill:
    """A bitmap fill: the bitmap character's name, the matrix from bitmap
    pixels to shape coordinates, repeating or clipped (edge pixels spread),
    never smoothed, so that any renderer samples the same pixels."""

    def __init__(self, bitmap, matrix, repeat):
        self.bitmap, self.matrix, self.repeat = bitmap, matrix, repeat


class Line:
    """A stroke: width in twips, colour, cap "round", "none" or "square",
    join "round", "bevel" or "miter" with its limit."""

    def __init__(self, width, color, cap="round", join="round", miter=3.0):
        if cap not in ("round", "none", "square") or join not in ("round", "bevel", "miter"):
            raise SceneError("line cap %r or join %r" % (cap, join))
        self.width = int(width)
        self.color = rgba(color) if isinstance(color, str) else tuple(color)
        self.cap, self.join = cap, join
        self.miter = int(round(miter * 256)) / 256.0      # stored as 8.8

    def needs_styles2(self):
        return self.cap != "round" or self.join != "round"


class Path:
    """A path in twips: a start point, then segments ("L", x, y) or
    ("Q", cx, cy, x, y); fill and line are 1-based indexes into the shape's
    arrays (0: none). A filled path must end where it starts."""

    def __init__(self, start, segments, fill=0, line=0):
        self.start = tuple(int(v) for v in start)
        self.segments = [tuple([s[0]] + [int(v) for v in s[1:]]) for s in segments]
        self.fill, self.line = fill, line
        # Which side of its direction the fill lies on: by the path's own
        # direction (None), or "left" or "right" for contours whose holes
        # run the other way round (glyphs).
        self.side = None
        if fill and self.end() != self.start:
            raise SceneError("a filled path must be closed")

    def fill_on_right(self):
        if self.side is not None:
            return self.side == "right"
        return self.signed_area() > 0

    def end(self):
        return self.segments[-1][-2:] if self.segments else self.start

    def points(self):
        pts = [self.start]
        for s in self.segments:
            pts.extend([s[1:3], s[3:5]] if s[0] == "Q" else [s[1:3]])
        return pts

    def signed_area(self):
        """Twice the area, positive when the path runs clockwise on the screen
        (y down), i.e. with its inside on the right of its direction."""
        pts = [self.start] + [s[-2:] for s in self.segments]
        return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]))


def rect_path(x, y, width, height, fill=1, line=0):
    """A rectangle in pixels, clockwise on the screen."""
    x0, y0, x1, y1 = twips(x), twips(y), twips(x + width), twips(y + height)
    return Path((x0, y0), [("L", x1, y0), ("L", x1, y1), ("L", x0, y1), ("L", x0, y0)], fill, line)


def ellipse_path(cx, cy, rx, ry, fill=1, line=0, segments=8):
    """An ellipse in pixels from quadratic curves, as drawing tools make it."""
    step = 2 * math.pi / segments
    pts = []
    for i in range(segments):
        a0, a1 = i * step, (i + 1) * step
        mid = (a0 + a1) / 2
        k = 1 / math.cos(step / 2)
        pts.append(("Q", twips(cx + rx * k * math.cos(mid)), twips(cy + ry * k * math.sin(mid)),
                    twips(cx + rx * math.cos(a1)), twips(cy + ry * math.sin(a1))))
    start = (twips(cx + rx), twips(cy))
    last = pts[-1]
    pts[-1] = last[:3] + start
    return Path(start, pts, fill, line)


class Shape:
    def __init__(self, fills, lines, paths):
        self.fills, self.lines, self.paths = list(fills), list(lines), list(paths)
        for p in self.paths:
            if p.fill > len(self.fills) or p.line > len(self.lines) or p.fill < 0 or p.line < 0:
                raise SceneError("path style index out of range")

    def edge_bounds(self):
        pts = [pt for p in self.paths for pt in p.points()]
        if not pts:
            return (0, 0, 0, 0)
        xs, ys = [x for x, _ in pts], [y for _, y in pts]
        return (min(xs), max(xs), min(ys), max(ys))

    def bounds(self):
        """The edge bounds grown by half the widest line that touches them."""
        xmin, xmax, ymin, ymax = self.edge_bounds()
        half = max([self.lines[p.line - 1].width for p in self.paths if p.line] or [0]) // 2
        return (xmin - half, xmax + half, ymin - half, ymax + half)

    def needs_styles2(self):
        return any(l.needs_styles2() for l in self.lines)


def morph_value(start, end, ratio):
    """A morph's integer value at a 16-bit ratio, rounded as the player does."""
    return start + (((end - start) * ratio + 0x8000) >> 16)


class MorphShape:
    """Two shapes with the same paths, segment for segment, and the same
    styles, kind for kind; placed with a ratio from 0 (start) to 65535 (end)."""

    def __init__(self, start, end):
        if len(start.paths) != len(end.paths) or len(start.fills) != len(end.fills) \
                or len(start.lines) != len(end.lines):
            raise SceneError("morph start and end differ in paths or styles")
        for a, b in zip(start.paths, end.paths):
            if [s[0] for s in a.segments] != [s[0] for s in b.segments] or (a.fill, a.line) != (b.fill, b.line):
                raise SceneError("morph paths differ in their segments or styles")
        for a, b in zip(start.fills, end.fills):
            if type(a) is not type(b) or (isinstance(a, Gradient) and
                                          (a.kind != b.kind or len(a.stops) != len(b.stops))):
                raise SceneError("morph fills differ in kind")
        for a, b in zip(start.lines, end.lines):
            if (a.cap, a.join, a.miter) != (b.cap, b.join, b.miter):
                raise SceneError("morph lines differ in caps or joins")
        self.start, self.end = start, end

    def at(self, ratio):
        """The shape shown at a ratio."""
        def lerp(a, b):
            return morph_value(a, b, ratio)

        def color(a, b):
            return tuple(lerp(x, y) for x, y in zip(a, b))

        def matrix(a, b):
            return Matrix(*(lerp(x, y) for x, y in zip(a.key(), b.key())))

        fills = []
        for a, b in zip(self.start.fills, self.end.fills):
            if isinstance(a, Solid):
                fills.append(Solid(color(a.color, b.color)))
            else:
                stops = [(lerp(ra, rb), color(ca, cb)) for (ra, ca), (rb, cb) in zip(a.stops, b.stops)]
                fills.append(Gradient(a.kind, stops, matrix(a.matrix, b.matrix)))
        lines = [Line(lerp(a.width, b.width), color(a.color, b.color), a.cap, a.join, a.miter)
                 for a, b in zip(self.start.lines, self.end.lines)]
        paths = []
        for a, b in zip(self.start.paths, self.end.paths):
            segments = [tuple([sa[0]] + [lerp(x, y) for x, y in zip(sa[1:], sb[1:])])
                        for sa, sb in zip(a.segments, b.segments)]
            start = tuple(lerp(x, y) for x, y in zip(a.start, b.start))
            paths.append(Path(start, segments, 0, a.line))
            paths[-1].fill = a.fill        # closed at both ends, so closed between
        return Shape(fills, lines, paths)

    def needs_styles2(self):
        return self.start.needs_styles2()


class Place:
    """One object on a timeline: its character, matrix, colour transform,
    morph ratio and, for a clip layer, the last depth it clips."""

    def __init__(self, char, matrix=None, cxform=None, clip_depth=0, name=None, ratio=None, events=()):
        """events: the mouse events a sprite handles (with an empty action
        each), which make it behave as a button."""
        self.char = char
        self.matrix = matrix or Matrix()
        self.cxform = cxform or ColorTransform()
        self.clip_depth = clip_depth
        self.name = name
        self.ratio = ratio
        self.events = tuple(events)


class ButtonRecord:
    def __init__(self, states, char, depth, matrix=None, cxform=None):
        if not states or any(s not in BUTTON_STATES for s in states):
            raise SceneError("button states %r" % (states,))
        self.states, self.char, self.depth = tuple(states), char, depth
        self.matrix = matrix or Matrix()
        self.cxform = cxform or ColorTransform()


class Button:
    """A button: characters shown in its up, over and down states, and the
    hit area that tracks the pointer."""

    def __init__(self, records):
        self.records = list(records)


class Timeline:
    """Frames, each a dict depth -> Place: the state of the display list
    after that frame's tags."""

    def __init__(self, frames):
        if not frames:
            raise SceneError("a timeline has at least one frame")
        self.frames = [dict(f) for f in frames]


class Sprite(Timeline):
    """A timeline of its own; labels: frame index -> label; grid: a scaling
    grid (xmin, xmax, ymin, ymax) in local twips, or None."""

    def __init__(self, frames, labels=None, grid=None):
        super().__init__(frames)
        self.labels = dict(labels or {})
        self.grid = tuple(int(v) for v in grid) if grid else None

    def label_frame(self, label):
        for index, name in self.labels.items():
            if name == label:
                return index
        return None


class Scene(Timeline):
    """name; stage in pixels; rate in frames per second; background "rrggbb";
    characters: name -> Shape or Sprite, defined in insertion order."""

    def __init__(self, name, stage, rate, background, characters, frames, redefine=None, rendered=True):
        """redefine: frame -> {bitmap name: Bitmap}, freed and defined again
        under the same id before that frame's objects are placed. rendered:
        False for fault scenes whose picture no renderer can afford."""
        super().__init__(frames)
        self.name, self.stage, self.rate = name, tuple(stage), rate
        self.background = rgba(background)[:3]
        self.characters = dict(characters)
        self.redefine = dict(redefine or {})
        self.rendered = rendered
        for frame in self.timelines_frames():
            for place in frame.values():
                if place.char not in self.characters:
                    raise SceneError("%s: unknown character %r" % (name, place.char))

    def timelines_frames(self):
        for frame in self.frames:
            yield frame
        for c in self.characters.values():
            if isinstance(c, Sprite):
                yield from c.frames
            elif isinstance(c, Button):
                yield {r.depth: Place(r.char) for r in c.records}

    @property
    def interactive(self):
        """Whether the scene has buttons or sprites that act as buttons."""
        return any(isinstance(c, Button) for c in self.characters.values()) or \
            any(p.events for f in self.timelines_frames() for p in f.values())


def object_age(timeline, index, depth, timeline_age):
    """How many frames the object at `depth` of frame `index` has been on its
    timeline, which has itself been shown for `timeline_age` frames. A
    timeline loops; an object with the same character on both sides of the
    loop stays and keeps ageing."""
    frames, age, i = timeline.frames, 0, index
    char = frames[index][depth].char
    while age < timeline_age:
        prev = (i - 1) % len(frames)
        place = frames[prev].get(depth)
        if place is None or place.char != char:
            return age
        age, i = age + 1, prev
        if age >= len(frames):
            return timeline_age         # present in every frame: never re-placed
    return age
