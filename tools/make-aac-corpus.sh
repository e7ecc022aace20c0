#!/usr/bin/env bash
# Makes the AAC test corpus (media/aac/tests/corpus/) with ffmpeg's native
# AAC encoder: short streams at every sampling rate, mono, stereo and 5.1
# (also with a program config element), 16 to 320 kbit/s, Main profile with
# prediction, noise substitution on, one stream re-wrapped as FLV (raw
# access units after an AudioSpecificConfig), and 1 kHz tones as FLV. The signal has noise bursts so
# that the encoder switches to eight short windows. The encoded files are
# committed; the oracles decode them at test time.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$repo/media/aac/tests/corpus
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -loglevel error -y -bitexact "$@"; }

ff -f lavfi -i "aevalsrc='if(lt(mod(t,0.25),0.02),0.8*(random(0)-0.5),0)+0.3*sin(2*PI*440*t)+0.1*sin(2*PI*3000*t)':s=48000:d=0.6" \
  -ac 1 "$tmp/src.wav"
ff -i "$tmp/src.wav" -filter_complex \
  "[0]asplit=6[a][b][c][d][e][f];[b]adelay=10[b2];[c]highpass=f=2000[c2];[d]lowpass=f=200[d2];[e]volume=0.5[e2];[f]adelay=30[f2];[a][b2][c2][d2][e2][f2]join=inputs=6:channel_layout=5.1" \
  "$tmp/src6.wav"

aac() { local name=$1; shift; ff "$@" -c:a aac -f adts "$out/$name.aac"; }
for rate in 8000 11025 12000 16000 22050 24000 32000 44100 48000 64000 88200 96000; do
  aac "lc_${rate}" -i "$tmp/src.wav" -ar $rate -ac 2 -b:a 64k -aac_pns 0
done
aac lc_mono_16k -i "$tmp/src.wav" -ac 1 -b:a 16k -aac_pns 0
aac lc_stereo_320k -i "$tmp/src.wav" -ac 2 -b:a 320k -aac_pns 0
aac lc_51 -i "$tmp/src6.wav" -b:a 256k -aac_pns 0
aac lc_51_pce -i "$tmp/src6.wav" -b:a 256k -aac_pns 0 -aac_pce 1
aac main_pred -i "$tmp/src.wav" -ac 2 -b:a 128k -profile:a aac_main -aac_pred 1 -aac_pns 0
aac lc_pns -i "$tmp/src.wav" -ac 2 -b:a 48k
ff -i "$out/lc_44100.aac" -c copy -f flv "$out/lc_44100.flv"
# A 1 kHz tone at half of full scale as FLV (the sound decompressor's input).
for spec in 48000:2 44100:1 22050:2 8000:1; do
  rate=${spec%:*} channels=${spec#*:}
  ff -f lavfi -i "aevalsrc='0.5*sin(2*PI*1000*t)':s=$rate:d=1" -ac $channels -c:a aac -b:a 128k -aac_pns 0 \
    -f flv "$out/tone_${rate}_${channels}ch.flv"
done
# SBR streams: a mono LC core at 16, 22.05 and 24 kHz with SBR payloads from
# the SBR test tool (built in build/x64 or $SBR_STREAM_TOOL); the payloads
# are logged beside each stream.
tool=${SBR_STREAM_TOOL:-$repo/build/x64/media/aac/sbr_stream_tool}
sbr() { # name, core rate, seed, options
  ff -i "$tmp/src.wav" -ar "$2" -ac 1 -b:a 32k -aac_pns 0 -c:a aac -f adts "$tmp/core.aac"
  "$tool" "$tmp/core.aac" "$out/$1.aac" "$3" "$out/$1.log" "$4"
}
sbr sbr_plain_22050 22050 3 "plain"
sbr sbr_grid_24000 24000 3 "plain grid values"
sbr sbr_invf_16000 16000 3 "plain invf"
sbr sbr_limiter_22050 22050 5 "plain limiter values smooth interp0"
sbr sbr_noise_22050 22050 3 "plain grid noise values"
sbr sbr_random_22050 22050 1 ""
sbr sbr_random_24000 24000 6 "nosines oneheader fixfix"
sbr sbr_linear_22050 22050 3 "plain linear start10 values"
sbr sbr_limiter_end_22050 22050 3 "plain linear start=2 stop=14 alter=1 limbands=1 values"
sbr ps_plain_22050 22050 3 "plain ps"
sbr ps_grid_24000 24000 7 "plain grid values ps"
sbr ps_random_24000 24000 4 "ps"
ls -l "$out"
