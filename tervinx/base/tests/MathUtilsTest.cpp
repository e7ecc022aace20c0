#include "tervinx/base/MathUtils.h"
#include "tervinx/base/NumericUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace tervinx;

namespace {

bool isVMNaN(double x)
{
    return std::bit_cast<uint64_t>(x) == kVMNaNBits;
}

TEST(MathUtilsTest, PowFollowsTheLanguageRules)
{
    const double inf = INFINITY;
    struct Case {
        double x, y, want;
    };
    const Case cases[] = {
        {2, 10, 1024},
        {1, -2147483648.0, 1},         // the loop runs to the end
        {0.5, -2147483648.0, inf},     // overflows inside the loop
        {2, -1074, 4.9406564584124654e-324}, // underflows early: the library decides
        {NAN, 0, 1},
        {-8, 3, -512},
        {-inf, 3, -inf},
        {-inf, 2, inf},
        {-inf, 1.5, inf},
        {-inf, -3, -0.0},
        {inf, -2, 0},
        {-0.0, -1, -inf},
        {0, -0.5, inf},
        {0, 3.5, 0},
        {2, inf, inf},
        {0.5, inf, 0},
        {2, -inf, 0},
        {0.5, -inf, inf},
        {inf, 0.5, inf},
        {-inf, 2147483649.0, -inf}, // odd, beyond int32
        {-2, 0.5 + 1e9, NAN},
        {-2, 2147483650.0, std::pow(2, 2147483650.0)},
        {10, 0.5, std::sqrt(10.0)},
    };
    for (const Case& c : cases) {
        const double got = Math_pow(c.x, c.y);
        if (std::isnan(c.want)) {
            EXPECT_TRUE(isVMNaN(got)) << c.x << "^" << c.y;
        } else {
            EXPECT_EQ(got, c.want) << c.x << "^" << c.y;
            EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.x << "^" << c.y;
        }
    }
    EXPECT_TRUE(isVMNaN(Math_pow(NAN, inf)));
    EXPECT_TRUE(isVMNaN(Math_pow(1, inf)));
    EXPECT_TRUE(isVMNaN(Math_pow(-1, -inf)));
    EXPECT_TRUE(isVMNaN(Math_pow(-8, 1.0 / 3)));
    EXPECT_TRUE(isVMNaN(Math_pow(2, NAN)));
}

TEST(MathUtilsTest, PowersOfTwoAndTenAndTableSizes)
{
    for (int n = 1; n <= 22; n++)
        EXPECT_EQ(powerOfTen(n), std::stod("1e" + std::to_string(n)));
    EXPECT_EQ(powerOfTwo(63), 9223372036854775808.0);
    EXPECT_EQ(powerOfTwo(-1), 0.5);
    EXPECT_EQ(powerOfTwo(1023), std::ldexp(1.0, 1023));
    const int32_t sizes[][2] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 4}, {1025, 2048}, {1 << 30, 1 << 30},
                                {(1 << 30) + 1, 0}, {INT32_MAX, 0}};
    for (auto& s : sizes)
        EXPECT_EQ(roundUpToPowerOf2(s[0]), s[1]) << s[0];
}

