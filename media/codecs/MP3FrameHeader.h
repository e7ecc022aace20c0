#pragma once

// The MPEG audio frame-header parser shared by everything that steps through
// MP3 data: the sound records count samples with it, the MP3 sound
// decompressor and stream sound find frame boundaries with it. It knows all
// three layers so that a walk lands on every next header; only the decoder
// refuses what is not Layer III.

#include <cstdint>

// What one header says (7 words).
struct MP3FrameDescription {
    int32_t frameBits;       // frame size in bits, header included
    int32_t samplesPerFrame; // 384, 576 or 1152
    int32_t versionIndex;    // 0 MPEG-1, 1 MPEG-2, 2 MPEG 2.5
    int32_t sampleRateIndex; // 0..2 as coded
    int32_t sampleRate;      // Hz
    int32_t channels;        // 1 or 2
    float durationMs;        // samples x 1000 / rate, single precision
};

// Bytes at `bytes` (at least four readable) holding a usable header: 1, with
// every word of `d` written; else 0, with every word but the sample rate
// cleared. Free format (bitrate index 0) is not usable.
int ParseMP3FrameHeader(const uint8_t* bytes, MP3FrameDescription* d);

// The sample rate of a version index (0..2) and sample-rate index (0..2).
int MP3SampleRate(int versionIndex, int sampleRateIndex);
