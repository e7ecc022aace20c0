#!/usr/bin/python3
"""Nellymoser in both directions against ffmpeg.

ffmpeg's nellymoser encoder at 8, 16, 22.05 and 44.1 kHz in FLV is decoded
by our decoder and by ffmpeg's; our encoder's blocks, in FLV, are decoded by
ffmpeg's decoder and by ours. Both decoders fill coefficients that get no
bits with random signs, so each decoding is compared with the source signal
instead, by SNR and by segmental SNR over 256-sample blocks (at the best
alignment): on the same stream our figures must be within 0.5 dB of
ffmpeg's, and ffmpeg's decoding of our stream within 1 dB of its decoding of
its own encoder's stream. Prints all the figures. A missing oracle fails the
test.

    nellymoser_oracle.py TOOL
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np


def run(args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def figures(decoded, source):
    """SNR and segmental SNR in dB at the lag (0..1024) that fits best."""
    best = None
    for lag in range(0, 1025):
        n = min(len(source), len(decoded) - lag)
        if n < 2048:
            break
        d = decoded[lag:lag + n]
        s = source[:n]
        err = np.sum((d - s) ** 2)
        if best is None or err < best[0]:
            best = (err, lag, n)
    _, lag, n = best
    d = decoded[lag:lag + n]
    s = source[:n]
    snr = 10 * np.log10(np.sum(s * s) / max(np.sum((d - s) ** 2), 1e-9))
    segs = []
    for i in range(0, n - 256, 256):
        ps = np.sum(s[i:i + 256] ** 2)
        pe = np.sum((d[i:i + 256] - s[i:i + 256]) ** 2)
        if ps > 0:
            segs.append(10 * np.log10(ps / max(pe, 1e-9)))
    return snr, float(np.mean(segs)), lag


def main():
    tool = sys.argv[1]
    for oracle in ("ffmpeg", "sox", "espeak-ng"):
        if not shutil.which(oracle):
            print(f"oracle {oracle} is missing")
            return 1
    tmp = tempfile.mkdtemp()
    run(["espeak-ng", "-w", os.path.join(tmp, "speech.wav"), "Nellymoser codes this sentence in blocks."])
    failures = 0
    print(f"{'rate':>6} {'stream':>8} {'decoder':>8} {'SNR':>7} {'segSNR':>7}")
    for rate in (8000, 16000, 22050, 44100):
        src = os.path.join(tmp, f"src{rate}.wav")
        run(["sox", os.path.join(tmp, "speech.wav"), "-r", str(rate), "-c", "1", "-b", "16", src])
        raw = os.path.join(tmp, f"src{rate}.s16")
        run(["sox", src, "-t", "raw", "-e", "signed", "-b", "16", raw])
        source = np.fromfile(raw, dtype=np.int16).astype(np.float64)
        theirs = os.path.join(tmp, f"ffmpeg{rate}.flv")
        run(["ffmpeg", "-v", "error", "-y", "-i", src, "-c:a", "nellymoser", theirs])
        ours_flv = os.path.join(tmp, f"ours{rate}.flv")
        run([tool, "nellyenc", raw, str(rate), ours_flv])
        table = {}
        for stream, path in (("ffmpeg", theirs), ("ours", ours_flv)):
            out = os.path.join(tmp, "o.s16")
            run([tool, "flv", path, out])
            mine = np.fromfile(out, dtype=np.int16).astype(np.float64)
            ref = np.frombuffer(run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"]),
                                dtype=np.int16).astype(np.float64)
            for decoder, decoded in (("ours", mine), ("ffmpeg", ref)):
                snr, seg, lag = figures(decoded, source)
                table[(stream, decoder)] = (snr, seg)
                print(f"{rate:6d} {stream:>8} {decoder:>8} {snr:7.2f} {seg:7.2f}")
        for stream in ("ffmpeg", "ours"):
            for k in (0, 1):
                if abs(table[(stream, "ours")][k] - table[(stream, "ffmpeg")][k]) > 0.5:
                    print(f"FAIL {rate}: our decoder differs from ffmpeg's on the {stream} stream by more than 0.5 dB")
                    failures += 1
        for k in (0, 1):
            if table[("ffmpeg", "ffmpeg")][k] - table[("ours", "ffmpeg")][k] > 1.0:
                print(f"FAIL {rate}: ffmpeg decodes our stream more than 1 dB worse than its own")
                failures += 1
    shutil.rmtree(tmp)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
