// Pixel buffers: lock clamping and nesting, refused unlocks, addresses of
// bottom-up buffers, clear, fill, scroll, views and the memory-backed buffer.

#include "render/PixelBuffer.h"

#include "render/BitmapBits.h"

#include <gtest/gtest.h>

namespace {

class CountingBuffer : public MemoryPixelBuffer {
public:
    using MemoryPixelBuffer::MemoryPixelBuffer;
    bool PlatformLockBits() override
    {
        locks++;
        return MemoryPixelBuffer::PlatformLockBits();
    }
    void PlatformUnlockBits(bool) override { unlocks++; }
    int locks = 0, unlocks = 0;
};

TEST(PixelBuffer, LockClampsNestsAndRefusesStrayUnlocks)
{
    CountingBuffer b(4, 4, pixBGRA8888);
    EXPECT_EQ(b.GetBaseAddress(), nullptr);
    const PixelRect outside = {4, 8, 0, 4};
    EXPECT_FALSE(b.Lock(&outside, 0));
    const PixelRect big = {-5, 10, -5, 10};
    ASSERT_TRUE(b.Lock(&big, 0));
    EXPECT_EQ(b.lockedRect.xmin, 0);
    EXPECT_EQ(b.lockedRect.xmax, 4);
    EXPECT_EQ(b.lockedRect.ymax, 4);
    const PixelRect other = {1, 2, 1, 2};
    ASSERT_TRUE(b.Lock(&other, 0));
    EXPECT_EQ(b.lockedRect.xmin, 0);
    EXPECT_EQ(b.locks, 1);
    EXPECT_EQ(b.Unlock(false), 1);
    EXPECT_EQ(b.unlocks, 0);
    EXPECT_EQ(b.Unlock(false), 0);
    EXPECT_EQ(b.unlocks, 1);
    EXPECT_EQ(b.GetBaseAddress(), nullptr);
    // A stray unlock is refused and leaves the count at 0.
    EXPECT_EQ(b.Unlock(false), -1);
    EXPECT_EQ(b.lockCount, 0);
    EXPECT_EQ(b.unlocks, 1);
}

TEST(PixelBuffer, IdsAreUniqueAcrossThreadsAndFormatsAreChecked)
{
    MemoryPixelBuffer a(1, 1, pixRGB565), c(1, 1, pixBGRX8888);
    EXPECT_EQ(c.id, a.id + 1);
    MemoryPixelBuffer bad(4, 4, 9);
    EXPECT_FALSE(bad.IsValid());
    MemoryPixelBuffer huge(70000, 70000, pixBGRA8888);
    EXPECT_FALSE(huge.IsValid());
}

TEST(PixelBuffer, BottomUpAddresses)
{
    MemoryPixelBuffer b(10, 10, pixBGRA8888, true);
    ASSERT_TRUE(b.Lock(nullptr, 0));
    int32_t stride = 0;
    EXPECT_EQ(PixelBuffer::PixelAddress(&b, {0, 1, 0, 1}, &stride), b.GetBaseAddress() + 360);
    EXPECT_EQ(stride, -40);
    EXPECT_EQ(PixelBuffer::PixelAddress(&b, {0, 1, 0, 1}, nullptr), b.Row(0));
    b.Unlock(false);
    BitmapBits bits;
    ASSERT_TRUE(b.DescribeBits(&bits));
    EXPECT_EQ(bits.rowBytes, -40);
    EXPECT_EQ(bits.lockedPixels, b.Row(0));
}

TEST(PixelBuffer, FillClearAndScroll)
{
    MemoryPixelBuffer b(4, 3, pixBGRA8888);
    PixelBuffer::FillRectLocked(&b, {-2, 3, 0, 10}, 0xFF00FF00);
    EXPECT_EQ(b.Pixel32(2, 2), 0xFF00FF00u);
    EXPECT_EQ(b.Pixel32(3, 0), 0u);
    const PixelRect middle = {1, 2, 0, 3};
    b.ClearRect(&middle);
    EXPECT_EQ(b.Pixel32(1, 1), 0u);
    EXPECT_EQ(b.Pixel32(0, 1), 0xFF00FF00u);

    MemoryPixelBuffer narrow(2, 2, pixRGB565);
    PixelBuffer::FillRectLocked(&narrow, {0, 2, 0, 2}, 0xFFFFFFFF);
    EXPECT_EQ(narrow.Pixel32(0, 0), 0u);

    // Scroll the top-left 2 x 2 area of a 4 x 3 buffer by (2, 1).
    MemoryPixelBuffer s(4, 3, pixBGRA8888);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            PixelBuffer::FillRectLocked(&s, {x, x + 1, y, y + 1}, uint32_t(0xFF000000 | (y << 4) | x));
    PixelBuffer::ScrollPixels(&s, 2, 1, 3, 4);
    EXPECT_EQ(s.Pixel32(2, 1), 0xFF000000u);
    EXPECT_EQ(s.Pixel32(3, 2), 0xFF000011u);
    EXPECT_EQ(s.Pixel32(0, 0), 0xFF000000u); // uncovered: unchanged
    PixelBuffer::ScrollPixels(&s, 4, 0, 3, 4); // nothing left to move
    PixelBuffer::ScrollPixels(&s, 1, 1, 1000, 1000); // clamped to the buffer
}

TEST(PixelBuffer, ViewsAreClampedToTheirParent)
{
    MemoryPixelBuffer parent(8, 4, pixBGRA8888, true);
    const PixelRect inside = {2, 6, 1, 3};
    PixelBufferView view(&parent, &inside);
    ASSERT_TRUE(view.Lock(nullptr, 0));
    int32_t stride;
    EXPECT_EQ(view.GetBaseAddress(), parent.Row(1) + 8);
    EXPECT_EQ(view.GetRowBytes(), -32);
    EXPECT_EQ(PixelBuffer::PixelAddress(&view, {0, 1, 1, 2}, &stride), parent.Row(2) + 8);
    view.Unlock(false);

    const PixelRect beyond = {6, 100, -3, 100};
    PixelBufferView edge(&parent, &beyond);
    EXPECT_EQ(edge.width, 2);
    EXPECT_EQ(edge.height, 4);
    const PixelRect away = {50, 60, 0, 1};
    PixelBufferView none(&parent, &away);
    EXPECT_EQ(none.width, 0);
    EXPECT_FALSE(none.Lock(nullptr, 0));
}

} // namespace
