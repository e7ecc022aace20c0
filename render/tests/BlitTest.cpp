// Blits between all format pairs, with and without a mask, replacing and
// compositing, clipped at every edge, against a per-pixel reference that
// maps each source pixel to its destination on its own; banded blits
// against single-threaded ones.

#include "render/Blit.h"

#include "render/BitmapBits.h"
#include "render/PixelBuffer.h"
#include "render/PixelFormat.h"

#include "core/RenderJobQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Random contents; 32-bit pixels are valid premultiplied colours (alpha 0,
// 255 or between).
void Randomise(MemoryPixelBuffer& buffer, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int bpp = BytesPerPixel(buffer.format);
    for (int y = 0; y < buffer.height; y++) {
        uint8_t* row = buffer.Row(y);
        for (int x = 0; x < buffer.width; x++) {
            if (bpp == 2) {
                const uint16_t p = uint16_t(rng());
                std::memcpy(row + x * 2, &p, 2);
                continue;
            }
            const uint32_t choice = rng() % 4;
            const uint32_t a = choice == 0 ? 0 : choice == 1 ? 255 : rng() % 256;
            uint32_t p = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                p |= (a ? rng() % (a + 1) : 0) << shift;
            std::memcpy(row + x * 4, &p, 4);
        }
    }
}

// One pixel as the row procedures write it at (x, y) of the destination.
void ApplyPixel(RowProc proc, uint8_t* dst, const void* src, int32_t x, int32_t y)
{
    RowProcArgs args = {dst, src, 1, y, x};
    proc(args);
}

struct Pixels {
    std::vector<uint8_t> bytes;
    int bpp;
    int width;
    uint8_t* At(int x, int y) { return bytes.data() + (size_t(y) * width + x) * bpp; }
};

Pixels Snapshot(const MemoryPixelBuffer& b)
{
    Pixels p{{}, BytesPerPixel(b.format), b.width};
    for (int y = 0; y < b.height; y++)
        p.bytes.insert(p.bytes.end(), b.Row(y), b.Row(y) + size_t(b.width) * p.bpp);
    return p;
}

// What the blit must leave in the destination, pixel by pixel.
Pixels Expected(MemoryPixelBuffer& src, MemoryPixelBuffer& dst, MemoryPixelBuffer* mask, const PixelRect& r,
                SPOINT at, SPOINT maskAt, bool replace)
{
    InitRowProcs();
    Pixels out = Snapshot(dst);
    const int32_t format = mask ? int32_t(pixBGRA8888) : src.format;
    RowProc proc = GetRowProc(dst.format, format);
    for (int sy = r.ymin; sy < r.ymax; sy++) {
        for (int sx = r.xmin; sx < r.xmax; sx++) {
            const int dx = at.x + sx - r.xmin, dy = at.y + sy - r.ymin;
            if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height || dx < 0 || dy < 0 || dx >= dst.width ||
                dy >= dst.height)
                continue;
            const uint8_t* sp = src.Row(sy) + sx * BytesPerPixel(src.format);
            uint8_t* dp = out.At(dx, dy);
            if (!mask) {
                if (replace && dst.format == pixBGRA8888 && src.format == pixBGRA8888)
                    std::memcpy(dp, sp, 4);
                else
                    ApplyPixel(proc, dp, sp, dx, dy);
                continue;
            }
            const int mx = maskAt.x + sx - r.xmin, my = maskAt.y + sy - r.ymin;
            if (mx < 0 || my < 0 || mx >= mask->width || my >= mask->height)
                continue;
            uint32_t p = 0;
            if (src.format == pixBGRA8888)
                std::memcpy(&p, sp, 4);
            else
                ApplyPixel(GetRowProc(pixBGRA8888, src.format), reinterpret_cast<uint8_t*>(&p), sp, dx, dy);
            const uint32_t m = mask->Row(my)[mx * 4 + 3];
            uint32_t channels[4];
            for (int c = 0; c < 4; c++)
                channels[c] = m == 0 ? 0 : m == 255 ? (p >> (8 * c)) & 0xFF : (((p >> (8 * c)) & 0xFF) * m) >> 8;
            p = channels[0] | channels[1] << 8 | channels[2] << 16 | channels[3] << 24;
            if (replace && dst.format == pixBGRA8888)
                std::memcpy(dp, &p, 4);
            else
                ApplyPixel(proc, dp, &p, dx, dy);
        }
    }
    return out;
}

