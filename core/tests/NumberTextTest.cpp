// The player's number text and parsing, with the examples its callers rely on.

#include "core/NumberText.h"

#include "vxgc/VXAlloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

std::string text(double value)
{
    char* s = DoubleToString(value);
    std::string out(s);
    vxFree(s);
    uint16_t wide[kFormatNumberBufferUnits];
    FormatNumber16(value, wide, 0, 15);
    std::string narrow;
    for (int i = 0; wide[i]; i++)
        narrow += char(wide[i]);
    EXPECT_EQ(narrow, out) << "the 8-bit and 16-bit forms agree";
    return out;
}

TEST(NumberText, DoubleToString)
{
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {123.456, "123.456"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1e+15"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {-2.5, "-2.5"},
        {2147483647.0, "2147483647"},
        {2147483648.0, "2147483648"},
        {-2147483648.0, "-2147483648"},
        {-0.0, "0"},
        {12345678901234567.0, "1.23456789012346e+16"},
        {123456789012345678.0, "1.23456789012346e+17"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {-1e20, "-1e+20"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {0.9999999999999999, "1"},
        {9.9999999999999999e22, "1e+23"},
        {5e-324, "4.94065645841247e-324"},
        // Fixed notation up to exponent 14: a carry out of fifteen nines
        // stays in it.
        {999999999999999.9, "1000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.value), c.expected) << c.expected;
}

TEST(NumberText, StringToIntRadix)
{
    struct Case {
        const char* text;
        int radix;
        bool strict;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {" -ff", 16, false, true, -255},
        {"12x", 10, false, true, 12},
        {"12x", 10, true, false, 0},
        {"9", 8, false, false, 0},
        {"9", 8, true, false, 0},
        {"", 10, false, false, 0},
        {"-", 10, false, false, 0},
        {"zz", 36, true, true, 1295},
        {"10", 1, false, false, 0},
        {"10", 37, false, false, 0},
        // Wraps modulo 2^32 as older content expects.
        {"4294967297", 10, true, true, 1},
        {"-2147483648", 10, true, true, INT32_MIN},
    };
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(StringToIntRadix(c.text, &value, c.radix, c.strict), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // The wrap of the long run in 32 bits: 10^26 - 1 mod 2^32.
    int value = 0;
    ASSERT_TRUE(StringToIntRadix("99999999999999999999999999", &value, 10, true));
    uint32_t power = 1;
    for (int i = 0; i < 26; i++)
        power *= 10;
    EXPECT_EQ(uint32_t(value), power - 1);
    const uint16_t wide[] = {'-', '1', '0', 0};
    EXPECT_TRUE(StringToIntRadix16(wide, &value, 10, true));
    EXPECT_EQ(value, -10);
    EXPECT_FALSE(StringToIntRadix16(nullptr, &value, 10, false));
}

TEST(NumberText, StringToDouble)
{
    struct Case {
        const char* text;
        bool strict;
        bool ok;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"1.5e3", true, true, 1500},
        {"-.25", true, true, -0.25},
        {"e5", false, false, 0},
        {".", false, false, 0},
        {"12abc", false, true, 12},
        {"12abc", true, false, 0},
        {"1.2.3", false, true, 1.23},
        {"12.5e3", true, true, 12500},
        {"  +7", true, true, 7},
        {"1e", false, true, 1},
        {"1e+", true, false, 0},
        {"0.001", true, true, 0.001},
        {"1e400", true, true, inf},
        {"1e-400", true, true, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(StringToDouble(c.text, &value, c.strict), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // Exponents of any length saturate instead of overflowing.
    std::string huge = "1e" + std::string(10000, '9');
    double value = 0;
    ASSERT_TRUE(StringToDouble(huge.c_str(), &value, true));
    EXPECT_EQ(value, inf);
    huge = "1e-" + std::string(10000, '9');
    ASSERT_TRUE(StringToDouble(huge.c_str(), &value, true));
    EXPECT_EQ(value, 0.0);
    // So do the digit positions of a very long number.
    std::string digits = "0." + std::string(200000, '0') + "5";
    ASSERT_TRUE(StringToDouble(digits.c_str(), &value, true));
    EXPECT_EQ(value, 0.0);
}

TEST(NumberText, TruthValuesIntegerTextAndUint32)
{
    EXPECT_FALSE(ParseTruthValue("0"));
    EXPECT_TRUE(ParseTruthValue("2"));
    EXPECT_TRUE(ParseTruthValue("Yes"));
    EXPECT_TRUE(ParseTruthValue("TRUE"));
    EXPECT_FALSE(ParseTruthValue("on"));

    struct Case {
        int value;
        int radix;
        const char* expected;
    };
    const Case cases[] = {{255, 16, "ff"}, {0, 2, "0"}, {-255, 16, "-ff"}, {INT32_MIN, 10, "-2147483648"},
                          {35, 36, "z"}, {INT32_MIN, 2, "-10000000000000000000000000000000"}};
    for (const Case& c : cases) {
        char* s = IntToStringRadix(c.value, c.radix);
        EXPECT_STREQ(s, c.expected);
        vxFree(s);
        uint16_t wide[40];
        ASSERT_TRUE(IntToStringRadix16(c.value, wide, c.radix));
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), std::u16string(c.expected, c.expected + std::string(c.expected).size()));
    }
    EXPECT_EQ(IntToStringRadix(5, 1), nullptr);
    EXPECT_EQ(IntToStringRadix(5, 37), nullptr);

    EXPECT_EQ(DoubleToUint32(-1), 4294967295u);
    EXPECT_EQ(DoubleToUint32(4294967296.5), 0u);
    EXPECT_EQ(DoubleToUint32(1e20), uint32_t(std::fmod(1e20, 4294967296.0)));
    EXPECT_EQ(DoubleToUint32(-1e20), uint32_t(std::fmod(-1e20, 4294967296.0) + 4294967296.0));
    EXPECT_EQ(DoubleToUint32(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(DoubleToUint32(-std::numeric_limits<double>::infinity()), 0u);
    EXPECT_EQ(DoubleToUint32(3.99), 3u);

    EXPECT_EQ(PowerOfTenScale(3, 2.0), 2000.0);
    EXPECT_EQ(PowerOfTenScale(-2, 5.0), 0.05);
    const char* path = "a/b.c/d";
    EXPECT_EQ(FindLastOfTwo('/', '.', path), path + 5);
    EXPECT_EQ(FindLastOfTwo('x', 'y', path), nullptr);
    EXPECT_EQ(FindLastOfTwo('x', 'y', ""), nullptr);
}

} // namespace
