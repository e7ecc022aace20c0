#include "platform/NumericHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

TEST(NumericHelpers, MixInt32MatchesHandComputedTable)
{
    // Worked out independently in exact integer arithmetic, reduced to 32-bit
    // two's complement after each step.
    struct Case {
        int32_t x;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 1235843709},
        {1, -288242957},
        {-1, -524010894},
        {INT32_MAX, -1550080524},
        {INT32_MIN, 1284888316},
        {12345, -104729739},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MixInt32(c.x), c.expected) << c.x;
        EXPECT_EQ(NoiseHash(c.x), c.expected) << c.x;
    }
}

TEST(NumericHelpers, NextPowerOfTwo)
{
    const uint32_t cases[][2] = {
        {0, 2}, {1, 2}, {2, 2}, {3, 4}, {1024, 1024}, {1025, 2048}, {0x80000000u, 0x80000000u},
        {0x80000001u, 0}, // no 32-bit power of two is large enough
        {UINT32_MAX, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(NumericHelpers, RoundingAndTruncation)
{
    struct Case {
        double x, rounded, truncated;
    };
    const Case cases[] = {
        {-0.5, 0.0, -0.0}, {2.5, 3.0, 2.0}, {-2.5, -2.0, -2.0}, {-2.7, -3.0, -2.0}, {2.7, 3.0, 2.0},
        {0.49999999999999994, 1.0, 0.0}, // the sum rounds to 1 before the floor
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfUp(c.x), c.rounded) << c.x;
        EXPECT_EQ(TruncateDouble(c.x), c.truncated) << c.x;
        EXPECT_EQ(std::signbit(TruncateDouble(c.x)), std::signbit(c.truncated)) << c.x;
    }
    EXPECT_TRUE(std::isnan(TruncateDouble(GetNaN())));
}

TEST(NumericHelpers, DoubleModulo)
{
    EXPECT_EQ(DoubleModulo(-7, 3), -1);
    EXPECT_EQ(DoubleModulo(7, -3), 1);
    EXPECT_EQ(DoubleModulo(7, GetInfinity()), 7);
    EXPECT_TRUE(std::isnan(DoubleModulo(7, 0)));
    EXPECT_TRUE(std::isnan(DoubleModulo(7, -0.0)));
    EXPECT_TRUE(std::isnan(DoubleModulo(GetInfinity(), 3)));
    EXPECT_TRUE(std::isnan(DoubleModulo(GetNaN(), 3)));
}

TEST(NumericHelpers, NaNAndInfinityTests)
{
    EXPECT_EQ(std::bit_cast<uint64_t>(GetNaN()), 0x7FF8000000000000u);
    EXPECT_TRUE(IsNaN(GetNaN()));
    EXPECT_TRUE(IsNaN(std::bit_cast<double>(uint64_t{0xFFF0000000000001}))); // signalling, negative
    EXPECT_FALSE(IsNaN(GetInfinity()));
    EXPECT_EQ(IsInfinite(GetInfinity()), 1);
    EXPECT_EQ(IsInfinite(-GetInfinity()), -1);
    EXPECT_EQ(IsInfinite(GetNaN()), 0);
    EXPECT_EQ(IsInfinite(1e308), 0);
    EXPECT_FALSE(DoubleEquals(GetNaN(), GetNaN()));
    EXPECT_TRUE(DoubleEquals(0.0, -0.0));
    EXPECT_FALSE(DoubleEquals(GetInfinity(), -GetInfinity()));
}

TEST(RandomGenerator, StepsTheRegisterThroughTheHash)
{
    RandomGenerator g{1, kRandomFeedbackMask, kRandomMax};
    // Register states 0x48000000, 0x24000000, 0x12000000, 0x09000000, each
    // times 71 through the hash (worked out independently).
    EXPECT_EQ(g.Next(), 1745237431);
    EXPECT_EQ(g.m_state, 0x48000000u);
    EXPECT_EQ(g.Next(), 762975995);
    EXPECT_EQ(g.Next(), 499981080);
    EXPECT_EQ(g.Next(), 1083712695);
}

TEST(RandomGenerator, NextIntBounds)
{
    RandomGenerator g{12345, kRandomFeedbackMask, kRandomMax};
    EXPECT_EQ(g.NextInt(-5), 0);
    EXPECT_EQ(g.NextInt(0), 0);
    EXPECT_EQ(g.m_state, 12345u); // not advanced
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(g.NextInt(1), 0);
        int32_t v = g.NextInt(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
}

TEST(RandomGenerator, UnseededGeneratorSeedsItselfUnpredictably)
{
    RandomGenerator a{0, 0, 0};
    RandomGenerator b{0, 0, 0};
    int32_t va = a.Next();
    int32_t vb = b.Next();
    EXPECT_NE(a.m_state, 0u);
    EXPECT_EQ(a.m_mask, kRandomFeedbackMask);
    EXPECT_EQ(a.m_max, kRandomMax);
    EXPECT_GE(va, 0);
    // Seeds come from the kernel, not the clock: two generators started
    // together differ (a collision of two 31-bit seeds is negligible).
    EXPECT_NE(a.m_state, b.m_state);
    (void)vb;
}

} // namespace
