#pragma once

// The polyphase low-pass interpolation filter of the sound decompressors: 32
// taps of a Kaiser-windowed sinc, one row of taps per fractional input
// position. Tables are built once per (output rate, input rate, phases) and
// shared by the whole process through a cache in the process context.

#include <cstdint>

class PlatformGlobals;

constexpr int kResampleTaps = 32;

// One cache entry, allocated zero-filled; lives until its context goes.
struct ResampleFilter {
    float* table;          // (phases + 1) rows of 32 taps; row `phases` repeats row 0
    double outRate;
    double inRate;
    int32_t phases;
    ResampleFilter* next;  // next cache entry

    // Computes the table unless it already holds these three values.
    void Build(double outputRate, double inputRate, int phaseCount);
    void Release();

    const float* Row(int row) const { return table + static_cast<intptr_t>(row) * kResampleTaps; }
};

// Phases that make every fractional position from a listed rate to 44.1 kHz
// a whole row: 4 for 11025, 22050 and 88200; 0 for 44100 (no filter); 147
// for 48000 and 96000; 441 for 64000; 256 for any other rate.
int GetResamplePhaseCount(int inputRate);

// The cached filter for the three values, built and added under the process
// critical section when missing. Null for a rate of 0 or less (or NaN) or a
// phase count outside 1..kMaxResamplePhases: nothing can be filtered there.
constexpr int kMaxResamplePhases = 4096;
ResampleFilter* FindResampleFilter(PlatformGlobals* globals, double outputRate, double inputRate, int phases);

// The SSE form of one filter step: `history` is the 32-frame ring of
// interleaved left/right floats (256 bytes), read from frame `startSlot` on
// and wrapping at its end; `row` the 32 taps. Exported under this name.
extern "C" void AudioFilter_SSE(const float* history, const float* row, float* left, float* right, int startSlot);

// The scalar form: taps 0 to 31 accumulated in order.
void AudioFilterScalar(const float* history, const float* row, float* left, float* right, int startSlot);
