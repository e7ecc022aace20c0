// The player's number text against Debian's double-conversion library on a
// large random sample. The player's digit algorithm (scaling by powers of
// ten in double arithmetic, then peeling digits) decides, and it is not
// correctly rounded: the test requires the same decimal exponent and 15-digit
// mantissas at most one unit apart, and reports how often the last digit
// differs. Text to number is compared the same way, in units in the last
// place.

#include "core/NumberText.h"
#include "vxgc/VXAlloc.h"

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <double-conversion/double-conversion.h>

namespace {

using double_conversion::DoubleToStringConverter;
using double_conversion::StringToDoubleConverter;

// Mantissa digits (15, zero-padded) and the exponent of the first digit.
struct Decimal {
    int64_t mantissa;
    int exponent;
};

Decimal fromOurs(const std::string& text)
{
    std::string digits;
    int exponent = 0;
    int pointAt = -1;
    size_t i = 0;
    for (; i < text.size() && text[i] != 'e'; i++) {
        if (text[i] == '.')
            pointAt = int(digits.size());
        else if (text[i] != '-')
            digits += text[i];
    }
    if (i < text.size())
        exponent = std::atoi(text.c_str() + i + 1);
    if (pointAt < 0)
        pointAt = int(digits.size());
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return {0, 0};
    exponent += pointAt - int(first) - 1;
    std::string significant = digits.substr(first);
    significant.resize(15, '0');
    return {std::strtoll(significant.c_str(), nullptr, 10), exponent};
}

Decimal fromLibrary(double v)
{
    char buffer[32];
    bool sign = false;
    int length = 0, point = 0;
    DoubleToStringConverter::DoubleToAscii(v, DoubleToStringConverter::PRECISION, 15, buffer, sizeof buffer, &sign,
                                           &length, &point);
    std::string digits(buffer, size_t(length));
    digits.resize(15, '0');
    return {std::strtoll(digits.c_str(), nullptr, 10), point - 1};
}

int64_t difference(Decimal a, Decimal b)
{
    // Mantissas of neighbouring exponents (a carry to the next power).
    while (a.exponent > b.exponent) {
        a.mantissa *= 10;
        a.exponent--;
    }
    while (b.exponent > a.exponent) {
        b.mantissa *= 10;
        b.exponent--;
    }
    return a.mantissa > b.mantissa ? a.mantissa - b.mantissa : b.mantissa - a.mantissa;
}

double randomDouble(std::mt19937_64& rng)
{
    for (;;) {
        double v;
        switch (rng() % 3) {
        case 0:
            v = std::bit_cast<double>(rng());
            break;
        case 1:
            v = std::ldexp(double(rng() >> 11), int(rng() % 120) - 80);
            break;
        default:
            v = double(int64_t(rng() % 2000000001) - 1000000000) / std::pow(10.0, double(rng() % 12));
            break;
        }
        if (std::isfinite(v))
            return v;
    }
}

TEST(NumberOracle, DoubleToStringAgainstDoubleConversion)
{
    std::mt19937_64 rng(20261218);
    const int samples = 200000;
    int exact = 0, lastDigit = 0;
    for (int n = 0; n < samples; n++) {
        const double v = randomDouble(rng);
        char* ours = DoubleToString(v);
        const std::string text(ours);
        vxFree(ours);
        const Decimal a = fromOurs(text);
        const Decimal b = fromLibrary(v);
        const int64_t d = v == 0 ? 0 : difference(a, b);
        if (d == 0)
            exact++;
        else if (d == 1)
            lastDigit++;
        else
            ADD_FAILURE() << text << " for " << std::hexfloat << v;
        // The text reads back to within the 15 digits it holds.
        double back = 0;
        ASSERT_TRUE(StringToDouble(text.c_str(), &back, true)) << text;
        // Subnormals read back to within a few of their coarse steps.
        const double tolerance = std::fmax(std::fabs(v) * 1e-14, 8 * std::numeric_limits<double>::denorm_min());
        ASSERT_LE(std::fabs(back - v), tolerance) << text;
    }
    std::printf("DoubleToString: %d of %d equal to the correctly rounded 15 digits, %d (%.3f%%) differ in the "
                "last digit\n",
                exact, samples, lastDigit, 100.0 * lastDigit / samples);
    RecordProperty("lastDigitDifferences", lastDigit);
}

TEST(NumberOracle, StringToDoubleAgainstDoubleConversion)
{
    std::mt19937_64 rng(42);
    const StringToDoubleConverter converter(StringToDoubleConverter::NO_FLAGS, 0.0, NAN, "Infinity", "NaN");
    const int samples = 200000;
    int exact = 0, oneUlp = 0, more = 0;
    uint64_t worst = 0;
    for (int n = 0; n < samples; n++) {
        char text[64];
        const int digits = 1 + int(rng() % 17);
        uint64_t mantissa = rng() % 100000000000000000ull;
        while (mantissa >= uint64_t(std::pow(10.0, digits)))
            mantissa /= 10;
        std::snprintf(text, sizeof text, "%" PRIu64 "e%d", mantissa, int(rng() % 80) - 40);
        double ours = 0;
        ASSERT_TRUE(StringToDouble(text, &ours, true)) << text;
        int processed = 0;
        const double theirs = converter.StringToDouble(text, int(std::strlen(text)), &processed);
        const uint64_t a = std::bit_cast<uint64_t>(ours), b = std::bit_cast<uint64_t>(theirs);
        const uint64_t d = a > b ? a - b : b - a;
        worst = d > worst ? d : worst;
        if (d == 0)
            exact++;
        else if (d == 1)
            oneUlp++;
        else
            more++;
    }
    std::printf("StringToDouble: %d of %d correctly rounded, %d one unit in the last place off, %d more "
                "(worst %" PRIu64 ")\n",
                exact, samples, oneUlp, more, worst);
    // Summing digit by digit in double arithmetic stays close.
    EXPECT_LE(worst, 64u);
}

} // namespace
