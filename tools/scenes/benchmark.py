"""The benchmark scene: 1280 x 720 at 60 frames per second for 600 frames,
about 2000 shapes in view. 50 clusters move and turn on the main timeline;
each cluster is a sprite of 4 cells on a 40-frame loop, each cell a sprite
of 10 shapes turning on a 60-frame loop (nested three deep). The shapes
have solid and gradient fills and 1 and 10 pixel strokes; four clip layers
each clip 12 clusters, and every third cluster is translucent."""

import math

from scenes.model import (ColorTransform, Gradient, Line, Matrix, Place, Scene, Shape, Solid, Sprite,
                          ellipse_path, rect_path, twips)

FRAMES = 600
CLUSTERS = 50
CELLS_PER_CLUSTER = 4
SHAPES_PER_CELL = 10
CELL_LOOP = 60
CLUSTER_LOOP = 40
CELL_KINDS = 5
CLUSTER_KINDS = 5
CLIP_LAYERS = 4
CLIPPED_PER_LAYER = 12


def _shapes():
    stops = [(0, "ff4020"), (128, "ffe040"), (255, "2040ff")]
    thin, thick = Line(twips(1), "000000"), Line(twips(10), "20208080")
    return {
        "solid-box": Shape([Solid("e03020")], [], [rect_path(-12, -8, 24, 16)]),
        "solid-disc": Shape([Solid("2080e0c0")], [], [ellipse_path(0, 0, 10, 10)]),
        "linear-box": Shape([Gradient.box("linear", stops, -14, -10, 28, 20)], [thin],
                            [rect_path(-14, -10, 28, 20, line=1)]),
        "radial-disc": Shape([Gradient.box("radial", [(0, "ffffff"), (255, "20a040")], -12, -12, 24, 24)], [],
                             [ellipse_path(0, 0, 12, 12)]),
        "thick-ring": Shape([], [thick], [ellipse_path(0, 0, 9, 6, fill=0, line=1)]),
    }


def _cells(shape_names):
    cells = {}
    for k in range(CELL_KINDS):
        frames = []
        for f in range(CELL_LOOP):
            frame = {}
            for i in range(SHAPES_PER_CELL):
                angle = 2 * math.pi * i / SHAPES_PER_CELL
                r = 18 + 4 * ((i + k) % 3)
                frame[i + 1] = Place(shape_names[(i + k) % len(shape_names)],
                                     Matrix.make(r * math.cos(angle), r * math.sin(angle),
                                                 rotate=6 * f + 36 * i, sx=0.6 + 0.05 * (i % 4), sy=0.6))
            frames.append(frame)
        cells["cell-%d" % k] = Sprite(frames)
    return cells


def _clusters():
    clusters = {}
    for k in range(CLUSTER_KINDS):
        frames = []
        for f in range(CLUSTER_LOOP):
            t = 2 * math.pi * f / CLUSTER_LOOP
            frames.append({j + 1: Place("cell-%d" % ((j + k) % CELL_KINDS),
                                        Matrix.make(30 * math.cos(t + j * math.pi / 2), 30 * math.sin(t + j * math.pi / 2)))
                           for j in range(CELLS_PER_CLUSTER)})
        clusters["cluster-%d" % k] = Sprite(frames)
    return clusters


def _cluster_place(n, frame, centre, reach):
    """Cluster n wanders around a centre within a reach, turning."""
    t = frame / 60.0
    x = centre[0] + reach[0] * math.sin(0.35 * t * (1 + n % 5) + n)
    y = centre[1] + reach[1] * math.sin(0.5 * t * (1 + n % 3) + 2 * n)
    cxform = ColorTransform(mult=(256, 256, 256, 154)) if n % 3 == 0 else None
    return Place("cluster-%d" % (n % CLUSTER_KINDS), Matrix.make(x, y, rotate=(frame * (1 + n % 4)) % 360),
                 cxform)


def benchmark_scene():
    shapes = _shapes()
    characters = dict(shapes)
    characters["clip"] = Shape([Solid("000000")], [], [ellipse_path(0, 0, 310, 175)])
    characters.update(_cells(list(shapes)))
    characters.update(_clusters())
    frames = []
    for f in range(FRAMES):
        frame = {}
        n = 0
        # Each clip layer covers most of a quarter of the stage and clips the
        # clusters that wander in that quarter.
        for layer in range(CLIP_LAYERS):
            base = 100 * layer + 1
            t = f / 60.0 + layer
            centre = (320 + 640 * (layer % 2), 180 + 360 * (layer // 2))
            frame[base] = Place("clip", Matrix.make(centre[0] + 20 * math.sin(t), centre[1] + 15 * math.cos(t)),
                                clip_depth=base + CLIPPED_PER_LAYER)
            for i in range(CLIPPED_PER_LAYER):
                frame[base + 1 + i] = _cluster_place(n, f, centre, (240, 120))
                n += 1
        while n < CLUSTERS:
            frame[1000 + n] = _cluster_place(n, f, (640, 360), (560, 300))
            n += 1
        frames.append(frame)
    return Scene("benchmark", (1280, 720), 60, "f8f8f0", characters, frames)
