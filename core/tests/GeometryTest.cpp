// Rectangles, points and fixed-point arithmetic. Bulk expectations come from
// make_geometry_vectors.py (exact integers and numpy float32); the tables
// here are the documented cases and the edges.

#include "core/Geometry.h"

#include "GeometryVectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

bool Same(const SRECT& a, const SRECT& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

SRECT Empty()
{
    SRECT r;
    return RectSetEmpty(r);
}

TEST(FixedArithmetic, MatchesExactIntegers)
{
    for (const IntOp& c : kFixedMulCases)
        EXPECT_EQ(FixedMul(c.x, c.y), c.r) << c.x << " * " << c.y;
    for (const IntOp& c : kFixedDivCases)
        EXPECT_EQ(FixedDiv(c.x, c.y), c.r) << c.x << " / " << c.y;
    for (const IntOp& c : kHypotCases)
        EXPECT_EQ(TableHypot(c.x, c.y), c.r) << c.x << ", " << c.y;
}

TEST(FixedArithmetic, DivisionEdges)
{
    EXPECT_EQ(FixedDiv(1, 0), INT32_MAX);
    EXPECT_EQ(FixedDiv(-1, 0), INT32_MIN);
    EXPECT_EQ(FixedDiv(0, 0), 0);
    EXPECT_EQ(FixedDiv(-0x18000, 0x10000), -0x18000);
    // A half unit rounds away from zero on both sides.
    EXPECT_EQ(FixedDiv(1, 0x20000), 1);
    EXPECT_EQ(FixedDiv(-1, 0x20000), -1);
    EXPECT_EQ(FixedDiv(INT32_MIN, -1), INT32_MAX); // saturates, no overflow
}

TEST(FixedArithmetic, CheckedConversionGivesIndefinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double v : {nan, inf, -inf, 2147483647.5, 2147483648.0, -2147483649.0, 1e300})
        EXPECT_EQ(NearestInt(v), kIntegerIndefinite) << v;
    EXPECT_EQ(NearestInt(2.5), 2); // ties to even
    EXPECT_EQ(NearestInt(-3.5), -4);
    EXPECT_EQ(NearestInt(-2147483648.4), INT32_MIN);
    EXPECT_EQ(TruncateToInt(2147483647.9), INT32_MAX);
    EXPECT_EQ(TruncateToInt(-2.9), -2);
    EXPECT_EQ(TruncateToInt(nan), kIntegerIndefinite);
    EXPECT_EQ(FloatToFixed(std::numeric_limits<float>::infinity()), kIntegerIndefinite);
}

TEST(FixedArithmetic, HypotOfExtremesStaysInTable)
{
    // |INT32_MIN| must neither be negative nor index the table backwards.
    EXPECT_GT(uint32_t(TableHypot(INT32_MIN, 0)), 0u);
    EXPECT_EQ(TableHypot(0, -7), 7);
    EXPECT_EQ(TableHypot(INT32_MIN, INT32_MIN), TableHypot(INT32_MIN, INT32_MIN));
}

TEST(Rect, EmptinessIsDecidedByXminAlone)
{
    const SRECT odd = {kRectEmptyCoord, -5, 3, 2};
    SRECT r = {0, 10, 0, 10}, out;
    RectUnion(odd, r, out);
    EXPECT_TRUE(Same(out, r));
    RectUnion(r, odd, out);
    EXPECT_TRUE(Same(out, r));
    RectUnion(Empty(), Empty(), out);
    EXPECT_TRUE(RectIsEmpty(out));
    EXPECT_FALSE(RectTestIntersect(odd, r));
    EXPECT_TRUE(RectNearlyEqual(Empty(), odd, 0));
    EXPECT_FALSE(RectNearlyEqual(Empty(), r, 1000));
    RectOffset(5, 5, r = Empty());
    EXPECT_TRUE(Same(r, Empty()));
}

TEST(Rect, IntersectTouchingAndDisjoint)
{
    SRECT out;
    RectIntersect({0, 10, 0, 10}, {10, 20, 0, 10}, out);
    EXPECT_TRUE(Same(out, SRECT{10, 10, 0, 10}));
    RectIntersect({0, 10, 0, 10}, {11, 20, 0, 10}, out);
    EXPECT_TRUE(RectIsEmpty(out));
    SRECT a = {0, 10, 0, 10};
    RectIntersect(a, SRECT{5, 20, -5, 5}, a); // out may alias an input
    EXPECT_TRUE(Same(a, SRECT{5, 10, 0, 5}));
}

