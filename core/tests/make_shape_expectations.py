"""Writes what the scene descriptions say about each shape character: per
path its start, fill and line index, and its segments, as one line per
shape keyed by the scene's folder and the character id (ids follow the order
of definition); a morph shape gives its start and end shapes, keyed by the id
and the ratio that shows them. The shape parser's test compares its decoding with these."""

import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from scenes import library  # noqa: E402
from scenes.model import MorphShape, Shape  # noqa: E402


def describe(shape, styles=None):
    """`styles`: the shape whose paths give the style indices (a morph's end
    edges take them from its start)."""
    out = []
    for p, s in zip(shape.paths, (styles or shape).paths):
        out.append("M %d %d f%d l%d" % (p.start[0], p.start[1], s.fill, s.line))
        for s in p.segments:
            out.append(" ".join([s[0]] + [str(v) for v in s[1:]]))
    return "; ".join(out)


def main(path):
    lines = []
    for name, (maker, _versions) in sorted(library.SCENES.items()):
        scene = maker()
        for i, (_char_name, char) in enumerate(scene.characters.items()):
            if isinstance(char, Shape):
                lines.append("%s %d %s" % (name, i + 1, describe(char)))
            elif isinstance(char, MorphShape):
                lines.append("%s %d@0 %s" % (name, i + 1, describe(char.start)))
                lines.append("%s %d@65535 %s" % (name, i + 1, describe(char.end, char.start)))
    with open(path, "w") as f:
        f.write("// Made by make_shape_expectations.py from the scene descriptions.\n")
        f.write("#pragma once\n\nstatic const char* const kShapeExpectations[] = {\n")
        for line in lines:
            f.write('    "%s",\n' % line)
        f.write("};\n")


if __name__ == "__main__":
    main(sys.argv[1])
