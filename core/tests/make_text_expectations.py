"""Writes what the static-text scene's description says about its text:
the font's name and, per run, the characters, pen position, height,
colour and the advance of every glyph in twips, as the static text reader's
test expects to decode them from the scene movies."""

import json
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from scenes import library  # noqa: E402
from scenes.text import Font, StaticText, advance_twips  # noqa: E402


def main(path):
    maker, versions = library.SCENES["static-text"]
    scene = maker()
    text = next(c for c in scene.characters.values() if isinstance(c, StaticText))
    font = scene.characters[text.font]
    assert isinstance(font, Font)
    out = ["// Made by make_text_expectations.py from the static-text scene's description.",
           "#pragma once", "",
           "struct TextRunExpectation {",
           "    const char* characters;",
           "    int x, y, height;",
           "    unsigned color; // 0xAARRGGBB",
           "    int advances[64];",
           "};", "",
           "static const char* const kTextFontName = %s;" % json.dumps(font.name),
           "static const int kTextSceneVersions[] = {%s};" % ", ".join(str(v) for v in versions),
           "static const TextRunExpectation kTextRuns[] = {"]
    for run in text.runs:
        r, g, b, a = run.color
        advances = [advance_twips(font, font.index[ord(c)], run.height) for c in run.characters]
        out.append("    {%s, %d, %d, %d, 0x%02X%02X%02X%02Xu, {%s}}," % (
            json.dumps(run.characters), run.x, run.y, run.height, a, r, g, b,
            ", ".join(str(v) for v in advances)))
    out.append("};")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
