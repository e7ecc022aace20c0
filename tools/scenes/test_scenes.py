"""The scene movies read back, through an independent SWF reader (Debian's
python3-yaswfp), as the scenes describe them; the committed movies and cairo
frames are what the scenes give today."""

import io
import os
import subprocess
import sys
import unittest

from yaswfp import swfparser

from scenes import benchmark, library, pathfile, render
from fixtures import swfwalk
from scenes.text import Font, StaticText
from scenes.model import (Bitmap, Button, Gradient, Line, Matrix, MorphShape, Path, Shape, Solid, Sprite,
                          morph_value, object_age, rect_path)

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "out")


def signed(value, bits):
    """The reader returns some signed bit fields as unsigned numbers."""
    if value is None:
        return 0
    return value - (1 << bits) if bits and value >= 1 << (bits - 1) else value


def matrix_key(m):
    if m is None:
        return Matrix().key()
    a = d = 65536
    b = c = tx = ty = 0
    if m.HasScale:
        a, d = signed(m.ScaleX, m.NScaleBits), signed(m.ScaleY, m.NScaleBits)
    if m.HasRotate:
        b, c = signed(m.RotateSkew0, m.NRotateBits), signed(m.RotateSkew1, m.NRotateBits)
    if m.NTranslateBits:
        tx, ty = signed(m.TranslateX, m.NTranslateBits), signed(m.TranslateY, m.NTranslateBits)
    return (a, b, c, d, tx, ty)


def cxform_key(cx):
    mult, add = [256] * 4, [0] * 4
    if cx is not None:
        names = ("Red", "Green", "Blue", "Alpha")
        if cx.HasMultTerms:
            mult = [signed(getattr(cx, n + "MultTerm"), cx.NBits) for n in names]
        if cx.HasAddTerms:
            add = [signed(getattr(cx, n + "AddTerm"), cx.NBits) for n in names]
    return tuple(mult + add)


def replay(control_tags):
    """The display-list state after each ShowFrame: depth -> (character id,
    matrix, colour transform, clip depth, ratio, has clip events)."""
    frames, state = [], {}
    for tag in control_tags:
        if tag.name == "PlaceObject2":
            old = state.get(tag.Depth)
            if tag.PlaceFlagMove and old is None:
                raise AssertionError("move of empty depth %d" % tag.Depth)
            char = tag.CharacterId if tag.PlaceFlagHasCharacter else old[0]
            matrix = matrix_key(tag.Matrix) if tag.PlaceFlagHasMatrix else (old[1] if old else Matrix().key())
            cxform = (cxform_key(tag.ColorTransform) if tag.PlaceFlagHasColorTransform
                      else (old[2] if old else cxform_key(None)))
            clip = tag.ClipDepth if tag.PlaceFlagHasClipDepth else (old[3] if old else 0)
            ratio = tag.Ratio if tag.PlaceFlagHasRatio else (old[4] if old else None)
            events = bool(tag.PlaceFlagHasClipActions) or (old[5] if old else False)
            state[tag.Depth] = (char, matrix, cxform, clip, ratio, events)
        elif tag.name == "RemoveObject2":
            del state[tag.Depth]
        elif tag.name == "ShowFrame":
            frames.append(dict(state))
    return frames


def expected_frames(timeline, ids):
    return [{depth: (ids[p.char], p.matrix.key(), p.cxform.key(), p.clip_depth, p.ratio, bool(p.events))
             for depth, p in f.items()}
            for f in timeline.frames]


def shape_paths(records):
    """(fill on the right, fill on the left, line, points) per path, from
    the shape records."""
    paths = []
    fill0 = fill1 = line = 0
    x = y = 0
    for r in records:
        if type(r).__name__ == "StyleChangeRecord":
            if r.StateFillStyle0:
                fill0 = r.FillStyle0
            if r.StateFillStyle1:
                fill1 = r.FillStyle1
            if r.StateLineStyle:
                line = r.LineStyle
            if r.StateMoveTo:
                x, y = r.MoveDeltaX, r.MoveDeltaY
            paths.append([fill1, fill0, line, [(x, y)]])
        elif type(r).__name__ == "StraightEdgeRecord":
            general = r.GeneralLineFlag
            dx = r.DeltaX if general or not r.VertLineFlag else 0
            dy = r.DeltaY if general or r.VertLineFlag else 0
            x, y = x + (dx or 0), y + (dy or 0)
            paths[-1][3].append((x, y))
        elif type(r).__name__ == "CurvedEdgeRecord":
            cx, cy = x + r.ControlDeltaX, y + r.ControlDeltaY
            x, y = cx + r.AnchorDeltaX, cy + r.AnchorDeltaY
            paths[-1][3] += [(cx, cy), (x, y)]
    return paths


