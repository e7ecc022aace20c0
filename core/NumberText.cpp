#include "core/NumberText.h"

#include "platform/StringHelpers.h"
#include "vxgc/VXAlloc.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Decimal exponents beyond this give 0 or infinity for any digits a text
// can hold, so exponent arithmetic saturates here instead of overflowing.
constexpr int64_t kExponentLimit = 100000;

int64_t saturate(int64_t e) { return e > kExponentLimit ? kExponentLimit : e < -kExponentLimit ? -kExponentLimit : e; }

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

template <class Char> bool stringToIntRadix(const Char* text, int* out, int radix, bool strict)
{
    if (radix < 2 || radix > 36)
        return false;
    bool negative = false;
    text = SkipBlanksAndSign(text, &negative);
    if (!*text)
        return false;
    // Wraps modulo 2^32, in unsigned arithmetic.
    uint32_t value = 0;
    bool anyDigit = false;
    for (;; text++) {
        const int d = DigitValue36(int(*text));
        if (d < 0 || d >= radix)
            break;
        value = value * uint32_t(radix) + uint32_t(d);
        anyDigit = true;
    }
    const int result = int(negative ? 0u - value : value);
    if (!*text && anyDigit) {
        *out = result;
        return true;
    }
    if (strict)
        return false;
    *out = result;
    return anyDigit;
}

// Writes the digits of value (radix already checked) backwards from end;
// answers the first character.
template <class Char> Char* writeIntDigits(int value, int radix, Char* end)
{
    Char* p = end;
    *p = 0;
    if (value == 0) {
        *--p = '0';
        return p;
    }
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    while (magnitude) {
        const uint32_t d = magnitude % uint32_t(radix);
        *--p = Char(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= uint32_t(radix);
    }
    if (value < 0)
        *--p = '-';
    return p;
}

// The decimal exponent estimate, rounded half away from zero.
int exponentEstimate(double x)
{
    // The exponent of x = m × 2^e with 0.5 <= m < 1, read from the bits for
    // normal numbers.
    int e = 0;
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int biased = int((bits >> 52) & 0x7FF);
    if (biased != 0)
        e = biased - 1022;
    else
        std::frexp(x, &e);
    const double g = double(e - 1) * 0.301029995663981;
    return g >= 0 ? int(std::floor(g + 0.5)) : -int(std::floor(-g + 0.5));
}

// Adds one to the digit before position `at`, carrying left through '9's
// and over '.' and '-'.
template <class Char> void carryInto(Char* text, int at)
{
    for (int i = at - 1; i >= 0; i--) {
        if (text[i] == '.' || text[i] == '-')
            continue;
        if (text[i] == '9') {
            text[i] = '0';
            continue;
        }
        text[i]++;
        return;
    }
}

// Copies the 0-terminated text to out, terminator included; answers the
// length.
template <class Char, class From> int copyText(Char* out, const From* text)
{
    int n = 0;
    while ((out[n] = Char(text[n])) != 0)
        n++;
    return n;
}

// The classic number text into out (at least 32 units: the longest text,
// "-1.2345678901234567e-308" or "-0.00001234567890123456", is 24 long).
template <class Char> void formatNumber(double value, Char* out, int precision)
{
    if (std::isnan(value)) {
        copyText(out, "NaN");
        return;
    }
    if (std::isinf(value)) {
        copyText(out, value < 0 ? "-Infinity" : "Infinity");
        return;
    }
    // An integer of the signed 32-bit range (its smallest value excluded);
    // the range test comes first, so the conversion is defined.
    if (value > -2147483648.0 && value <= 2147483647.0 && value == double(int(value))) {
        Char digits[16];
        copyText(out, writeIntDigits(int(value), 10, digits + 15));
        return;
    }
    if (precision < 1 || precision > 17)
        precision = 15;
    int n = 0;
    double x = value;
    if (x < 0) {
        out[n++] = '-';
        x = -x;
    }
    const int signEnd = n;
    int g = exponentEstimate(x);
    double s = PowerOfTenScale(-g, x);
    if (int(s) == 0) {
        s = PowerOfTenScale(-g + 1, x);
        g--;
    } else if (s >= 10.0) {
        s = PowerOfTenScale(-g - 1, x);
        g++;
    }
    auto nextDigit = [&s]() {
        int d = int(s);
        // The scaled value can round up to exactly 10 after a step.
        if (d > 9)
            d = 9;
        s = (s - d) * 10.0;
        return char('0' + d);
    };
    // A guard digit ahead of everything takes a carry out of the first digit.
    out[n++] = '0';
    int exponent = 0;
    int point;
    if (g >= -5 && g <= -1) {
        point = n;
        out[n++] = '.';
        for (int i = 0; i < -g - 1; i++)
            out[n++] = '0';
        for (int i = 0; i < precision; i++)
            out[n++] = nextDigit();
    } else if (g >= 0 && g < precision) {
        for (int i = 0; i <= g; i++)
            out[n++] = nextDigit();
        point = n;
        out[n++] = '.';
        for (int i = 0; i < precision - 1 - g; i++)
            out[n++] = nextDigit();
    } else {
        out[n++] = nextDigit();
        point = n;
        out[n++] = '.';
        for (int i = 0; i < precision - 1; i++)
            out[n++] = nextDigit();
        exponent = g;
    }
    if (nextDigit() >= '5')
        carryInto(out, n);
    // Trailing zeros of the fraction, then a bare point (every branch above
    // wrote one, and a carry never reaches past it).
    while (n > point + 1 && out[n - 1] == '0')
        n--;
    if (n == point + 1)
        n--;
    if (exponent != 0) {
        // A carry that left one significant digit and only zeros ("10")
        // moves into the exponent.
        int first = signEnd;
        while (first < n && out[first] == '0')
            first++;
        int zeros = 0;
        for (int i = first + 1; i < n && out[i] == '0'; i++)
            zeros++;
        if (first < n && first + 1 + zeros == n && zeros > 0) {
            n = first + 1;
            exponent += zeros;
        }
    }
    // The guard goes unless it took a carry or leads "0.".
    if (out[signEnd] == '0' && signEnd + 1 < n && out[signEnd + 1] != '.') {
        std::memmove(out + signEnd, out + signEnd + 1, size_t(n - signEnd - 1) * sizeof(Char));
        n--;
    }
    if (exponent != 0) {
        out[n++] = 'e';
        if (exponent > 0)
            out[n++] = '+';
        char digits[16];
        n += copyText(out + n, writeIntDigits(exponent, 10, digits + 15));
        return;
    }
    out[n] = 0;
}

} // namespace

