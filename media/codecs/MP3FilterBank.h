#pragma once

// The MP3 decoder's last two stages: the hybrid filter bank (inverse MDCT,
// windows, overlap-add, frequency inversion) turns a granule's 576 spectral
// values into 32 subbands x 18 samples; the polyphase synthesis turns 18 time
// slots of 32 subband samples into PCM. Values are on the 16-bit scale (full
// scale 32,768); all state is single precision.

#include "media/codecs/Layer3Types.h"

#include <cstdint>

struct HybridFilterBank {
    float overlap[2][kSubbands][kSubbandLines];

    void Reset();
    // Replaces the 576 values with 32 x 18 subband samples.
    void Process(int channel, const GranuleChannelInfo& info, float* spectrum);
};

struct SynthesisFilterBank {
    // Per channel the standard's 1024-value V buffer as a ring: the 64
    // matrixing outputs of the last 16 time slots, newest at `offset`.
    float v[2][1024];
    int32_t offset;
    const int32_t* channels;
    // Test tap: when set, receives every sample before its 16-bit conversion
    // (in output order), and advances.
    float* floatTap;

    void Reset();
    // Writes 18 x 32 samples per channel (interleaved for two) and answers the
    // output advanced past them.
    int16_t* Process(const float (*input)[kSubbandLines][kSubbands], int16_t* out);
};

// The product's conversion to 16 bits: clipped to +-32,767, truncated, NaN to
// 32,767.
int16_t MP3SampleToInt16(float v);
