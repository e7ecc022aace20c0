#!/usr/bin/env bash
# Test movies from independent producers, made at build time into $1:
#   ffmpeg's SWF muxer: a Sorenson video movie, a motion-JPEG movie (a
#   DefineBitsJPEG2, a placement and a removal per frame) and an MP3 sound
#   stream movie; a 100 x 50 PNG, a 120 x 30 GIF and a 10000 x 3000 JPEG;
#   an MP3 file (libmp3lame through ffmpeg; frames counted by ffprobe);
#   each movie also as "CWS" (Python's zlib) and "ZWS" (xz's LZMA-alone
#   output with only the container header rewritten around it).
# facts.txt records what the producers were told (size, rate, frames).
set -euo pipefail
out=$1
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

ff -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v flv1 "$out/video.swf"
ff -f lavfi -i testsrc=size=32x24:rate=5 -t 1 -c:v mjpeg -q:v 5 "$out/mjpeg.swf"
ff -f lavfi -i sine=frequency=440:sample_rate=22050 -t 1 -c:a libmp3lame -b:a 32k "$out/audio.swf"
ff -f lavfi -i color=c=red:size=100x50 -frames:v 1 "$out/image100x50.png"
ff -f lavfi -i testsrc=size=120x30 -frames:v 1 "$out/image120x30.gif"
ff -f lavfi -i color=c=blue:size=10000x3000 -frames:v 1 "$out/image10000x3000.jpg"
# An MP3 file behind an ID3 tag (the muxer writes one), without an
# information frame, so that every frame holds audio.
ff -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a libmp3lame -b:a 64k -write_xing 0 "$out/sound.mp3"
packets=$(ffprobe -v error -count_packets -select_streams a -show_entries stream=nb_read_packets \
  -of default=nw=1:nk=1 "$out/sound.mp3")

# The MP3 stream movie's samples, as ffprobe adds up its packets' durations.
streamsamples=$(ffprobe -v error -select_streams a -show_entries packet=duration -of csv=p=0 "$out/audio.swf" \
  | awk '{ n += $1 } END { print n }')
videopackets=$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets \
  -of default=nw=1:nk=1 "$out/video.swf")
cat > "$out/facts.txt" <<FACTS
video.swf width=64 height=48 rate=10 frames=10 headerframes=10 videopackets=$videopackets
mjpeg.swf width=32 height=24 rate=5 frames=5
sound.mp3 rate=44100 packets=$packets samplesperframe=1152
audio.swf streamsamples=$streamsamples
FACTS

for movie in video mjpeg audio; do
  /usr/bin/python3 - "$out/$movie.swf" "$out/$movie.cws" <<'PY'
import sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:3] == b'FWS'
open(sys.argv[2], 'wb').write(b'CWS' + data[3:8] + zlib.compress(data[8:], 9))
PY
  tail -c +9 "$out/$movie.swf" | xz --format=lzma --stdout > "$out/$movie.lzma"
  /usr/bin/python3 - "$out/$movie.swf" "$out/$movie.lzma" "$out/$movie.zws" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
alone = open(sys.argv[2], 'rb').read()
# LZMA-alone: 5 property bytes, u64 uncompressed size, then the stream.
props, stream = alone[:5], alone[13:]
version = max(data[3], 13)  # LZMA bodies need SWF 13 or later
open(sys.argv[3], 'wb').write(b'ZWS' + bytes([version]) + data[4:8]
                              + struct.pack('<I', len(stream)) + props + stream)
PY
  rm "$out/$movie.lzma"
done

# Bitmap references: every frame's JPEG of the motion-JPEG movie as djpeg
# decodes it (the tag's data after its id, without the empty marker pair
# that ffmpeg and older producers put first), and a photo-like JPEG written by
# cjpeg from an ImageMagick picture, with djpeg's decoding; and a PNG and a
# GIF from ImageMagick. They go beside the movies' folder, which is also the
# movie fuzz targets' seed corpus.
refs=$out-references
mkdir -p "$refs"
/usr/bin/python3 - "$out/mjpeg.swf" "$refs" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
nbits = data[8] >> 3
pos = 8 + (5 + 4 * nbits + 7) // 8 + 4
frame = 0
while pos < len(data):
    word, = struct.unpack_from('<H', data, pos)
    code, length = word >> 6, word & 0x3F
    pos += 2
    if length == 0x3F:
        length, = struct.unpack_from('<I', data, pos)
        pos += 4
    if code == 21:
        jpeg = data[pos + 2:pos + length]
        if jpeg[:4] in (b'\xff\xd9\xff\xd8', b'\xff\xd8\xff\xd9'):
            jpeg = jpeg[4:]
        open('%s/mjpeg-frame%d.jpg' % (sys.argv[2], frame), 'wb').write(jpeg)
        frame += 1
    if code == 0:
        break
    pos += length
open('%s/mjpeg-frames.txt' % sys.argv[2], 'w').write('%d\n' % frame)
PY
for f in "$refs"/mjpeg-frame*.jpg; do
  djpeg -ppm -outfile "${f%.jpg}.ppm" "$f"
done
convert -seed 5 -size 37x21 plasma:fractal "$refs/photo.ppm"
cjpeg -quality 80 -outfile "$refs/photo.jpg" "$refs/photo.ppm"
djpeg -ppm -outfile "$refs/photo-djpeg.ppm" "$refs/photo.jpg"
convert -size 23x17 gradient:red-blue "$refs/gradient.png"
convert -size 19x13 gradient:green-yellow -colors 16 "$refs/gradient.gif"
