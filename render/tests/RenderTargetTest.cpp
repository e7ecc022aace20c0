// The dirty-rectangle list of a render target: at most three rectangles at
// rest, merges by cost, overlap removal, and areas beyond 32 bits.

#include "render/RenderTarget.h"

#include <gtest/gtest.h>

namespace {

// An active target over a buffer of width x height subpixels.
struct Target : RenderTarget {
    Target(int32_t width, int32_t height)
        : RenderTarget(nullptr, nullptr)
    {
        active = true;
        bounds = {0, width, 0, height};
    }
};

TEST(RenderTarget, FourDisjointRectanglesLeaveThreeAndOverlapsMerge)
{
    Target t(1000, 1000);
    t.InvalidateRect({0, 10, 0, 10}, false);
    t.InvalidateRect({100, 110, 0, 10}, false);
    t.InvalidateRect({500, 510, 500, 510}, false);
    EXPECT_EQ(t.dirty.count, 3);
    // The fourth forces the cheapest pair together although it costs.
    t.InvalidateRect({900, 910, 900, 910}, false);
    EXPECT_EQ(t.dirty.count, 3);
    EXPECT_EQ(t.dirty.rects[0].xmax, 110);

    Target u(1000, 1000);
    u.InvalidateRect({0, 100, 0, 100}, false);
    u.InvalidateRect({10, 110, 0, 100}, false); // overlaps by more than the union adds
    EXPECT_EQ(u.dirty.count, 1);
    u.InvalidateRect({110, 200, 0, 100}, false); // touching only: kept apart
    EXPECT_EQ(u.dirty.count, 2);
    // Outside the bounds: nothing; in the growth margin only: clipped.
    u.InvalidateRect({2000, 3000, 0, 10}, true);
    EXPECT_EQ(u.dirty.count, 2);
    u.InvalidateRect({1002, 1100, 500, 600}, true);
    EXPECT_EQ(u.dirty.count, 3);
    EXPECT_EQ(u.dirty.rects[2].xmin, 994);
    EXPECT_EQ(u.dirty.rects[2].xmax, 1000);

    Target inactive(100, 100);
    inactive.active = false;
    inactive.InvalidateAll();
    EXPECT_EQ(inactive.dirty.count, 0);
}

TEST(RenderTarget, SplittingRemovesOverlapsAndAreasPassThirtyTwoBits)
{
    // Tops coincide and the gains are equal: an empty top band, the middle
    // joined to the bottom band.
    SRECT a = {0, 100, 0, 100}, b = {0, 100, 0, 200};
    SplitOverlappingRects(a, b);
    EXPECT_EQ(a.ymax - a.ymin, 0);
    EXPECT_EQ(b.ymin, 0);
    EXPECT_EQ(b.ymax, 200);
    // Otherwise the cheaper side takes the middle: no overlap is left.
    SRECT c = {0, 100, 0, 100}, d = {50, 150, 50, 200};
    SplitOverlappingRects(c, d);
    EXPECT_LE(c.ymax, d.ymin);

    // 16,384 pixels at factor 4 on each side: 2^32 subpixels squared.
    Target t(65536, 65536);
    t.InvalidateRect({0, 65536, 0, 65536}, false);
    ASSERT_EQ(t.dirty.count, 1);
    EXPECT_EQ(t.dirty.areas[0], int64_t(1) << 32);
    t.InvalidateRect({0, 65536, 0, 65536}, true); // growth saturates inside the bounds
    EXPECT_EQ(t.dirty.count, 1);
    EXPECT_EQ(SubpixelsToPixels(t.dirty.rects[0], 4).xmax, 16384);
    Target edge(100, 100);
    edge.InvalidateRect({INT32_MIN + 1, INT32_MAX - 1, INT32_MIN + 1, INT32_MAX - 1}, true);
    EXPECT_EQ(edge.dirty.count, 1);
    EXPECT_EQ(edge.dirty.rects[0].xmax, 100);
}

} // namespace
