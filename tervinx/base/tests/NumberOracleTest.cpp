// Number text and parsing checked against independent engines:
// - a table that node writes at build time (tests/number_oracle.js) from its
//   Number methods, parseInt, parseFloat, Number() and BigInt;
// - Debian's double-conversion library, linked in, on a large random sample.
//
// Deliberate differences of the VM from the language, each applied to the
// engine's answer before comparing:
// 1. ToString above 1e21 cuts the shortest digits after 15, not rounded.
// 2. ToString of a subnormal uses 53-bit margins, so it prints more digits
//    than the shortest (Number.MIN_VALUE is 4.9406564584124654e-324); only
//    the round trip is checked for those.
// 3. toFixed at 1e21 and above writes every integer digit instead of ToString.
// 4. toExponential cuts its digits; it has no rounding pass. The digits are
//    the exact ones unless a shorter decimal lies within the generator's
//    margin (always at precision 0, where it is the shortest form).
// 5. toPrecision never uses the exponential form below 1, and a rounding
//    carry in the plain layouts adds a digit (99.9 at 2 gives 100).
// 6. toString(radix) writes the integer part only, exactly (the engine's own
//    digits past 2^53 in radices that are not powers of two are approximate).
// 7. NaN is the VM's one bit pattern, not the engine's.
// 8. An exact tie between the two closest shortest digit strings takes the
//    upper one, not the even one.
// 9. toFixed beyond 2^53 (a unit in the last place above 1) writes the
//    digits that identify the double and then zeros, not the exact digits:
//    checked by length and round trip.

#include "tervinx/base/NumericUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if VIREO_HAVE_DOUBLE_CONVERSION
#include <double-conversion/double-conversion.h>
#endif

using tervinx::NumberText;
using tervinx::NumericUtils;

namespace {

double fromHex(const std::string& hex)
{
    return std::bit_cast<double>(static_cast<uint64_t>(std::strtoull(hex.c_str(), nullptr, 16)));
}

std::u16string textFromHex(const std::string& hex)
{
    std::u16string s;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4)
        s.push_back(static_cast<char16_t>(std::strtoul(hex.substr(i, 4).c_str(), nullptr, 16)));
    return s;
}

const uint16_t* units(const std::u16string& s)
{
    return reinterpret_cast<const uint16_t*>(s.data());
}

bool sameNumber(double got, double want)
{
    if (std::isnan(want))
        return std::bit_cast<uint64_t>(got) == tervinx::kVMNaNBits;
    return std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want);
}

std::string format(double v, int mode, int precision)
{
    NumberText text;
    EXPECT_TRUE(NumericUtils::convertDoubleToString(v, mode, precision, &text));
    return text.c_str();
}

TEST(NumberOracleTest, AgreesWithTheTableFromNode)
{
    std::ifstream in(VIREO_NUMBER_ORACLE_TABLE);
    if (!in)
        GTEST_SKIP() << "no table (node not installed at build time)";
    std::string line;
    int rows = 0;
    int failures = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, input, argText, expected;
        std::getline(fields, kind, '\t');
        std::getline(fields, input, '\t');
        std::getline(fields, argText, '\t');
        std::getline(fields, expected, '\t');
        const int arg = std::atoi(argText.c_str());
        std::string got;
        bool ok;
        if (kind == "S" || kind == "F" || kind == "E" || kind == "P" || kind == "R") {
            const double v = fromHex(input);
            if (kind == "R") {
                NumberText text;
                NumericUtils::doubleToStringRadix(v, arg, &text);
                got = text.c_str();
            } else {
                const int mode = kind == "S" ? tervinx::DTOSTR_NORMAL
                    : kind == "F"            ? tervinx::DTOSTR_FIXED
                    : kind == "E"            ? tervinx::DTOSTR_EXPONENTIAL
                                             : tervinx::DTOSTR_PRECISION;
                got = format(v, mode, kind == "S" ? 15 : arg);
            }
            ok = got == expected;
        } else if (kind == "f") {
            const double v = fromHex(input);
            got = format(v, tervinx::DTOSTR_FIXED, arg);
            const std::u16string back(got.begin(), got.end());
            ok = got.size() == expected.size()
                && NumericUtils::stringToNumber(units(back), static_cast<int32_t>(back.size())) == v;
        } else {
            const std::u16string text = textFromHex(input);
            const double want = fromHex(expected);
            double value;
            if (kind == "I")
                value = NumericUtils::parseInteger(units(text), static_cast<int32_t>(text.size()), arg, false);
            else if (kind == "D")
                value = NumericUtils::parseFloat(units(text), static_cast<int32_t>(text.size()), true);
            else
                value = NumericUtils::stringToNumber(units(text), static_cast<int32_t>(text.size()));
            ok = sameNumber(value, want);
            char buffer[64];
            std::snprintf(buffer, sizeof(buffer), "%.17g", value);
            got = buffer;
        }
        rows++;
        if (!ok && ++failures <= 20)
            ADD_FAILURE() << kind << " " << input << " " << arg << ": want " << expected << ", got " << got;
    }
    EXPECT_GT(rows, 20000);
    EXPECT_EQ(failures, 0);
}

#if VIREO_HAVE_DOUBLE_CONVERSION

using double_conversion::DoubleToStringConverter;
using double_conversion::StringBuilder;
using double_conversion::StringToDoubleConverter;

