#!/usr/bin/python3
"""Wraps an ABC block into the three kinds of movie the runner reads: NAME.fws.swf
(tools/vs3's movie writer), and NAME.cws.swf and NAME.zws.swf, the same movie
compressed by Python's zlib and lzma modules.

  make_movies.py OUTDIR BLOCK.abc [MAINCLASS]
With MAINCLASS the movies' SymbolClass binds it to the main timeline."""

import lzma
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))

from vs3 import swf as S  # noqa: E402


def main():
    outdir, block = sys.argv[1:3]
    main_class = sys.argv[3] if len(sys.argv) > 3 else None
    name = os.path.splitext(os.path.basename(block))[0]
    with open(block, "rb") as f:
        abc = f.read()
    fws = S.wrap_movie([(name, abc)], symbol_class=main_class)
    version, length, body = fws[3], struct.unpack("<I", fws[4:8])[0], fws[8:]
    cws = b"CWS" + bytes([version]) + struct.pack("<I", length) + zlib.compress(body)
    alone = lzma.compress(body, format=lzma.FORMAT_ALONE)
    props, data = alone[:5], alone[13:]
    zws = b"ZWS" + bytes([version]) + struct.pack("<I", length) + struct.pack("<I", len(data)) + props + data
    os.makedirs(outdir, exist_ok=True)
    for kind, movie in (("fws", fws), ("cws", cws), ("zws", zws)):
        with open(os.path.join(outdir, "%s.%s.swf" % (name, kind)), "wb") as f:
            f.write(movie)
    return 0


if __name__ == "__main__":
    sys.exit(main())
