// Fill colour nodes: kind changes and their records, cache dropping, band
// copies, bitmap fills and the luminance classes.

#include "render/RColor.h"

#include "render/BitmapBits.h"
#include "render/RRaster.h"

#include <gtest/gtest.h>

namespace {

TEST(RColor, KindNamesInOrder)
{
    const char* names[] = {"solid", "bitmap", "gradient", "lcd", "crt", "clip", "3d", "shader", "zeroalpha"};
    for (int k = 0; k < 9; k++)
        EXPECT_STREQ(ColorKindName(k), names[k]);
    EXPECT_STREQ(ColorKindName(9), "");
}

TEST(RColor, SolidPixelArrayFollowsTheTarget)
{
    RRaster none, wide, narrow;
    wide.targetFormat = pixBGRA8888;
    narrow.targetFormat = pixRGB565;
    struct Case {
        RRaster* raster;
        int words;
    } cases[] = {{nullptr, 16}, {&none, 16}, {&narrow, 16}, {&wide, 1}};
    for (const Case& c : cases) {
        RColor colour(c.raster);
        EXPECT_EQ(colour.SetType(kColorSolid), kColorSolid);
        ASSERT_NE(colour.kindData, nullptr);
        EXPECT_EQ(colour.SolidPixelCount(), c.words);
    }
}

TEST(RColor, SetTypeKeepsOrReplacesTheRecord)
{
    RColor colour(nullptr);
    colour.SetType(kColorGradient);
    void* record = colour.kindData;
    EXPECT_EQ(colour.SetType(kColorGradient), kColorGradient);
    EXPECT_EQ(colour.kindData, record);

    // A solid whose pixel array was dropped by FreeCache gets a new one.
    colour.SetType(kColorSolid);
    colour.flags |= RColor::kCacheBuilt;
    colour.FreeCache();
    EXPECT_EQ(colour.kindData, nullptr);
    colour.SetType(kColorSolid);
    EXPECT_NE(colour.kindData, nullptr);

    // Zero alpha keeps the kind, not the record.
    BitmapBits bits;
    bits.width = bits.height = 4;
    MATRIX m = {kFixedOne, 0, 0, kFixedOne, 0, 0, 0};
    colour.SetBitmapFill(nullptr, &bits, m, false, false);
    colour.SetType(kColorZeroAlpha);
    EXPECT_EQ(colour.savedKind, kColorBitmap);
    EXPECT_EQ(colour.kindData, nullptr);
    colour.SetType(colour.savedKind);
    ASSERT_NE(colour.Record<BitmapFillRecord>(), nullptr);
    EXPECT_EQ(colour.Record<BitmapFillRecord>()->bitmap, nullptr);

    for (int k : {int(kColorLcd), int(kColorCrt), int(kColorClip), int(kColorPerspective), int(kColorShader), 12})
        EXPECT_EQ(colour.SetType(k), k);
    colour.FreeKindData();
    colour.FreeKindData();
}

TEST(RColor, BitmapFillFlagsAndTransparency)
{
    RColor colour(nullptr);
    BitmapBits bits;
    bits.width = bits.height = 2;
    const MATRIX m = {kFixedOne, 0, 0, kFixedOne, 5, 6, 0};
    colour.SetBitmapFill(nullptr, &bits, m, false, false);
    EXPECT_EQ(colour.Record<BitmapFillRecord>()->bitmapFlags, 0x42);
    EXPECT_EQ(colour.Record<BitmapFillRecord>()->matrix.tx, 5);
    EXPECT_EQ(colour.transparent, 0);
    colour.SetBitmapFill(nullptr, &bits, m, true, true);
    EXPECT_EQ(colour.Record<BitmapFillRecord>()->bitmapFlags, 0x41);

    const CXFORM halfAlpha = {kCxformHasMult, 128, 0, 256, 0, 256, 0, 256, 0};
    colour.SetBitmapFill(&halfAlpha, &bits, m, true, true);
    EXPECT_EQ(colour.transparent, 1);
    EXPECT_EQ(colour.Record<BitmapFillRecord>()->cxform.flags, 1);
    const CXFORM none = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    colour.SetBitmapFill(&none, &bits, m, true, true);
    EXPECT_EQ(colour.transparent, 0);
    bits.hasAlpha = true;
    colour.SetBitmapFill(nullptr, &bits, m, true, true);
    EXPECT_EQ(colour.transparent, 1);

    // No bitmap, or an empty one: a transparent solid.
    colour.SetBitmapFill(nullptr, nullptr, m, true, true);
    EXPECT_EQ(colour.kind, kColorSolid);
    EXPECT_EQ(colour.transparent, 1);
    EXPECT_EQ(colour.lanesHi, 0u);
}

TEST(RColor, BandCopiesPerBand)
{
    RRaster main, band;
    band.bandIndex = 0;
    RColor colour(&main);
    colour.SetType(kColorSolid);
    colour.lanesLo = 0x00110022;
    EXPECT_EQ(colour.ForBand(&main), &colour);
    RColor* copy = colour.ForBand(&band);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &colour);
    EXPECT_EQ(copy->lanesLo, 0x00110022u);
    EXPECT_EQ(copy->kindData, colour.kindData);
    EXPECT_EQ(copy->ForBand(&band), copy);
    EXPECT_EQ(colour.ForBand(&band), copy);
    colour.FreeCache();
    EXPECT_EQ(colour.bandCopies[0], nullptr);
}

TEST(RColor, FillBoundsStartEmpty)
{
    RColor colour(nullptr, true);
    FillBounds* bounds = colour.GetFillBounds();
    EXPECT_TRUE(RectIsEmpty(bounds->bounds[0]));
    EXPECT_TRUE(RectIsEmpty(bounds->bounds[1]));
    EXPECT_EQ(colour.GetFillBounds(), bounds);
}

TEST(RColor, LuminanceClasses)
{
    EXPECT_EQ(LuminanceClass(0x000000), 1);
    EXPECT_EQ(LuminanceClass(0xFFFFFF), 7);
    EXPECT_EQ(LuminanceClass(0x00FF00), 5);
    EXPECT_EQ(LuminanceClass(0x0000FE), 1);
    EXPECT_EQ(LuminanceClass(0x0000FF), 2);
}

} // namespace
