// Numbers to text: the layouts and rounding of the four formats, radix text,
// and the cases where the VM's text is not the language's (the oracle test
// checks large random samples against other engines).

#include "tervinx/base/NumericUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using tervinx::NumberText;
using tervinx::NumericUtils;

namespace {

std::string text(double v, int mode = tervinx::DTOSTR_NORMAL, int precision = 15)
{
    NumberText t;
    EXPECT_TRUE(NumericUtils::convertDoubleToString(v, mode, precision, &t));
    EXPECT_EQ(static_cast<size_t>(t.length), std::string(t.c_str()).size());
    return t.c_str();
}

struct Case {
    double value;
    int precision;
    const char* want;
};

TEST(NumberFormatTest, ShortestForm)
{
    const Case cases[] = {
        {123.456, 0, "123.456"},
        {1e21, 0, "1e+21"},
        {1e20, 0, "100000000000000000000"},
        {1.5e-7, 0, "1.5e-7"},
        {0.000001, 0, "0.000001"},
        {0.1 + 0.2, 0, "0.30000000000000004"},
        {1.2345678901234567e25, 0, "1.23456789012345e+25"}, // cut after 15 digits
        {1.2345678901234568e20, 0, "123456789012345680000"},
        {-0.0, 0, "0"},
        {-2147483648.0, 0, "-2147483648"}, // not the int path, same text
        {2147483647.0, 0, "2147483647"},
        {-1.5, 0, "-1.5"},
        {NAN, 0, "NaN"},
        {INFINITY, 0, "Infinity"},
        {-INFINITY, 0, "-Infinity"},
        {1.7976931348623157e308, 0, "1.79769313486231e+308"},
        {2.2250738585072014e-308, 0, "2.2250738585072014e-308"},
        // Subnormals are written with 53-bit margins.
        {4.9406564584124654e-324, 0, "4.9406564584124654e-324"},
        {203987019996715.125, 0, "203987019996715.13"}, // exact tie: the upper digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.value), c.want) << c.want;
}

TEST(NumberFormatTest, FixedForm)
{
    const Case cases[] = {
        {0.5, 0, "1"},
        {0.4, 0, "0"},
        {1.005, 2, "1.00"}, // the stored value is below 1.005
        {1e21, 2, "1000000000000000000000.00"},
        {0, 2, "0.00"},
        {0, 0, "0"},
        {-0.0, 2, "0.00"},
        {-0.0001, 2, "-0.00"},
        {0.96, 1, "1.0"},
        {99.99, 1, "100.0"},
        {0.005, 2, "0.01"}, // 0.005000000000000000104
        {123.456, 20, "123.45600000000000306954"},
        // The digit that decides the rounding lies below the zeros that fill
        // every place: 0.0005 to 2 places is 0.00, 0.05 to 0 places is 0.
        {0.0005, 2, "0.00"},
        {0.0006, 2, "0.00"},
        {0.05, 0, "0"},
        {0.0095, 2, "0.01"},
        {-0.7, 0, "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.value, tervinx::DTOSTR_FIXED, c.precision), c.want) << c.want;
    // The longest fixed text: 309 integer digits, point, 20 places.
    EXPECT_EQ(text(1.7976931348623157e308, tervinx::DTOSTR_FIXED, 20).size(), 330u);
    EXPECT_EQ(text(-1.7976931348623157e308, tervinx::DTOSTR_FIXED, 20).substr(0, 17), "-1797693134862315");
}

TEST(NumberFormatTest, PrecisionForm)
{
    const Case cases[] = {
        {999, 2, "1.0e+3"},
        {0.000123, 2, "0.00012"},
        {123, 2, "1.2e+2"},
        {123, 3, "123"},
        {123.456, 4, "123.5"},
        {0, 3, "0.00"},
        {1e21, 21, "1.00000000000000000000e+21"},
        {1.5, 21, "1.50000000000000000000"},
        // No exponential form below 1.
        {1.5e-10, 2, "0.00000000015"},
        // A carry in the plain layouts adds a digit.
        {99.9, 2, "100"},
        {9.99, 2, "10.0"},
        {0.000999, 2, "0.00100"},
        {0.99, 1, "1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.value, tervinx::DTOSTR_PRECISION, c.precision), c.want) << c.want;
    // The longest text of all: 21 digits of the smallest subnormal, after 323
    // zeros. It fits whole.
    const std::string tiny = text(-4.9406564584124654e-324, tervinx::DTOSTR_PRECISION, 21);
    EXPECT_EQ(tiny.size(), 1 + 2 + 323 + 21u);
    EXPECT_EQ(tiny.substr(tiny.size() - 21), "494065645841246544177");
}

TEST(NumberFormatTest, ExponentialForm)
{
    const Case cases[] = {
        {0, 2, "0.00e+0"},
        {1.25, 1, "1.2e+0"}, // no rounding pass
        {12345, 2, "1.23e+4"},
        {0.3, 0, "3e-1"},
        {1e-7, 3, "9.999e-8"}, // the stored value is 9.99999999999999954748e-8
        {-1.5e300, 0, "-1e+300"}, // precision 0 cuts the shortest form
        {5.9999999999999999e-10, 0, "6e-10"},
        {123456, 20, "1.23456000000000000000e+5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.value, tervinx::DTOSTR_EXPONENTIAL, c.precision), c.want) << c.want;
}

TEST(NumberFormatTest, BadModeOrPrecisionIsRefused)
{
    // A precision from script code never sizes anything: out of range is an
    // error here as well as in the natives.
    const int bad[][2] = {{1, 21}, {1, -1}, {3, 21}, {3, -1}, {2, 0}, {2, 22}, {2, 1000000}, {4, 2}, {-1, 2}};
    for (auto& b : bad) {
        NumberText t;
        EXPECT_FALSE(NumericUtils::convertDoubleToString(1.5, b[0], b[1], &t)) << b[0] << " " << b[1];
        EXPECT_EQ(t.length, 0);
    }
}

TEST(NumberFormatTest, IntegerText)
{
    const struct {
        int32_t value;
        int radix;
        bool isUnsigned;
        const char* want;
    } cases[] = {
        {255, 16, false, "ff"},
        {-255, 2, false, "-11111111"},
        {0, 10, false, "0"},
        {INT32_MIN, 10, false, "-2147483648"},
        {INT32_MIN, 16, false, "-80000000"}, // the right text in every radix
        {-1, 10, true, "4294967295"},
        {-1, 2, true, "11111111111111111111111111111111"},
        {INT32_MIN, 2, false, "-10000000000000000000000000000000"},
        {1295, 36, false, "zz"},
        {5, 1, false, ""},
        {5, 37, false, ""},
    };
    for (const auto& c : cases) {
        NumberText t;
        NumericUtils::intToStringRadix(c.value, c.radix, c.isUnsigned, &t);
        EXPECT_STREQ(t.c_str(), c.want);
    }
    // The caller's buffer bounds the text: 33 bytes hold radix 2 with sign
    // but for the terminator, 34 do.
    char buffer[34];
    int32_t n = 33;
    EXPECT_EQ(NumericUtils::convertIntegerToString(INT32_MIN, buffer, &n, 2, false), nullptr);
    n = 34;
    const char* s = NumericUtils::convertIntegerToString(INT32_MIN, buffer, &n, 2, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(n, 33);
    EXPECT_EQ(s, buffer);
    n = 3;
    EXPECT_EQ(NumericUtils::convertIntegerToString(-5, buffer, &n, 10, false), std::string("-5"));
    n = 2;
    EXPECT_EQ(NumericUtils::convertIntegerToString(-5, buffer, &n, 10, false), nullptr);
}

TEST(NumberFormatTest, RadixTextOfDoubles)
{
    const struct {
        double value;
        int radix;
        const char* want;
    } cases[] = {
        {255, 16, "ff"},
        {-255.9, 2, "-11111111"},
        {0.5, 2, "0"},
        {-0.5, 2, "0"},
        {36, 36, "10"},
        {NAN, 16, "NaN"},
        {-INFINITY, 16, "-Infinity"},
        // Past 2^53 the digits are exact, even where a double quotient would
        // round up and give a negative digit.
        {1e21, 10, "1000000000000000000000"},
        {1152921504606847999.0, 3, "21200101122222021102111220121121021022"}, // 2^60 + 1024
        {1152921504606847999.0, 7, "2031000661631341101353"},
    };
    for (const auto& c : cases) {
        NumberText t;
        EXPECT_TRUE(NumericUtils::doubleToStringRadix(c.value, c.radix, &t));
        EXPECT_STREQ(t.c_str(), c.want);
    }
    NumberText t;
    EXPECT_FALSE(NumericUtils::doubleToStringRadix(5, 37, &t));
    EXPECT_FALSE(NumericUtils::doubleToStringRadix(5, 1, &t));
    // The longest: the largest double in radix 2 is 1024 digits.
    EXPECT_TRUE(NumericUtils::doubleToStringRadix(-1.7976931348623157e308, 2, &t));
    EXPECT_EQ(t.length, 1025);
    EXPECT_EQ(std::string(t.c_str()).substr(0, 5), "-1111");
}

TEST(NumberFormatTest, EveryShortestTextReadsBack)
{
    // Powers of two and their neighbours: the binade bottoms, where the lower
    // margin is half the upper, and subnormals. (Above 1e21 the text is cut
    // after 15 digits and need not read back.)
    for (int e = -1074; e <= 69; e += 3) {
        for (double v : {std::ldexp(1.0, e), std::nextafter(std::ldexp(1.0, e), 0.0),
                         std::nextafter(std::ldexp(1.0, e), INFINITY)}) {
            if (v == 0 || std::isinf(v))
                continue;
            const std::string s = text(v);
            const std::u16string u(s.begin(), s.end());
            EXPECT_EQ(NumericUtils::stringToNumber(reinterpret_cast<const uint16_t*>(u.data()),
                                                   static_cast<int32_t>(u.size())),
                      v)
                << s;
        }
    }
}

} // namespace
