#!/usr/bin/python3
"""Speex against ffmpeg's libspeex decoder (the same library, perceptual
enhancement on): ffmpeg's libspeex encoder makes wideband 16 kHz streams at
qualities 0 to 10 with 1 to 8 frames per packet, in FLV; our decompressor,
fed the audio tag bodies, must give ffmpeg's samples. FLV carries only
wideband Speex, so narrowband streams are not made. A missing oracle fails
the test. With --i386 our side runs Debian's i386 build of the library,
whose floating point differs from the x86-64 build ffmpeg uses: there the
samples must agree within 128 LSB with the difference 55 dB below the signal
(runs under load have shown 84 LSB at 61 dB on some streams, where most
agree within 4).

    speex_oracle.py TOOL [--i386]
"""
import os

import numpy as np
import shutil
import subprocess
import sys
import tempfile


def run(args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def main():
    tool = sys.argv[1]
    tolerant = "--i386" in sys.argv[2:]
    for oracle in ("ffmpeg", "espeak-ng", "sox"):
        if not shutil.which(oracle):
            print(f"oracle {oracle} is missing")
            return 1
    tmp = tempfile.mkdtemp()
    speech = os.path.join(tmp, "speech.wav")
    run(["espeak-ng", "-w", os.path.join(tmp, "raw.wav"), "Speex carries the voice of a stream."])
    run(["sox", os.path.join(tmp, "raw.wav"), "-r", "16000", "-c", "1", "-b", "16", speech])
    failures = 0
    for quality in range(11):
        for frames in (1, 3, 8):
            flv = os.path.join(tmp, f"q{quality}-f{frames}.flv")
            run(["ffmpeg", "-v", "error", "-y", "-i", speech, "-c:a", "libspeex", "-ar", "16000",
                 "-cbr_quality", str(quality), "-frames_per_packet", str(frames), flv])
            ours = os.path.join(tmp, "o.s16")
            run([tool, "flv", flv, ours])
            ref = run(["ffmpeg", "-v", "error", "-c:a", "libspeex", "-i", flv, "-f", "s16le", "-"])
            mine = open(ours, "rb").read()
            same = mine == ref
            verdict = "identical" if same else f"DIFFERENT (ours {len(mine) // 2})"
            if not same and tolerant and len(mine) == len(ref):
                a = np.frombuffer(mine, dtype=np.int16).astype(np.float64)
                b = np.frombuffer(ref, dtype=np.int16).astype(np.float64)
                d = a - b
                snr = 10 * np.log10(np.sum(b * b) / max(np.sum(d * d), 1e-9))
                same = np.max(np.abs(d)) <= 128 and snr >= 55
                verdict = f"max difference {np.max(np.abs(d)):.0f}, {snr:.1f} dB below" + ("" if same else " FAIL")
            print(f"quality {quality:2d}, {frames} frames per packet: {len(ref) // 2:6d} samples {verdict}")
            failures += not same
    shutil.rmtree(tmp)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
