// The X11 path's pixel work that needs no X server: the swap copy, fills and
// colour masks clipped to their surfaces, the RGBA copy for GDK, surface
// size limits and the full-screen placement and scaling.

#include "shell/linux/display/FullScreenScaler.h"
#include "shell/linux/display/UnixBitmapSurface.h"
#include "vxgc/GCHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(SwapCopy, ReversesBytesOnlyInsideBothBuffers)
{
    constexpr int32_t w = 4, h = 3;
    std::vector<uint32_t> src(w * h), dst(w * h, 0);
    for (int i = 0; i < w * h; i++)
        src[i] = 0x11223300u + uint32_t(i);
    const auto* s = reinterpret_cast<const uint8_t*>(src.data());
    auto* d = reinterpret_cast<uint8_t*>(dst.data());
    // Reaches past the right and lower edges and starts left of the buffer:
    // only the overlap is written.
    UnixSurfaces::SwapCopy(s, 0, d, 0, w, h, -2, 1, 5, 100, true);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t expect = (y >= 1 && x < 3) ? __builtin_bswap32(src[y * w + x]) : 0;
            EXPECT_EQ(dst[y * w + x], expect) << x << "," << y;
        }
    std::fill(dst.begin(), dst.end(), 0);
    UnixSurfaces::SwapCopy(s, w * 4, d, w * 4, w, h, 0, 0, w, h, false);
    EXPECT_EQ(dst, src);
    // Empty, null and wholly outside rectangles copy nothing.
    std::fill(dst.begin(), dst.end(), 0);
    UnixSurfaces::SwapCopy(s, 0, d, 0, w, h, 5, 0, 2, 2, true);
    UnixSurfaces::SwapCopy(s, 0, d, 0, w, h, 0, 0, 0, 2, true);
    UnixSurfaces::SwapCopy(nullptr, 0, d, 0, w, h, 0, 0, w, h, true);
    UnixSurfaces::SwapCopy(s, 0, d, 0, w, h, INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX, true);
    EXPECT_EQ(dst, std::vector<uint32_t>(w * h, 0));
}

class PixbufSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(surface.AllocatePixels()); }
    uint32_t Pixel(int x, int y) { return reinterpret_cast<uint32_t*>(surface.baseAddress + y * surface.rowBytes)[x]; }

    GdkBitmapSurface surface{nullptr, 5, 4, UnixSurfaces::kFormatBgra, UnixSurfaces::kBackBufferFlags};
};

TEST_F(PixbufSurfaceTest, RowsHoldFourBytesAPixel) { EXPECT_GE(surface.rowBytes, 5 * 4); }

TEST_F(PixbufSurfaceTest, FillRectIsClippedToTheSurface)
{
    const uint8_t black[3] = {0, 0, 0};
    surface.FillRect(black, {0, 5, 0, 4});
    const uint8_t colour[3] = {0x30, 0x20, 0x10}; // blue, green, red
    surface.FillRect(colour, {3, INT32_MAX, -100, 2});
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(Pixel(x, y), (x >= 3 && y < 2) ? 0xFF102030u : 0xFF000000u) << x << "," << y;
}

TEST_F(PixbufSurfaceTest, BlendColorMaskStaysInsideSurfaceAndClip)
{
    const uint8_t black[3] = {0, 0, 0};
    surface.FillRect(black, {0, 5, 0, 4});
    // A 4 x 4 mask of full coverage at (-1, 1): only columns 0..2 and rows
    // 1..3 are on the surface, and the clip keeps x < 2. Full coverage of
    // alpha 255 weighs 254/256: white lands as 0xFD.
    std::vector<uint8_t> mask(16, 255);
    const uint8_t white[4] = {255, 255, 255, 255};
    surface.BlendColorMask(white, mask.data(), -1, 1, 4, 4, 4, {0, 2, 0, 100});
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) {
            const bool inside = x < 2 && y >= 1;
            EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, inside ? 0xFDFDFDu : 0u) << x << "," << y;
        }
    // Transparent colour, or a mask wholly outside, changes nothing.
    const uint8_t clear[4] = {255, 255, 255, 0};
    surface.FillRect(black, {0, 5, 0, 4});
    surface.BlendColorMask(clear, mask.data(), 0, 0, 4, 4, 4, {0, 5, 0, 4});
    surface.BlendColorMask(white, mask.data(), 100, 100, 4, 4, 4, {0, 5, 0, 4});
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(Pixel(x, y), 0xFF000000u);
}