// Random normal doubles over the whole exponent range, from raw bits.
std::vector<double> randomNormals(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<double> values;
    while (values.size() < n) {
        const double v = std::bit_cast<double>(rng());
        if (std::isnormal(v))
            values.push_back(v);
    }
    return values;
}

std::string significantDigits(const std::string& s)
{
    std::string digits;
    for (char c : s.substr(0, s.find('e')))
        if (c >= '0' && c <= '9')
            digits += c;
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

std::string shortestByLibrary(double v)
{
    char buffer[200];
    StringBuilder builder(buffer, sizeof(buffer));
    DoubleToStringConverter::EcmaScriptConverter().ToShortest(v, &builder);
    std::string s = builder.Finalize();
    // Difference 8: on an exact tie the VM takes the upper digit.
    StringBuilder exact(buffer, sizeof(buffer));
    DoubleToStringConverter::EcmaScriptConverter().ToPrecision(v, 120, &exact);
    if (significantDigits(exact.Finalize()) == significantDigits(s) + "5") {
        const size_t last = s.find('e') == std::string::npos ? s.size() - 1 : s.find('e') - 1;
        s[last]++;
    }
    // Difference 1: after 15 digits the VM cuts the exponential form.
    const size_t e = s.find("e+");
    if (e != std::string::npos) {
        std::string mantissa = s.substr(0, e);
        const bool negative = mantissa[0] == '-';
        std::string digits;
        for (char c : mantissa)
            if (c >= '0' && c <= '9')
                digits += c;
        digits = digits.substr(0, 15);
        s = std::string(negative ? "-" : "") + digits[0] + (digits.size() > 1 ? "." + digits.substr(1) : "")
            + s.substr(e);
    }
    return s;
}

TEST(NumberOracleTest, ShortestFormAgreesWithDoubleConversionOnRandomDoubles)
{
    int failures = 0;
    for (double v : randomNormals(12000, 1)) {
        NumberText text;
        NumericUtils::doubleToString(v, &text);
        const std::string want = shortestByLibrary(v);
        if (want != text.c_str() && ++failures <= 10)
            ADD_FAILURE() << std::hexfloat << v << ": want " << want << ", got " << text.c_str();
    }
    EXPECT_EQ(failures, 0);
}

TEST(NumberOracleTest, FixedAndExponentialAgreeWithDoubleConversionOnRandomDoubles)
{
    const DoubleToStringConverter& converter = DoubleToStringConverter::EcmaScriptConverter();
    std::mt19937_64 rng(2);
    int failures = 0;
    for (int i = 0; i < 20000; i++) {
        // Every layout: magnitudes 1e-9 .. 2^53 (difference 9 above), either sign.
        double v = static_cast<double>(rng() >> 11) * 0x1p-53 * std::pow(10.0, static_cast<int>(rng() % 25) - 9);
        if (rng() & 1)
            v = -v;
        const int p = static_cast<int>(rng() % 20) + 1;
        char buffer[256];
        StringBuilder fixed(buffer, sizeof(buffer));
        converter.ToFixed(v, p, &fixed);
        std::string want = fixed.Finalize();
        std::string got = format(v, tervinx::DTOSTR_FIXED, p);
        if (want != got && ++failures <= 10)
            ADD_FAILURE() << "toFixed(" << p << ") of " << std::hexfloat << v << ": want " << want << ", got " << got;

        // Difference 4: truncation (precision 1 and up, on random digits). 60 digits rounded at the 61st and cut to
        // p + 1 are the exact digits cut.
        StringBuilder exponential(buffer, sizeof(buffer));
        converter.ToExponential(v, 60, &exponential);
        std::string exact = exponential.Finalize();
        const size_t point = exact.find('.');
        const size_t e = exact.find('e');
        want = exact.substr(0, point) + (p > 0 ? exact.substr(point, p + 1) : "") + exact.substr(e);
        got = format(v, tervinx::DTOSTR_EXPONENTIAL, p);
        if (want != got && ++failures <= 10)
            ADD_FAILURE() << "toExponential(" << p << ") of " << std::hexfloat << v << ": want " << want
                          << ", got " << got;
    }
    EXPECT_EQ(failures, 0);
}

TEST(NumberOracleTest, DecimalTextParsesLikeDoubleConversion)
{
    const StringToDoubleConverter converter(StringToDoubleConverter::NO_FLAGS, 0.0, NAN, "Infinity", "NaN");
    std::mt19937_64 rng(4);
    int failures = 0;
    for (int i = 0; i < 20000; i++) {
        std::string text;
        const int digits = 1 + static_cast<int>(rng() % (i % 10 == 0 ? 900 : 30));
        for (int d = 0; d < digits; d++)
            text += static_cast<char>('0' + rng() % 10);
        text += "e" + std::to_string(static_cast<int>(rng() % 700) - 360);
        int processed = 0;
        const double want = converter.StringToDouble(text.c_str(), static_cast<int>(text.size()), &processed);
        const std::u16string u(text.begin(), text.end());
        const double got = NumericUtils::stringToNumber(units(u), static_cast<int32_t>(u.size()));
        if (!sameNumber(got, want) && ++failures <= 10)
            ADD_FAILURE() << text << ": want " << want << ", got " << got;
    }
    EXPECT_EQ(failures, 0);
}

#endif

} // namespace
