#!/usr/bin/python3
"""Writes the benchmark scene into a folder: benchmark.swf (version 10) and
benchmark.paths, the path file that the C++ benchmark replays through cairo.
Made by the benchmark build, not committed (tens of megabytes).

  make_benchmark.py OUTDIR [--frames N]
"""

import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from scenes import benchmark, pathfile, writer  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--frames", type=int, default=benchmark.FRAMES,
                    help="the first N frames only (for quick checks)")
    args = ap.parse_args()
    scene = benchmark.benchmark_scene()
    if not 1 <= args.frames <= len(scene.frames):
        ap.error("--frames must be 1 to %d" % len(scene.frames))
    scene.frames = scene.frames[:args.frames]
    os.makedirs(args.outdir, exist_ok=True)
    for name, write in (("benchmark.swf", lambda f: f.write(writer.write_scene(scene, 10))),
                        ("benchmark.paths", lambda f: pathfile.write_path_file(scene, f))):
        fd, tmp = tempfile.mkstemp(dir=args.outdir, prefix="." + name)
        try:
            with os.fdopen(fd, "wb") as f:
                write(f)
            os.replace(tmp, os.path.join(args.outdir, name))
        except BaseException:
            os.unlink(tmp)
            raise
    return 0


if __name__ == "__main__":
    sys.exit(main())
