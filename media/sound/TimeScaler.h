#pragma once

// Synchronous overlap-add time-scale compression of one channel: blocks of
// `inBlock` input samples become `outBlock` output samples (ratio = input per
// output), the held tail of each block cross-faded with a raised cosine into
// the best-matching place of the next. Pitch is kept; speed rises by ratio.

#include <cstdint>

struct TimeScaler {
    static constexpr int kInputCapacity = 3000;
    static constexpr int kOutputCapacity = 6000;
    static constexpr int kPendingSlack = 512;

    int32_t rate;
    int32_t outBlock;
    int32_t held;           // samples of `output` past the block last emitted
    int32_t inBlock;
    double* input;          // kInputCapacity
    double* output;         // kOutputCapacity
    int16_t* pending;       // inBlock + kPendingSlack samples
    int32_t pendingCapacity;
    double ratio;
    int32_t pendingCount;

    // A new scaler, or null when the ratio and rate need blocks larger than
    // the buffers (rates above 44.1 kHz or ratios above 2) or none at all.
    static TimeScaler* Create(double ratio, int rate);
    static void Destroy(TimeScaler* scaler);

    // The output block for a rate: fixed lengths for the common rates, else
    // rate / 30.625.
    static int BlockLength(int rate);

    bool Init(double ratio, int rate);
    bool SetRatio(double ratio);
    // Scales `n` samples into `out`. `capacity` (in: room, out: what is or
    // would be written); false, consuming nothing, when the room is short.
    // `offset`: -1 to search the pending block's overlap, else the offset to
    // use; receives the one used.
    bool Process(const int16_t* in, int n, int16_t* out, int* capacity, bool flush, int* offset);

private:
    bool SetBlocks(double newRatio, int blockLength);
    int ProcessBlock(const int16_t* block, int16_t* out, int offset);
};
