#!/usr/bin/env python3
"""Compares float PCM (f32le, interleaved) of our decoder with an oracle's.

    aac_compare.py OURS REF CHANNELS [--lag SAMPLES] [--scale S]

The oracle's samples are multiplied by S (32768 for ffmpeg's and faad's
float output on the [-1, 1] scale); ours are on the 16-bit scale already.
Ours[n] is compared with ref[n + lag]. Prints RMS and largest difference in
16-bit LSB and the accuracy level K (RMS below 2^-(K-1)/sqrt(12) of full
scale, i.e. 2^(16-K+... ) LSB); exits 1 when K < 16 or the largest
difference exceeds 2 LSB, unless --report-only.
"""
import argparse
import array
import math
import sys


def load(path):
    a = array.array("f")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    if sys.byteorder != "little":
        a.byteswap()
    return a


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ours")
    ap.add_argument("ref")
    ap.add_argument("channels", type=int)
    ap.add_argument("--lag", type=int, default=0)
    ap.add_argument("--scale", type=float, default=32768.0)
    ap.add_argument("--max-lsb", type=float, default=2.0)
    ap.add_argument("--min-k", type=int, default=16)
    ap.add_argument("--report-only", action="store_true")
    a = ap.parse_args()
    ours, ref = load(a.ours), load(a.ref)
    off = a.lag * a.channels
    n = min(len(ours), len(ref) - off)
    if n <= 0:
        print("no overlapping samples")
        return 1
    sq = 0.0
    peak = 0.0
    for i in range(n):
        d = ours[i] - ref[i + off] * a.scale
        sq += d * d
        peak = max(peak, abs(d))
    rms = math.sqrt(sq / n)
    # Level K: RMS of the difference below 2^-(K-1) / sqrt(12) of full scale
    # (full scale 2 = 65536 LSB), i.e. below 2^(16-K) / sqrt(12) LSB.
    k = 16 - math.log2(rms * math.sqrt(12)) if rms > 0 else 99
    k = int(math.floor(k))
    print(f"{a.ours}: {n // a.channels} samples x {a.channels}, RMS {rms:.5f} LSB, "
          f"max {peak:.4f} LSB, level K = {k}")
    if a.report_only:
        return 0
    return 0 if k >= a.min_k and peak <= a.max_lsb else 1


if __name__ == "__main__":
    sys.exit(main())
