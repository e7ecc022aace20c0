#pragma once

// Finding MPEG audio frames in loaded bytes: where the frames start (a frame
// header followed by another one, or one frame that fills the rest) and how
// many samples they hold. Used to recognise MP3 loads and to wrap a loaded
// MP3 file in a movie.

#include <cstdint>

struct Mp3ScanResult {
    int32_t start;      // first byte of the first frame; 0 when none was found
    double totalSamples; // samples per frame summed over the frames from start
    int32_t sampleRate; // of the frames found; 0 when none
    bool found;
};

// The offset of the first frame, or -1.
int32_t FindMp3FrameStart(const uint8_t* data, int32_t length);
Mp3ScanResult ScanMp3(const uint8_t* data, int32_t length);
