// Pixel formats and the row procedures: names and sizes, widening, the
// dither, and every table entry against a per-channel statement of its rule.

#include "render/PixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

class RowProcTest : public ::testing::Test {
protected:
    void SetUp() override { InitRowProcs(); }
};

TEST(PixelFormat, LookupsCheckTheFormat)
{
    EXPECT_STREQ(PixelFormatName(pixRGBA8888), "pixRGBA8888");
    EXPECT_EQ(PixelFormatBits(pixRGB565), 16);
    EXPECT_EQ(BytesPerPixel(pixBGRX8888), 4);
    for (int bad : {-1, 4, 1000, INT32_MIN}) {
        EXPECT_STREQ(PixelFormatName(bad), "");
        EXPECT_EQ(PixelFormatBits(bad), 0);
        EXPECT_EQ(BytesPerPixel(bad), 0);
        EXPECT_EQ(GetRowProc(bad, pixRGB565), nullptr);
    }
}

TEST(PixelFormat, Widening)
{
    EXPECT_EQ(Widen565(0x0000), 0xFF000000u);
    EXPECT_EQ(Widen565(0xFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(Widen565((1 << 11) | (1 << 5) | 1), 0xFF0F070Fu);
}

TEST(PixelFormat, DitherExtremesAndRowStart)
{
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            EXPECT_EQ(Narrow565(0xFFFFFF, x, y), 0xFFFF);
            EXPECT_EQ(Narrow565(0x000000, x, y), 0x0000);
        }
    const int expected[] = {4, 3, 2, 6, 4};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(DitherValue(2 + i, 1), expected[i]);
}

// One pixel of each entry, stated channel by channel.
uint32_t Channel(uint32_t w, int shift) { return (w >> shift) & 0xFF; }

uint32_t ExpectedOver(uint32_t s, uint32_t d)
{
    const uint32_t a = s >> 24;
    if (a == 255)
        return s;
    if (a == 0)
        return d;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (Channel(s, shift) + ((Channel(d, shift) * (256 - a)) >> 8)) << shift;
    return out;
}

uint16_t ExpectedNarrow(uint32_t r, uint32_t g, uint32_t b, int d)
{
    r += d, g += d >> 1, b += d;
    const uint32_t red = r > 254 ? 0xF800 : (r & 0xF8) << 8;
    const uint32_t green = g > 254 ? 0x07E0 : (g & 0xFC) << 3;
    const uint32_t blue = b > 254 ? 0x001F : b >> 3;
    return uint16_t(red | green | blue);
}

uint32_t PremultipliedRandom(std::mt19937& rng)
{
    const uint32_t pick = rng() % 4;
    const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : rng() & 0xFF;
    uint32_t w = a << 24;
    for (int shift = 0; shift < 24; shift += 8)
        w |= (a ? rng() % (a + 1) : 0) << shift;
    return w;
}

TEST_F(RowProcTest, EveryEntryFollowsItsRule)
{
    std::mt19937 rng(7);
    constexpr int kCount = 64;
    for (int dstFormat = 0; dstFormat < 4; dstFormat++) {
        for (int srcFormat = 0; srcFormat < 4; srcFormat++) {
            RowProc proc = GetRowProc(dstFormat, srcFormat);
            ASSERT_NE(proc, nullptr);
            std::vector<uint32_t> src(kCount), dst(kCount), before;
            for (auto& w : src)
                w = srcFormat == pixBGRA8888 || srcFormat == pixRGBA8888 ? PremultipliedRandom(rng) : rng();
            for (auto& w : dst)
                w = dstFormat == pixBGRA8888 || dstFormat == pixRGBA8888 ? PremultipliedRandom(rng) : rng();
            before = dst;
            const int32_t row = 5, column = 3;
            proc({dst.data(), src.data(), kCount, row, column});
            for (int i = 0; i < kCount; i++) {
                SCOPED_TRACE(testing::Message() << dstFormat << " <- " << srcFormat << " at " << i);
                const int d = DitherValue(column + i, row);
                uint32_t s32 = src[i], d32 = before[i];
                uint16_t s16, d16, got16;
                std::memcpy(&s16, reinterpret_cast<const uint8_t*>(src.data()) + 2 * i, 2);
                std::memcpy(&d16, reinterpret_cast<const uint8_t*>(before.data()) + 2 * i, 2);
                std::memcpy(&got16, reinterpret_cast<const uint8_t*>(dst.data()) + 2 * i, 2);
                if (dstFormat == pixRGB565) {
                    uint16_t expect;
                    if (srcFormat == pixRGB565) {
                        expect = s16;
                    } else if (srcFormat == pixBGRA8888) {
                        const uint32_t a = s32 >> 24;
                        if (a == 0) {
                            expect = d16;
                        } else {
                            uint32_t r = Channel(s32, 16), g = Channel(s32, 8), b = Channel(s32, 0);
                            if (a != 255) {
                                const uint32_t k = 256 - a;
                                r += (Widen5(d16 >> 11) * k) >> 8;
                                g += (Widen6((d16 >> 5) & 63) * k) >> 8;
                                b += (Widen5(d16 & 31) * k) >> 8;
                            }
                            expect = ExpectedNarrow(r, g, b, d);
                        }
                    } else {
                        const uint32_t rgb = srcFormat == pixRGBA8888 ? SwapRedBlue(s32) : s32;
                        expect = ExpectedNarrow(Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0), d);
                    }
                    EXPECT_EQ(got16, expect);
                    continue;
                }
                uint32_t expect;
                const bool swapDst = dstFormat == pixRGBA8888;
                switch (srcFormat) {
                case pixRGB565: expect = Widen565(s16); break;
                case pixBGRX8888: expect = dstFormat == pixBGRA8888 ? s32 | 0xFF000000u : s32; break;
                case pixBGRA8888:
                    expect = ExpectedOver(s32, swapDst ? SwapRedBlue(d32) : d32);
                    break;
                default: expect = SwapRedBlue(s32); break; // RGBA source, in 0xAARRGGBB order
                }
                if (swapDst)
                    expect = SwapRedBlue(expect);
                EXPECT_EQ(dst[i], expect);
            }
        }
    }
}