TEST_F(PixbufSurfaceTest, RgbaCopyExchangesRedAndBlue)
{
    const uint8_t colour[3] = {0x30, 0x20, 0x10};
    surface.FillRect(colour, {0, 5, 0, 4});
    GdkPixbuf* rgba = surface.GetPixbuf();
    ASSERT_NE(rgba, nullptr);
    const uint8_t* p = gdk_pixbuf_get_pixels(rgba) + gdk_pixbuf_get_rowstride(rgba) * 3 + 4 * 4;
    EXPECT_EQ(p[0], 0x10);
    EXPECT_EQ(p[1], 0x20);
    EXPECT_EQ(p[2], 0x30);
    EXPECT_EQ(p[3], 0xFF);
}

TEST(SurfaceSize, ZeroSizeBecomesOnePixelAndHugeSizesAreRefused)
{
    GdkBitmapSurface empty(nullptr, 0, 0, UnixSurfaces::kFormatBgra, 0);
    ASSERT_TRUE(empty.AllocatePixels());
    EXPECT_EQ(empty.width, 1);
    EXPECT_EQ(empty.height, 1);
    // The largest stage a window can be asked for, and sizes whose byte
    // count wraps in 32 bits.
    GdkBitmapSurface huge(nullptr, 107374182, 107374182, UnixSurfaces::kFormatBgra, 0);
    EXPECT_FALSE(huge.AllocatePixels());
    EXPECT_FALSE(UnixSurfaces::SurfaceSizeAllowed(65536, 65536));
    EXPECT_FALSE(UnixSurfaces::SurfaceSizeAllowed(16385, 1));
    EXPECT_TRUE(UnixSurfaces::SurfaceSizeAllowed(16384, 16384));
    EXPECT_FALSE(UnixSurfaces::SurfaceSizeAllowed(-1, 10));
    EXPECT_TRUE(UnixSurfaces::SurfaceSizeAllowed(1920, 1080));
}

TEST(SurfaceSize, PixelsCountAsExternalMemoryWhileHeld)
{
    VXgc::GCHeap* heap = VXgc::GCHeap::GetGCHeap();
    ASSERT_NE(heap, nullptr);
    const size_t before = heap->externalPages();
    {
        GdkBitmapSurface surface(nullptr, 1024, 1024, UnixSurfaces::kFormatBgra, 0);
        ASSERT_TRUE(surface.AllocatePixels());
        EXPECT_GE(heap->externalPages(), before + (size_t(1024) * 1024 * 4) / VXgc::GCHeap::kBlockSize);
        surface.FreePixels();
        EXPECT_EQ(heap->externalPages(), before);
        ASSERT_TRUE(surface.AllocatePixels());
    }
    EXPECT_EQ(heap->externalPages(), before);
}

TEST(FullScreenPlacement, LetterboxesByTheSmallerScale)
{
    struct Case {
        int32_t srcW, srcH, screenW, screenH;
        FullScreenPlacement expect;
    };
    const Case cases[] = {
        {640, 480, 1280, 1024, {0, 32, 1280, 960, 2.0}},
        {640, 480, 640, 480, {0, 0, 640, 480, 1.0}},
        {400, 800, 1280, 1024, {384, 0, 512, 1024, 1.28}},
        {3, 3, 1280, 1024, {128, 0, 1024, 1024, 1024.0 / 3}},
    };
    for (const Case& c : cases) {
        FullScreenPlacement p;
        ASSERT_TRUE(ComputeFullScreenPlacement(c.srcW, c.srcH, c.screenW, c.screenH, &p));
        EXPECT_EQ(p.offX, c.expect.offX) << c.srcW << "x" << c.srcH;
        EXPECT_EQ(p.offY, c.expect.offY) << c.srcW << "x" << c.srcH;
        EXPECT_EQ(p.dstW, c.expect.dstW) << c.srcW << "x" << c.srcH;
        EXPECT_EQ(p.dstH, c.expect.dstH) << c.srcW << "x" << c.srcH;
        EXPECT_DOUBLE_EQ(p.scale, c.expect.scale);
    }
    FullScreenPlacement p;
    EXPECT_FALSE(ComputeFullScreenPlacement(0, 480, 1280, 1024, &p));
}

