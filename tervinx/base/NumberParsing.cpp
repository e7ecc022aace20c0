// Text to numbers: parseInt, parseFloat, ToNumber of strings, and the exact
// decimal-to-double conversion they share.
//
// Decimal text is converted with one correct rounding (ties to even) for any
// number of digits and any exponent: a double estimate is checked against
// the exact value with big integers and moved to its neighbour until it is
// the nearest double.

#include "tervinx/base/NumericUtils.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tervinx {

bool NumericUtils::isSpace(uint32_t c)
{
    return (c >= 9 && c <= 13) || c == 32 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029
        || c == 0x205F || c == 0x3000;
}

namespace {

constexpr double kTwoTo53 = 9007199254740992.0;

// Significant digits kept for an exact conversion. Every decision between two
// neighbouring doubles is settled by the first 768 significant digits and
// whether anything non-zero follows them.
constexpr int32_t kKeptDigits = 790;

// 5^n as an exact big integer; false when it does not fit.
bool bigPowerOfFive(int32_t n, LongInteger* out)
{
    out->setUint64(1);
    for (; n >= 13; n -= 13) {
        if (!out->multiplyAddSmall(1220703125u, 0)) // 5^13
            return false;
    }
    uint32_t rest = 1;
    while (n-- > 0)
        rest *= 5;
    return out->multiplyAddSmall(rest, 0);
}

// A positive finite double (or 0, or the first power of two past the range)
// as m * 2^q with m an integer.
struct Binary {
    uint64_t m;
    int32_t q;
};

Binary split(double d)
{
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    const int32_t biased = static_cast<int32_t>(bits >> 52);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0x7FF)
        return {uint64_t{1} << 53, 971}; // 2^1024, above the largest double
    if (biased == 0)
        return {fraction, -1074};
    return {fraction | (uint64_t{1} << 52), biased - 1075};
}

// The exact value digits * 10^e against a midpoint M * 2^Q: -1, 0 or 1.
// fivePower holds 5^|e|.
int compareToMidpoint(const LongInteger& digits, int64_t e, const LongInteger& fivePower, uint64_t M,
                      int32_t Q)
{
    LongInteger left(digits);
    LongInteger right(M);
    if (e >= 0) {
        if (!left.multiplyInPlace(fivePower))
            return 1;
    } else if (!right.multiplyInPlace(fivePower)) {
        return -1;
    }
    const int64_t twoDiff = e - Q; // left carries 2^e, right 2^Q
    if (twoDiff > 0 && !left.shiftLeftInPlace(static_cast<int32_t>(twoDiff)))
        return 1;
    if (twoDiff < 0 && !right.shiftLeftInPlace(static_cast<int32_t>(-twoDiff)))
        return -1;
    return left.compareTo(right);
}

// The midpoint of two neighbouring non-negative doubles lo < hi as M * 2^Q.
void midpoint(double lo, double hi, uint64_t* M, int32_t* Q)
{
    const Binary a = split(lo);
    const Binary b = split(hi);
    const int32_t q = a.q < b.q ? a.q : b.q; // exponents differ by at most 1
    *M = (a.m << (a.q - q)) + (b.m << (b.q - q));
    *Q = q - 1;
}

double nearestFromEstimate(const LongInteger& digits, int64_t e, double estimate)
{
    LongInteger fivePower;
    if (!bigPowerOfFive(static_cast<int32_t>(e < 0 ? -e : e), &fivePower))
        return estimate; // not reached: callers bound e
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double b = estimate;
    if (!(b >= 0))
        b = 0;
    if (b > kMax)
        b = kMax;
    // Each step moves one double; an estimate a few units off takes a few.
    for (int step = 0; step < 200; step++) {
        uint64_t M;
        int32_t Q;
        const double up = b == kMax ? kInf : std::nextafter(b, kInf);
        midpoint(b, up, &M, &Q);
        int c = compareToMidpoint(digits, e, fivePower, M, Q);
        const bool bOdd = split(b).m & 1;
        if (c > 0 || (c == 0 && bOdd)) {
            if (up == kInf)
                return kInf;
            b = up;
            continue;
        }
        if (b > 0) {
            const double down = std::nextafter(b, 0.0);
            midpoint(down, b, &M, &Q);
            c = compareToMidpoint(digits, e, fivePower, M, Q);
            if (c < 0 || (c == 0 && bOdd)) {
                b = down;
                continue;
            }
        }
        break;
    }
    return b;
}

// Collects the significant digits of a digit run with a bounded buffer:
// leading zeros are dropped, digits past the buffer only count (and note
// whether any of them is non-zero).
struct DigitCollector {
    char digits[kKeptDigits + 1];
    int32_t count = 0;
    int64_t dropped = 0;
    bool droppedNonZero = false;

    void add(int32_t d)
    {
        if (count == 0 && d == 0)
            return;
        if (count < kKeptDigits) {
            digits[count++] = static_cast<char>('0' + d);
        } else {
            dropped++;
            droppedNonZero |= d != 0;
        }
    }
    // digits * 10^exponent, rounded once.
    double value(int64_t exponent)
    {
        exponent += dropped;
        if (droppedNonZero) {
            // Anything non-zero past the kept digits only has to keep the
            // value off a midpoint: a final 1 one place further does that.
            digits[count++] = '1';
            exponent--;
        }
        return NumericUtils::decimalToDouble(digits, count, exponent);
    }
};

