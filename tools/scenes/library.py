"""The scenes: one small scene per feature the display list and the renderer
must get right. Each is a function returning a Scene; SCENES lists them with
the movie versions they are written for (line caps and joins need 8)."""

from scenes.text import DEJAVU_SANS, Font, StaticText, TextRun
from scenes.model import (Bitmap, BitmapFill, Button, ButtonRecord, ColorTransform, Gradient, Line, Matrix,
                          MorphShape, Path, Place, Scene, Shape, Solid, Sprite, ellipse_path, rect_path, twips)


def solid_shapes():
    box = Shape([Solid("e03020")], [], [rect_path(-20, -15, 40, 30)])
    disc = Shape([Solid("2050d0")], [], [ellipse_path(0, 0, 25, 18)])
    # A triangle drawn anticlockwise: its inside lies on the left.
    tri = Shape([Solid("30a040")], [], [Path((0, twips(-20)), [
        ("L", twips(-18), twips(15)), ("L", twips(18), twips(15)), ("L", 0, twips(-20))], fill=1)])
    frames = []
    for f in range(6):
        frames.append({
            1: Place("box", Matrix.make(40 + 10 * f, 40, rotate=15 * f)),
            2: Place("disc", Matrix.make(120, 50 + 5 * f, sx=1 + 0.1 * f)),
            3: Place("tri", Matrix.make(60, 100, rotate=-20 * f, sx=1.5, sy=0.75)),
        })
    return Scene("solid-shapes", (200, 150), 12, "ffffff",
                 {"box": box, "disc": disc, "tri": tri}, frames)


def gradients():
    stops = [(0, "ff0000"), (128, "ffff00"), (255, "0000ff")]
    linear = Shape([Gradient.box("linear", stops, -40, -25, 80, 50)], [], [rect_path(-40, -25, 80, 50)])
    radial = Shape([Gradient.box("radial", [(0, "ffffff"), (255, "208020")], -30, -30, 60, 60)], [],
                   [ellipse_path(0, 0, 30, 30)])
    translucent = Shape([Gradient.box("linear", [(0, "00000000"), (255, "000000ff")], -30, -10, 60, 20, rotate=90)],
                        [], [rect_path(-30, -10, 60, 20)])
    frames = [{1: Place("linear", Matrix.make(60, 45, rotate=30 * f)),
               2: Place("radial", Matrix.make(150, 60)),
               3: Place("translucent", Matrix.make(100, 110, sx=2))} for f in range(4)]
    return Scene("gradients", (200, 150), 12, "f0f0f0",
                 {"linear": linear, "radial": radial, "translucent": translucent}, frames)


def strokes():
    lines = [Line(twips(6), "000000", cap="none", join="miter", miter=2.0),
             Line(twips(6), "a02020", cap="square", join="bevel"),
             Line(twips(6), "2020a0", cap="round", join="round"),
             Line(twips(1), "000000")]
    zig = []
    for i, _ in enumerate(lines[:3]):
        y = twips(25 + 40 * i)
        zig.append(Path((twips(20), y), [("L", twips(60), y + twips(20)), ("L", twips(100), y),
                                          ("L", twips(140), y + twips(20))], line=i + 1))
    outlined = rect_path(150, 20, 40, 110, fill=1, line=4)
    shape = Shape([Solid("ffd080")], lines, zig + [outlined])
    return Scene("strokes", (200, 150), 12, "ffffff", {"lines": shape},
                 [{1: Place("lines")}, {1: Place("lines", Matrix.make(0, 0, sx=0.5, sy=0.5))}])


def color_transforms():
    box = Shape([Solid("808080")], [Line(twips(2), "000000")], [rect_path(-25, -25, 50, 50, line=1)])
    frames = []
    for f in range(4):
        frames.append({
            1: Place("box", Matrix.make(50, 75), ColorTransform(mult=(256, 256 - 60 * f, 256, 256))),
            2: Place("box", Matrix.make(100, 75), ColorTransform(add=(40 * f, 0, -40 * f, 0))),
            3: Place("box", Matrix.make(125, 90), ColorTransform(mult=(256, 256, 256, 256 - 60 * f))),
        })
    return Scene("color-transforms", (200, 150), 12, "ffffff", {"box": box}, frames)