TEST_F(RowProcTest, ZeroCountAndTransparentSourceWriteNothing)
{
    for (int dstFormat = 0; dstFormat < 4; dstFormat++) {
        uint32_t dst[4] = {0x11223344, 0x55667788, 1, 2}, src[4] = {};
        GetRowProc(dstFormat, pixBGRA8888)({dst, src, 4, 0, 0});
        EXPECT_EQ(dst[0], 0x11223344u);
        EXPECT_EQ(dst[1], 0x55667788u);
        for (int srcFormat = 0; srcFormat < 4; srcFormat++) {
            uint32_t fill[2] = {0xDEADBEEF, 0xDEADBEEF};
            GetRowProc(dstFormat, srcFormat)({fill, src, 0, 0, 0});
            EXPECT_EQ(fill[0], 0xDEADBEEFu);
        }
    }
}

TEST_F(RowProcTest, XByteBecomesOpaqueOrAlpha)
{
    const uint32_t src = 0x00112233;
    uint32_t dst = 0;
    GetRowProc(pixBGRA8888, pixBGRX8888)({&dst, &src, 1, 0, 0});
    EXPECT_EQ(dst, 0xFF112233u);
    GetRowProc(pixRGBA8888, pixBGRX8888)({&dst, &src, 1, 0, 0});
    EXPECT_EQ(dst, 0x00332211u);
}

TEST_F(RowProcTest, ConvertBGRXRowTo565)
{
    const uint32_t src[2] = {0xFFFFFFFF, 0};
    uint16_t dst[2] = {};
    EXPECT_EQ(ConvertBGRXRowTo565(0, 0, 2, src, dst), 1);
    EXPECT_EQ(dst[0], 0xFFFF);
    EXPECT_EQ(dst[1], 0);
}

} // namespace
