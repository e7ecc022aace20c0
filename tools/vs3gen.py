#!/usr/bin/python3
"""Generates the C++ native binding of a compiled script library: NAMENatives.h
(indexes and table declarations), NAMENatives.cpp (thunks, method and class
tables, factories, generated types), NAMEAbc.cpp (the block's bytes),
NAMENativeDecls.h (stand-in declarations of the natives) and
NAMENativeStubs.cpp (weak, loudly failing definitions of the natives)."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from vs3 import abc as A            # noqa: E402
from vs3 import gen as G            # noqa: E402
from vs3 import natives as N        # noqa: E402
from vs3.files import write          # noqa: E402


def main(argv=None):
    p = argparse.ArgumentParser(prog="vs3gen", description=__doc__)
    p.add_argument("abc")
    p.add_argument("--name", required=True, help="file and namespace stem, e.g. Builtin")
    p.add_argument("--out-dir", required=True)
    p.add_argument("--flavor", choices=("builtin", "player"), default="builtin")
    p.add_argument("--label", help="how the header line names the block (default: its file name)")
    p.add_argument("--gaps", action="store_true", help="list the natives the stubs stand in for")
    args = p.parse_args(argv)
    try:
        with open(args.abc, "rb") as f:
            lib = N.Library(A.Abc(f.read()), args.flavor)
        g = G.Generator(lib, args.name, args.label or os.path.basename(args.abc))
        if args.gaps:
            sys.stdout.write("\n".join(g.gaps()) + "\n")
            return 0
        files = {
            args.name + "Natives.h": g.header(),
            args.name + "Natives.cpp": g.natives_cpp(),
            args.name + "Abc.cpp": g.data(),
            args.name + "NativeDecls.h": g.standin_decls(),
            args.name + "NativeStubs.cpp": g.stubs(),
        }
        os.makedirs(args.out_dir, exist_ok=True)
        for name, text in files.items():
            write(os.path.join(args.out_dir, name), text)
    except (A.AbcError, N.NativeError, OSError) as e:
        sys.stderr.write("vs3gen: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
