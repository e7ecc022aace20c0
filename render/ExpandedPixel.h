#pragma once

// The working pixel of all software painting and of every bitmap reader:
// four 16-bit lanes blue, green, red, alpha, each 0..255, premultiplied,
// held as two words (blue | green << 16, red | alpha << 16).

#include <cstdint>

struct ExpandedPixel {
    uint32_t lo; // blue | green << 16
    uint32_t hi; // red | alpha << 16
};

inline ExpandedPixel ExpandArgb(uint32_t argb)
{
    return {(argb & 0xFF) | ((argb & 0xFF00) << 8), ((argb >> 16) & 0xFF) | ((argb >> 24) << 16)};
}

inline uint32_t PackExpanded(const ExpandedPixel& p)
{
    return (p.lo & 0xFF) | ((p.lo >> 8) & 0xFF00) | ((p.hi & 0xFF) << 16) | ((p.hi >> 16) << 24);
}

constexpr ExpandedPixel kOpaqueBlackPixel = {0, 255u << 16};
constexpr ExpandedPixel kTransparentPixel = {0, 0};
