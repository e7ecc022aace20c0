#pragma once

#include "media/aac/SbrData.h"

namespace aac {

// The band tables of one SBR header (master, high and low resolution, noise);
// 0, or -1 when the header gives no usable tables.
int SbrBuildTables(const SbrHeader& header, SbrFrequencyTables& tables);

// The copy-up patches of the HF generator.
struct SbrPatches {
  int numPatches;
  int sourceStart[6], numBands[6], targetStart[6];
};

// 0 on success (also for a rate without a patch goal), 1 when the first
// master band is 4 or less, -1 when more than six patches would be needed.
int SbrBuildPatches(const SbrFrequencyTables& tables, int sbrRate, SbrPatches& patches);

// The limiter bands; 0 or -1.
int SbrBuildLimiterTable(SbrFrequencyTables& tables, const SbrPatches& patches, int limiterBands);

// Single-precision log2(n) and 1/n as the table builders use them.
float SbrLog2(int n);

}  // namespace aac
