#!/usr/bin/python3
"""SWF ADPCM against ffmpeg's adpcm_swf decoder, bit for bit.

Two kinds of FLV streams: ffmpeg's adpcm_swf encoder (4-bit codes, mono and
stereo, at 11025, 22050 and 44100 Hz; it refuses 5512), and fixtures written
here with 2-, 3-, 4- and 5-bit codes: random code bits, initial samples and
step indices at every rate. Our decompressor, fed the audio tag bodies, must
give exactly ffmpeg's decoding. A missing oracle fails the test.

    adpcm_oracle.py TOOL
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile


def run(args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def flv(tags):
    out = bytearray(b"FLV\x01\x04" + struct.pack(">I", 9) + struct.pack(">I", 0))
    for i, body in enumerate(tags):
        ts = i * 100
        out += bytes([8]) + len(body).to_bytes(3, "big") + (ts & 0xFFFFFF).to_bytes(3, "big") + bytes([ts >> 24])
        out += b"\x00\x00\x00" + body + struct.pack(">I", 11 + len(body))
    return bytes(out)


def fixture(rng, code_bits, rate_index, stereo):
    tags = []
    for _ in range(4):
        data = bytearray(rng.getrandbits(8) for _ in range(rng.randint(300, 6000)))
        data[0] = ((code_bits - 2) << 6) | (data[0] & 0x3F)
        tags.append(bytes([0x10 | (rate_index << 2) | 0x2 | stereo]) + bytes(data))
    return flv(tags)


def main():
    tool = sys.argv[1]
    for oracle in ("ffmpeg", "sox"):
        if not shutil.which(oracle):
            print(f"oracle {oracle} is missing")
            return 1
    tmp = tempfile.mkdtemp()
    cases = []
    src = os.path.join(tmp, "src.wav")
    run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth", "0.5", "pinknoise",
         "synth", "0.5", "sine", "amod", "30-8000", "vol", "-3dB"])
    for rate in (11025, 22050, 44100):
        for channels in (1, 2):
            path = os.path.join(tmp, f"ffmpeg-{rate}-{channels}.flv")
            run(["ffmpeg", "-v", "error", "-y", "-i", src, "-ar", str(rate), "-ac", str(channels),
                 "-c:a", "adpcm_swf", path])
            cases.append(path)
    rng = random.Random(25)
    for code_bits in (2, 3, 4, 5):
        for rate_index in range(4):
            for stereo in (0, 1):
                path = os.path.join(tmp, f"fixture-{code_bits}bit-{rate_index}-{stereo}.flv")
                with open(path, "wb") as f:
                    f.write(fixture(rng, code_bits, rate_index, stereo))
                cases.append(path)
    failures = 0
    for path in cases:
        ours = os.path.join(tmp, "o.s16")
        run([tool, "flv", path, ours])
        ref = run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", "-"])
        with open(ours, "rb") as f:
            mine = f.read()
        same = mine == ref
        print(f"{os.path.basename(path):28} {len(ref) // 2:8d} samples  {'identical' if same else 'DIFFERENT'}")
        if not same:
            failures += 1
            print(f"   ours {len(mine) // 2} samples")
    shutil.rmtree(tmp)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
