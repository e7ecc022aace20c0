#!/usr/bin/python3
"""Writes SceneFrames.h and, beside it in scene-frames/, cairo's picture of
every frame of the scenes whose main timelines hold only shapes and morph
shapes, at the stage size: raw native-endian 0xXXRRGGBB words, row after
row (cairo's RGB24). The header lists the scenes with their stage size,
background and movies, and for the scenes of filled shapes the topmost
depth under each point of a grid by cairo's in_fill on the same paths,
clip layers gating what they clip."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from scenes.library import SCENES  # noqa: E402
from scenes.render import Drawing, _cairo_matrix, _trace, dictionary_at, render_frame  # noqa: E402

import cairo  # noqa: E402

# Scenes of filled shapes (no strokes) whose hit grids are written.
HIT = ["solid-shapes", "clip-layers"]
HIT_STEP = 3


def inside(scene, place, x, y):
    """Whether stage pixel point (x, y) lies in the fills of a placed shape."""
    shape = scene.characters[place.char]
    surface = cairo.ImageSurface(cairo.FORMAT_A8, 1, 1)
    cr = cairo.Context(surface)
    cr.scale(1 / 20.0, 1 / 20.0)
    cr.transform(_cairo_matrix(place.matrix))
    cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    for fill_index in range(1, len(shape.fills) + 1):
        cr.new_path()
        for p in shape.paths:
            if p.fill == fill_index:
                _trace(cr, p)
                cr.close_path()
        ux, uy = cr.device_to_user(x, y)
        if cr.in_fill(ux, uy):
            return True
    return False


# The separable blend modes cairo has, by the movie format's numbers: the
# solid-shapes scene's first frame with its depth 2 blended onto the rest.
BLEND_MODES = {3: cairo.OPERATOR_MULTIPLY, 4: cairo.OPERATOR_SCREEN, 5: cairo.OPERATOR_LIGHTEN,
               6: cairo.OPERATOR_DARKEN, 7: cairo.OPERATOR_DIFFERENCE, 8: cairo.OPERATOR_ADD,
               13: cairo.OPERATOR_OVERLAY, 14: cairo.OPERATOR_HARD_LIGHT}
BLEND_SCENE, BLEND_DEPTH = "solid-shapes", 2


def render_blended(scene, operator):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, *scene.stage)
    cr = cairo.Context(surface)
    cr.set_source_rgb(*(c / 255.0 for c in scene.background))
    cr.paint()
    cr.scale(1 / 20.0, 1 / 20.0)
    drawing = Drawing(scene, dictionary_at(scene, 0))
    for depth, place in sorted(scene.frames[0].items()):
        if depth != BLEND_DEPTH:
            drawing.place(cr, place, 0, [])
            continue
        cr.push_group()
        drawing.place(cr, place, 0, [])
        cr.pop_group_to_source()
        cr.set_operator(operator)
        cr.paint()
        cr.set_operator(cairo.OPERATOR_OVER)
    surface.flush()
    return surface


def write_raw(surface, path):
    with open(path, "wb") as raw:
        width, height, stride = surface.get_width(), surface.get_height(), surface.get_stride()
        data = bytes(surface.get_data())
        for y in range(height):
            raw.write(data[y * stride:y * stride + width * 4])


def topmost(scene, places, x, y):
    for depth in sorted(places, reverse=True):
        place = places[depth]
        if place.clip_depth or not inside(scene, place, x, y):
            continue
        clipped_out = any(other.clip_depth and d < depth <= other.clip_depth and
                          not inside(scene, other, x, y) for d, other in places.items())
        if not clipped_out:
            return depth
    return 0


def hit_grid(scene, frame):
    """One character per grid point: the topmost depth hit, '0' for none,
    '?' within a subpixel's rounding of an edge (the answer changes within
    a quarter pixel of the point)."""
    places = scene.frames[frame]
    out = []
    for y in range(0, scene.stage[1], HIT_STEP):
        for x in range(0, scene.stage[0], HIT_STEP):
            hit = topmost(scene, places, x, y)
            near = [topmost(scene, places, x + dx, y + dy) for dx in (-0.25, 0.25) for dy in (-0.25, 0.25)]
            out.append(str(hit) if all(n == hit for n in near) else "?")
    return "".join(out)

# Scenes drawn by the main timeline's own shapes and static text: sprites,
# buttons and bitmaps come with their own subsystems.
DRAWN = ["solid-shapes", "gradients", "strokes", "color-transforms", "clip-layers", "morph-shapes",
         "static-text", "scaling-grid", "fault-huge-scale"]


def main():
    header = sys.argv[1]
    out_dir = os.path.join(os.path.dirname(header), "scene-frames")
    os.makedirs(out_dir, exist_ok=True)
    manifest = json.load(open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                           "scenes", "out", "manifest.json")))
    movies = {s["name"]: [m for m in s["movies"] if not m[:-4].endswith("c")] for s in manifest["scenes"]}
    lines = ["// Made by make_scene_frames.py from the scene library.", "#pragma once", "",
             '#define SCENE_FRAME_DIR "%s"' % out_dir, "",
             "struct SceneFrames {", "    const char* name;", "    const char* movies[2];", "    int width;",
             "    int height;", "    int frames;", "    unsigned background;",
             "    // Per frame, HIT_STEP apart: the topmost depth under each point.",
             "    const char* hits[8];", "};", "", "#define HIT_STEP %d" % HIT_STEP, "",
             "static const SceneFrames kSceneFrames[] = {"]
    for name in DRAWN:
        make, _ = SCENES[name]
        scene = make()
        for f in range(len(scene.frames)):
            write_raw(render_frame(scene, f), os.path.join(out_dir, "%s-%02d.raw" % (name, f)))
        r, g, b = scene.background
        names = movies[name] + [""] * (2 - len(movies[name]))
        hits = ['"%s"' % hit_grid(scene, f) for f in range(len(scene.frames))] if name in HIT else []
        lines.append('    {"%s", {"%s", "%s"}, %d, %d, %d, 0x%02x%02x%02xu, {%s}},' % (
            name, names[0], names[1], scene.stage[0], scene.stage[1], len(scene.frames), r, g, b,
            ", ".join(hits)))
    lines.append("};")
    blend_scene = SCENES[BLEND_SCENE][0]()
    for mode, operator in BLEND_MODES.items():
        write_raw(render_blended(blend_scene, operator), os.path.join(out_dir, "blend-%d.raw" % mode))
    lines += ["", '#define BLEND_SCENE "%s"' % BLEND_SCENE, "#define BLEND_DEPTH %d" % BLEND_DEPTH,
              "static const int kBlendModes[] = {%s};" % ", ".join(str(m) for m in BLEND_MODES)]
    with open(header, "w") as f:
        f.write("\n".join(lines) + "\n")


main()
