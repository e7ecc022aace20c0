#pragma once

// Integer-only sine, cosine and arc tangent in fixed-point degrees, so that
// matrices built from rotation values come out the same on every processor.
// Angles and results carry their number of fraction bits as arguments (every
// caller uses 16); angle precisions are at most 20 bits.

#include <cstdint>

int32_t FixedSinDegrees(int32_t angle, int angleBits, int resultBits);
int32_t FixedCosDegrees(int32_t angle, int angleBits, int resultBits);
// Angle of the vector (x, y), -180 .. 180 degrees at resultBits; ratioBits is
// the precision of the internal |y/x|.
int32_t FixedAtan2Degrees(int32_t y, int32_t x, int ratioBits, int resultBits);
