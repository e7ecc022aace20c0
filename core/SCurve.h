#pragma once

// The one curve type of the renderer: a quadratic Bézier segment with integer
// coordinates, or a straight line kept in the same form (its control point is
// the anchors' midpoint). Units are the caller's: twips in shapes, device
// subpixels in edges. It lives in the core because the core's edge builder
// and hit tests make and split curves; the rasterizer only reads them.

#include "core/Geometry.h"

#include <cstdint>

struct SCurve {
    SPOINT anchor1;
    SPOINT control;
    SPOINT anchor2;
    uint8_t isLine;

    void Set(const SPOINT& p1, const SPOINT& c, const SPOINT& p2);
    // Each coordinate rounded to the nearest integer, ties to even.
    void SetRounded(const SPOINTF& p1, const SPOINTF& c, const SPOINTF& p2);
    void SetLine(const SPOINT& p1, const SPOINT& p2);
    void SetLineRounded(const SPOINTF& p1, const SPOINTF& p2);

    // Anchors, widened by the control point unless the segment is a line.
    SRECT GetBounds() const;
    // The exact box of the curve, its extrema included.
    SRECT GetTightBounds() const;
    // 0 for a line; else the approximate distance from the control point to
    // the anchors' midpoint.
    int32_t Flatness() const;
    // Halves at t = 1/2, every halving an arithmetic shift.
    void Split(SCurve& first, SCurve& second) const;
    // t in 16.16.
    void SplitAt(int32_t t, SCurve& first, SCurve& second) const;
    void Reversed(SCurve& out) const;
    void Reverse();
    // The four points of the equal cubic: anchor1, two controls, anchor2.
    void ToCubic(SPOINT out[4]) const;
    bool NeedsSubdivision() const;
    // Crossings of the ray from the point towards +x; y ranges are half open
    // [smaller y, larger y).
    int32_t CrossingCount(const SPOINT& point, int32_t depth) const;
    // A curve between p1 and p2 that keeps this curve's bend.
    SCurve Refit(const SPOINT& p1, const SPOINT& p2) const;
};

// The midpoint (a + b) >> 1 with an arithmetic shift, computed so that far
// coordinates do not overflow.
inline int32_t HalfSum(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) >> 1); }
