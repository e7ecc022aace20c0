#include "core/ShapeParser.h"

#include "core/Matrix.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Twips far apart add without wrapping: the edge builder clips what is far.
int32_t SaturatingAdd(int32_t a, int32_t b)
{
    const int64_t s = int64_t(a) + b;
    return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : int32_t(s);
}
}

ShapeParser::ShapeParser(const uint8_t* data, int32_t start, int32_t length, const MATRIX& m)
    : matrix(m), fills(inlineFills), lines(inlineLines)
{
    memset(&inlineFills[0], 0, sizeof inlineFills[0]);
    memset(&inlineLines[0], 0, sizeof inlineLines[0]);
    // Every read stays inside known bytes: an unknown length reads nothing.
    if (!data || length < 0 || start < 0 || start > length || !stream.Attach(data, start, length))
        stream.error = 1;
    stream.InitBits();
    MatrixTransformPoint(matrix, twips, device);
}

ShapeParser::~ShapeParser()
{
    ReleaseArrays(true, true);
}

void ShapeParser::ReleaseArrays(bool fillsToo, bool linesToo)
{
    if (fillsToo && fills != inlineFills) {
        free(fills);
        fills = inlineFills;
    }
    if (linesToo && lines != inlineLines) {
        free(lines);
        lines = inlineLines;
    }
}

int32_t ShapeParser::ReadCount(int32_t extendedMinimum)
{
    int32_t count = stream.ReadU8();
    if (count == 0xFF) {
        count = stream.ReadU16();
        if (count < extendedMinimum)
            count = extendedMinimum;
    }
    return count;
}

uint32_t ShapeParser::ReadColour(bool& transparent)
{
    const uint32_t c = stream.ReadRGB(hasAlpha);
    transparent = (c >> 24) != 0xFF;
    return c;
}

uint16_t ShapeParser::ScaleWidth(uint16_t width, uint16_t flags, bool morph) const
{
    const bool noV = (flags & 2) != 0, noH = (flags & 4) != 0;
    int32_t w;
    if (morph && (noV || noH)) {
        SPOINT probe;
        MatrixDeltaTransformPoint(matrix, SPOINT{100, 100}, probe);
        if (probe.x == 0 || probe.y == 0)
            return 0;
    }
    if (!noV && !noH) {
        w = MatrixTransformLength(matrix, width);
        if (w < 0)
            w = 0;
    } else if (noV && noH) {
        w = width * antiAliasFactor / (morph ? 16 : 20);
        if (w < 1)
            w = 1;
    } else {
        SPOINT p;
        MatrixDeltaTransformPoint(matrix, SPOINT{width, width}, p);
        w = noV ? p.x : p.y;
        if (w < 1)
            w = 1;
    }
    return uint16_t(w > 0xFFFF ? 0xFFFF : w);
}

bool ShapeParser::ReadFillStyle(ShapeFillStyle& fill)
{
    return ReadAnyFillStyle(fill, false);
}

// One FILLSTYLE, or with `morph` one MORPHFILLSTYLE interpolated by the ratio.
bool ShapeParser::ReadAnyFillStyle(ShapeFillStyle& fill, bool morph)
{
    memset(&fill, 0, sizeof fill);
    fill.type = stream.ReadU8();
    if (fill.type & 0x10) {
        if (morph)
            ReadMorphMatrix(fill.matrix, morphRatio);
        else
            stream.ReadMatrix(&fill.matrix);
        const uint8_t head = stream.ReadU8();
        fill.kind = ShapeFillStyle::kGradient;
        fill.colour = 0xFFFF0000; // shown when the gradient cannot be painted
        fill.gradientCount = head & 0x0F;
        fill.spreadInterp = head >> 4;
        for (int i = 0; i < fill.gradientCount; i++) {
            int32_t ratio = stream.ReadU8();
            bool transparent;
            if (morph) {
                // Ratios and colours interpolate from the start record's to the end's.
                const uint32_t c0 = stream.ReadRGB(true);
                const int32_t endRatio = stream.ReadU8();
                const uint32_t c1 = stream.ReadRGB(true);
                ratio = MorphLerp(ratio, endRatio, morphRatio);
                fill.stops[i] = LerpColour(c0, c1);
                transparent = (c0 >> 24) != 0xFF || (c1 >> 24) != 0xFF;
            } else {
                fill.stops[i] = ReadColour(transparent);
            }
            fill.ratios[i] = uint8_t(ratio);
            if (transparent)
                fill.transparent = 1;
        }
        if (fill.type == 0x13) {
            fill.focalPoint = stream.ReadS16();
            if (morph)
                fill.focalPoint = int16_t(MorphLerp(fill.focalPoint, stream.ReadS16(), morphRatio));
        } else if (fill.type == 0x12 && ((fill.spreadInterp >> 2) == 1 || (fill.spreadInterp >> 2) == 2)) {
            fill.type = 0x13; // painted as a focal gradient with focal point 0
        }
    } else if (fill.type & 0x40) {
        fill.bitmapId = stream.ReadU16();
        if (morph)
            ReadMorphMatrix(fill.matrix, morphBitmapMatrices ? morphRatio : 0);
        else
            stream.ReadMatrix(&fill.matrix);
        // The bitmap is looked up when the fill is prepared; until then, and
        // for an id that names no bitmap, the fill is opaque red.
        fill.kind = ShapeFillStyle::kBitmap;
        fill.colour = 0xFFFF0000;
    } else if (fill.type == 0) {
        bool transparent;
        fill.colour = morph ? ReadMorphColour(transparent) : ReadColour(transparent);
        fill.transparent = transparent;
    } else {
        stream.error = 1;
    }
    return !stream.error;
}

