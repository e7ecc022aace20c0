#!/usr/bin/python3
"""G.711 against ffmpeg: all 256 codes of each law decode to ffmpeg's
pcm_alaw and pcm_mulaw samples, and all 65,536 linear values encode to
ffmpeg's bytes except at G.711's decision levels next to a segment edge,
where ffmpeg's encoder picks the nearest reconstruction level and G.711's
decision levels pick the neighbouring code: there the two codes must be
neighbours with the value between their levels. The table prints how many
values differ. A missing oracle fails the test.

    g711_oracle.py TOOL
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def run(args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def main():
    tool = sys.argv[1]
    if not shutil.which("ffmpeg"):
        print("oracle ffmpeg is missing")
        return 1
    tmp = tempfile.mkdtemp()
    linear = os.path.join(tmp, "linear.s16")
    codes = os.path.join(tmp, "codes.bin")
    with open(linear, "wb") as f:
        f.write(struct.pack("<65536h", *range(-32768, 32768)))
    with open(codes, "wb") as f:
        f.write(bytes(range(256)))
    failures = 0
    for law, fmt in (("a", "alaw"), ("u", "mulaw")):
        ours = os.path.join(tmp, "ours")
        run([tool, "g711enc", law, linear, ours])
        ref = run(["ffmpeg", "-v", "error", "-f", "s16le", "-ar", "8000", "-ac", "1", "-i", linear,
                   "-c:a", "pcm_" + fmt, "-f", fmt, "-"])
        encoded = open(ours, "rb").read()
        run([tool, "g711dec", law, codes, ours])
        levels = struct.unpack("<256h", open(ours, "rb").read())
        ordered = sorted(set(levels))
        neighbours = 0
        far = 0
        for value, a, b in zip(range(-32768, 32768), encoded, ref):
            if a == b:
                continue
            la, lb = sorted((levels[a], levels[b]))
            adjacent = ordered.index(lb) - ordered.index(la) == 1
            if adjacent and la <= value <= lb:
                neighbours += 1
            else:
                far += 1
        far += abs(len(encoded) - len(ref))
        print(f"{fmt} encode: 65536 values, {neighbours} at a decision level next to ffmpeg's, {far} otherwise different")
        failures += far != 0
        ref = run(["ffmpeg", "-v", "error", "-f", fmt, "-ar", "8000", "-ac", "1", "-i", codes, "-f", "s16le", "-"])
        mine = open(ours, "rb").read()
        diff = sum(a != b for a, b in zip(struct.unpack(f"<{len(mine) // 2}h", mine),
                                          struct.unpack(f"<{len(ref) // 2}h", ref))) + abs(len(mine) - len(ref))
        print(f"{fmt} decode: 256 codes, {diff} differ")
        failures += diff != 0
    shutil.rmtree(tmp)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
