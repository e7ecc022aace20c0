#pragma once

// Colour transforms in the painter: the lookup record built once per
// transform and applied to runs of expanded pixels, and the conversion from
// the colour transform the movie and the display list carry into the
// painter's record.

#include "render/ExpandedPixel.h"

#include "core/ColorTransform.h"

#include <cstdint>

// The painter's record has CXFORM's layout; its flags differ: 0 no
// transform; bit 0 the multipliers apply (without it only the offsets do).
constexpr int32_t kPainterCxformMultipliers = 1 << 0;
constexpr int32_t kPainterCxformOffsetsOnly = 1 << 1;
// From the reader's or display list's record (bit 0: multiplier terms, bit
// 1: offset terms); null gives no transform.
CXFORM PainterCxform(const CXFORM* source);

struct CxformTable {
    enum : uint8_t { kModeTables = 0, kModeUnpremultiply = 1, kModeAlphaScale = 3 };
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t alpha[256]; // entry 0 is always 0
    uint8_t mode;
    int16_t mul[4]; // lane order: blue, green, red, alpha
    int16_t add[4];
};

// entry i = clamp((offset x 256 + i x multiplier) >> 8, 0, 255).
void BuildChannelTable(int32_t multiplier, int32_t offset, uint8_t* table);
// The record for a fill's painter transform, or null when none is needed
// (no transform, or the identity for content of version 7 and later).
// Owned by the caller (vxFree).
CxformTable* BuildCxformTable(int32_t swfVersion, const CXFORM& transform, bool transparent);
void ApplyCxformTable(const CxformTable& table, ExpandedPixel* run, int32_t count);
