// Gradient fills: ramps from their stops in both interpolation modes, the
// colour-space conversions, spread modes, and whole gradients against cairo.

#include "render/Gradient.h"

#include "render/PixelBuffer.h"
#include "render/RColor.h"
#include "render/RRaster.h"

#include "core/EdgeBuilder.h"
#include "core/Matrix.h"

#include <gtest/gtest.h>

#include "GradientVectors.h"
#include "RasterTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

GradientRecord Stops(std::initializer_list<std::pair<int, uint32_t>> stops, int interpolation = 0)
{
    GradientRecord r = {};
    r.spread = uint8_t(interpolation);
    for (auto [ratio, colour] : stops) {
        r.ratios[r.stopCount] = uint8_t(ratio);
        r.colors[r.stopCount] = colour;
        r.stopCount++;
    }
    return r;
}

TEST(Gradient, RampsFromStops)
{
    uint32_t ramp[257];
    BuildGradientRamp(Stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}), ramp);
    EXPECT_EQ(ramp[0], 0xFF000000u);
    EXPECT_EQ(ramp[128], 0xFF808080u);
    EXPECT_EQ(ramp[255], 0xFFFFFFFFu);
    EXPECT_EQ(ramp[256], 0xFFFFFFFFu);

    BuildGradientRamp(Stops({{128, 0x80FF0000}}), ramp);
    for (uint32_t entry : ramp)
        ASSERT_EQ(entry, 0x80800000u);

    BuildGradientRamp(Stops({{100, 0xFFFF0000}, {100, 0xFF0000FF}}), ramp);
    EXPECT_EQ(ramp[101], 0xFFFF0000u);
    EXPECT_EQ(ramp[102], 0xFF0000FFu);
    EXPECT_EQ(ramp[256], 0xFF0000FFu);

    BuildGradientRamp(Stops({{0, 0x00FFFFFF}}), ramp);
    EXPECT_EQ(ramp[7], 0u);
    BuildGradientRamp(Stops({{0, 0xFFFFFFFF}}), nullptr); // nothing to fill
}

TEST(Gradient, ColourSpaceConversions)
{
    struct Case {
        uint8_t in, linear, srgb;
    } cases[] = {{1, 0, 12}, {2, 0, 0}, {10, 0, 0}, {50, 8, 0}, {128, 55, 187}, {255, 255, 254}};
    for (const Case& c : cases) {
        uint8_t p[4] = {c.in, c.in, c.in, 77};
        SrgbToLinear(p);
        EXPECT_EQ(p[0], c.linear) << int(c.in);
        EXPECT_EQ(p[3], 77);
        if (c.srgb) {
            uint8_t q[4] = {c.in, c.in, c.in, 77};
            LinearToSrgb(q);
            EXPECT_EQ(q[2], c.srgb) << int(c.in);
        }
    }
}

