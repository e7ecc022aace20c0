// The quadratic curve record: construction, bounds, splitting and crossing
// counts on small hand-checked cases, and the exact bounds against a dense
// evaluation of the curve.

#include "core/SCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

SCurve Curve(int x1, int y1, int cx, int cy, int x2, int y2)
{
    SCurve c;
    c.Set({x1, y1}, {cx, cy}, {x2, y2});
    return c;
}

TEST(SCurve, LineControlIsArithmeticMidpoint)
{
    SCurve c;
    c.SetLine({0, 0}, {3, 5});
    EXPECT_EQ(c.control.x, 1);
    EXPECT_EQ(c.control.y, 2);
    EXPECT_EQ(c.isLine, 1);
    c.SetLine({-1, -1}, {0, 0});
    EXPECT_EQ(c.control.x, -1);
    EXPECT_EQ(c.control.y, -1);
    // Far coordinates do not overflow the midpoint.
    c.SetLine({INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN});
    EXPECT_EQ(c.control.x, INT32_MAX);
    EXPECT_EQ(c.control.y, INT32_MIN);
}

TEST(SCurve, RoundedSettersTieToEven)
{
    SCurve c;
    c.SetRounded({0.5f, 1.5f}, {2.5f, -0.5f}, {-1.5f, 3.49f});
    EXPECT_EQ(c.anchor1.x, 0);
    EXPECT_EQ(c.anchor1.y, 2);
    EXPECT_EQ(c.control.x, 2);
    EXPECT_EQ(c.control.y, 0);
    EXPECT_EQ(c.anchor2.x, -2);
    EXPECT_EQ(c.anchor2.y, 3);
    c.SetLineRounded({0, 0}, {3, 5});
    EXPECT_EQ(c.control.x, 2); // 1.5 to even
    EXPECT_EQ(c.control.y, 2);
}

TEST(SCurve, FlatnessAndSubdivision)
{
    SCurve line;
    line.SetLine({0, 0}, {100, 0});
    EXPECT_EQ(line.Flatness(), 0);
    EXPECT_FALSE(line.NeedsSubdivision());
    EXPECT_EQ(Curve(0, 0, 10, 10, 20, 0).Flatness(), 10);
    EXPECT_FALSE(Curve(0, 0, 10, 6, 20, 0).NeedsSubdivision()); // within 6
    EXPECT_TRUE(Curve(0, 0, 10, 10, 10, 0).NeedsSubdivision());
    EXPECT_FALSE(Curve(0, 0, 500, 10, 1000, 0).NeedsSubdivision());
}

TEST(SCurve, TightBoundsFollowTheExtremum)
{
    const SCurve c = Curve(0, 0, 10, 20, 20, 0);
    const SRECT loose = c.GetBounds();
    const SRECT tight = c.GetTightBounds();
    EXPECT_EQ(loose.ymax, 20);
    EXPECT_EQ(tight.ymin, 0);
    EXPECT_EQ(tight.ymax, 10);
    EXPECT_EQ(tight.xmin, 0);
    EXPECT_EQ(tight.xmax, 20);
}

TEST(SCurve, TightBoundsContainTheCurve)
{
    const SCurve cases[] = {Curve(0, 0, 1000, -700, 300, 900), Curve(-5000, 40, 7000, 9000, 100, -3000),
                            Curve(12, 7, 13, 8, 11, 9), Curve(2000000000, 0, -2000000000, 1, 0, 2)};
    for (const SCurve& c : cases) {
        const SRECT r = c.GetTightBounds();
        double minY = 1e300, maxY = -1e300, minX = 1e300, maxX = -1e300;
        for (int i = 0; i <= 4096; i++) {
            const double t = i / 4096.0, u = 1 - t;
            const double x = u * u * c.anchor1.x + 2 * u * t * c.control.x + t * t * c.anchor2.x;
            const double y = u * u * c.anchor1.y + 2 * u * t * c.control.y + t * t * c.anchor2.y;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        const double slack = 1 + 1e-6 * std::max(std::fabs(minX), std::fabs(maxX));
        EXPECT_NEAR(r.xmin, minX, slack);
        EXPECT_NEAR(r.xmax, maxX, slack);
        EXPECT_NEAR(r.ymin, minY, 1);
        EXPECT_NEAR(r.ymax, maxY, 1);
    }
}

TEST(SCurve, SplitHalvesShareTheMidpoint)
{
    const SCurve c = Curve(0, 0, 8, 16, 32, 0);
    SCurve a, b;
    c.Split(a, b);
    EXPECT_EQ(a.anchor2.x, b.anchor1.x);
    EXPECT_EQ(a.anchor2.x, 12); // (4 + 20) / 2
    EXPECT_EQ(a.anchor2.y, 8);
    SCurve p, q;
    c.SplitAt(0x8000, p, q);
    EXPECT_EQ(p.anchor2.x, 12);
    EXPECT_EQ(p.anchor2.y, 8);
    c.SplitAt(0x4000, p, q);
    EXPECT_EQ(p.control.x, 2);
    EXPECT_EQ(p.anchor2.x, 5); // 0.5625 * 8 + 0.0625 * 32 = 4.5 + 2 -> lerp(2, 14) = 5
    EXPECT_EQ(q.anchor2.x, 32);
    // The halves may be the input itself.
    SCurve same = c;
    same.Split(same, b);
    EXPECT_EQ(b.anchor2.x, 32);
}

TEST(SCurve, ReverseAndCubic)
{
    SCurve c = Curve(0, 0, 30, 60, 90, 0), r;
    c.Reversed(r);
    EXPECT_EQ(r.anchor1.x, 90);
    EXPECT_EQ(r.anchor2.x, 0);
    c.Reverse();
    EXPECT_EQ(c.anchor1.x, 90);
    SPOINT cubic[4];
    Curve(0, 0, 30, 60, 90, 0).ToCubic(cubic);
    EXPECT_EQ(cubic[1].x, 20);
    EXPECT_EQ(cubic[1].y, 40);
    EXPECT_EQ(cubic[2].x, 50);
    EXPECT_EQ(cubic[2].y, 40);
}

TEST(SCurve, CrossingCountUsesHalfOpenRanges)
{
    SCurve horizontal, vertical;
    horizontal.SetLine({0, 5}, {10, 5});
    vertical.SetLine({10, 0}, {10, 10});
    EXPECT_EQ(horizontal.CrossingCount({0, 5}, 0), 0);
    EXPECT_EQ(vertical.CrossingCount({0, 0}, 0), 1);
    EXPECT_EQ(vertical.CrossingCount({0, 10}, 0), 0);
    EXPECT_EQ(vertical.CrossingCount({11, 5}, 0), 0);
    // A bump crossed twice by a ray below its top.
    const SCurve bump = Curve(0, 0, 50, 100, 100, 0);
    EXPECT_EQ(bump.CrossingCount({-10, 20}, 0), 2);
    EXPECT_EQ(bump.CrossingCount({-10, 80}, 0), 0);
}

TEST(SCurve, RefitKeepsTheBend)
{
    const SCurve c = Curve(0, 0, 10, 20, 40, 0);
    const SCurve r = c.Refit({0, 0}, {80, 0});
    EXPECT_EQ(r.anchor2.x, 80);
    EXPECT_EQ(r.isLine, 0);
    // The second arm (-30, 20) is longer and is scaled by 2 from p2.
    EXPECT_EQ(r.control.x, 20);
    EXPECT_EQ(r.control.y, 40);
}

} // namespace