TEST(MathUtilsTest, ClassificationAndIntegerConversions)
{
    EXPECT_TRUE(NumericUtils::isNegativeZero(-0.0));
    EXPECT_FALSE(NumericUtils::isNegativeZero(0.0));
    EXPECT_FALSE(NumericUtils::isNegativeZero(-1e-320));
    EXPECT_EQ(NumericUtils::isInfinite(-INFINITY), -1);
    EXPECT_EQ(NumericUtils::isInfinite(INFINITY), 1);
    EXPECT_EQ(NumericUtils::isInfinite(1e308), 0);
    EXPECT_TRUE(NumericUtils::isNaN(kVMNaN));
    EXPECT_TRUE(NumericUtils::isNaN(std::bit_cast<double>(0xFFF0000000000001ull)));
    EXPECT_FALSE(NumericUtils::isNaN(INFINITY));

    EXPECT_EQ(NumericUtils::toInteger(-2.7), -2);
    EXPECT_EQ(NumericUtils::toInteger(NAN), 0);
    EXPECT_EQ(NumericUtils::toInteger(-INFINITY), -INFINITY);
    EXPECT_EQ(NumericUtils::toInteger(2147483647.5), 2147483647);
    EXPECT_EQ(NumericUtils::toInteger(-2147483648.5), -2147483648.0);
    EXPECT_EQ(NumericUtils::toInteger(1e300), 1e300);

    // What C++ casts would leave undefined.
    const struct {
        double x;
        int32_t want;
    } cases[] = {{NAN, 0}, {INFINITY, 0}, {-INFINITY, 0}, {4294967296.0 + 5, 5}, {2147483648.0, INT32_MIN},
                 {-2147483649.0, INT32_MAX}, {-1.9, -1}, {1e300, 0}, {-0.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(NumericUtils::toInt32(c.x), c.want) << c.x;
    EXPECT_EQ(NumericUtils::toUint32(-1), 4294967295u);
    int32_t out = 42;
    EXPECT_FALSE(NumericUtils::toInt32Exact(NAN, &out));
    EXPECT_FALSE(NumericUtils::toInt32Exact(2147483648.0, &out));
    EXPECT_FALSE(NumericUtils::toInt32Exact(1.5, &out));
    EXPECT_TRUE(NumericUtils::toInt32Exact(-2147483648.0, &out));
    EXPECT_EQ(out, INT32_MIN);
}

TEST(MathUtilsTest, RandomSequencesReplayFromTheSameState)
{
    RandomState a, b;
    RandomState::seed(&a, 12345);
    RandomState::seed(&b, 12345);
    for (int i = 0; i < 1000; i++) {
        const int32_t v = RandomState::next(&a);
        EXPECT_EQ(v, RandomState::next(&b));
        EXPECT_GE(v, 0);
    }
    // One step by hand: state 2 shifts to 1 (no feedback), then the hash.
    RandomState c;
    RandomState::seed(&c, 2);
    EXPECT_EQ(RandomState::next(&c), integerNoise(71) & 0x7FFFFFFF);
    // 1 shifts out a set bit: the feedback taps come in.
    EXPECT_EQ(RandomState::next(&c), integerNoise(static_cast<int32_t>(0x48000000u * 71u)) & 0x7FFFFFFF);

    RandomState d{};
    EXPECT_EQ(NumericUtils::randomInt(0, &d), 0);
    EXPECT_EQ(d.state, 0u); // not advanced, not seeded
    const double r = RandomState::nextDouble(&d); // seeds itself
    EXPECT_NE(d.state, 0u);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
    EXPECT_EQ(d.mask, 0x48000000u);
    const int32_t bounded = NumericUtils::randomInt(10, &d);
    EXPECT_GE(bounded, 0);
    EXPECT_LT(bounded, 10);
}

TEST(MathUtilsTest, NoiseHashWrapsLikeSigned32BitArithmetic)
{
    // Worked by hand in 32-bit arithmetic: x = 1.
    // x = (1 << 13 ^ 1) - (1 >> 21) = 8193; inner = 8193^2 * 15731 + 789221
    auto reference = [](int32_t x) {
        auto w = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
        x = w((int64_t{static_cast<uint32_t>(x) << 13} ^ x) - (x >> 21));
        const int32_t inner = w(int64_t{w(int64_t{x} * x)} * 15731 + 789221);
        const int32_t y = w(int64_t{x} + (w(int64_t{w(int64_t{x} * inner)} + 1376312589) & 0x7FFFFFFF));
        return w((int64_t{w(int64_t{y} << 13)} ^ y) - (y >> 21));
    };
    for (int32_t x : {0, 1, -1, 71, 123456789, INT32_MIN, INT32_MAX})
        EXPECT_EQ(integerNoise(x), reference(x)) << x;
}

} // namespace
