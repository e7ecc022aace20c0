// Bitmap stores: row sizes, creation and its refusals, the readers of every
// format, use counting, the transparent border and deferred frees.

#include "render/BitmapBits.h"

#include "render/UsageList.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BitmapBits, RowBytesAndBitsPerPixel)
{
    struct Case {
        int32_t format, width, rowBytes, bits;
    } cases[] = {{0, 1, 4, 1},  {0, 33, 8, 1},  {1, 17, 8, 2},  {2, 9, 8, 4},  {3, 5, 8, 8},
                 {4, 1, 4, 16}, {4, 3, 8, 16},  {5, 3, 12, 32}, {6, 2, 8, 32}, {7, 10, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(RowBytes(c.format, c.width), c.rowBytes) << c.format << " " << c.width;
        EXPECT_EQ(BitsPerPixel(c.format), c.bits);
    }
    EXPECT_EQ(RowBytes(kBits32, INT32_MAX), 0);
}

TEST(BitmapBits, CreateRefusesEmptyAndOversizedStores)
{
    BitmapBits bits;
    EXPECT_FALSE(bits.Create(kBits32, 0, 10, nullptr, false, false));
    EXPECT_EQ(bits.ReadPixel(0, 0).hi, kOpaqueBlackPixel.hi);
    bits.allocMayFail = true;
    EXPECT_FALSE(bits.Create(kBits32, 40000, 40000, nullptr, false, false)); // 6.4 GB
    EXPECT_EQ(bits.pixels, nullptr);
    EXPECT_TRUE(bits.Create(kBits565, 1, 1, nullptr, true, false));
    EXPECT_EQ(bits.rowBytes, 32);
    EXPECT_TRUE(bits.Create(kBits565, 1, 1, nullptr, false, false));
    EXPECT_EQ(bits.rowBytes, 4);
    // New pixels read as zero, never as old heap contents.
    EXPECT_TRUE(bits.Create(kBits32, 64, 64, nullptr, false, false));
    for (int i = 0; i < 64 * 64 * 4; i++)
        ASSERT_EQ(bits.pixels[i], 0);
}

TEST(BitmapBits, ReadersOfEveryFormat)
{
    BitsPalette palette = {};
    palette.count = 4;
    palette.entries[0] = 0xFF000000;
    palette.entries[1] = 0xFF0000FF;
    palette.entries[2] = 0xFE00FE00;
    palette.entries[3] = 0xFFFF0000;
    BitmapBits bits;
    ASSERT_TRUE(bits.Create(kBitsIndexed2, 4, 1, &palette, false, false));
    EXPECT_TRUE(bits.hasAlpha);
    bits.pixels[0] = 0x1B; // 0, 1, 2, 3
    bits.AcquirePixels(false);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(0, 0)), 0xFF000000u);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(1, 0)), 0xFF0000FFu);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(2, 0)), 0xFE00FE00u);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(3, 0)), 0xFFFF0000u);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(99, -5)), 0xFFFF0000u); // clamped
    bits.ReleasePixels();

    ASSERT_TRUE(bits.Create(kBitsIndexed1, 9, 1, &palette, false, false));
    bits.pixels[0] = 0x80;
    bits.pixels[1] = 0x80;
    bits.AcquirePixels(false);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(0, 0)), 0xFF0000FFu);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(1, 0)), 0xFF000000u);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(8, 0)), 0xFF0000FFu);
    bits.ReleasePixels();

    ASSERT_TRUE(bits.Create(kBits565, 2, 1, nullptr, false, false));
    const uint16_t p565[2] = {0xFFFF, 1 << 5};
    std::memcpy(bits.pixels, p565, 4);
    bits.AcquirePixels(false);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(0, 0)), 0xFFFFFFFFu);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(1, 0)), 0xFF000700u);
    bits.ReleasePixels();
}

TEST(BitmapBits, ReadersWithoutPixelsTouchNoMemory)
{
    BitmapBits bits;
    ASSERT_TRUE(bits.Create(kBits32, 4, 4, nullptr, false, false));
    // No use taken: nothing is locked, and the reader answers the no-pixel
    // value instead of reading through a null pointer.
    EXPECT_EQ(PackExpanded(bits.ReadPixel(1, 1)), 0xFF000000u);
    bits.FreePixels(true);
    bits.AcquirePixels(false);
    EXPECT_EQ(bits.lockedPixels, nullptr);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(1, 1)), 0xFF000000u);
    EXPECT_EQ(bits.ReleasePixels(), 0);
}

TEST(BitmapBits, TransparentBorder)
{
    BitmapBits bits;
    ASSERT_TRUE(bits.Create(kBits32, 4, 4, nullptr, false, false));
    std::memset(bits.pixels, 0, 64);
    const uint32_t white = 0xFFFFFFFF;
    std::memcpy(bits.pixels + 1 * 16 + 4, &white, 4);
    bits.CheckTransparentBorder();
    EXPECT_TRUE(bits.transparentBorder);
    bits.AcquirePixels(false);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(1, 1)), 0xFFFFFFFFu);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(-100, 1)), 0u);
    EXPECT_EQ(PackExpanded(bits.ReadPixel(1, 3)), 0u);
    bits.ReleasePixels();

    std::memcpy(bits.pixels + 3 * 16, &white, 4);
    bits.borderChecked = false;
    bits.CheckTransparentBorder();
    EXPECT_FALSE(bits.transparentBorder);
}

TEST(BitmapBits, FreeDuringDecodeIsDeferred)
{
    BitmapBits bits;
    ASSERT_TRUE(bits.Create(kBits32, 2, 2, nullptr, false, false));
    bits.decodeRunning = true;
    bits.decodePending = true;
    bits.FreePixels(true);
    EXPECT_NE(bits.pixels, nullptr);
    EXPECT_TRUE(bits.freeDeferred);
    bits.FinishBackgroundDecode();
    EXPECT_EQ(bits.pixels, nullptr);
    EXPECT_FALSE(bits.freeDeferred);
}

TEST(BitmapBits, Convert555To565)
{
    uint16_t p[3] = {0x7FFF, 0x0200, 0x001F};
    Convert555To565(p, 3);
    EXPECT_EQ(p[0], 0xFFFF);
    EXPECT_EQ(p[1], 0x0420);
    EXPECT_EQ(p[2], 0x001F);
}

TEST(BitmapBits, SharedHandleReleases)
{
    auto* bits = new BitmapBits;
    ASSERT_TRUE(bits->Create(kBits32, 2, 2, nullptr, false, false));
    auto* handle = new SharedBitsHandle;
    handle->bits = bits;
    handle->count = 2;
    bits->sharedHandle = handle;
    bits->freeWhenUnshared = true;
    handle->Release(false); // down to the last holder: pixels freed
    EXPECT_EQ(bits->pixels, nullptr);
    handle->Release(false); // the last: bits and handle go
}

} // namespace
