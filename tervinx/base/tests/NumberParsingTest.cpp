// Text to numbers: parseInt, parseFloat, ToNumber. Large random samples are
// checked against other engines in NumberOracleTest; here are the rules and
// the places where the VM's answer is not the language's.

#include "tervinx/base/NumericUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

using tervinx::NumericUtils;

namespace {

const uint16_t* units(const std::u16string& s)
{
    return reinterpret_cast<const uint16_t*>(s.data());
}
int32_t len(const std::u16string& s)
{
    return static_cast<int32_t>(s.size());
}

double parseInt(const std::u16string& s, int radix = 0)
{
    return NumericUtils::parseInteger(units(s), len(s), radix, false);
}
double parseFloat(const std::u16string& s, bool fixedReRead = true)
{
    return NumericUtils::parseFloat(units(s), len(s), fixedReRead);
}
double toNumber(const std::u16string& s)
{
    return NumericUtils::stringToNumber(units(s), len(s));
}

// Same double, the VM's NaN for NaN, and the sign of zero.
void expectSame(double got, double want, const std::u16string& text)
{
    const std::string narrow(text.begin(), text.end());
    if (std::isnan(want))
        EXPECT_EQ(std::bit_cast<uint64_t>(got), tervinx::kVMNaNBits) << narrow;
    else
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << narrow << " gave " << got;
}

struct Case {
    std::u16string text;
    double want;
};

TEST(NumberParsingTest, ParseInt)
{
    const struct {
        std::u16string text;
        int radix;
        double want;
    } cases[] = {
        {u"0x1F", 0, 31},
        {u"0x1F", 10, 0},
        {u"0x1F", 16, 31},
        {u" -12px", 0, -12},
        {u"12", 37, NAN},
        {u"12", 1, NAN},
        {u"", 0, NAN},
        {u"   ", 0, NAN},
        {u"-", 0, NAN},
        {u"0x", 0, NAN},
        {u"-0", 0, -0.0},
        {u"zZ", 36, 1295},
        {u"\u3000\u2028 7", 0, 7},
        {u"\u00A07", 0, NAN},  // no-break space is not white space here
        {u"\uFEFF7", 0, NAN},  // nor the byte-order mark
        {u"\u200B7", 0, 7},    // zero-width space is
        // Exact rounding past 2^53 in power-of-two radices (ties to even)
        // and, beyond the rule, in radix 10 too.
        {u"20000000000001", 16, 9007199254740992.0},
        {u"20000000000003", 16, 9007199254740996.0},
        {u"20000000000002", 16, 9007199254740994.0},
        {u"9007199254740993", 10, 9007199254740992.0},
        {u"9007199254740995", 10, 9007199254740996.0},
        {u"123456789012345678901234567890", 10, 1.2345678901234568e29},
        {u"1" + std::u16string(400, u'0'), 10, INFINITY},
        {u"1" + std::u16string(2000, u'0'), 2, INFINITY},
    };
    for (const auto& c : cases)
        expectSame(parseInt(c.text, c.radix), c.want, c.text);
    // Strict mode refuses anything but trailing white space.
    EXPECT_EQ(NumericUtils::parseInteger(units(u"0x10  "), 6, 0, true), 16);
    EXPECT_TRUE(std::isnan(NumericUtils::parseInteger(units(u"0x10g"), 5, 0, true)));
    // Latin-1 input reads the same way.
    const uint8_t bytes[] = {' ', '0', 'x', 'f', 'F'};
    EXPECT_EQ(NumericUtils::parseInteger(bytes, 5, 0, false), 255);
}

TEST(NumberParsingTest, ParseFloat)
{
    const Case cases[] = {
        {u"  3.25e2xyz", 325},
        {u"1e-", NAN},    // "e-" at the very end spoils the number
        {u"1e-x", 1},     // but not with anything after it
        {u"1e", 1},
        {u"1e+", 1},
        {u"Infinityx", NAN},
        {u"-Infinity", -INFINITY},
        {u"+Infinity rest", INFINITY},
        {u"infinity", NAN},
        {u".5", 0.5},
        {u"5.", 5},
        {u".", NAN},
        {u"", NAN},
        {u"  ", NAN},
        {u"-.0", -0.0},
        {u"1e400", INFINITY},
        {u"1e-400", 0},
        {u"2.4703282292062328e-324", 4.9406564584124654e-324}, // just above half the smallest
        {u"2.4703282292062327e-324", 0},                       // just below
        {u"1e99999999999999999999", INFINITY},                 // the exponent saturates
        {u"0.000000000000000000000000000001e30", 1},
        {u"1.7976931348623158e308", 1.7976931348623157e308},   // rounds down to the largest
        {u"1.7976931348623159e308", INFINITY},
    };
    for (const Case& c : cases)
        expectSame(parseFloat(c.text), c.want, c.text);
    // A unit 0 ends the text.
    const std::u16string withNul(u"12\0" u"5", 4);
    EXPECT_EQ(parseFloat(withNul), 12);
    // Bug-compatible re-read: with the fix bit clear the digits after a second
    // point are read on, and each point restarts the fraction count.
    EXPECT_EQ(parseFloat(u"1.5.3", true), 1.5);
    EXPECT_EQ(parseFloat(u"1.5.3", false), 15.3);
    EXPECT_EQ(parseFloat(u"1.5.3e2", false), 15.3);
    EXPECT_EQ(parseFloat(u"3.25e2xyz", false), 325);
}

TEST(NumberParsingTest, ToNumber)
{
    const Case cases[] = {
        {u"", 0},
        {u"   ", 0},
        {u" 12 ", 12},
        {u"12px", NAN},
        {u"0x10", 16},
        {u"-0x10", -16},  // the integer parse takes a sign before "0x"
        {u"1e1000", INFINITY},
        {u"1e", 1},       // an empty exponent counts as 0
        {u"Infinity x", INFINITY}, // nothing after the white space is examined
        {u"Infinity", INFINITY},
        {u"- 1", NAN},
        {u"0.1", 0.1},
        {u"1e-30", 1e-30},
        {u"123456789012345678e-330", 1.23456789012345678e-313},
        {u"4.9406564584124654e-324", 4.9406564584124654e-324},
    };
    for (const Case& c : cases)
        expectSame(toNumber(c.text), c.want, c.text);
    const uint8_t latin1[] = {'\t', '4', '2', ' '};
    EXPECT_EQ(NumericUtils::stringToNumber(latin1, 4), 42);

    double out = 7;
    EXPECT_FALSE(NumericUtils::convertStringToNumber(units(u"  "), 2, &out));
    EXPECT_TRUE(NumericUtils::convertStringToNumber(units(u"-12.5e1"), 7, &out));
    EXPECT_EQ(out, -125);
    EXPECT_FALSE(NumericUtils::convertStringToNumber(units(u"12x"), 3, &out));
}

TEST(NumberParsingTest, LongDigitRunsRoundOnceAndStayBounded)
{
    // Halfway between 1 and its successor, then one more digit far away
    // decides the direction.
    const std::u16string half = u"1.00000000000000011102230246251565404236316680908203125";
    expectSame(toNumber(half), 1.0, half);                              // tie: even
    expectSame(toNumber(half + std::u16string(5000, u'0') + u"1"), 1.0000000000000002, u"half+");
    expectSame(toNumber(std::u16string(100000, u'9')), INFINITY, u"9...9");
    expectSame(toNumber(u"0." + std::u16string(100000, u'0') + u"1"), 0, u"0.0...01");
    expectSame(toNumber(std::u16string(3000, u'0') + u"1.5"), 1.5, u"0...01.5");
    // Decimal text exact for every digit count near the subnormal boundary.
    expectSame(toNumber(u"2.2250738585072011e-308"), 2.225073858507201e-308, u"subnormal max");
    expectSame(toNumber(u"2.2250738585072012e-308"), 2.2250738585072014e-308, u"min normal");
    // Negative and null lengths read nothing.
    EXPECT_EQ(NumericUtils::stringToNumber(static_cast<const uint16_t*>(nullptr), 0), 0);
    EXPECT_TRUE(std::isnan(NumericUtils::parseInteger(static_cast<const uint16_t*>(nullptr), -5, 10, false)));
}

} // namespace