template <class Entry>
bool ShapeParser::HoldEntries(Entry*& array, int32_t& count, int32_t inlineCapacity)
{
    if (count <= inlineCapacity)
        return true;
    auto* p = static_cast<Entry*>(malloc(sizeof(Entry) * (size_t(count) + 1)));
    if (!p) {
        // No style index may reach past the storage held.
        count = 0;
        stream.error = 1;
        return false;
    }
    memset(&p[0], 0, sizeof p[0]);
    array = p;
    return true;
}

bool ShapeParser::BeginFills()
{
    fillCount = ReadCount(255);
    ReleaseArrays(true, false);
    return HoldEntries(fills, fillCount, kInlineFills);
}

bool ShapeParser::BeginLines()
{
    lineCount = ReadCount(128);
    ReleaseArrays(false, true);
    return HoldEntries(lines, lineCount, kInlineLines);
}

void ShapeParser::ReadMiterLimit(ShapeLineStyle& line)
{
    if (((line.flags >> 4) & 3) == 2) {
        line.miterLimit = stream.ReadU16();
        if (line.miterLimit < 256)
            line.miterLimit = 256;
    }
}

bool ShapeParser::ReadStyles()
{
    stream.UngetBitBytes();
    stream.InitBits();
    if (!ReadStyleArrays(false, INT32_MAX))
        return false;
    stream.InitBits();
    numFillBits = int(stream.GetBits(4));
    numLineBits = int(stream.GetBits(4));
    return !stream.error;
}

bool ShapeParser::ReadMorphStyles(int32_t limit)
{
    return ReadStyleArrays(true, limit);
}

// Both style arrays; a morph's stop before `limit`.
bool ShapeParser::ReadStyleArrays(bool morph, int32_t limit)
{
    if (!BeginFills())
        return false;
    for (int32_t i = 1; i <= fillCount; i++) {
        if (stream.pos >= limit || !ReadAnyFillStyle(fills[i], morph)) {
            stream.error = 1;
            fillCount = i - 1;
            return false;
        }
    }
    if (!BeginLines())
        return false;
    for (int32_t i = 1; i <= lineCount; i++) {
        ShapeLineStyle& line = lines[i];
        memset(&line, 0, sizeof line);
        uint16_t width = 0;
        if (stream.pos >= limit) {
            stream.error = 1;
        } else if (morph) {
            const int32_t w0 = stream.ReadU16(), w1 = stream.ReadU16();
            width = uint16_t(MorphLerp(w0, w1, morphRatio));
        } else if (stream.Available() >= 2) {
            width = stream.ReadU16();
        } else {
            stream.error = 1;
        }
        line.miterLimit = 0x300;
        bool transparent = false;
        if (lineStyleVersion & 2) {
            if (lineStyleVersion & 1) {
                const uint16_t b = stream.ReadU8();
                line.flags = uint16_t(b | ((b & 0xC0) << 2));
            } else {
                line.flags = stream.ReadU16();
            }
            ReadMiterLimit(line);
        }
        line.width = ScaleWidth(width, line.flags, morph);
        if (line.flags & 8) {
            ReadAnyFillStyle(line.fill, morph);
        } else {
            line.fill.colour = morph ? ReadMorphColour(transparent) : ReadColour(transparent);
            line.fill.transparent = transparent;
        }
        if (stream.error || stream.pos > limit) {
            stream.error = 1;
            lineCount = i - 1;
            return false;
        }
    }
    return true;
}