def nested_sprites():
    dot = Shape([Solid("d02060")], [], [ellipse_path(0, 0, 8, 8)])
    bar = Shape([Solid("2060d0")], [], [rect_path(-4, -20, 8, 40)])
    # A three-frame spinner inside a two-frame blinker: each loops on its own.
    spinner = Sprite([{1: Place("bar", Matrix.make(0, 0, rotate=60 * f)), 2: Place("dot", Matrix.make(20, 0))}
                      for f in range(3)])
    blinker = Sprite([{1: Place("spinner", Matrix.make(0, 0), ColorTransform(mult=(256, 256, 256, 128)))},
                      {1: Place("spinner", Matrix.make(0, 0)), 2: Place("dot", Matrix.make(-25, -25))}])
    frames = [{1: Place("blinker", Matrix.make(60, 75)),
               2: Place("spinner", Matrix.make(140, 75, sx=1.5, sy=1.5))} for _ in range(7)]
    frames[4] = {1: Place("blinker", Matrix.make(70, 75))}          # the spinner is removed...
    for f in (5, 6):
        frames[f] = {1: Place("blinker", Matrix.make(70, 75)),
                     2: Place("spinner", Matrix.make(140, 75))}        # ...and placed anew
    return Scene("nested-sprites", (200, 150), 12, "ffffff",
                 {"dot": dot, "bar": bar, "spinner": spinner, "blinker": blinker}, frames)


def clip_layers():
    mask = Shape([Solid("000000")], [], [ellipse_path(0, 0, 45, 30)])
    stripes = Shape([Solid("30a0a0"), Solid("e0e020")], [],
                    [rect_path(-60, -40 + 20 * i, 120, 10, fill=1 + i % 2) for i in range(4)])
    outside = Shape([Solid("c04040")], [], [rect_path(-15, -15, 30, 30)])
    frames = []
    for f in range(4):
        frames.append({
            1: Place("mask", Matrix.make(70 + 15 * f, 75), clip_depth=3),
            2: Place("stripes", Matrix.make(100, 75, rotate=10 * f)),
            3: Place("outside", Matrix.make(40, 40)),
            4: Place("outside", Matrix.make(170, 120)),
        })
    return Scene("clip-layers", (200, 150), 12, "ffffff",
                 {"mask": mask, "stripes": stripes, "outside": outside}, frames)


def bitmap_fills():
    picture = Bitmap.pattern(16, 16, seed=1)
    # Bitmap pixels to twips: 40 twips (2 screen pixels) per bitmap pixel.
    scale = Matrix.make(-20, -20, sx=40, sy=40)
    repeated = Shape([BitmapFill("picture", scale, repeat=True)], [], [rect_path(-50, -30, 100, 60)])
    clipped = Shape([BitmapFill("picture", scale, repeat=False)], [], [rect_path(-40, -40, 80, 80)])
    frames = [{1: Place("repeated", Matrix.make(60, 45, rotate=20 * f)),
               2: Place("clipped", Matrix.make(140, 100, sx=0.75, sy=0.75),
                        ColorTransform(mult=(256, 256, 256, 256 - 50 * f)))} for f in range(3)]
    return Scene("bitmap-fills", (200, 150), 12, "ffffff",
                 {"picture": picture, "repeated": repeated, "clipped": clipped}, frames)


def morph_shapes():
    def quad(points, fill=1, line=1):
        pts = [(twips(x), twips(y)) for x, y in points]
        return Path(pts[0], [("L", x, y) for x, y in pts[1:] + pts[:1]], fill, line)

    def bulge(cx, cy, r, k):
        # A disc from four curves whose control points move out by k.
        pts = [(cx + r, cy), (cx, cy + r), (cx - r, cy), (cx, cy - r)]
        ctrl = [(cx + k, cy + k), (cx - k, cy + k), (cx - k, cy - k), (cx + k, cy - k)]
        segs = [("Q", twips(c[0]), twips(c[1]), twips(p[0]), twips(p[1]))
                for c, p in zip(ctrl, pts[1:] + pts[:1])]
        return Path((twips(pts[0][0]), twips(pts[0][1])), segs, 1, 0)

    square = Shape([Solid("e04020")], [Line(twips(2), "000000")], [quad([(-30, -30), (30, -30), (30, 30), (-30, 30)])])
    diamond = Shape([Solid("2040e080")], [Line(twips(6), "20a020")], [quad([(0, -40), (40, 0), (0, 40), (-40, 0)])])
    stops_a = [(0, "ffff00"), (255, "ff0000")]
    stops_b = [(64, "00ffff"), (255, "0000ff")]
    blob_a = Shape([Gradient.box("radial", stops_a, -20, -20, 40, 40)], [], [bulge(0, 0, 20, 20)])
    blob_b = Shape([Gradient.box("radial", stops_b, -10, -30, 60, 60)], [], [bulge(0, 0, 30, 5)])
    ratios = [0, 16384, 32768, 49152, 65535]
    frames = [{1: Place("square", Matrix.make(55, 75), ratio=r),
               2: Place("blob", Matrix.make(145, 75), ratio=r)} for r in ratios]
    return Scene("morph-shapes", (200, 150), 12, "ffffff",
                 {"square": MorphShape(square, diamond), "blob": MorphShape(blob_a, blob_b)}, frames)


