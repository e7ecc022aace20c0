#pragma once

// Decodes a shape's styles and records (DefineShape to DefineShape4, the
// glyph outlines of fonts, and morph shapes, whose styles it interpolates)
// one record at a time into curves in device space.
// Styles are read into plain records; the rasterizer makes its fill nodes
// from them, so the core needs none of the rasterizer's types.

#include "core/Geometry.h"
#include "core/SCurve.h"
#include "core/SwfStream.h"

#include <cstdint>

// One FILLSTYLE as read.
struct ShapeFillStyle {
    enum : uint8_t { kSolid = 0, kBitmap = 1, kGradient = 2 };
    uint8_t kind;
    uint8_t type;            // the FILLSTYLE type byte (gradient kind or bitmap type)
    uint8_t gradientCount;   // 0..15
    uint8_t spreadInterp;    // spread mode in bits 3-2, interpolation in bits 1-0
    uint8_t transparent;
    uint16_t bitmapId;
    int16_t focalPoint;      // 8.8
    uint32_t colour;         // 0xAARRGGBB
    MATRIX matrix;           // gradient or bitmap matrix
    uint8_t ratios[16];
    uint32_t stops[16];      // 0xAARRGGBB
};

// One line style; index 0 of the array is the empty style.
struct ShapeLineStyle {
    uint16_t width;     // device units
    uint16_t miterLimit; // 8.8
    uint16_t flags;     // the LINESTYLE2 flags word; 0 for LINESTYLE
    ShapeFillStyle fill;
};

// start + ((end - start) x ratio + 0x8000) >> 16, in 64 bits.
inline int32_t MorphLerp(int32_t start, int32_t end, int32_t ratio)
{
    return int32_t(start + (((int64_t(end) - start) * ratio + 0x8000) >> 16));
}

class ShapeParser {
public:
    enum : int { kEdge = 0, kMove = 1, kFill0 = 2, kFill1 = 4, kLine = 8, kNewStyles = 16, kEnd = 128 };
    static constexpr int kInlineFills = 256;
    static constexpr int kInlineLines = 128;

    // Over data[start, length); an unknown (negative) length or a start
    // outside the data sets the error flag.
    ShapeParser(const uint8_t* data, int32_t start, int32_t length, const MATRIX& matrix);
    ~ShapeParser();
    ShapeParser(const ShapeParser&) = delete;
    ShapeParser& operator=(const ShapeParser&) = delete;

    // A FILLSTYLEARRAY, a LINESTYLEARRAY and the two bit counts; false on an
    // allocation failure or a format error.
    bool ReadStyles();
    bool ReadFillStyle(ShapeFillStyle& fill);
    // One record: kEdge with `curve` filled, kEnd, or the style-change flags.
    int NextRecord(SCurve& curve);

    // Morph shapes: the two style arrays, every style interpolated by
    // morphRatio, ending before `limit` (the position of the end edges).
    bool ReadMorphStyles(int32_t limit);
    bool ReadMorphFillStyle(ShapeFillStyle& fill);

    bool Failed() const { return stream.error != 0; }

    SwfStream stream;
    MATRIX matrix;
    int antiAliasFactor = 4;
    int32_t fillIndexBase = 0;
    int32_t lineCount = 0;
    int32_t fillCount = 0;
    ShapeFillStyle* fills;   // entries 1..fillCount
    ShapeLineStyle* lines;   // entries 1..lineCount
    int numFillBits = 0;
    int numLineBits = 0;
    // Settings.
    bool hasAlpha = false;
    bool lenient = false;
    int lineStyleVersion = 0; // 0 LINESTYLE, 2 LINESTYLE2; bit 0 the one-byte flags form
    int32_t morphRatio = 0;   // 0..65535
    // False when the running code is older than SWF 8: bitmap morph fills
    // keep their start matrix.
    bool morphBitmapMatrices = true;
    // The current style indices.
    int32_t lineStyle = 0;
    int32_t fillStyle0 = 0;
    int32_t fillStyle1 = 0;
    SPOINT twips{0, 0};
    SPOINT device{0, 0};

private:
    uint32_t ReadColour(bool& transparent);
    int32_t ReadCount(int32_t extendedMinimum);
    uint16_t ScaleWidth(uint16_t width, uint16_t flags, bool morph = false) const;
    uint32_t ReadMorphColour(bool& transparent);
    // Each 8-bit channel interpolated by the morph ratio.
    uint32_t LerpColour(uint32_t start, uint32_t end) const;
    bool ReadAnyFillStyle(ShapeFillStyle& fill, bool morph);
    bool ReadStyleArrays(bool morph, int32_t limit);
    void ReadMorphMatrix(MATRIX& out, int32_t ratio);
    void ReleaseArrays(bool fillsToo, bool linesToo);
    // The count of a style array and its storage.
    bool BeginFills();
    bool BeginLines();
    // MiterLimitFactor for a miter join, at least 1.0.
    void ReadMiterLimit(ShapeLineStyle& line);
    // An allocated array of count + 1 entries when the inline one is too
    // small; on failure the count becomes 0 and the error flag is set.
    template <class Entry>
    bool HoldEntries(Entry*& array, int32_t& count, int32_t inlineCapacity);

    ShapeFillStyle inlineFills[kInlineFills + 1];
    ShapeLineStyle inlineLines[kInlineLines + 1];
};