def described_paths(shape):
    out = []
    for p in shape.paths:
        right = p.fill if p.fill and p.fill_on_right() else 0
        left = p.fill if p.fill and not p.fill_on_right() else 0
        out.append([right, left, p.line, p.points()])
    return out


class ReadBackTest(unittest.TestCase):
    def check_movie(self, scene, version, path):
        movie = swfparser.parsefile(path)
        self.assertEqual(movie.header.Version, version)
        self.assertEqual(movie.header.FrameCount, len(scene.frames))
        self.assertEqual(movie.header.FrameRate, int(scene.rate * 256))
        ids = {name: i + 1 for i, name in enumerate(scene.characters)}
        chars = {}
        for tag in movie.tags:
            self.assertNotEqual(tag.name, "FailingObject", "the reader refused a tag")
            if tag.name.startswith("DefineShape"):
                chars[tag.ShapeId] = tag
            elif tag.name == "DefineSprite":
                chars[tag.CharacterID] = tag
            elif tag.name == "DefineMorphShape2":
                chars[tag.CharacterId] = tag
            elif tag.name in ("DefineFont2", "DefineFont3"):
                chars[tag.FontID] = tag
        for name, char in scene.characters.items():
            if isinstance(char, (Bitmap, Button, StaticText)) or (isinstance(char, MorphShape) and version < 8):
                continue            # the reader decodes neither bitmaps, buttons, texts nor the first morph tag
            if isinstance(char, Font):
                self.check_font(char, chars[ids[name]], version)
                continue
            tag = chars[ids[name]]
            if isinstance(char, MorphShape):
                # The reader finds the end edges through the offset, and reads them.
                ends = [[0, 0, 0, pts] for _, _, _, pts in described_paths(char.end)]
                self.assertEqual(shape_paths(tag.EndEdges.ShapeRecords), ends, name)
                continue
            if isinstance(char, Shape):
                self.check_shape(char, tag)
            else:
                self.assertEqual(replay(tag.ControlTags), expected_frames(char, ids), name)
        self.assertEqual(replay(movie.tags), expected_frames(scene, ids))

    def check_font(self, font, tag, version):
        self.assertEqual(tag.name, "DefineFont3" if version >= 8 else "DefineFont2")
        self.assertEqual(tag.NumGlyphs, len(font.glyphs))
        self.assertEqual(list(tag.CodeTable), [code for code, _, _ in font.glyphs])
        times = 20 if version >= 8 else 1
        for (code, shape, _), read in zip(font.glyphs, tag.GlyphShapeTable):
            want = [[r, l, 0, [(x * times, y * times) for x, y in pts]] for r, l, _, pts in described_paths(shape)]
            self.assertEqual(shape_paths(read.ShapeRecords), want, chr(code))

    def check_shape(self, shape, tag):
        styles = tag.Shapes
        fills = styles.FillStyles.FillStyles
        self.assertEqual(len(fills), len(shape.fills))
        for fill, read in zip(shape.fills, fills):
            if not isinstance(fill, (Solid, Gradient)):
                self.assertIn(read.FillStyleType, (0x42, 0x43))
                self.assertEqual(matrix_key(read.BitmapMatrix), fill.matrix.key())
            elif isinstance(fill, Solid):
                self.assertEqual(read.FillStyleType, 0)
                self.assertEqual(tuple(read.Color), fill.color)
            else:
                self.assertEqual(read.FillStyleType, 0x10 if fill.kind == "linear" else 0x12)
                self.assertEqual(matrix_key(read.GradientMatrix), fill.matrix.key())
                self.assertEqual([(g.Ratio, tuple(g.Color)) for g in read.Gradient.GradientRecords], fill.stops)
        lines = styles.LineStyles.LineStyles
        self.assertEqual([(l.Width, tuple(l.Color)) for l in lines], [(l.width, l.color) for l in shape.lines])
        if tag.name == "DefineShape4":
            caps = {"round": 0, "none": 1, "square": 2}
            joins = {"round": 0, "bevel": 1, "miter": 2}
            self.assertEqual([(l.StartCapStyle, l.EndCapStyle, l.JoinStyle) for l in lines],
                             [(caps[l.cap], caps[l.cap], joins[l.join]) for l in shape.lines])
        self.assertEqual(shape_paths(styles.ShapeRecords), described_paths(shape))

    def test_every_movie_reads_back_as_its_scene(self):
        for name, (maker, versions) in sorted(library.SCENES.items()):
            scene = maker()
            for version in versions:
                for suffix in ("", "c"):
                    with self.subTest(scene=name, version=version, compressed=bool(suffix)):
                        self.check_movie(scene, version, os.path.join(OUT, name, "%s-v%d%s.swf"
                                                                      % (name, version, suffix)))

    def test_committed_files_are_what_the_scenes_give(self):
        result = subprocess.run([sys.executable, os.path.join(HERE, "make_scenes.py"), "--check"],
                                capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))


