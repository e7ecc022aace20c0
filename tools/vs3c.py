#!/usr/bin/python3
"""VireoScript 3 build tool: compile libraries and programs to ABC, extract ABC
from SWF/SWC files, wrap ABC into a SWF movie, rename the native metadata and
dump ABC blocks. Run with --help for the commands."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from vs3 import abc as A            # noqa: E402
from vs3 import compiler as C       # noqa: E402
from vs3 import dump as D           # noqa: E402
from vs3.files import read, write   # noqa: E402
from vs3 import swf as S            # noqa: E402
from vs3 import writer as W         # noqa: E402


def cmd_library(args):
    libs = [read(p) for p in args.lib]
    data, log = C.compile_library(args.source, libs)
    if args.verbose:
        sys.stderr.write(log)
    write(args.output, data)


def cmd_program(args):
    libs = [read(p) for p in args.lib]
    blocks, log = C.compile_program(args.sources, libs)
    if args.verbose:
        sys.stderr.write(log)
    if args.output:
        if len(blocks) != 1:
            raise C.CompileError("%d blocks cannot go into one .abc file; use --swf" % len(blocks))
        write(args.output, blocks[0])
    if args.swf:
        names = [os.path.splitext(os.path.basename(s))[0] for s in args.sources]
        write(args.swf, S.wrap_movie(list(zip(names, blocks)), symbol_class=args.main or names[0]))


def cmd_extract(args):
    blocks = S.abc_blocks_of_file(read(args.input))
    if not blocks:
        raise S.SwfError("no ABC block in %s" % args.input)
    if args.index >= len(blocks):
        raise S.SwfError("%s has %d ABC blocks" % (args.input, len(blocks)))
    A.Abc(blocks[args.index][1])
    write(args.output, blocks[args.index][1])


def cmd_embed(args):
    from vs3 import gen as G
    data = read(args.abc)
    A.Abc(data)
    label = args.label or os.path.basename(args.abc)
    out = [G.HEADER_LINE.replace("vs3gen.py", "vs3c.py embed") % label,
           "#include <cstddef>\n#include <cstdint>\n\n",
           "namespace %s {\n\n" % args.namespace,
           "extern const uint8_t %s[] = {\n" % args.name,
           G.byte_rows(data),
           "};\nextern const size_t %sLength = sizeof %s;\n\n" % (args.name, args.name),
           "} // namespace %s\n" % args.namespace]
    write(args.output, "".join(out).encode())


def cmd_wrap(args):
    blocks = []
    for p in args.abc:
        data = read(p)
        A.Abc(data)
        blocks.append((os.path.splitext(os.path.basename(p))[0], data))
    write(args.output, S.wrap_movie(blocks, symbol_class=args.main))


def cmd_rename(args):
    write(args.output, C.rename_metadata(read(args.input)))


def cmd_suite(args):
    W.write_suite(args.directory)


def cmd_dump(args):
    data = read(args.input)
    if data[:3] in (b"FWS", b"CWS", b"ZWS") or data[:4] == b"PK\x03\x04":
        blocks = [b for _, b in S.abc_blocks_of_file(data)]
    else:
        blocks = [data]
    for i, b in enumerate(blocks):
        if len(blocks) > 1:
            sys.stdout.write("== block %d\n" % i)
        sys.stdout.write(D.dump(A.Abc(b)))


def main(argv=None):
    p = argparse.ArgumentParser(prog="vs3c", description=__doc__)
    sub = p.add_subparsers(dest="command", required=True)
    q = sub.add_parser("library", help="compile a library's top source file to one ABC block")
    q.add_argument("source")
    q.add_argument("-o", "--output", required=True)
    q.add_argument("--lib", action="append", default=[], help="ABC block of a library it builds on")
    q.add_argument("-v", "--verbose", action="store_true")
    q.set_defaults(func=cmd_library)
    q = sub.add_parser("program", help="compile program sources against libraries")
    q.add_argument("sources", nargs="+")
    q.add_argument("--lib", action="append", default=[], required=True)
    q.add_argument("-o", "--output", help="the ABC block (one source file only)")
    q.add_argument("--swf", help="a movie with the blocks, and SymbolClass naming the main class")
    q.add_argument("--main", help="main class (default: the first source file's name)")
    q.add_argument("-v", "--verbose", action="store_true")
    q.set_defaults(func=cmd_program)
    q = sub.add_parser("extract", help="the ABC block of a SWF movie or SWC library")
    q.add_argument("input")
    q.add_argument("-o", "--output", required=True)
    q.add_argument("--index", type=int, default=0)
    q.set_defaults(func=cmd_extract)
    q = sub.add_parser("embed", help="a C++ file holding an ABC block's bytes as a constant array")
    q.add_argument("abc")
    q.add_argument("--name", required=True, help="the array's name; NAMELength holds its size")
    q.add_argument("--namespace", default="tervinx")
    q.add_argument("--label", help="how the header line names the block (default: its file name)")
    q.add_argument("-o", "--output", required=True)
    q.set_defaults(func=cmd_embed)
    q = sub.add_parser("wrap", help="a SWF movie of ABC blocks (DoABC and SymbolClass)")
    q.add_argument("abc", nargs="+")
    q.add_argument("-o", "--output", required=True)
    q.add_argument("--main", help="class bound to the main timeline")
    q.set_defaults(func=cmd_wrap)
    q = sub.add_parser("rename", help="rename the Native metadata of a block to native")
    q.add_argument("input")
    q.add_argument("-o", "--output", required=True)
    q.set_defaults(func=cmd_rename)
    q = sub.add_parser("suite", help="write the defective-block suite (<name>.<error id>.abc) into a folder")
    q.add_argument("directory")
    q.set_defaults(func=cmd_suite)
    q = sub.add_parser("dump", help="text dump of an ABC block (or of the blocks of a SWF/SWC)")
    q.add_argument("input")
    q.set_defaults(func=cmd_dump)
    args = p.parse_args(argv)
    try:
        args.func(args)
    except (A.AbcError, S.SwfError, C.CompileError, OSError) as e:
        sys.stderr.write("vs3c %s: %s\n" % (args.command, e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
