#!/usr/bin/python3
"""Writes SceneFrames.h and, beside it in scene-frames/, cairo's picture of
every frame of the scenes whose main timelines hold only shapes and morph
shapes, at the stage size: raw native-endian 0xXXRRGGBB words, row after
row (cairo's RGB24). The header lists the scenes with their stage size,
background and movies."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from scenes.library import SCENES  # noqa: E402
from scenes.render import render_frame  # noqa: E402

# Scenes drawn by the main timeline's own shapes: sprites, buttons, text and
# bitmaps come with their own subsystems.
DRAWN = ["solid-shapes", "gradients", "strokes", "color-transforms", "clip-layers", "morph-shapes",
         "fault-huge-scale"]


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
             "    int height;", "    int frames;", "    unsigned background;", "};", "",
             "static const SceneFrames kSceneFrames[] = {"]
    for name in DRAWN:
        make, _ = SCENES[name]
        scene = make()
        for f in range(len(scene.frames)):
            surface = render_frame(scene, f)
            with open(os.path.join(out_dir, "%s-%02d.raw" % (name, f)), "wb") as raw:
                width, height, stride = surface.get_width(), surface.get_height(), surface.get_stride()
                data = bytes(surface.get_data())
                for y in range(height):
                    raw.write(data[y * stride:y * stride + width * 4])
        r, g, b = scene.background
        names = movies[name] + [""] * (2 - len(movies[name]))
        lines.append('    {"%s", {"%s", "%s"}, %d, %d, %d, 0x%02x%02x%02xu},' % (
            name, names[0], names[1], scene.stage[0], scene.stage[1], len(scene.frames), r, g, b))
    lines.append("};")
    with open(header, "w") as f:
        f.write("\n".join(lines) + "\n")


main()
