#!/usr/bin/python3
"""Writes SceneStates.h: for every scene of the scene library, the state of
the main timeline's display list after each frame, as the scene describes
it (depth, character id, matrix, colour transform, clip depth, ratio), to be
compared with the committed movies replayed through the display list. A
move that changes a shape into a sprite, button or text keeps the old
character (and the other way round)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from scenes.library import SCENES  # noqa: E402
from scenes.model import Button, Sprite  # noqa: E402


def keeps(char):
    return isinstance(char, (Sprite, Button))


def states(scene):
    ids = {name: i + 1 for i, name in enumerate(scene.characters)}
    shown = {}  # depth -> (char name, ratio, clip depth)
    text = ""
    for index, frame in enumerate(scene.frames):
        for depth in list(shown):
            if depth not in frame:
                del shown[depth]
        for depth in sorted(frame):
            place = frame[depth]
            char, ratio, clip = place.char, place.ratio or 0, place.clip_depth
            if depth in shown:
                old, old_ratio, clip = shown[depth]
                old_char, new_char = scene.characters[old], scene.characters[place.char]
                if old != place.char and type(old_char) is not type(new_char) and \
                        (keeps(old_char) or keeps(new_char)):
                    char = old
                if place.ratio is None:
                    ratio = old_ratio
            shown[depth] = (char, ratio, clip)
            m, cx = place.matrix, place.cxform
            text += "d=%d c=%d m=%d,%d,%d,%d,%d,%d cx=%s clip=%d ratio=%d\\n" % (
                depth, ids[char], m.a, m.b, m.c, m.d, m.tx, m.ty,
                ",".join(str(v) for v in cx.mult + cx.add), clip, ratio)
        text += "frame %d\\n" % (index + 1)
    return text


def main():
    out = ["// Made by make_scene_states.py from the scene library.", "#pragma once", "",
           "struct SceneState {", "    const char* name;", "    const char* states;", "};", "",
           "static const SceneState kSceneStates[] = {"]
    for name, (make, versions) in SCENES.items():
        out.append('    {"%s-v%d", "%s"},' % (name, versions[-1], states(make())))
    out.append("};")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