TEST(Gradient, SpreadModes)
{
    struct Case {
        int64_t raw;
        int spread, index;
    } cases[] = {{-5, 0, 0},  {300, 0, 256}, {256, 1, 255}, {257, 1, 254},
                 {511, 1, 0}, {512, 1, 0},   {256, 2, 0},   {-1, 2, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(GradientSpread(c.raw, c.spread), c.index) << c.raw << " " << c.spread;
}

TEST(Gradient, FillSetUp)
{
    RColor colour(nullptr);
    const MATRIX identity = {kFixedOne, 0, 0, kFixedOne, 0, 0, 0};
    colour.SetGradientFill(nullptr, false, 0, 0x1FF, identity, Stops({{0, 0xFFFFFFFF}}));
    EXPECT_EQ(colour.Record<GradientFillRecord>()->gradientType, kGradientFocal);
    EXPECT_EQ(colour.Record<GradientFillRecord>()->focalRatio, -1);
    colour.SetGradientFill(nullptr, false, 0, 0, identity, Stops({{0, 0xFFFFFFFF}}));
    EXPECT_EQ(colour.Record<GradientFillRecord>()->gradientType, kGradientRadial);
    colour.SetGradientFill(nullptr, false, 1 << 2, 0, identity, Stops({{0, 0xFFFFFFFF}}));
    EXPECT_EQ(colour.Record<GradientFillRecord>()->gradientType, kGradientFocal);
    EXPECT_EQ(colour.transparent, 0);
    // The colour transform applies to the stops.
    const CXFORM half = {kCxformHasMult | kCxformHasAdd, 128, 0, 256, -16, 256, 0, 256, 0};
    colour.SetGradientFill(&half, true, 0, 0, identity, Stops({{0, 0xFF0A2030}}));
    EXPECT_EQ(colour.Record<GradientFillRecord>()->stops.colors[0], 0x7F002030u);
    EXPECT_EQ(colour.transparent, 1);
}

TEST(Gradient, FarPixelsStayInRange)
{
    RRaster raster;
    RColor colour(&raster);
    MATRIX m = {};
    m.isFloat = 1; // float coefficients keep small scales
    MatrixSet(m, 1e-4, 0, 0, 1e-4, 0, 0);
    for (int kind : {0, 1}) {
        colour.SetGradientFill(nullptr, kind == 0, 0, kind == 1 ? 0 : 0, m, Stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}));
        ASSERT_TRUE(BuildGradientCache(&colour, m));
        const auto& r = *colour.Record<GradientFillRecord>();
        for (int32_t x : {INT32_MIN, -1000000000, 0, 1000000000, INT32_MAX})
            GradientColourAt(r, x, x);
        colour.FreeCache();
    }
}

TEST(Gradient, GradientsMatchCairo)
{
    using namespace gradient_vectors;
    for (int n = 0; n < kCaseCount; n++) {
        const Case& k = kCases[n];
        RRaster raster;
        MemoryPixelBuffer buffer(kWidth, kHeight, pixBGRA8888);
        raster.SetTarget(&buffer, nullptr, 4);
        RColor colour(&raster);
        GradientRecord stops = {};
        stops.stopCount = uint8_t(k.stopCount);
        for (int i = 0; i < k.stopCount; i++) {
            stops.ratios[i] = k.ratios[i];
            stops.colors[i] = k.colours[i];
        }
        MATRIX fillMatrix = {};
        fillMatrix.isFloat = 1;
        MatrixSet(fillMatrix, k.a, k.b, k.c, k.d, k.tx, k.ty);
        colour.SetGradientFill(nullptr, k.kind == kGradientLinear, uint8_t(k.spread << 2), k.focal & 0x1FF, fillMatrix, stops);
        ASSERT_TRUE(BuildGradientCache(&colour, fillMatrix));
        EdgeAllocator allocator;
        REdge* edges = nullptr;
        EdgeBuilder builder;
        builder.Init(14, &allocator, &edges);
        builder.rule = kEdgeRuleNonZero;
        builder.fill0 = &colour;
        const int w = kWidth * 4, h = kHeight * 4;
        const int corners[5][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
        for (int i = 0; i < 4; i++) {
            SCurve c;
            c.SetLine({corners[i][0], corners[i][1]}, {corners[i + 1][0], corners[i + 1][1]});
            builder.AddCurve(c);
        }
        PaintEdges(raster, buffer, edges, &colour);
        allocator.FreeList(edges);
        const Accuracy m = Measure(kPixels[n], buffer, kWidth, kHeight);
        const double mean = m.mean, share16 = m.over16;
        const int worst = m.maxDiff;
        std::printf("gradient %d (kind %d spread %d focal %d): max %d, mean %.2f, >16 %.2f%%\n", n, k.kind, k.spread,
                    k.focal, worst, mean, 100 * share16);
        // The ramp has 256 steps over the gradient where cairo interpolates
        // continuously: a few levels at most under pad. Reflect and repeat
        // run the ramp several times across the canvas (up to one period in
        // three pixels beside a focal point near the circle), so a fraction
        // of a step in t is many levels there, and a repeat seam may fall on
        // either side of a pixel (the differences above 64).
        const bool pad = k.spread == 0;
        EXPECT_LT(mean, pad ? 1.5 : 10.0) << n;
        EXPECT_LT(share16, pad ? 0.001 : 0.15) << n;
        if (pad) {
            EXPECT_LE(worst, 16) << n;
        }
    }
}

} // namespace