int ShapeParser::NextRecord(SCurve& curve)
{
    if (stream.error)
        return kEnd;
    if (stream.GetBit()) {
        curve.anchor1 = device;
        const bool straight = stream.GetBit();
        const int bits = int(stream.GetBits(4)) + 2;
        if (straight) {
            if (stream.GetBit()) {
                twips.x = SaturatingAdd(twips.x, stream.GetSBits(bits));
                twips.y = SaturatingAdd(twips.y, stream.GetSBits(bits));
            } else if (stream.GetBit()) {
                twips.y = SaturatingAdd(twips.y, stream.GetSBits(bits));
            } else {
                twips.x = SaturatingAdd(twips.x, stream.GetSBits(bits));
            }
            MatrixTransformPoint(matrix, twips, curve.anchor2);
            curve.control = SPOINT{HalfSum(curve.anchor1.x, curve.anchor2.x), HalfSum(curve.anchor1.y, curve.anchor2.y)};
            curve.isLine = 1;
        } else {
            twips.x = SaturatingAdd(twips.x, stream.GetSBits(bits));
            twips.y = SaturatingAdd(twips.y, stream.GetSBits(bits));
            MatrixTransformPoint(matrix, twips, curve.control);
            twips.x = SaturatingAdd(twips.x, stream.GetSBits(bits));
            twips.y = SaturatingAdd(twips.y, stream.GetSBits(bits));
            MatrixTransformPoint(matrix, twips, curve.anchor2);
            curve.isLine = 0;
        }
        device = curve.anchor2;
        return kEdge;
    }

    const int flags = int(stream.GetBits(5));
    if (flags == 0)
        return kEnd;
    if (flags & kMove) {
        const int bits = int(stream.GetBits(5));
        twips.x = stream.GetSBits(bits);
        twips.y = stream.GetSBits(bits);
        MatrixTransformPoint(matrix, twips, device);
    }
    if (flags & kFill0)
        fillStyle0 = int32_t(stream.GetBits(numFillBits));
    if (flags & kFill1)
        fillStyle1 = int32_t(stream.GetBits(numFillBits));
    if (flags & kLine)
        lineStyle = int32_t(stream.GetBits(numLineBits));
    if (flags & kNewStyles) {
        fillIndexBase += lineCount + fillCount;
        ReadStyles();
    }
    // Indices are checked against the group in force after the record.
    bool bad = false;
    if (fillStyle0 < 0 || fillStyle0 > fillCount) {
        fillStyle0 = 0;
        bad = true;
    }
    if (fillStyle1 < 0 || fillStyle1 > fillCount) {
        fillStyle1 = 0;
        bad = true;
    }
    if (lineStyle < 0 || lineStyle > lineCount) {
        lineStyle = 0;
        bad = true;
    }
    if (bad && !lenient)
        stream.error = 1;
    return flags;
}

uint32_t ShapeParser::LerpColour(uint32_t a, uint32_t b) const
{
    uint32_t c = 0;
    for (int shift = 0; shift < 32; shift += 8)
        c |= uint32_t(MorphLerp(int32_t((a >> shift) & 0xFF), int32_t((b >> shift) & 0xFF), morphRatio)) << shift;
    return c;
}

uint32_t ShapeParser::ReadMorphColour(bool& transparent)
{
    const uint32_t a = stream.ReadRGB(true), b = stream.ReadRGB(true);
    const uint32_t c = LerpColour(a, b);
    transparent = (c >> 24) != 0xFF;
    return c;
}

void ShapeParser::ReadMorphMatrix(MATRIX& out, int32_t ratio)
{
    // Fixed form: the float form of newer content comes with the player.
    MATRIX start, end;
    stream.ReadMatrix(&start);
    stream.ReadMatrix(&end);
    out = start;
    out.a = MorphLerp(start.a, end.a, ratio);
    out.b = MorphLerp(start.b, end.b, ratio);
    out.c = MorphLerp(start.c, end.c, ratio);
    out.d = MorphLerp(start.d, end.d, ratio);
    out.tx = MorphLerp(start.tx, end.tx, ratio);
    out.ty = MorphLerp(start.ty, end.ty, ratio);
}

bool ShapeParser::ReadMorphFillStyle(ShapeFillStyle& fill)
{
    return ReadAnyFillStyle(fill, true);
}

