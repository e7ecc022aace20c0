#!/usr/bin/python3
"""Our MP3 decoding of every corpus file, and of the written stream that uses
every codeword (escapes up to 15 + 2^13 - 1 included, which take the power
function rather than the table), byte for byte, against committed SHA-256
digests of the 16-bit output and of the float tap. Both word sizes run this
test against the same digests, so x86-64 and i386 must produce identical
bytes.

    mp3_digests.py TOOL CORPUS_DIR DIGESTS [--write]
"""
import hashlib
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mp3_fixtures  # noqa: E402


def main():
    tool, corpus, digests = sys.argv[1:4]
    write = "--write" in sys.argv[4:]
    tmp = tempfile.mkdtemp()
    s16, f32 = os.path.join(tmp, "o.s16"), os.path.join(tmp, "o.f32")
    codewords = os.path.join(tmp, "every-codeword.mp3")
    mp3_fixtures.write(codewords, mp3_fixtures.every_codeword(random.Random(7)))
    paths = [os.path.join(corpus, n) for n in sorted(os.listdir(corpus)) if n.endswith(".mp3")] + [codewords]
    lines = []
    for path in paths:
        name = os.path.basename(path)
        subprocess.run([tool, "mp3", path, s16, f32], check=True, capture_output=True)
        sums = [hashlib.sha256(open(p, "rb").read()).hexdigest() for p in (s16, f32)]
        lines.append(f"{name} {sums[0]} {sums[1]}")
    for path in (s16, f32, codewords):
        os.remove(path)
    os.rmdir(tmp)
    if write:
        with open(digests, "w") as f:
            f.write("\n".join(lines) + "\n")
        return 0
    with open(digests) as f:
        expected = f.read().split("\n")[:-1]
    if lines != expected:
        for ours, theirs in zip(lines, expected):
            if ours != theirs:
                print(f"FAIL {ours.split()[0]}: output differs from the committed digests")
        if len(lines) != len(expected):
            print(f"FAIL {len(lines)} streams, {len(expected)} digests")
        return 1
    print(f"{len(lines)} streams decode to the committed bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
