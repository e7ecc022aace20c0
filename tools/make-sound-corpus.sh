#!/usr/bin/env bash
# Builds the small encoded corpus of the sound decoder tests from signals
# made with sox and espeak-ng, encoded by lame, ffmpeg (shine, mp2) and
# written into media/tests/corpus/. The files are committed; the tests decode
# them with the oracles at test time. Signals are short to keep the suite fast.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$repo/media/tests/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
rm -f "$out"/*.mp3 "$out"/*.mp2

# Signals (44.1 kHz stereo unless said otherwise).
# The -20 dBFS sine sweep from 20 Hz to 10 kHz of the compliance test.
sox -n -r 44100 -c 2 -b 16 "$tmp/sweep.wav" synth 2 sine 20-10000 vol -20dB
sox -n -r 44100 -c 2 -b 16 "$tmp/pink.wav" synth 1 pinknoise vol -10dB
# Impulse trains and castanet-like bursts make encoders switch to short blocks.
sox -n -r 44100 -c 1 -b 16 "$tmp/click.wav" synth 0.05 whitenoise fade q 0 0.05 0.045 pad 0 0.2 repeat 4 vol -3dB
sox "$tmp/click.wav" -c 2 "$tmp/castanets.wav"
# Full-scale square waves clip.
sox -n -r 44100 -c 2 -b 16 "$tmp/square.wav" synth 1 square 440
sox -n -r 44100 -c 2 -b 16 "$tmp/silence.wav" trim 0 1
# Independent channels (two tones) and correlated ones (one tone, delayed).
sox -n -r 44100 -c 2 -b 16 "$tmp/independent.wav" synth 1 sine 300 sine 1700 vol -6dB
sox -n -r 44100 -c 1 -b 16 "$tmp/tone.wav" synth 1 sine 440 vol -6dB
sox -n -r 44100 -c 1 -b 16 "$tmp/tone1k.wav" synth 1 sine 1000 vol -6dB
sox -M "$tmp/tone.wav" "$tmp/tone.wav" "$tmp/correlated.wav" remix 1 2 delay 0 0.0005
espeak-ng -w "$tmp/speech0.wav" "Sound codecs decode this sentence."
sox "$tmp/speech0.wav" -r 22050 -c 1 -b 16 "$tmp/speech.wav"

lame_file() { # name, input, lame options...
  local name=$1 input=$2; shift 2
  lame --quiet -t "$@" "$tmp/$input" "$out/$name.mp3"
}
lame_file sweep-128-stereo sweep.wav -b 128 -m s
lame_file sweep-320-joint sweep.wav -b 320 -m j
lame_file sweep-v2 sweep.wav -V 2
lame_file sweep-mono-crc sweep.wav -b 64 -m m -p
lame_file pink-v0 pink.wav -V 0
lame_file pink-abr pink.wav --abr 96
lame_file pink-nores-dual pink.wav -b 192 -m d --nores
lame_file castanets-128 castanets.wav -b 128
lame_file square-192 square.wav -b 192
lame_file silence-32 silence.wav -b 32
lame_file independent-v4 independent.wav -V 4
lame_file correlated-joint correlated.wav -b 96 -m j
lame_file speech-mpeg2-mono speech.wav -b 32 -m m
lame_file tone1k-mono tone1k.wav -b 128 -m m
lame_file sweep-mpeg2-24k sweep.wav --resample 24 -b 64
lame_file sweep-mpeg2-16k sweep.wav --resample 16 -b 48
lame_file sweep-mpeg25-8k sweep.wav --resample 8 -b 16 -m m
lame_file sweep-mpeg25-11k sweep.wav --resample 11.025 -b 32
lame_file sweep-mpeg25-12k sweep.wav --resample 12 -b 24
lame_file sweep-mpeg1-32k sweep.wav --resample 32 -b 96
lame_file sweep-mpeg1-48k sweep.wav --resample 48 -b 160
# With the Info frame lame writes by default (no -t).
lame --quiet -b 128 "$tmp/sweep.wav" "$out/sweep-info.mp3"
# shine, a second independent encoder.
for rate in 32000 44100 48000; do
  ffmpeg -v error -y -i "$tmp/sweep.wav" -ar $rate -c:a libshine -b:a 128k -write_xing 0 "$out/shine-$rate.mp3"
done
# Layer II (ffmpeg's mp2), which the header walk steps over.
ffmpeg -v error -y -i "$tmp/sweep.wav" -c:a mp2 -b:a 192k -f mp2 "$out/sweep-layer2.mp2"