const char* SkipBlanks(const char* text)
{
    while (isBlank(*text))
        text++;
    return text;
}

const char* ParseSign(const char* text, bool* negative)
{
    *negative = false;
    if (*text == '+' || *text == '-')
        *negative = *text++ == '-';
    return text;
}

int DigitValue36(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

int HexDigitValue(int c) { return HexCharValue(c); }

bool StringToIntRadix(const char* text, int* out, int radix, bool strict)
{
    return text && stringToIntRadix(text, out, radix, strict);
}

bool StringToIntRadix16(const uint16_t* text, int* out, int radix, bool strict)
{
    return text && stringToIntRadix(text, out, radix, strict);
}

namespace {
// digit × 10^k for the exponents a double can show, made once by
// PowerOfTenScale itself so that the sums stay the same to the bit.
constexpr int kScaledRange = 400;
struct ScaledDigits {
    double value[9][2 * kScaledRange + 1];
    ScaledDigits()
    {
        for (int d = 1; d <= 9; d++) {
            for (int k = -kScaledRange; k <= kScaledRange; k++)
                value[d - 1][k + kScaledRange] = PowerOfTenScale(k, double(d));
        }
    }
};

double scaledDigit(int digit, int64_t k)
{
    static const ScaledDigits* table = new ScaledDigits();
    if (k >= -kScaledRange && k <= kScaledRange)
        return table->value[digit - 1][k + kScaledRange];
    return PowerOfTenScale(int(k), double(digit));
}
} // namespace

bool StringToDouble(const char* text, double* out, bool strict)
{
    bool negative = false;
    const char* p = SkipBlanksAndSign(text, &negative);
    const char* digitsStart = p;
    int64_t integerDigits = 0;
    int64_t digitCount = 0;
    while (*p >= '0' && *p <= '9') {
        p++;
        integerDigits++;
    }
    digitCount = integerDigits;
    if (*p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') {
            p++;
            digitCount++;
        }
    }
    if (digitCount == 0)
        return false;
    int64_t exponent = saturate(integerDigits - 1);
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool expNegative = false;
        if (*q == '+' || *q == '-')
            expNegative = *q++ == '-';
        if (*q >= '0' && *q <= '9') {
            int64_t e = 0;
            for (; *q >= '0' && *q <= '9'; q++)
                e = saturate(e * 10 + (*q - '0'));
            exponent = saturate(expNegative ? exponent - e : exponent + e);
            p = q;
        }
    }
    if (strict && *p)
        return false;
    // The sum runs over every digit from the first, stepping over points,
    // until another character (so "1.2.3" sums all three digits).
    double value = 0.0;
    int64_t k = exponent;
    for (const char* d = digitsStart; (*d >= '0' && *d <= '9') || *d == '.'; d++) {
        if (*d == '.')
            continue;
        if (*d != '0')
            value += scaledDigit(*d - '0', k);
        k = saturate(k - 1);
    }
    *out = negative ? -value : value;
    return true;
}