def _state_shapes():
    face = {state: Shape([Solid(color)], [Line(twips(2), "000000")], [rect_path(-40, -20, 80, 40, line=1)])
            for state, color in (("up", "c0c0c0"), ("over", "f0e040"), ("down", "e04040"))}
    face["hit"] = Shape([Solid("000000")], [], [rect_path(-40, -20, 80, 40)])
    return face


def button_states():
    face = _state_shapes()
    records = [ButtonRecord((state,), "face-" + state, 1) for state in ("up", "over", "down", "hit")]
    # A mark that shows in every visible state, moved and tinted.
    records.append(ButtonRecord(("up", "over", "down"), "face-hit", 2, Matrix.make(0, 0, sx=0.2, sy=0.2),
                                ColorTransform(add=(0, 0, 200, 0))))
    chars = {"face-" + k: v for k, v in face.items()}
    chars["button"] = Button(records)
    return Scene("button-states", (200, 150), 12, "ffffff", chars,
                 [{1: Place("button", Matrix.make(100, 75))}] * 2)


def button_sprite():
    face = _state_shapes()
    chars = {"face-" + k: v for k, v in face.items() if k != "hit"}
    # A sprite with mouse events goes to these labels as a button would.
    labels = {0: "_up", 1: "_over", 2: "_down"}
    chars["clip"] = Sprite([{1: Place("face-up")}, {1: Place("face-over")}, {1: Place("face-down")}], labels)
    return Scene("button-sprite", (200, 150), 12, "ffffff", chars,
                 [{1: Place("clip", Matrix.make(100, 75), events=("press", "release", "rollOver", "rollOut"))}] * 3)


def static_text():
    lines = [("Vireo 0123", 10, 40, 28, "000000"), ("quick brown fox, jumps!", 10, 75, 16, "2040c0"),
             ("@&%$ gO", 10, 115, 36, "c02020")]
    font = Font.load(DEJAVU_SANS, "".join(t for t, *_ in lines), name="DejaVu Sans")
    runs = [TextRun(t, twips(x), twips(y), twips(h), c) for t, x, y, h, c in lines]
    frames = [{1: Place("text")},
              {1: Place("text", Matrix.make(100, 0, rotate=20, sx=0.8, sy=0.8))}]
    return Scene("static-text", (200, 150), 12, "ffffff",
                 {"font": font, "text": StaticText("font", runs)}, frames)


def scaling_grid():
    # A panel whose corners must keep their size however it is scaled.
    body = Shape([Solid("3050a0"), Solid("d0e0f0"), Solid("e08020")], [],
                 [rect_path(0, 0, 100, 60, fill=1), rect_path(10, 10, 80, 40, fill=2)]
                 + [rect_path(x, y, 6, 6, fill=3) for x in (2, 92) for y in (2, 52)])
    panel = Sprite([{1: Place("body")}], grid=(twips(15), twips(85), twips(15), twips(45)))
    frames = [{1: Place("panel", Matrix.make(10, 10)),
               2: Place("panel", Matrix.make(130, 10, sx=2.5, sy=1.5)),
               3: Place("panel", Matrix.make(10, 120, sx=0.2, sy=0.3)),
               4: Place("panel", Matrix.make(60, 160, rotate=30))},
              {1: Place("panel", Matrix.make(10, 10, sx=1.5, sy=3)),
               2: Place("panel", Matrix.make(200, 120, sx=1, sy=0.5)),
               3: Place("panel", Matrix.make(10, 120, sx=0.1, sy=0.1)),
               4: Place("panel", Matrix.make(300, 160, sx=-1))}]
    return Scene("scaling-grid", (400, 250), 12, "ffffff", {"body": body, "panel": panel}, frames)


