#pragma once

// Substitute spectra for granules that cannot be decoded: band energies of
// the recent good long-block granules of the channel, fine structure replaced
// by noise. Deterministic from its seeds, so decoding a stream twice after a
// reset gives identical output.

#include "media/codecs/Layer3Types.h"

#include <cstdint>

struct FrameConcealer {
    struct Slot {
        GranuleChannelInfo info;
        float spectrum[kGranuleLines];
    };
    struct Channel {
        int32_t writeIndex;
        Slot slots[4];
        float average[kGranuleLines];
        float energy[kLongBands];
        bool averageValid;
    };
    Channel channel[2];
    // Knuth's subtractive generator (Numerical Recipes' ran3).
    int32_t table[56];
    int32_t next;
    int32_t nextP;
    bool initialised;
    int32_t seed;
    int32_t signRegister;

    void Reset();
    // Records the granule, or (substitute) replaces its spectrum and info.
    void StoreOrSubstitute(bool substitute, const Layer3FrameInfo& frame, GranuleChannelInfo& info,
                           float* spectrum, int ch);

    int32_t NextRandom();
};