// Exactly-sized buffers, so that the sanitizer sees any read beyond the
// source's last row or column.
TEST(FullScreenScaler, SmallestSourcesStayInside)
{
    for (int32_t srcW : {3, 4, 7})
        for (int32_t srcH : {3, 5})
            for (int32_t dstW : {3, 4, 9, 1280})
                for (int32_t dstH : {3, 8, 1024}) {
                    std::vector<uint8_t> src(size_t(srcW) * srcH * 4, 200);
                    std::vector<uint8_t> dst(size_t(dstW) * dstH * 4, 0);
                    ASSERT_TRUE(ScaleBilinear32(src.data(), srcW * 4, srcW, srcH, dst.data(), dstW * 4, dstW, dstH));
                    // A flat source scales to the same flat colour.
                    EXPECT_EQ(dst.front(), 200);
                    EXPECT_EQ(dst.back(), 200);
                    std::vector<uint8_t> src16(size_t(srcW) * srcH * 2, 0xFF);
                    std::vector<uint8_t> dst16(size_t(dstW) * dstH * 2, 0);
                    ASSERT_TRUE(
                        ScaleBilinear565(src16.data(), srcW * 2, srcW, srcH, dst16.data(), dstW * 2, dstW, dstH));
                    EXPECT_EQ(dst16.back(), 0xFF);
                }
    std::vector<uint8_t> buffer(64 * 4);
    EXPECT_FALSE(ScaleBilinear32(buffer.data(), 8, 2, 8, buffer.data(), 32, 8, 8));
    EXPECT_FALSE(ScaleBilinear32(buffer.data(), 32, 8, 8, buffer.data(), 8, 2, 8));
}

TEST(FullScreenScaler, DoublingInterpolatesBetweenNeighbours)
{
    // One row of black and white columns (4 x 3) doubled to 8 x 6: every
    // output lies between its neighbours and the ends keep the end colours.
    const int32_t srcW = 4, srcH = 3;
    std::vector<uint8_t> src(srcW * srcH * 4);
    for (int y = 0; y < srcH; y++)
        for (int x = 0; x < srcW; x++)
            for (int c = 0; c < 4; c++)
                src[(y * srcW + x) * 4 + c] = (x % 2) ? 255 : 0;
    std::vector<uint8_t> dst(8 * 6 * 4);
    ASSERT_TRUE(ScaleBilinear32(src.data(), srcW * 4, srcW, srcH, dst.data(), 8 * 4, 8, 6));
    EXPECT_EQ(dst[0], 0);
    EXPECT_GT(dst[1 * 4], 0);
    EXPECT_LT(dst[1 * 4], 255);
}

// The scaler against the direct formula, one pixel at a time: sample
// (i x step, j x step) in 16.16, interpolate the left and right columns
// vertically, then horizontally, weights halved to 15 bits.
TEST(FullScreenScaler, MatchesTheDirectFormulaOnNoise)
{
    const int32_t sizes[][4] = {{7, 5, 19, 13}, {640, 480, 1280, 960}, {5, 9, 4, 4}};
    uint32_t seed = 12345;
    for (const auto& size : sizes) {
        const int32_t srcW = size[0], srcH = size[1], dstW = size[2], dstH = size[3];
        std::vector<uint8_t> src(size_t(srcW) * srcH * 4);
        for (uint8_t& byte : src) {
            seed = seed * 1103515245u + 12345u;
            byte = uint8_t(seed >> 16);
        }
        std::vector<uint8_t> dst(size_t(dstW) * dstH * 4);
        ASSERT_TRUE(ScaleBilinear32(src.data(), srcW * 4, srcW, srcH, dst.data(), dstW * 4, dstW, dstH));
        const int64_t stepX = ((int64_t(srcW) - 1) * 65536 - 1) / dstW;
        const int64_t stepY = ((int64_t(srcH) - 1) * 65536 - 1) / dstH;
        auto lerp = [](int32_t a, int32_t b, uint32_t f) { return a + (((b - a) * 2 * int32_t(f >> 1)) >> 16); };
        int mismatches = 0;
        for (int32_t j = 0; j < dstH; j++)
            for (int32_t i = 0; i < dstW; i++) {
                const int64_t px = i * stepX, py = j * stepY;
                const int64_t x0 = px >> 16, y0 = py >> 16;
                ASSERT_LT(x0 + 1, srcW);
                ASSERT_LT(y0 + 1, srcH);
                for (int c = 0; c < 4; c++) {
                    auto at = [&](int64_t x, int64_t y) { return int32_t(src[size_t((y * srcW + x) * 4 + c)]); };
                    const int32_t left = lerp(at(x0, y0), at(x0, y0 + 1), uint32_t(py & 0xFFFF));
                    const int32_t right = lerp(at(x0 + 1, y0), at(x0 + 1, y0 + 1), uint32_t(py & 0xFFFF));
                    const int32_t want = std::clamp(lerp(left, right, uint32_t(px & 0xFFFF)), 0, 255);
                    mismatches += dst[size_t((int64_t(j) * dstW + i) * 4 + c)] != want;
                }
            }
        EXPECT_EQ(mismatches, 0) << srcW << "x" << srcH << " to " << dstW << "x" << dstH;
    }
}

} // namespace
