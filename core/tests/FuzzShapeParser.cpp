// The shape parser over arbitrary shape data: the first byte picks the
// settings (alpha, LINESTYLE2 and its one-byte form, lenient indices, morph
// styles at a ratio from the same byte), the rest is SHAPEWITHSTYLE or a
// morph's style arrays followed by the start shape.

#include "core/ShapeParser.h"

#include "core/Matrix.h"
#include "core/tests/FuzzPlatformPlayer.h"

#include <cstdint>

namespace {
void Parse(const uint8_t* data, size_t size)
{
    MATRIX m;
    MatrixIdentity(m, false);
    m.a = m.d = 0x40000; // four subpixels a twip, as a raster would
    ShapeParser parser(data, 1, int32_t(size), m);
    parser.hasAlpha = (data[0] & 1) != 0;
    parser.lineStyleVersion = (data[0] & 2) ? 2 | ((data[0] >> 2) & 1) : 0;
    parser.lenient = (data[0] & 8) != 0;
    if (data[0] & 16) {
        parser.morphRatio = (data[0] & 0xE0) << 8;
        if (!parser.ReadMorphStyles(int32_t(size)))
            return;
        parser.stream.InitBits();
        parser.numFillBits = int(parser.stream.GetBits(4));
        parser.numLineBits = int(parser.stream.GetBits(4));
    } else if (!parser.ReadStyles()) {
        return;
    }
    for (int i = 0; i < (1 << 20); i++) {
        SCurve curve;
        const int r = parser.NextRecord(curve);
        if (parser.Failed() || r == ShapeParser::kEnd)
            break;
        // Indices in force always name stored entries.
        if (parser.fillStyle0 > parser.fillCount || parser.fillStyle1 > parser.fillCount ||
            parser.lineStyle > parser.lineCount)
            __builtin_trap();
        (void)parser.fills[parser.fillStyle0].colour;
        (void)parser.lines[parser.lineStyle].width;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    // The stream's record comes from the collector's heap.
    RunWithFuzzPlayer([&](CorePlayer*) { Parse(data, size); });
    return 0;
}
