#!/usr/bin/python3
"""Compares our MP3 decoding of the corpus with ffmpeg's mp3float decoder.

For each file: the float tap against ISO/IEC 11172-4's "full accuracy" class
(RMS of the difference below 2^-15/sqrt(12) of full scale, largest difference
at most 2^-14), the 16-bit product output (largest difference at most 2 LSB,
RMS below 2^-11/sqrt(12)), the sample count against ffprobe's frame count,
pushing in random chunks against pushing whole, and the header walk against
ffprobe's packets. Where ffmpeg and we disagree, mpg123 decides. Samples where
the reference clips are left out. Prints a table of per-file figures. A
missing oracle fails the test.

Frames written here cover what no encoder writes: MPEG-1 intensity stereo
at positions 0 to 7 (the marker), decoded against ffmpeg the same way, and
Layer I frames of silence at every bitrate index, padded and not, which the
header walk must step through as ffprobe does (the decoder skips them).

    mp3_oracle.py TOOL CORPUS_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

FULL_RMS = 1.0 / np.sqrt(12.0)          # 2^-15/sqrt(12) of full scale, in LSB
FULL_MAX = 2.0                          # 2^-14 of full scale, in LSB
LIMITED_RMS = 16.0 / np.sqrt(12.0)      # 2^-11/sqrt(12), in LSB


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def ffprobe_packets(path):
    out = run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_packets",
               "-show_entries", "packet=pos,size", "-of", "csv=p=0", path]).stdout.decode()
    packets = []
    for line in out.splitlines():
        if not line.strip():
            continue
        size, pos = line.split(",")[:2]
        packets.append((int(pos), int(size)))
    return packets


def ffprobe_stream(path):
    out = run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
               "stream=channels,sample_rate", "-of", "default=nw=1", path]).stdout.decode().strip()
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["channels"]), int(values["sample_rate"])


def figures(ours, ref):
    keep = np.abs(ref) < 32767.0
    d = (ours - ref)[keep]
    if d.size == 0:
        return 0.0, 0.0
    return float(np.sqrt(np.mean(d * d))), float(np.max(np.abs(d)))


def iso_class(rms, peak):
    if rms < FULL_RMS and peak <= FULL_MAX:
        return "full"
    if rms < LIMITED_RMS:
        return "limited"
    return "none"


def intensity_stream(position):
    """Three MPEG-1 joint-stereo frames with intensity on: 16 lines of +-1 in
    the left channel (table 1), none in the right, whose scalefactors (the
    intensity positions) are `position` in bands 0 to 10."""
    bits = []

    def put(value, n):
        bits.extend((value >> i) & 1 for i in range(n - 1, -1, -1))

    put(0xFFFB9050, 32)
    put(0, 9 + 3 + 8)  # main_data_begin, private bits, scfsi
    for _ in range(2):
        for ch in range(2):
            put(40 if ch == 0 else 64, 12)  # part2_3_length
            put(8 if ch == 0 else 0, 9)      # big_values
            put(180, 8)                      # global_gain
            put(0 if ch == 0 else 14, 4)     # scalefac_compress
            put(0, 1)                        # no window switching
            put((1 << 10) | (1 << 5) | 1, 15)  # table_select 1, 1, 1
            put(7, 4)
            put(7, 3)
            put(0, 3)
    for _ in range(2):
        put(0, 5 * 8)  # eight pairs (1, 1), positive
        for band in range(21):
            put(position if band < 11 else 0, 4 if band < 11 else 2)
    bits += [0] * (417 * 8 - len(bits))
    frame = bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
    return frame * 3


LAYER1_KBPS = [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448]


def layer1_silence():
    frames = b""
    for index in range(1, 15):
        for padding in (0, 1):
            header = 0xFFFF0000 | (index << 12) | (padding << 9) | 0xC0  # 44.1 kHz, one channel
            size = (12 * LAYER1_KBPS[index] * 1000 // 44100 + padding) * 4
            frames += header.to_bytes(4, "big") + bytes(size - 4)
    return frames


def main():
    tool, corpus = sys.argv[1], sys.argv[2]
    for oracle in ("ffmpeg", "ffprobe", "mpg123"):
        if not shutil.which(oracle):
            print(f"oracle {oracle} is missing")
            return 1
    tmp = tempfile.mkdtemp()
    failures = []
    print(f"{'file':28} {'frames':>6} {'tap rms':>8} {'tap max':>8} {'class':>7} "
          f"{'s16 rms':>8} {'s16 max':>8} {'class':>7}")
    for name in sorted(os.listdir(corpus)):
        path = os.path.join(corpus, name)
        packets = ffprobe_packets(path)
        walk = run([tool, "walk", path]).stdout.decode().split("\n")
        walked = [tuple(int(v) for v in l.split()[1:3]) for l in walk if l.startswith("frame")]
        info_frame = name.endswith("-info.mp3")
        if walked[1 if info_frame else 0:] != packets:
            failures.append(f"{name}: header walk differs from ffprobe's packets")
        if name.endswith(".mp2"):
            # Layer II: walked above; the Layer III decoder never synchronises.
            out = run([tool, "mp3", path, os.path.join(tmp, "o.s16")]).stdout.decode()
            if not out.startswith("frames 0 "):
                failures.append(f"{name}: a Layer II stream produced frames: {out.strip()}")
            continue

        channels, rate = ffprobe_stream(path)
        spf = 1152 if rate >= 32000 else 576
        s16 = os.path.join(tmp, "o.s16")
        f32 = os.path.join(tmp, "o.f32")
        run([tool, "mp3", path, s16, f32])
        ours_f = np.fromfile(f32, dtype=np.float32).astype(np.float64)
        ours_i = np.fromfile(s16, dtype=np.int16).astype(np.float64)
        # The reference keeps the encoder delay (no gapless trimming).
        ref = np.frombuffer(run(["ffmpeg", "-v", "error", "-flags2", "+skip_manual", "-c:a", "mp3float",
                                 "-i", path, "-f", "f32le", "-"]).stdout, dtype=np.float32).astype(np.float64) * 32768.0
        frames = len(packets)
        expected = frames * spf * channels
        if info_frame:
            # We decode the Info frame (silence); ffmpeg drops it.
            lead = spf * channels
            if np.any(ours_i[:lead] != 0):
                failures.append(f"{name}: the Info frame did not decode to silence")
            ours_f, ours_i = ours_f[lead:], ours_i[lead:]
        if ours_i.size != expected or ref.size != expected:
            failures.append(f"{name}: {ours_i.size} samples, ffprobe frames give {expected}, ffmpeg {ref.size}")
            continue
        tap = figures(ours_f, ref)
        pcm = figures(ours_i, ref)
        tap_class, pcm_class = iso_class(*tap), iso_class(*pcm)
        print(f"{name:28} {frames:6d} {tap[0]:8.4f} {tap[1]:8.4f} {tap_class:>7} "
              f"{pcm[0]:8.4f} {pcm[1]:8.4f} {pcm_class:>7}")
        if tap_class != "full" or pcm[1] > 2.0 or pcm[0] >= LIMITED_RMS:
            # mpg123 decides where ffmpeg and we disagree.
            alt = np.frombuffer(run(["mpg123", "-q", "--no-gapless", "-e", "f32", "-s", path]).stdout,
                                dtype=np.float32).astype(np.float64) * 32768.0
            if alt.size != ours_f.size:
                failures.append(f"{name}: outside the limits against ffmpeg; mpg123 gives {alt.size} samples")
            else:
                alt_tap, alt_pcm = figures(ours_f, alt), figures(ours_i, alt)
                print(f"{'  against mpg123':28} {'':6} {alt_tap[0]:8.4f} {alt_tap[1]:8.4f} {iso_class(*alt_tap):>7} "
                      f"{alt_pcm[0]:8.4f} {alt_pcm[1]:8.4f} {iso_class(*alt_pcm):>7}")
                if iso_class(*alt_tap) != "full" or alt_pcm[1] > 2.0 or alt_pcm[0] >= LIMITED_RMS:
                    failures.append(f"{name}: outside the accuracy limits against ffmpeg and mpg123")
                else:
                    print(f"  {name}: ffmpeg disagrees; mpg123 decides for our decoding")

        # Random chunks of 1 byte to 8 KB give the same PCM.
        chunked = os.path.join(tmp, "c.s16")
        run([tool, "mp3", path, chunked, os.path.join(tmp, "c.f32"), "12345"])
        whole = np.fromfile(s16, dtype=np.int16)
        if not np.array_equal(np.fromfile(chunked, dtype=np.int16), whole):
            failures.append(f"{name}: pushing in chunks changed the output")

        # The sample count of the sound records equals the frames' samples.
        counted = float([l for l in walk if l.startswith("samples")][0].split()[1])
        walked_samples = (frames + (1 if info_frame else 0)) * spf
        if abs(counted - walked_samples) > 1e-3 * walked_samples:
            failures.append(f"{name}: sample count {counted}, frames give {walked_samples}")

    path = os.path.join(tmp, "layer1.mp1")
    with open(path, "wb") as f:
        f.write(layer1_silence())
    walk = run([tool, "walk", path]).stdout.decode().split("\n")
    walked = [tuple(int(v) for v in l.split()[1:3]) for l in walk if l.startswith("frame")]
    if walked != ffprobe_packets(path) or len(walked) != 28:
        failures.append("Layer I silence: header walk differs from ffprobe's packets")
    if not run([tool, "mp3", path, os.path.join(tmp, "o.s16")]).stdout.decode().startswith("frames 0 "):
        failures.append("Layer I silence: the Layer III decoder produced frames")
    print(f"{'layer I silence':28} {len(walked):6d} frames walked as ffprobe does")

    for position in range(8):
        path = os.path.join(tmp, f"intensity-{position}.mp3")
        with open(path, "wb") as f:
            f.write(intensity_stream(position))
        f32 = os.path.join(tmp, "o.f32")
        run([tool, "mp3", path, os.path.join(tmp, "o.s16"), f32])
        ours_f = np.fromfile(f32, dtype=np.float32).astype(np.float64)
        ref = np.frombuffer(run(["ffmpeg", "-v", "error", "-flags2", "+skip_manual", "-c:a", "mp3float",
                                 "-i", path, "-f", "f32le", "-"]).stdout, dtype=np.float32).astype(np.float64) * 32768.0
        if ours_f.size != ref.size:
            failures.append(f"intensity position {position}: {ours_f.size} samples, ffmpeg {ref.size}")
            continue
        tap = figures(ours_f, ref)
        print(f"{'intensity position ' + str(position):28} {3:6d} {tap[0]:8.4f} {tap[1]:8.4f} {iso_class(*tap):>7}")
        if iso_class(*tap) != "full":
            failures.append(f"intensity position {position}: outside the accuracy limits")

    shutil.rmtree(tmp)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