bool ParseTruthValue(const char* text)
{
    if (!text)
        return false;
    double value = 0;
    if (StringToDouble(text, &value, false) && value != 0 && !std::isnan(value))
        return true;
    return StrEqualNoCase(text, "true") || StrEqualNoCase(text, "yes");
}

char* IntToStringRadix(int value, int radix)
{
    if (radix < 2 || radix > 36)
        return nullptr;
    char digits[40];
    const char* text = writeIntDigits(value, radix, digits + 39);
    return StrDup(text);
}

bool IntToStringRadix16(int value, uint16_t* buffer, int radix)
{
    if (radix < 2 || radix > 36)
        return false;
    uint16_t digits[40];
    const uint16_t* text = writeIntDigits(value, radix, digits + 39);
    size_t i = 0;
    do
        buffer[i] = text[i];
    while (text[i++]);
    return true;
}

namespace {
// 10^(2^k) as repeated squaring forms them (the compiler's arithmetic is
// the same IEEE double arithmetic); from 2^9 on the square is infinite.
constexpr int kSquaredPowers = 10;
struct SquaredPowers {
    double p[kSquaredPowers];
    constexpr SquaredPowers() : p()
    {
        double power = 10.0;
        for (int k = 0; k < kSquaredPowers; k++) {
            p[k] = power;
            power = k + 1 < kSquaredPowers - 1 ? power * power : __builtin_inf();
        }
    }
};
constexpr SquaredPowers kPowers;
static_assert(kPowers.p[4] == 1e16, "squares up to 10^16 are exact");
} // namespace

double PowerOfTenScale(int e, double x)
{
    const bool divide = e < 0;
    uint32_t bits = divide ? 0u - uint32_t(e) : uint32_t(e);
    for (int k = 0; bits; k++, bits >>= 1) {
        if (bits & 1) {
            const double power = k < kSquaredPowers ? kPowers.p[k] : __builtin_inf();
            x = divide ? x / power : x * power;
        }
    }
    return x;
}

uint32_t DoubleToUint32(double value)
{
    if (!std::isfinite(value))
        return 0;
    double t = std::trunc(value);
    if (std::fabs(t) > 4294967295.0)
        t = std::fmod(t, 4294967296.0);
    if (t < 0)
        t += 4294967296.0;
    return uint32_t(t);
}

void FormatNumber16(double value, uint16_t* buffer, int form, int precision)
{
    (void)form;
    formatNumber(value, buffer, precision);
    buffer[kFormatNumberBufferUnits - 1] = 0;
}

char* DoubleToString(double value)
{
    char text[kFormatNumberBufferUnits + 8];
    formatNumber(value, text, 15);
    return StrDup(text);
}

const char* FindLastOfTwo(char a, char b, const char* text)
{
    if (!text || !*text)
        return nullptr;
    const char* found = nullptr;
    for (; *text; text++) {
        if (*text == a || *text == b)
            found = text;
    }
    return found;
}
