#pragma once

// The page heap's settings: defaults, the two environment variables and the
// heap options of the command line or the "GCOption" configuration key. Sizes
// are in pages of 4096 bytes. The heap copies the record at construction;
// later changes go to the heap's copy (GCHeap::config()).

#include <cstdint>

namespace VXgc {

class GCHeapConfig {
public:
    static constexpr int kNumLoadFactors = 7;

    // Defaults, then VXGC_HEAP_LIMIT (hard limit) and VXGC_HEAP_SOFT_LIMIT
    // (soft limit), each a decimal page count. A value that is not a whole
    // decimal number within 32 bits is ignored.
    GCHeapConfig();

    // Applies one heap option. Answers true when the argument is an option of
    // the heap; sets wrong when it is known but its value is missing or
    // malformed (the configuration is then left unchanged). The value follows
    // the name in the same argument (after blanks and "=" signs) or, when the
    // argument is exactly the name, is nextArg (null when there is none).
    bool applyOption(const char* arg, bool& wrong, const char* nextArg);

    // True when arg is exactly an option that takes a separate value.
    static bool optionTakesValue(const char* arg);

    // Megabytes to pages, saturating at the no-limit value.
    static uint32_t pagesForMegabytes(uint64_t megabytes);

    uint32_t initialPages;
    uint32_t hardLimitPages;
    uint32_t softLimitPages;
    uint32_t abortExitStatus;
    bool useReservedRegions;
    bool trimRegions;
    bool lenientCommit;
    bool verbose;
    bool returnMemory;
    bool collectStats;
    bool sweepEagerly;
    double loadFactors[kNumLoadFactors];
    double loadBandsMB[kNumLoadFactors];
    double loadCeiling;
    double workFraction;

private:
    bool parseLoadList(const char* value);
};

} // namespace VXgc
