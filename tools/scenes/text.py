"""Static text for scenes: glyph outlines read from a TrueType font with
fontTools (Debian's python3-fonttools), kept as shapes in a 1024-unit em
square, and text runs placed with their advances."""

from fontTools.pens.basePen import decomposeQuadraticSegment
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont

from scenes.model import Path, SceneError, Shape, Solid, rgba

EM = 1024
DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


class Font:
    """The glyphs of the characters a scene uses, in code order: (code,
    Shape in em units with y down, advance in em units)."""

    def __init__(self, name, glyphs, bold=False, italic=False):
        self.name, self.glyphs, self.bold, self.italic = name, glyphs, bold, italic
        self.index = {code: i for i, (code, _, _) in enumerate(glyphs)}

    @classmethod
    def load(cls, path, characters, name=None):
        try:
            font = TTFont(path)
        except (OSError, Exception) as e:       # fontTools raises its own types
            raise SceneError("font %s cannot be read: %s" % (path, e))
        scale = EM / float(font["head"].unitsPerEm)
        cmap, glyph_set = font.getBestCmap(), font.getGlyphSet()
        glyphs = []
        for code in sorted({ord(c) for c in characters}):
            if code not in cmap:
                raise SceneError("font %s has no glyph for U+%04X" % (path, code))
            pen = RecordingPen()
            glyph = glyph_set[cmap[code]]
            glyph.draw(pen)
            glyphs.append((code, _outline_shape(pen.value, scale), int(round(glyph.width * scale))))
        return cls(name or font["name"].getDebugName(1), glyphs)


def _outline_shape(operations, scale):
    """Contours as paths: TrueType's y-up units scaled to the em square with
    y down. Every contour keeps its fill on the same side of its direction,
    so holes (drawn the other way round) stay empty."""
    def pt(p):
        return (int(round(p[0] * scale)), int(round(-p[1] * scale)))

    paths, start, segments, current = [], None, [], None
    for op, args in operations:
        if op == "moveTo":
            start = current = pt(args[0])
            segments = []
        elif op == "lineTo":
            current = pt(args[0])
            segments.append(("L",) + current)
        elif op == "qCurveTo":
            if args[-1] is None:
                raise SceneError("contours without on-curve points are not supported")
            # Off-curve runs imply on-curve points halfway between them.
            for control, end in decomposeQuadraticSegment(args):
                current = pt(end)
                segments.append(("Q",) + pt(control) + current)
        elif op in ("closePath", "endPath"):
            if segments and current != start:
                segments.append(("L",) + start)
            if segments:
                paths.append(Path(start, segments, 0, 0))
                # TrueType draws outer contours clockwise with y up: with y
                # down their inside lies on the left.
                paths[-1].fill, paths[-1].side = 1, "left"
        elif op == "curveTo":
            raise SceneError("cubic outlines are not supported")
    return Shape([Solid("000000")], [], paths)


class TextRun:
    """A line of text: characters, the pen position of its baseline in
    twips, the height in twips and the colour."""

    def __init__(self, characters, x, y, height, color):
        self.characters, self.x, self.y, self.height = characters, int(x), int(y), int(height)
        self.color = rgba(color) if isinstance(color, str) else tuple(color)


class StaticText:
    """A static text character: runs in one font (a character name)."""

    def __init__(self, font, runs):
        self.font, self.runs = font, list(runs)

    def glyph_positions(self, font):
        """(run, glyph index, x, y) of every glyph, the advance of each glyph
        rounded to twips as the movie stores it."""
        out = []
        for run in self.runs:
            x = run.x
            for c in run.characters:
                index = font.index[ord(c)]
                out.append((run, index, x, run.y))
                x += advance_twips(font, index, run.height)
        return out

    def bounds(self, font):
        xs, ys = [], []
        for run, index, x, y in self.glyph_positions(font):
            shape = font.glyphs[index][1]
            xmin, xmax, ymin, ymax = shape.edge_bounds()
            k = run.height / float(EM)
            xs += [x + xmin * k, x + xmax * k]
            ys += [y + ymin * k, y + ymax * k]
        if not xs:
            return (0, 0, 0, 0)
        return (int(min(xs)) - 1, int(max(xs)) + 1, int(min(ys)) - 1, int(max(ys)) + 1)


def advance_twips(font, index, height):
    return int(round(font.glyphs[index][2] * height / float(EM)))
