// Colour transforms in the painter: the conversion from the reader's and
// display list's records, channel tables, the three application modes, and
// solid colours through a transform.

#include "render/CxformTable.h"

#include "render/RColor.h"

#include "vxgc/VXAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

CXFORM Transform(int32_t flags, int16_t aMul, int16_t aAdd, int16_t rMul = 256, int16_t rAdd = 0, int16_t gMul = 256,
                 int16_t gAdd = 0, int16_t bMul = 256, int16_t bAdd = 0)
{
    return {flags, aMul, aAdd, rMul, rAdd, gMul, gAdd, bMul, bAdd};
}

TEST(CxformTable, ConversionFromTheSourceRecords)
{
    EXPECT_EQ(PainterCxform(nullptr).flags, 0);
    const CXFORM none = Transform(0, 128, 0);
    EXPECT_EQ(PainterCxform(&none).flags, 0);
    const CXFORM both = Transform(kCxformHasMult | kCxformHasAdd, 128, 5);
    EXPECT_EQ(PainterCxform(&both).flags, kPainterCxformMultipliers);
    EXPECT_EQ(PainterCxform(&both).aMult, 128);
    // Offsets alone: non-zero, without the multiplier bit.
    const CXFORM offsets = Transform(kCxformHasAdd, 256, 0, 256, 40);
    const CXFORM painter = PainterCxform(&offsets);
    EXPECT_NE(painter.flags, 0);
    EXPECT_EQ(painter.flags & kPainterCxformMultipliers, 0);
    EXPECT_EQ(painter.rAdd, 40);
}

TEST(CxformTable, ChannelTables)
{
    uint8_t table[256];
    BuildChannelTable(256, -10, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[9], 0);
    EXPECT_EQ(table[10], 0);
    EXPECT_EQ(table[255], 245);
    BuildChannelTable(256, 300, table);
    EXPECT_TRUE(std::all_of(table, table + 256, [](uint8_t v) { return v == 255; }));
    BuildChannelTable(-256, 255, table);
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[255], 0);
}

TEST(CxformTable, ModesByVersion)
{
    const CXFORM halfAlpha = Transform(kPainterCxformMultipliers, 128, 0);
    CxformTable* v7 = BuildCxformTable(7, halfAlpha, false);
    ASSERT_NE(v7, nullptr);
    EXPECT_EQ(v7->mode, CxformTable::kModeAlphaScale);
    ExpandedPixel white = ExpandArgb(0xFFFFFFFF);
    ApplyCxformTable(*v7, &white, 1);
    EXPECT_EQ(PackExpanded(white), 0x7F7F7F7Fu);
    vxFree(v7);

    CxformTable* v6 = BuildCxformTable(6, halfAlpha, false);
    ASSERT_NE(v6, nullptr);
    EXPECT_EQ(v6->mode, CxformTable::kModeUnpremultiply);
    EXPECT_EQ(v6->alpha[0], 0);
    vxFree(v6);

    const CXFORM identity = Transform(kPainterCxformMultipliers, 256, 0);
    EXPECT_EQ(BuildCxformTable(7, identity, false), nullptr);
    CxformTable* old = BuildCxformTable(6, identity, false);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->mode, 0);
    vxFree(old);
    EXPECT_EQ(BuildCxformTable(6, Transform(0, 0, 0), true), nullptr);
}

// Every mode against the formulas, on a few premultiplied pixels.
TEST(CxformTable, ApplicationFollowsTheFormulas)
{
    const CXFORM t = Transform(kPainterCxformMultipliers, 200, -20, 300, 10, 128, 0, 256, -40);
    CxformTable* table = BuildCxformTable(8, t, true);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->mode, CxformTable::kModeUnpremultiply);
    const uint32_t pixels[] = {0xFFFF8040, 0x80402010, 0x10101010, 0x00000000, 0x14000000};
    for (uint32_t argb : pixels) {
        ExpandedPixel p = ExpandArgb(argb);
        ApplyCxformTable(*table, &p, 1);
        const uint32_t a = argb >> 24;
        auto channel = [](int32_t mul, int32_t add, uint32_t c) { return uint32_t(std::clamp((add * 256 + int32_t(c) * mul) >> 8, 0, 255)); };
        const uint32_t a2 = a ? channel(200, -20, a) : 0;
        uint32_t expected = 0;
        if (a2) {
            auto colour = [&](int shift, int32_t mul, int32_t add) {
                uint32_t c = (argb >> shift) & 0xFF;
                if (a < 255)
                    c = ((c * (0xFF00 / a)) & 0xFFFF) >> 8;
                return ((a2 + 1) * channel(mul, add, c)) >> 8;
            };
            expected = (a2 << 24) | (colour(16, 300, 10) << 16) | (colour(8, 128, 0) << 8) | colour(0, 256, -40);
        }
        EXPECT_EQ(PackExpanded(p), expected) << std::hex << argb;
    }
    vxFree(table);
}

TEST(CxformTable, SolidColourThroughATransform)
{
    RColor colour(nullptr, true);
    colour.SetSolidColour(nullptr, 255, 0, 0, 128);
    EXPECT_EQ(colour.lanesHi & 0xFF, 128u);
    EXPECT_EQ(colour.lanesHi >> 16, 128u);
    EXPECT_EQ(colour.transparent, 1);
    const CXFORM t = Transform(kPainterCxformMultipliers, 256, 0, 256, 300, 256, -300, 512, 0);
    colour.SetSolidColour(&t, 10, 10, 200, 255);
    EXPECT_EQ(colour.lanesHi & 0xFF, 255u); // 310 clamps to 255
    EXPECT_EQ(colour.lanesLo >> 16, 0u);    // -290 clamps to 0
    EXPECT_EQ(colour.lanesLo & 0xFF, 255u); // 400
    EXPECT_EQ(colour.transparent, 0);
    const CXFORM offsets = Transform(kPainterCxformOffsetsOnly, 0, 0, 0, 5);
    colour.SetSolidColour(&offsets, 10, 0, 0, 255);
    EXPECT_EQ(colour.lanesHi & 0xFF, 15u); // multipliers ignored
}

} // namespace