TEST(Rect, ShrinkInsetScale)
{
    struct Case {
        const char* name;
        void (*op)(SRECT&);
        SRECT in, out;
    };
    const Case cases[] = {
        {"shrink", [](SRECT& r) { RectShrink(2, r); }, {0, 10, 0, 10}, {2, 8, 2, 8}},
        {"shrink past half", [](SRECT& r) { RectShrink(6, r); }, {0, 10, 0, 10}, Empty()},
        {"inset grows", [](SRECT& r) { RectInset(3, r); }, {0, 10, 0, 10}, {-3, 13, -3, 13}},
        {"negative inset", [](SRECT& r) { RectInset(-6, r); }, {0, 10, 0, 10}, Empty()},
        {"scale", [](SRECT& r) { RectScale(r, 3); }, {1, 2, -1, 4}, {3, 6, -3, 12}},
        {"scale by -1", [](SRECT& r) { RectScale(r, -1); }, {1, 2, 1, 1}, Empty()},
        {"point survives -1", [](SRECT& r) { RectScale(r, -1); }, {5, 5, 7, 7}, {-5, -5, -7, -7}},
        {"scale wraps", [](SRECT& r) { RectScale(r, 0x10000); }, {0, 0x8000, 0, 1}, Empty()},
        {"offset wraps", [](SRECT& r) { RectOffset(1, 0, r); }, {0, INT32_MAX, 0, 0}, {1, INT32_MIN, 0, 0}},
    };
    for (const Case& c : cases) {
        SRECT r = c.in;
        c.op(r);
        EXPECT_TRUE(Same(r, c.out)) << c.name;
    }
}

TEST(Rect, AnchorPoints)
{
    const SRECT r = {-10, 30, 0, 21};
    const SPOINT expected[] = {{-10, 21}, {30, 21}, {30, 0}, {-10, 0}, {10, 21},
                               {30, 10},  {10, 0},  {-10, 10}, {10, 10}};
    for (int i = 0; i < 9; ++i) {
        SPOINT p;
        RectGetPoint(r, i, p);
        EXPECT_EQ(p.x, expected[i].x) << i;
        EXPECT_EQ(p.y, expected[i].y) << i;
    }
    SPOINT p;
    RectGetPoint(r, -1, p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 10);
}

TEST(Rect, MapToFrameAndDistance)
{
    SRECT to = {0, 200, 0, 100};
    RectMapToFrame({0, 10, 0, 10}, {0, 10, 0, 10}, to);
    EXPECT_TRUE(Same(to, SRECT{0, 200, 0, 100}));
    RectMapToFrame({0, 10, 0, 10}, {1, 9, 2, 8}, to);
    EXPECT_TRUE(Same(to, SRECT{20, 180, 20, 80}));
    // A frame of width -1 must not trap on INT32_MIN / -1.
    to = {0, INT32_MIN, 0, 0};
    RectMapToFrame({1, 0, 0, 0}, {2, 0, 0, 0}, to);
    EXPECT_EQ(to.xmin, INT32_MIN);

    EXPECT_EQ(RectDistance({0, 10, 0, 10}, {5, 20, 5, 20}), 0);
    EXPECT_EQ(RectDistance({0, 10, 0, 10}, {13, 20, 14, 20}), 5);
    EXPECT_EQ(RectDiagonal({0, 3 << 16, 0, 4 << 16}), 5 << 16);
}

TEST(Point, LengthsAndPolar)
{
    EXPECT_EQ(PointLength({3 << 16, 4 << 16}), 5 << 16);
    EXPECT_EQ(PointLength({0, -123}), 123);
    EXPECT_EQ(PointLength({0, 0}), 0);
    EXPECT_EQ(PointApproxLength({-30, 40}), 55);
    EXPECT_EQ(PointApproxDistance({10, 10}, {40, -30}), 55);
    EXPECT_EQ(PointApproxLength({INT32_MIN, 0}), -0x40000000); // wraps, no trap
    EXPECT_EQ(PointAngle({10, 10}, {0, 0}) >> 8, (45 << 16) >> 8);
    SPOINT out;
    PointPolar(out, 1000, 90 << 16, {5, 6});
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 1006);
}

TEST(Point, NormalizeMatchesFloat32)
{
    SPOINT p = {3, 4};
    PointNormalize(p, 10);
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(p.y, 8);
    p = {0, 0};
    PointNormalize(p, 10);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    for (const NormalizeCase& c : kNormalizeCases) {
        SPOINT q = {c.x, c.y};
        PointNormalize(q, c.length);
        EXPECT_EQ(q.x, c.out[0]) << c.x << "," << c.y << " to " << c.length;
        EXPECT_EQ(q.y, c.out[1]) << c.x << "," << c.y << " to " << c.length;
    }
}

} // namespace
