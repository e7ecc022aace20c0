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

uint16_t ShapeParser::ScaleWidth(uint16_t width, uint16_t flags) const
{
    const bool noV = (flags & 2) != 0, noH = (flags & 4) != 0;
    int32_t w;
    if (!noV && !noH) {
        w = MatrixTransformLength(matrix, width);
        if (w < 0)
            w = 0;
    } else if (noV && noH) {
        w = width * antiAliasFactor / 20;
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
    memset(&fill, 0, sizeof fill);
    fill.type = stream.ReadU8();
    if (fill.type & 0x10) {
        stream.ReadMatrix(&fill.matrix);
        const uint8_t head = stream.ReadU8();
        fill.kind = ShapeFillStyle::kGradient;
        fill.colour = 0xFFFF0000; // shown when the gradient cannot be painted
        fill.gradientCount = head & 0x0F;
        fill.spreadInterp = head >> 4;
        for (int i = 0; i < fill.gradientCount; i++) {
            fill.ratios[i] = stream.ReadU8();
            bool transparent;
            fill.stops[i] = ReadColour(transparent);
            if (transparent)
                fill.transparent = 1;
        }
        if (fill.type == 0x13)
            fill.focalPoint = stream.ReadS16();
        else if (fill.type == 0x12 && ((fill.spreadInterp >> 2) == 1 || (fill.spreadInterp >> 2) == 2))
            fill.type = 0x13; // painted as a focal gradient with focal point 0
    } else if (fill.type & 0x40) {
        fill.bitmapId = stream.ReadU16();
        stream.ReadMatrix(&fill.matrix);
        // The bitmap is looked up when the fill is prepared; until then, and
        // for an id that names no bitmap, the fill is opaque red.
        fill.kind = ShapeFillStyle::kBitmap;
        fill.colour = 0xFFFF0000;
    } else if (fill.type == 0) {
        bool transparent;
        fill.colour = ReadColour(transparent);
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

bool ShapeParser::ReadStyles()
{
    stream.UngetBitBytes();
    stream.InitBits();

    fillCount = ReadCount(255);
    ReleaseArrays(true, false);
    if (!HoldEntries(fills, fillCount, kInlineFills))
        return false;
    for (int32_t i = 1; i <= fillCount; i++) {
        if (!ReadFillStyle(fills[i])) {
            fillCount = i - 1;
            return false;
        }
    }

    lineCount = ReadCount(128);
    ReleaseArrays(false, true);
    if (!HoldEntries(lines, lineCount, kInlineLines))
        return false;
    for (int32_t i = 1; i <= lineCount; i++) {
        ShapeLineStyle& line = lines[i];
        memset(&line, 0, sizeof line);
        uint16_t width = 0;
        if (stream.Available() >= 2)
            width = stream.ReadU16();
        else
            stream.error = 1;
        line.miterLimit = 0x300;
        if (lineStyleVersion & 2) {
            if (lineStyleVersion & 1) {
                const uint16_t b = stream.ReadU8();
                line.flags = uint16_t(b | ((b & 0xC0) << 2));
            } else {
                line.flags = stream.ReadU16();
            }
            if (((line.flags >> 4) & 3) == 2) {
                line.miterLimit = stream.ReadU16();
                if (line.miterLimit < 256)
                    line.miterLimit = 256;
            }
            line.width = ScaleWidth(width, line.flags);
            if (line.flags & 8) {
                ReadFillStyle(line.fill);
            } else {
                bool transparent;
                line.fill.colour = ReadColour(transparent);
                line.fill.transparent = transparent;
            }
        } else {
            line.width = ScaleWidth(width, 0);
            bool transparent;
            line.fill.colour = ReadColour(transparent);
            line.fill.transparent = transparent;
        }
        if (stream.error) {
            lineCount = i - 1;
            return false;
        }
    }

    stream.InitBits();
    numFillBits = int(stream.GetBits(4));
    numLineBits = int(stream.GetBits(4));
    return !stream.error;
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
