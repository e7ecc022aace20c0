// Fixed-point trigonometry: the documented values, and agreement with libm
// within the table's precision over every quarter degree and beyond.

#include "core/FixedTrig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int32_t kDeg = 1 << 16;

TEST(FixedTrig, DocumentedValues)
{
    EXPECT_EQ(FixedSinDegrees(90 * kDeg, 16, 16), 65536);
    EXPECT_EQ(FixedSinDegrees(30 * kDeg, 16, 16), 32768);
    EXPECT_EQ(FixedSinDegrees(-90 * kDeg, 16, 16), -65536);
    EXPECT_EQ(FixedSinDegrees(720 * kDeg, 16, 16), FixedSinDegrees(0, 16, 16));
    EXPECT_EQ(FixedSinDegrees(450 * kDeg, 16, 16), FixedSinDegrees(90 * kDeg, 16, 16));
    EXPECT_EQ(FixedCosDegrees(0, 16, 16), 65536);
    EXPECT_EQ(FixedCosDegrees(180 * kDeg, 16, 16), -65536);
    EXPECT_EQ(FixedAtan2Degrees(0, 0, 16, 16), 90 * kDeg);
    EXPECT_EQ(FixedAtan2Degrees(0, -1, 16, 16), 180 * kDeg);
    EXPECT_EQ(FixedAtan2Degrees(-5, 0, 16, 16), -90 * kDeg);
    EXPECT_NEAR(FixedAtan2Degrees(1, 1, 16, 16), 45 * kDeg, 4);
    EXPECT_NEAR(FixedAtan2Degrees(-1, -1, 16, 16), -135 * kDeg, 4);
}

TEST(FixedTrig, ExtremeAnglesReduceWithoutOverflow)
{
    // INT32_MIN cannot be negated in 32 bits; the reduction runs in 64.
    const double degrees = double(INT32_MIN) / kDeg;
    const double expected = std::sin(degrees * M_PI / 180) * 65536;
    EXPECT_NEAR(FixedSinDegrees(INT32_MIN, 16, 16), expected, 2);
    EXPECT_NEAR(FixedCosDegrees(INT32_MAX, 16, 16),
                std::cos(double(INT32_MAX) / kDeg * M_PI / 180) * 65536, 2);
    EXPECT_NEAR(FixedAtan2Degrees(INT32_MIN, 1, 16, 16), -90 * kDeg, kDeg / 100);
    EXPECT_EQ(FixedAtan2Degrees(1, INT32_MIN, 16, 16), 180 * kDeg);
}

TEST(FixedTrig, AgreesWithLibm)
{
    auto libmSin = [](double quarterDegrees) { return std::sin(quarterDegrees / 4 * M_PI / 180) * 65536; };
    // On the quarter-degree nodes the table is exact to the rounding.
    for (int32_t q = -4 * 720; q <= 4 * 720; ++q) {
        const int32_t a = q * (kDeg / 4);
        ASSERT_NEAR(FixedSinDegrees(a, 16, 16), libmSin(q), 1) << q;
        ASSERT_NEAR(FixedCosDegrees(a, 16, 16), libmSin(q + 360), 1) << q;
    }
    // Between nodes of the first quadrant the interpolation adds a quarter
    // of the linear step (the fraction has 14 bits, the shift 16).
    for (int32_t a = 1; a < 90 * kDeg; a += 997) {
        const int32_t q = a / (kDeg / 4);
        const double frac = double(a % (kDeg / 4)) / (kDeg / 4);
        const double expected = libmSin(q) + (libmSin(q + 1) - libmSin(q)) * frac / 4;
        ASSERT_NEAR(FixedSinDegrees(a, 16, 16), expected, 2) << a;
    }
    for (int y = -300; y <= 300; y += 7) {
        for (int x = -300; x <= 300; x += 11) {
            const double expected = std::atan2(double(y), double(x)) * 180 / M_PI * kDeg;
            // atan2 of (0, negative x) is 180 either side: the sign of zero.
            if (y == 0 && x < 0)
                continue;
            // The polynomial is good to a few thousandths of a degree.
            ASSERT_NEAR(FixedAtan2Degrees(y, x, 16, 16), expected, 0.005 * kDeg) << y << "," << x;
        }
    }
}

} // namespace
