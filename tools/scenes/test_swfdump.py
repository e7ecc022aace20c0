"""Every scene movie read back by a second independent reader, the SWF dump
tool of the VireoScript 3 compiler package (VIREO_SWFDUMP_JAR names its jar):
its listing of tags and placements must be what the scene describes."""

import concurrent.futures
import os
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ET

from scenes import library
from scenes.model import Bitmap, Button, MorphShape, Shape, Sprite
from scenes.text import Font, StaticText

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "out")

# The tags each kind of character is written as, before version 8 and from 8.
DEFINITIONS = {
    Shape: ("DefineShape3", "DefineShape4"),
    MorphShape: ("DefineMorphShape", "DefineMorphShape2"),
    Sprite: ("DefineSprite", "DefineSprite"),
    Bitmap: ("DefineBitsLossless2", "DefineBitsLossless2"),
    Button: ("DefineButton2", "DefineButton2"),
    Font: ("DefineFont2", "DefineFont3"),
    StaticText: ("DefineText", "DefineText"),          # the listing names both text tags so
}


def dump(jar, path):
    result = subprocess.run(["java", "-jar", jar, path], capture_output=True, timeout=120)
    text = result.stdout.decode("utf-8", "replace")
    start = text.find("<?xml")
    if result.returncode != 0 or start < 0:
        raise AssertionError("the dump tool failed on %s: %s" % (path, result.stderr.decode(errors="replace")))
    return ET.fromstring(text[start:].encode("utf-8"))


def local(tag):
    return tag.rsplit("}", 1)[-1]


def parse_matrix(text):
    """(a, b, c, d) as numbers and (tx, ty) in twips, from "s.. r.. t..";
    the listing writes the rotate-skew pair as (b, c)."""
    a = d = 1.0
    b = c = 0.0
    tx = ty = 0
    for part in (text or "").split():
        x, y = part[1:].split(",")
        if part[0] == "s":
            a, d = float(x), float(y)
        elif part[0] == "r":
            b, c = float(x), float(y)
        elif part[0] == "t":
            tx, ty = int(x), int(y)
    return (a, b, c, d, tx, ty)


def replay(children):
    """The display-list state after each ShowFrame: depth -> (id, matrix, ratio)."""
    frames, state = [], {}
    for el in children:
        name = local(el.tag)
        if name == "PlaceObject2":
            depth = int(el.get("depth"))
            ref = int(el.get("idref"))
            old = state.get(depth)
            char = old[0] if ref < 0 else ref
            matrix = parse_matrix(el.get("matrix")) if el.get("matrix") is not None else (
                old[1] if old and ref < 0 else parse_matrix(""))
            ratio = int(el.get("ratio")) if el.get("ratio") is not None else (old[2] if old else None)
            state[depth] = (char, matrix, ratio)
        elif name == "RemoveObject2":
            del state[int(el.get("depth"))]
        elif name == "ShowFrame":
            frames.append(dict(state))
    return frames


def described(timeline, ids, own_name=None):
    """The scene's frames; a sprite's placements of itself are left out: the
    reader, like a player, refuses a character before its definition ends."""
    out = []
    for frame in timeline.frames:
        out.append({depth: (ids[p.char], p.matrix.floats(), p.ratio) for depth, p in frame.items()
                    if p.char != own_name})
    return out


@unittest.skipUnless(os.environ.get("VIREO_SWFDUMP_JAR"), "VIREO_SWFDUMP_JAR names the dump tool")
class SwfDumpTest(unittest.TestCase):
    def assertSameFrames(self, got, want, where):
        self.assertEqual(len(got), len(want), where)
        for i, (g, w) in enumerate(zip(got, want)):
            self.assertEqual(sorted(g), sorted(w), "%s frame %d" % (where, i))
            for depth in g:
                (gid, gm, gr), (wid, wm, wr) = g[depth], w[depth]
                self.assertEqual((gid, gr), (wid, wr), "%s frame %d depth %d" % (where, i, depth))
                for a, b in zip(gm, wm):
                    self.assertAlmostEqual(a, b, places=6, msg="%s frame %d depth %d" % (where, i, depth))

    def test_listings_match_the_scenes(self):
        jar = os.environ["VIREO_SWFDUMP_JAR"]
        self.assertIsNotNone(shutil.which("java"), "java is not installed")
        jobs = []
        for name, (maker, versions) in sorted(library.SCENES.items()):
            for version in versions:
                jobs.append((name, maker, version, os.path.join(OUT, name, "%s-v%d.swf" % (name, version))))
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            listings = list(pool.map(lambda job: dump(jar, job[3]), jobs))
        for (name, maker, version, _), root in zip(jobs, listings):
            with self.subTest(scene=name, version=version):
                self.check(maker(), version, root)

    def check(self, scene, version, root):
        self.assertEqual(int(root.get("version")), version)
        self.assertEqual(float(root.get("framerate")), scene.rate)
        self.assertEqual(root.get("size"), "%dx%d" % (scene.stage[0] * 20, scene.stage[1] * 20))
        ids = {name: i + 1 for i, name in enumerate(scene.characters)}
        children = list(root)
        defined = {int(el.get("id")): local(el.tag) for el in children if el.get("id") is not None}
        for name, char in scene.characters.items():
            self.assertEqual(defined.get(ids[name]), DEFINITIONS[type(char)][version >= 8], name)
            if isinstance(char, Sprite):
                sprite = next(el for el in children if el.get("id") == str(ids[name]))
                self.assertSameFrames(replay(list(sprite)), described(char, ids, name), name)
                labels = [el.get("label") for el in sprite if local(el.tag) == "FrameLabel"]
                self.assertEqual(labels, [char.labels[i] for i in sorted(char.labels)], name)
                grids = [el.get("grid") for el in children
                         if local(el.tag) == "DefineScalingGrid" and el.get("idref") == str(ids[name])]
                want = [] if not char.grid else ["(%d,%d),(%d,%d)" % (char.grid[0], char.grid[2],
                                                                      char.grid[1], char.grid[3])]
                self.assertEqual(grids, want, name)
        self.assertSameFrames(replay(children), described(scene, ids), "main timeline")


if __name__ == "__main__":
    unittest.main()