TEST(Blit, EveryFormatPairMaskAndClipMatchesThePixelReference)
{
    struct Placement {
        PixelRect source;
        SPOINT at, maskAt;
    } placements[] = {
        {{0, 13, 0, 11}, {2, 1}, {1, 0}},      // inside
        {{-3, 10, 0, 11}, {0, 0}, {0, 0}},     // source left of 0 by 3
        {{2, 20, -4, 15}, {5, -2}, {-1, 3}},   // past the source's right and bottom, above the destination
        {{0, 13, 0, 11}, {-5, 4}, {4, -2}},    // left of the destination, mask above
        {{0, 13, 0, 11}, {10, 3}, {6, 5}},     // past the destination's right and bottom, the mask's too
        {{0, 13, 0, 11}, {40, 0}, {0, 0}},     // wholly right of the destination
    };
    int checked = 0;
    for (int srcFormat = 0; srcFormat < kPixelFormatCount; srcFormat++) {
        for (int dstFormat = 0; dstFormat < kPixelFormatCount; dstFormat++) {
            for (bool bottomUp : {false, true}) {
                for (bool replace : {false, true}) {
                    for (bool masked : {false, true}) {
                        for (const Placement& p : placements) {
                            MemoryPixelBuffer src(13, 11, srcFormat, !bottomUp);
                            MemoryPixelBuffer dst(17, 9, dstFormat, bottomUp);
                            MemoryPixelBuffer mask(15, 12, pixBGRA8888);
                            Randomise(src, 1 + srcFormat);
                            Randomise(dst, 10 + dstFormat);
                            Randomise(mask, 99);
                            const Pixels expected =
                                Expected(src, dst, masked ? &mask : nullptr, p.source, p.at, p.maskAt, replace);
                            PixelBufferCursor cursor;
                            PixelBufferCursor::Init(cursor, &src);
                            PixelBuffer::Blit(cursor, &dst, p.source, p.at, masked ? &mask : nullptr,
                                              masked ? &p.maskAt : nullptr, replace, nullptr);
                            PixelBufferCursor::ReleaseBits(cursor);
                            ASSERT_EQ(Snapshot(dst).bytes, expected.bytes)
                                << srcFormat << " -> " << dstFormat << " bottomUp " << bottomUp << " replace "
                                << replace << " masked " << masked << " at " << p.at.x << "," << p.at.y;
                            EXPECT_EQ(src.lockCount, 0);
                            EXPECT_EQ(dst.lockCount, 0);
                            EXPECT_EQ(mask.lockCount, 0);
                            checked++;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, 4 * 4 * 2 * 2 * 2 * 6);
}

TEST(Blit, ClippingMovesTheDestinationAndReportsTheChange)
{
    MemoryPixelBuffer src(8, 8, pixBGRA8888), dst(8, 8, pixBGRA8888);
    PixelBufferCursor cursor;
    PixelBufferCursor::Init(cursor, &src);
    PixelRect changed = {-1, -1, -1, -1};
    // Three columns left of the source: the destination point moves 3 right.
    PixelBuffer::Blit(cursor, &dst, {-3, 5, 0, 4}, {1, 2}, nullptr, nullptr, true, &changed);
    EXPECT_EQ(changed.xmin, 4);
    EXPECT_EQ(changed.xmax, 8);
    EXPECT_EQ(changed.ymin, 2);
    EXPECT_EQ(changed.ymax, 6);
    // Beyond the destination's right edge: nothing, and no change reported.
    changed = {-1, -1, -1, -1};
    PixelBuffer::Blit(cursor, &dst, {0, 4, 0, 4}, {8, 0}, nullptr, nullptr, true, &changed);
    EXPECT_EQ(changed.xmin, -1);
    // Far points and rectangles cannot overflow the rectangle arithmetic;
    // source pixel 0 of the last one lands 2^31 pixels right.
    PixelBuffer::Blit(cursor, &dst, {0, 8, 0, 8}, {INT32_MAX - 2, INT32_MIN + 1}, nullptr, nullptr, true, &changed);
    PixelBuffer::Blit(cursor, &dst, {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, {0, 0}, nullptr, nullptr, true,
                      &changed);
    EXPECT_EQ(changed.xmin, -1);
    PixelBuffer::Blit(cursor, &dst, {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MIN}, nullptr,
                      nullptr, true, &changed);
    EXPECT_EQ(changed.xmin, 0);
    EXPECT_EQ(changed.xmax, 8);
}

TEST(Blit, MasksOfZeroAlpha)
{
    MemoryPixelBuffer src(6, 6, pixBGRA8888), dst(6, 6, pixBGRA8888), mask(6, 6, pixBGRA8888);
    Randomise(src, 3);
    Randomise(dst, 4);
    const Pixels before = Snapshot(dst);
    PixelBufferCursor cursor;
    PixelBufferCursor::Init(cursor, &src);
    const SPOINT origin = {0, 0};
    PixelBuffer::Blit(cursor, &dst, {0, 6, 0, 6}, origin, &mask, &origin, false, nullptr);
    EXPECT_EQ(Snapshot(dst).bytes, before.bytes); // compositing nothing changes nothing
    PixelBuffer::Blit(cursor, &dst, {0, 6, 0, 6}, origin, &mask, &origin, true, nullptr);
    for (uint8_t b : Snapshot(dst).bytes)
        ASSERT_EQ(b, 0); // replacing with nothing clears
    // A 16-bit buffer has no alpha to mask with: the blit goes unmasked.
    MemoryPixelBuffer mask565(6, 6, pixRGB565);
    PixelBuffer::Blit(cursor, &dst, {0, 6, 0, 6}, origin, &mask565, &origin, true, nullptr);
    EXPECT_EQ(Snapshot(dst).bytes, Snapshot(src).bytes);
}

TEST(Blit, BandsEqualOneThreadAndStoresAreSources)
{
    std::atomic<int32_t> claimLock{0};
    RenderJobQueue queue(claimLock, 8);
    for (bool masked : {false, true}) {
        MemoryPixelBuffer src(300, 300, pixBGRA8888), mask(300, 300, pixBGRA8888);
        MemoryPixelBuffer single(320, 310, pixRGB565), banded(320, 310, pixRGB565);
        Randomise(src, 7);
        Randomise(mask, 8);
        const SPOINT at = {7, 5}, maskAt = {0, 0};
        PixelBufferCursor cursor;
        PixelBufferCursor::Init(cursor, &src);
        PixelBuffer::Blit(cursor, &single, {0, 300, 0, 300}, at, masked ? &mask : nullptr, &maskAt, false, nullptr);
        PixelBuffer::Blit(cursor, &banded, {0, 300, 0, 300}, at, masked ? &mask : nullptr, &maskAt, false, nullptr,
                          &queue);
        EXPECT_EQ(Snapshot(banded).bytes, Snapshot(single).bytes) << masked;
    }
    // A store's pixels blit as the same pixels in a buffer do.
    MemoryPixelBuffer pixels(20, 10, pixBGRA8888), fromBuffer(24, 12, pixBGRX8888), fromStore(24, 12, pixBGRX8888);
    Randomise(pixels, 21);
    BitmapBits store;
    ASSERT_TRUE(store.Create(kBits32, 20, 10, nullptr, false, true));
    store.hasAlpha = true;
    for (int y = 0; y < 10; y++)
        std::memcpy(store.pixels + size_t(y) * store.rowBytes, pixels.Row(y), 80);
    PixelBufferCursor cursor;
    PixelBufferCursor::Init(cursor, &pixels);
    PixelBuffer::Blit(cursor, &fromBuffer, {2, 20, 1, 10}, {3, 2}, nullptr, nullptr, false, nullptr);
    PixelBufferCursor::InitFromBits(cursor, &store);
    EXPECT_EQ(cursor.format, pixBGRA8888);
    PixelBuffer::Blit(cursor, &fromStore, {2, 20, 1, 10}, {3, 2}, nullptr, nullptr, false, nullptr);
    PixelBufferCursor::ReleaseBits(cursor);
    EXPECT_EQ(Snapshot(fromStore).bytes, Snapshot(fromBuffer).bytes);
}

// Offsets into a store are computed in 64 bits: a tall store's rows past
// 2 GB are addressed where they are.
TEST(Blit, StoreAddressesIn64Bits)
{
    if (sizeof(void*) < 8)
        GTEST_SKIP() << "a 32-bit process has no pointer 2 GB past another";
    BitmapBits store;
    static uint8_t anchor[4];
    store.format = kBits32;
    store.rowBytes = 70000;
    store.lockedPixels = anchor;
    int32_t stride = 0;
    const uint8_t* p = BitmapBits::PixelAddress(&store, {3, 4, 40000, 40001}, &stride);
    EXPECT_EQ(stride, 70000);
    EXPECT_EQ(uintptr_t(p), uintptr_t(anchor) + uintptr_t(int64_t(70000) * 40000 + 12));
    store.lockedPixels = nullptr; // not the store's to free
}

} // namespace
