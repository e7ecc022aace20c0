#pragma once

// The blend modes, on expanded pixels (premultiplied lanes 0..255). Modes
// are numbered as the movie format numbers them; 0, 1, 2 and any number
// above 15 paint as normal, and the shader mode (15) without a shader job
// falls back to normal.

#include "render/ExpandedPixel.h"

#include <cstdint>

enum BlendMode : int {
    kBlendNormal = 1,
    kBlendLayer = 2,
    kBlendMultiply = 3,
    kBlendScreen = 4,
    kBlendLighten = 5,
    kBlendDarken = 6,
    kBlendDifference = 7,
    kBlendAdd = 8,
    kBlendSubtract = 9,
    kBlendInvert = 10,
    kBlendAlpha = 11,
    kBlendErase = 12,
    kBlendOverlay = 13,
    kBlendHardLight = 14,
    kBlendShader = 15,
};

inline uint32_t Div255(uint32_t x) { return (x + (x >> 8) + 1) >> 8; }

// One source pixel onto one destination pixel, in place.
void BlendPixel(const ExpandedPixel& source, ExpandedPixel& destination, int mode);
// count source pixels (or one, constantSource) onto the destination run.
void BlendSpan(const ExpandedPixel* source, ExpandedPixel* destination, int32_t count, int mode, bool constantSource);
// The normal mode on two lanes of a word at once.
void BlendNormalSpan(const ExpandedPixel* source, ExpandedPixel* destination, int32_t count);
