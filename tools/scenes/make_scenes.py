#!/usr/bin/python3
"""Writes every scene of the library three ways: movies (each listed
version, plain and zlib-compressed), its frames rendered by cairo at the
stage size and at two window sizes with the show-all stage matrix, and a
manifest with the SHA-256 of every file.

  make_scenes.py [--out DIR] [--check]

--check writes into a temporary folder and fails when anything differs from
what is committed (a scene changed without remaking its files).
"""

import argparse
import filecmp
import hashlib
import json
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from scenes import library, render, writer  # noqa: E402
from scenes.model import SceneError  # noqa: E402


def window_sizes(stage):
    """Twice the stage, and a tall window that letterboxes it."""
    w, h = stage
    return [(2 * w, 2 * h), (w, 2 * h)]


def make_scene(out, name, maker, versions):
    scene = maker()
    folder = os.path.join(out, name)
    # No frames folder for a scene that is not rendered: git keeps no empty folder.
    os.makedirs(os.path.join(folder, "frames") if scene.rendered else folder)
    movies = []
    for version in versions:
        for compress in (False, True):
            file = "%s-v%d%s.swf" % (name, version, "c" if compress else "")
            with open(os.path.join(folder, file), "wb") as f:
                f.write(writer.write_scene(scene, version, compress))
            movies.append(file)
    sizes = [None] + window_sizes(scene.stage)
    for frame in range(len(scene.frames) if scene.rendered else 0):
        for size in sizes:
            suffix = "" if size is None else "-%dx%d" % size
            path = os.path.join(folder, "frames", "%02d%s.png" % (frame, suffix))
            render.render_frame(scene, frame, size).write_to_png(path)
        # The pointer over, and pressed on, the scene's interactive object.
        for state in ("over", "down") if scene.interactive else ():
            path = os.path.join(folder, "frames", "%02d-%s.png" % (frame, state))
            render.render_frame(scene, frame, None, state).write_to_png(path)
    return {"name": name, "movies": movies, "frames": len(scene.frames), "stage": list(scene.stage),
            "rate": scene.rate, "windows": [list(s) for s in sizes[1:]]}


def make_all(out):
    os.makedirs(out, exist_ok=True)
    entries = [make_scene(out, name, maker, versions)
               for name, (maker, versions) in sorted(library.SCENES.items())]
    files = {}
    for root, _, names in os.walk(out):
        for n in names:
            p = os.path.join(root, n)
            with open(p, "rb") as f:
                files[os.path.relpath(p, out)] = hashlib.sha256(f.read()).hexdigest()
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump({"scenes": entries, "sha256": dict(sorted(files.items()))}, f, indent=1, sort_keys=True)
        f.write("\n")


def same_tree(a, b):
    cmp = filecmp.dircmp(a, b)
    if cmp.left_only or cmp.right_only or cmp.diff_files or cmp.funny_files:
        return False
    return all(same_tree(os.path.join(a, d), os.path.join(b, d)) for d in cmp.common_dirs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default=os.path.join(HERE, "out"))
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=parent, prefix=".scenes-") as tmp:
        fresh = os.path.join(tmp, "out")
        try:
            make_all(fresh)
        except SceneError as e:
            print("make_scenes: %s" % e, file=sys.stderr)
            return 1
        if args.check:
            if not os.path.isdir(out) or not same_tree(out, fresh):
                print("make_scenes: %s differs from what the scenes give; run tools/scenes/make_scenes.py"
                      % os.path.relpath(out), file=sys.stderr)
                return 1
            return 0
        # Replace the previous set whole: no stale file survives.
        old = os.path.join(tmp, "old")
        if os.path.isdir(out):
            os.replace(out, old)
        os.replace(fresh, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
