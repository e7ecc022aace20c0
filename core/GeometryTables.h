#pragma once

// Constant tables of the fixed-point geometry, generated exactly by
// tools/make_geometry_tables.py so that no machine's libm decides an entry.

#include <cstdint>

extern const uint32_t kSineTable[512];
extern const int32_t kSqrtRatioTable[66];
