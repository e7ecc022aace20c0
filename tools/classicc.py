#!/usr/bin/python3
"""Classic-script toolchain: compile classic source (ES5 syntax) to action
code, assemble and disassemble action code, write test movies from a JSON
description, check movies' structure, and run sources under node. Run with
--help for the commands."""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from classic import asm as A          # noqa: E402
from classic import check as K        # noqa: E402
from classic import compiler as C     # noqa: E402
from classic import movie as M        # noqa: E402
from vs3 import swf as S              # noqa: E402

PRELUDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "classic", "prelude.js")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    """Writes through a temporary file so that a failed run leaves no half file."""
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def cmd_compile(args):
    code = C.compile_files(args.sources, args.swf_version, args.functions, args.codepage)
    write(args.output, code)
    if args.listing:
        write(args.listing, A.disassemble(code).encode("utf-8"))


def cmd_asm(args):
    with open(args.input, encoding="utf-8") as f:
        write(args.output, A.assemble_text(f.read(), args.input))


def blocks_of_movie(data):
    """(where, action bytes) of every block of a movie, by tag, sprite, frame,
    placement and event."""
    out = []
    problems = []
    orig = K.check_block

    def record(block, where, probs, need_end=True):
        out.append((where, bytes(block)))
    K.check_block = record
    try:
        problems = K.check_movie(data)
    finally:
        K.check_block = orig
    return out, problems


def cmd_disasm(args):
    data = read(args.input)
    if data[:3] in (b"FWS", b"CWS", b"ZWS"):
        blocks, problems = blocks_of_movie(data)
        for p in problems:
            sys.stderr.write("classicc disasm: %s\n" % p)
        for where, b in blocks:
            sys.stdout.write("; %s\n%s" % (where, A.disassemble(b)))
    else:
        sys.stdout.write(A.disassemble(data))


def compile_for_movie(paths, desc):
    return C.compile_files(paths, desc.get("version", 8), desc.get("functions"), desc.get("codepage", "cp1252"))


def cmd_movie(args):
    data = M.write_movie(args.description, compile_for_movie)
    write(args.output, data)


def cmd_check(args):
    problems = K.check_movie(read(args.movie))
    for p in problems:
        sys.stdout.write(p + "\n")
    return 1 if problems else 0


def cmd_node(args):
    text = read(PRELUDE).decode("utf-8")
    for s in args.sources:
        text += "\n" + read(s).decode("utf-8")
    r = subprocess.run([C.NODE, "-e", text], capture_output=True, timeout=300)
    sys.stdout.write(r.stdout.decode("utf-8", "replace"))
    if r.returncode:
        sys.stderr.write(r.stderr.decode("utf-8", "replace"))
        return 1
    return 0


def main(argv=None):
    p = argparse.ArgumentParser(prog="classicc", description=__doc__)
    sub = p.add_subparsers(dest="command", required=True)
    q = sub.add_parser("compile", help="compile sources into one block of action code")
    q.add_argument("sources", nargs="+")
    q.add_argument("--swf-version", type=int, default=8)
    q.add_argument("--functions", type=int, choices=(1, 2), help="DefineFunction or DefineFunction2 (default: 2 from SWF 7)")
    q.add_argument("--codepage", default="cp1252", help="encoding of texts below SWF 6")
    q.add_argument("-o", "--output", required=True)
    q.add_argument("--listing", help="also write the disassembly here")
    q.set_defaults(func=cmd_compile)
    q = sub.add_parser("asm", help="assemble action text into action bytes")
    q.add_argument("input")
    q.add_argument("-o", "--output", required=True)
    q.set_defaults(func=cmd_asm)
    q = sub.add_parser("disasm", help="disassemble a movie's blocks or raw action bytes")
    q.add_argument("input")
    q.set_defaults(func=cmd_disasm)
    q = sub.add_parser("movie", help="write a movie from a JSON description")
    q.add_argument("description")
    q.add_argument("-o", "--output", required=True)
    q.set_defaults(func=cmd_movie)
    q = sub.add_parser("check", help="structural checks of a movie")
    q.add_argument("movie")
    q.set_defaults(func=cmd_check)
    q = sub.add_parser("node", help="run sources under node with the harness prelude")
    q.add_argument("sources", nargs="+")
    q.set_defaults(func=cmd_node)
    args = p.parse_args(argv)
    try:
        return args.func(args) or 0
    except (A.AsmError, C.CompileError, M.MovieError, S.SwfError, OSError, subprocess.TimeoutExpired) as e:
        sys.stderr.write("classicc %s: %s\n" % (args.command, e))
        return 1


if __name__ == "__main__":
    sys.exit(main())