int32_t digitValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int32_t>(c - '0');
    if (c >= 'a' && c <= 'z')
        return static_cast<int32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z')
        return static_cast<int32_t>(c - 'A' + 10);
    return 99;
}

bool isDecimalDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

template <typename Char>
double parseIntegerImpl(const Char* text, int32_t length, int32_t radix, bool strict)
{
    if (text == nullptr || length < 0)
        length = 0;
    int32_t i = 0;
    while (i < length && NumericUtils::isSpace(text[i]))
        i++;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
    }
    if (length - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && (radix == 16 || radix == 0)) {
        i += 2;
        radix = 16;
    } else if (radix == 0) {
        radix = 10;
    }
    if (radix < 2 || radix > 36 || i == length)
        return kVMNaN;
    const int32_t digitsStart = i;
    double sum = 0;
    while (i < length && digitValue(text[i]) < radix) {
        sum = sum * radix + digitValue(text[i]);
        i++;
    }
    const int32_t digitsEnd = i;
    while (i < length && NumericUtils::isSpace(text[i]))
        i++;
    if (strict && i < length)
        return kVMNaN;
    if (digitsEnd == digitsStart)
        return kVMNaN;

    if (sum >= kTwoTo53) {
        if ((radix & (radix - 1)) == 0) {
            // Power-of-two radix: round the exact bit string once.
            const int bitsPerDigit = __builtin_ctz(static_cast<unsigned>(radix));
            uint64_t mantissa = 0;
            int64_t bitCount = 0;
            bool roundBit = false;
            bool sticky = false;
            for (int32_t j = digitsStart; j < digitsEnd; j++) {
                const int32_t d = digitValue(text[j]);
                for (int b = bitsPerDigit - 1; b >= 0; b--) {
                    const bool bit = (d >> b) & 1;
                    if (bitCount == 0 && !bit)
                        continue; // before the first set bit
                    if (bitCount < 53)
                        mantissa = (mantissa << 1) | bit;
                    else if (bitCount == 53)
                        roundBit = bit;
                    else
                        sticky |= bit;
                    bitCount++;
                }
            }
            if (roundBit && ((mantissa & 1) || sticky))
                mantissa++;
            int64_t scale = bitCount - 53;
            if (scale > 2000)
                scale = 2000; // already far past the range
            sum = std::ldexp(static_cast<double>(mantissa), static_cast<int>(scale));
        } else if (radix == 10) {
            // Decimal integers round exactly too, as decimal text does.
            DigitCollector collector;
            for (int32_t j = digitsStart; j < digitsEnd; j++)
                collector.add(digitValue(text[j]));
            sum = collector.value(0);
        }
    }
    return negative ? -sum : sum;
}

template <typename Char>
bool scanDecimalImpl(const Char* text, int32_t length, double* out, bool strict, bool reReadToNumberEnd)
{
    if (text == nullptr || length < 0)
        length = 0;
    // A NUL unit ends the text.
    for (int32_t j = 0; j < length; j++) {
        if (text[j] == 0) {
            length = j;
            break;
        }
    }
    int32_t i = 0;
    while (i < length && NumericUtils::isSpace(text[i]))
        i++;
    if (i == length) {
        *out = 0;
        return strict;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        i++;
    }
    const int32_t digitsStart = i;
    bool anyDigit = false;
    while (i < length && isDecimalDigit(text[i])) {
        i++;
        anyDigit = true;
    }
    if (i < length && text[i] == '.') {
        i++;
        while (i < length && isDecimalDigit(text[i])) {
            i++;
            anyDigit = true;
        }
    }
    const int32_t mantissaEnd = i;

    if (!anyDigit) {
        static const char kInfinity[] = "Infinity";
        i = digitsStart;
        for (int32_t j = 0; j < 8; j++) {
            if (i + j >= length || text[i + j] != static_cast<Char>(kInfinity[j]))
                return false;
        }
        if (i + 8 < length && !NumericUtils::isSpace(text[i + 8]))
            return false;
        *out = negative ? kNegativeInfinity : kPositiveInfinity;
        return true;
    }

    int64_t exponent = 0;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        bool exponentNegative = false;
        if (i < length && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            i++;
            if (exponentNegative && i == length)
                return false; // "e-" at the very end
        }
        while (i < length && isDecimalDigit(text[i])) {
            if (exponent < 1000000000) // saturate: far past any double
                exponent = exponent * 10 + (text[i] - '0');
            i++;
        }
        if (exponentNegative)
            exponent = -exponent;
    }
    while (i < length && NumericUtils::isSpace(text[i]))
        i++;
    if (strict && i < length)
        return false;

    // Read the digits again, from the first one to the end of the number or
    // (bug-compatible) of the text: each point restarts the fraction count.
    const int32_t limit = reReadToNumberEnd ? mantissaEnd : length;
    DigitCollector collector;
    int64_t fractionDigits = 0;
    bool inFraction = false;
    for (int32_t j = digitsStart; j < limit; j++) {
        const uint32_t c = text[j];
        if (c == '.') {
            inFraction = true;
            fractionDigits = 0;
        } else if (isDecimalDigit(c)) {
            collector.add(static_cast<int32_t>(c - '0'));
            if (inFraction)
                fractionDigits++;
        } else {
            break;
        }
    }
    const double value = collector.value(exponent - fractionDigits);
    *out = negative ? -value : value;
    return true;
}

