#pragma once

// Turns stroked paths into the outline of the stroke: closed edges filled
// with the line's colour under the non-zero rule, handed to the edge
// builder this derives from. Each segment is offset by half the width on
// both sides; joins (round, bevel, miter with a limit) link consecutive
// segments and caps (round, none, square) close open ends. Widths of at most
// three subpixels without hinting take a cheaper thin path. Coordinates are
// raster subpixels.

#include "core/EdgeBuilder.h"

#include <cstdint>

class RColor;

class StrokeBuilder : public EdgeBuilder {
public:
    // Style flags.
    static constexpr uint16_t kPixelHinting = 1 << 0;
    static constexpr int kJoinShift = 4; // 0 round, 1 bevel, 2 miter, 3 none
    static constexpr int kStartCapShift = 6; // 0 round, 1 none, 2 square, 3 nothing
    static constexpr int kEndCapShift = 8;
    static constexpr uint16_t kNoClose = 1 << 10;
    enum { kJoinRound = 0, kJoinBevel = 1, kJoinMiter = 2, kJoinNone = 3 };
    enum { kCapRound = 0, kCapNone = 1, kCapSquare = 2, kCapNothing = 3 };
    // Halvings of a curve before what remains is stroked as it is.
    static constexpr int kMaxSplitDepth = 5;

    // aaFactor: the raster's anti-alias factor (1 without one); miterLimit
    // is 8.8 fixed point.
    StrokeBuilder(int32_t contentVersion, EdgeAllocator* allocator, REdge** listHead, int32_t aaFactor,
                  uint16_t styleFlags, uint16_t miterLimit);

    void SetLineStyle(int32_t width, RColor* colour);
    void AddSegment(const SCurve& segment);
    void Finish();
    void AddLine(const SPOINT& from, const SPOINT& to);

    bool thinLineMode = false; // the display list's thin-line mode
    bool wide = false;
    int32_t width = 0;
    bool hasSegments = false;
    SPOINT startLeft{}, startCentre{}, startRight{};
    SPOINT endLeft{}, endCentre{}, endRight{};
    SPOINT lastPoint{INT32_MIN, INT32_MIN};
    uint16_t styleFlags;
    uint16_t miterLimit;
    SCurve curLeft{}, curRight{}, prevLeft{}, prevRight{}, firstLeft{}, firstRight{};
    int32_t aaFactor;

private:
    int Join() const { return (styleFlags >> kJoinShift) & 3; }
    bool Hinted() const { return (styleFlags & kPixelHinting) && aaFactor > 1; }
    bool PassThrough() const;
    void AddThinLine(const SCurve& segment);
    void AddThinCurve(const SCurve& segment, int depth);
    void AddThinPieces(const SPOINT& ls, const SPOINT& le, const SPOINT& rs, const SPOINT& re, const SPOINT& centreStart,
                       const SPOINT& centreEnd);
    void AddWideSegment(const SCurve& segment, int depth);
    void AddArc(const SPOINT& from, const SPOINT& to, const SPOINT& centre);
    void AddSquareCap(const SPOINT& from, const SPOINT& to);
    void AddMiterJoin(const SCurve& previous, const SCurve& next, const SPOINT& centre);
    void AddCap(int cap, const SPOINT& from, const SPOINT& to, const SPOINT& centre);
    int32_t Snap(int32_t v) const;
    void SnapSegment(SCurve& s) const;
    void ThinOffsets(const SPOINT& a, const SPOINT& b, SPOINT& leftOffset, SPOINT& rightOffset) const;
};