# Fault scenes: content a player must survive. Each shows what the player
# must still draw; the cause is named in the scene's name.

def fault_self_nesting():
    dot = Shape([Solid("d04040")], [], [ellipse_path(0, 0, 10, 10)])
    # The sprite places itself: a player refuses the nested placement.
    loop = Sprite([{1: Place("dot"), 2: Place("loop", Matrix.make(15, 15, sx=0.5, sy=0.5))}])
    return Scene("fault-self-nesting", (100, 100), 12, "ffffff", {"dot": dot, "loop": loop},
                 [{1: Place("loop", Matrix.make(50, 50))}] * 2)


def fault_buttons_nest():
    face = Shape([Solid("80c080")], [], [rect_path(-20, -20, 40, 40)])
    # Each button shows the other in its up state.
    first = Button([ButtonRecord(("up", "hit"), "face", 1), ButtonRecord(("up",), "second", 2, Matrix.make(25, 25))])
    second = Button([ButtonRecord(("up", "hit"), "face", 1), ButtonRecord(("up",), "first", 2, Matrix.make(25, 25))])
    return Scene("fault-buttons-nest", (120, 120), 12, "ffffff",
                 {"face": face, "first": first, "second": second}, [{1: Place("first", Matrix.make(40, 40))}] * 2)


def fault_deep_tree():
    dot = Shape([Solid("303030")], [], [rect_path(0, 0, 1, 1)])
    row = Sprite([{d: Place("dot", Matrix.make(d - 1, 0)) for d in range(1, 101)}])
    block = Sprite([{d: Place("row", Matrix.make(0, d - 1)) for d in range(1, 101)}])
    stack = Sprite([{d: Place("block", Matrix.make(0, 0)) for d in range(1, 101)}])
    # A million objects: more than the player lets a movie make.
    return Scene("fault-deep-tree", (100, 100), 12, "ffffff",
                 {"dot": dot, "row": row, "block": block, "stack": stack},
                 [{1: Place("stack")}] * 2, rendered=False)


def fault_huge_scale():
    box = Shape([Solid("4060c0")], [], [rect_path(0, 0, 1, 1)])
    # Scaled by 10,000: one corner on the stage, the other edges far outside
    # any raster.
    return Scene("fault-huge-scale", (100, 100), 12, "ffffff", {"box": box},
                 [{1: Place("box", Matrix.make(50 - f * 10, 50, sx=10000, sy=10000))} for f in range(3)])


def fault_bitmap_churn():
    pictures = {f: {"picture": Bitmap.pattern(16, 16, seed=f + 2)} for f in range(1, 6)}
    fill = BitmapFill("picture", Matrix.make(0, 0, sx=100, sy=100), repeat=False)
    card = Shape([fill], [], [rect_path(0, 0, 80, 80)])
    # Each frame removes the card, frees its bitmap, defines it again and
    # places the card anew, at alternating depths.
    frames = [{1 + f % 2: Place("card", Matrix.make(10, 10))} for f in range(6)]
    return Scene("fault-bitmap-churn", (100, 100), 12, "ffffff",
                 {"picture": Bitmap.pattern(16, 16, seed=1), "card": card}, frames, redefine=pictures)


# name -> (maker, movie versions written)
SCENES = {
    "solid-shapes": (solid_shapes, (7, 10)),
    "gradients": (gradients, (7, 10)),
    "strokes": (strokes, (10,)),
    "color-transforms": (color_transforms, (7, 10)),
    "nested-sprites": (nested_sprites, (7, 10)),
    "clip-layers": (clip_layers, (7, 10)),
    "bitmap-fills": (bitmap_fills, (7, 10)),
    "morph-shapes": (morph_shapes, (7, 10)),
    "button-states": (button_states, (7, 10)),
    "button-sprite": (button_sprite, (7, 10)),
    "static-text": (static_text, (7, 10)),
    "scaling-grid": (scaling_grid, (8, 10)),
    "fault-self-nesting": (fault_self_nesting, (7, 10)),
    "fault-buttons-nest": (fault_buttons_nest, (7, 10)),
    "fault-deep-tree": (fault_deep_tree, (10,)),
    "fault-huge-scale": (fault_huge_scale, (7, 10)),
    "fault-bitmap-churn": (fault_bitmap_churn, (7, 10)),
}
