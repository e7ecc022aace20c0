// Bitmap fills: a bitmap scaled and rotated, nearest and bilinear, clamped
// and repeated, against cairo's surface patterns; hostile matrices.

#include "render/BitmapFill.h"

#include "render/BitmapBits.h"
#include "render/RColor.h"
#include "render/RRaster.h"

#include "core/EdgeBuilder.h"
#include "core/Matrix.h"

#include <gtest/gtest.h>

#include "BitmapVectors.h"
#include "RasterTestSupport.h"

#include <cstdio>
#include <cstring>

namespace {

REdge* CanvasEdges(EdgeAllocator& allocator, RColor* colour, int w, int h)
{
    REdge* edges = nullptr;
    EdgeBuilder builder;
    builder.Init(14, &allocator, &edges);
    builder.rule = kEdgeRuleNonZero;
    builder.fill0 = colour;
    SCurve c;
    c.SetLine({0, 0}, {0, h});
    builder.AddCurve(c);
    c.SetLine({w, h}, {w, 0});
    builder.AddCurve(c);
    return edges;
}

TEST(BitmapFill, BitmapsMatchCairo)
{
    using namespace bitmap_vectors;
    BitmapBits bits;
    ASSERT_TRUE(bits.Create(kBits32, kBitmapWidth, kBitmapHeight, nullptr, false, false));
    for (int y = 0; y < kBitmapHeight; y++)
        std::memcpy(bits.pixels + y * bits.rowBytes, &kBitmap[y * kBitmapWidth], size_t(kBitmapWidth) * 4);
    bits.hasAlpha = true;
    for (int n = 0; n < kCaseCount; n++) {
        const Case& k = kCases[n];
        RRaster raster;
        MemoryPixelBuffer buffer(kWidth, kHeight, pixBGRA8888);
        raster.SetTarget(&buffer, nullptr, 4);
        RColor colour(&raster);
        MATRIX m = {};
        m.isFloat = 1; // float coefficients keep small scales
        MatrixSet(m, k.a, k.b, k.c, k.d, int32_t(k.tx), int32_t(k.ty));
        colour.SetBitmapFill(nullptr, &bits, m, k.clamp, k.bilinear);
        ASSERT_TRUE(BuildBitmapCache(&colour, m));
        EdgeAllocator allocator;
        REdge* edges = CanvasEdges(allocator, &colour, kWidth * 4, kHeight * 4);
        PaintEdges(raster, buffer, edges, &colour);
        allocator.FreeList(edges);
        colour.FreeCache();
        EXPECT_EQ(bits.useCount, 0);
        const Accuracy a = Measure(kPixels[n], buffer, kWidth, kHeight);
        std::printf("bitmap %d (bilinear %d clamp %d): max %d, mean %.2f, >16 %.2f%%, >32 %.2f%%\n", n, k.bilinear,
                    k.clamp, a.maxDiff, a.mean, 100 * a.over16, 100 * a.over32);
        // Both sample at pixel centres. Nearest sampling may disagree only
        // where a texel border passes within rounding of a pixel centre;
        // bilinear weights are 8-bit here and 7-bit in cairo's backend.
        EXPECT_LT(a.over16, 0.01) << n;
        EXPECT_LT(a.mean, 1.5) << n;
        if (k.bilinear) {
            EXPECT_LE(a.maxDiff, 4) << n;
        }
    }
}

TEST(BitmapFill, ColourTransformApplies)
{
    BitmapBits bits;
    ASSERT_TRUE(bits.Create(kBits32, 1, 1, nullptr, false, false));
    const uint32_t white = 0xFFFFFFFF;
    std::memcpy(bits.pixels, &white, 4);
    RRaster raster;
    RColor colour(&raster);
    MATRIX m = {};
    m.isFloat = 1;
    MatrixSet(m, 1, 0, 0, 1, 0, 0);
    const CXFORM halfAlpha = {kCxformHasMult, 128, 0, 256, 0, 256, 0, 256, 0};
    colour.SetBitmapFill(&halfAlpha, &bits, m, true, false);
    ASSERT_TRUE(BuildBitmapCache(&colour, m));
    EXPECT_EQ(BitmapColourAt(*colour.Record<BitmapFillRecord>(), 0, 0), 0x7F7F7F7Fu);
    colour.FreeCache();
}

TEST(BitmapFill, HostileMatricesAndMissingPixels)
{
    BitmapBits bits;
    ASSERT_TRUE(bits.Create(kBits32, 2, 2, nullptr, false, false));
    RRaster raster;
    RColor colour(&raster);
    MATRIX m = {};
    m.isFloat = 1; // float coefficients keep small scales
    MatrixSet(m, 1e-9, 0, 0, 1e-9, 0, 0);
    colour.SetBitmapFill(nullptr, &bits, m, false, true);
    EXPECT_FALSE(BuildBitmapCache(&colour, m)); // not invertible
    MatrixSet(m, 1e-5, 0, 0, 1e-5, 0, 0);
    for (bool clamp : {false, true}) {
        colour.SetBitmapFill(nullptr, &bits, m, clamp, !clamp);
        ASSERT_TRUE(BuildBitmapCache(&colour, m));
        for (int32_t x : {INT32_MIN, -5, 0, 7, INT32_MAX})
            BitmapColourAt(*colour.Record<BitmapFillRecord>(), x, x / -3);
        colour.FreeCache();
    }
    EXPECT_EQ(bits.useCount, 0);
    BitmapBits empty;
    empty.width = empty.height = 4;
    colour.SetBitmapFill(nullptr, &empty, m, true, true);
    EXPECT_FALSE(BuildBitmapCache(&colour, m)); // no pixels to paint
}

} // namespace