class PathFileTest(unittest.TestCase):
    def test_replay_draws_what_the_renderer_draws(self):
        bench = benchmark.benchmark_scene()
        bench.frames = bench.frames[:3]
        for scene in (library.clip_layers(), library.nested_sprites(), library.gradients(), bench):
            data = io.BytesIO()
            pathfile.write_path_file(scene, data)
            replayed = 0
            for frame, surface in pathfile.replay(data.getvalue()):
                with self.subTest(scene=scene.name, frame=frame):
                    got = swfwalk.surface_rgb(surface)
                    want = swfwalk.surface_rgb(render.render_frame(scene, frame))
                    # One flattened matrix instead of a chain: anti-aliased
                    # edges may round differently, nothing else.
                    diffs = [abs(a - b) for a, b in zip(got, want)]
                    self.assertLessEqual(max(diffs), 16)
                    self.assertLess(sum(1 for d in diffs if d > 2), len(diffs) // 1000 + 1)
                replayed += 1
            self.assertEqual(replayed, len(scene.frames))

    def test_truncated_files_are_refused(self):
        data = io.BytesIO()
        pathfile.write_path_file(library.solid_shapes(), data)
        for cut in (0, 8, 30, len(data.getvalue()) - 1):
            with self.subTest(cut=cut):
                with self.assertRaises(pathfile.PathFileError):
                    list(pathfile.replay(data.getvalue()[:cut]))


class ModelTest(unittest.TestCase):
    def test_fill_side_follows_the_direction_of_the_path(self):
        clockwise = rect_path(0, 0, 10, 10)
        anticlockwise = Path(clockwise.start, [("L", 0, 200), ("L", 200, 200), ("L", 200, 0), ("L", 0, 0)], fill=1)
        self.assertGreater(clockwise.signed_area(), 0)
        self.assertLess(anticlockwise.signed_area(), 0)

    def test_objects_age_across_the_loop_only_when_they_stay(self):
        sprite = Sprite([{1: _place("a"), 2: _place("b")}, {1: _place("a")}, {1: _place("a"), 2: _place("c")}])
        self.assertEqual(object_age(sprite, 2, 1, 7), 7)       # present in every frame: never re-placed
        self.assertEqual(object_age(sprite, 0, 2, 3), 0)       # "c" before the loop: "b" is new
        self.assertEqual(object_age(sprite, 2, 2, 2), 0)

    def test_morph_values_round_as_the_player_does(self):
        for start, end, ratio, want in ((0, 100, 0, 0), (0, 100, 65535, 100), (0, 100, 32768, 50),
                                        (100, 0, 32768, 50), (-7, 7, 32768, 0), (0, 1, 32767, 0)):
            self.assertEqual(morph_value(start, end, ratio), want, (start, end, ratio))

    def test_bad_descriptions_are_refused(self):
        from scenes.model import SceneError
        for make in (lambda: Path((0, 0), [("L", 10, 10)], fill=1),
                     lambda: Shape([], [], [rect_path(0, 0, 1, 1, fill=1)]),
                     lambda: Gradient("conic", [(0, "000000")], Matrix()),
                     lambda: Gradient("linear", [(10, "000000"), (5, "ffffff")], Matrix()),
                     lambda: Line(20, "000000", cap="butt"),
                     lambda: MorphShape(Shape([], [], [rect_path(0, 0, 1, 1, fill=0)]), Shape([], [], []))):
            with self.assertRaises(SceneError):
                make()


def _place(char):
    from scenes.model import Place
    return Place(char)


if __name__ == "__main__":
    unittest.main()