template <typename Char>
double stringToNumberImpl(const Char* text, int32_t length)
{
    if (length <= 0)
        return 0;
    double value;
    if (scanDecimalImpl(text, length, &value, true, true))
        return value;
    return parseIntegerImpl(text, length, 0, true);
}

} // namespace

double NumericUtils::decimalToDouble(const char* digits, int32_t count, int64_t exponent)
{
    int32_t start = 0;
    while (start < count && digits[start] == '0')
        start++;
    int32_t end = count;
    while (end > start && digits[end - 1] == '0') {
        end--;
        exponent++;
    }
    const int32_t n = end - start;
    if (n == 0)
        return 0;
    // Clamp before any arithmetic: the value lies in [10^(d-1), 10^d).
    const int64_t decimalExponent = exponent + n;
    if (decimalExponent > 310)
        return kPositiveInfinity;
    if (decimalExponent < -330)
        return 0;

    if (n <= 15 && exponent >= -22 && exponent <= 22) {
        // Both the digits and the power of ten are exact doubles: one rounding.
        double v = 0;
        for (int32_t i = start; i < end; i++)
            v = v * 10 + (digits[i] - '0');
        return exponent < 0 ? v / kPowersOfTen[-exponent] : v * kPowersOfTen[exponent];
    }

    // The exact digits as a big integer, at most kKeptDigits of them (plus a
    // sticky 1 when more were given).
    LongInteger big(0);
    int32_t used = n < kKeptDigits ? n : kKeptDigits;
    for (int32_t i = 0; i < used;) {
        uint32_t chunk = 0;
        uint32_t factor = 1;
        for (int32_t j = 0; j < 9 && i < used; j++, i++) {
            chunk = chunk * 10 + static_cast<uint32_t>(digits[start + i] - '0');
            factor *= 10;
        }
        big.multiplyAddSmall(factor, chunk);
    }
    int64_t e = exponent + (n - used);
    if (used < n) {
        big.multiplyAddSmall(10, 1); // the dropped tail is not all zeros: trimmed above
        e--;
    }

    // Estimate from the first 17 digits, then settle exactly.
    uint64_t lead = 0;
    const int32_t leadCount = n < 17 ? n : 17;
    for (int32_t i = 0; i < leadCount; i++)
        lead = lead * 10 + static_cast<uint64_t>(digits[start + i] - '0');
    int64_t scale = exponent + (n - leadCount);
    double estimate = static_cast<double>(lead);
    if (scale > 0) {
        estimate *= std::pow(10.0, static_cast<double>(scale));
    } else if (scale < 0) {
        if (scale < -300) {
            estimate /= 1e300;
            scale += 300;
        }
        estimate /= std::pow(10.0, static_cast<double>(-scale));
    }
    return nearestFromEstimate(big, e, estimate);
}

double NumericUtils::parseInteger(const uint16_t* text, int32_t length, int32_t radix, bool strict)
{
    return parseIntegerImpl(text, length, radix, strict);
}

double NumericUtils::parseInteger(const uint8_t* latin1, int32_t length, int32_t radix, bool strict)
{
    return parseIntegerImpl(latin1, length, radix, strict);
}

bool NumericUtils::scanDecimal(const uint16_t* text, int32_t length, double* out, bool strict,
                               bool reReadToNumberEnd)
{
    return scanDecimalImpl(text, length, out, strict, reReadToNumberEnd);
}

bool NumericUtils::scanDecimal(const uint8_t* latin1, int32_t length, double* out, bool strict,
                               bool reReadToNumberEnd)
{
    return scanDecimalImpl(latin1, length, out, strict, reReadToNumberEnd);
}

double NumericUtils::parseFloat(const uint16_t* text, int32_t length, bool reReadToNumberEnd)
{
    double value;
    return scanDecimalImpl(text, length, &value, false, reReadToNumberEnd) ? value : kVMNaN;
}

double NumericUtils::stringToNumber(const uint16_t* text, int32_t length)
{
    return stringToNumberImpl(text, length);
}

double NumericUtils::stringToNumber(const uint8_t* latin1, int32_t length)
{
    return stringToNumberImpl(latin1, length);
}

bool NumericUtils::convertStringToNumber(const uint16_t* text, int32_t length, double* out)
{
    int32_t i = 0;
    while (i < length && text != nullptr && isSpace(text[i]))
        i++;
    if (i >= length)
        return false;
    return scanDecimalImpl(text, length, out, true, true);
}

} // namespace tervinx
