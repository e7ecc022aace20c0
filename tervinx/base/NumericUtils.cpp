#include "tervinx/base/NumericUtils.h"

#include <cmath>
#include <cstring>

namespace tervinx {

// ---- Classification and safe conversions ----------------------------------------

bool NumericUtils::isNaN(double x)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

int NumericUtils::isInfinite(double x)
{
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    if (bits == 0x7FF0000000000000ull)
        return 1;
    if (bits == 0xFFF0000000000000ull)
        return -1;
    return 0;
}

bool NumericUtils::isNegativeZero(double x)
{
    return std::bit_cast<uint64_t>(x) == 0x8000000000000000ull;
}

bool NumericUtils::toInt32Exact(double x, int32_t* out)
{
    // The range test comes first: it is false for NaN, and the cast below is
    // only defined for values inside the int32 range.
    if (!(x >= -2147483648.0 && x <= 2147483647.0))
        return false;
    const int32_t i = static_cast<int32_t>(x);
    if (static_cast<double>(i) != x)
        return false;
    *out = i;
    return true;
}

double NumericUtils::toInteger(double x)
{
    if (isNaN(x))
        return 0;
    int32_t i;
    if (isInfinite(x) || (toInt32Exact(x, &i) && i != INT32_MIN))
        return x;
    return x < 0 ? -std::floor(-x) : std::floor(x);
}

uint32_t NumericUtils::toUint32(double x)
{
    if (!std::isfinite(x))
        return 0;
    double t = std::trunc(x);
    t = std::fmod(t, 4294967296.0); // exact, in (-2^32, 2^32)
    if (t < 0)
        t += 4294967296.0;
    return static_cast<uint32_t>(t);
}

int32_t NumericUtils::toInt32(double x)
{
    return static_cast<int32_t>(toUint32(x)); // modular since C++20
}

int32_t NumericUtils::randomInt(int32_t bound, RandomState* state)
{
    if (bound <= 0)
        return 0;
    return RandomState::next(state) % bound;
}

// ---- Integers to text --------------------------------------------------------------

namespace {

const char kDigitChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Appends to a fixed buffer and refuses to run past it: a text that would not
// fit is cut, never written out of bounds. Texts are sized so that it never
// happens; the limit is the last line of defence.
class TextBuilder {
public:
    explicit TextBuilder(NumberText* out) : out_(out) { out_->length = 0; }
    ~TextBuilder() { out_->chars[out_->length] = 0; }

    void put(char c)
    {
        if (out_->length < NumberText::kCapacity - 1)
            out_->chars[out_->length++] = c;
    }
    void putDigit(int32_t d) { put(static_cast<char>('0' + d)); }
    void puts(const char* s)
    {
        while (*s)
            put(*s++);
    }
    int32_t size() const { return out_->length; }
    char& at(int32_t i) { return out_->chars[i]; }
    void erase(int32_t i)
    {
        std::memmove(out_->chars + i, out_->chars + i + 1, out_->length - i - 1);
        out_->length--;
    }

private:
    NumberText* out_;
};

} // namespace

char* NumericUtils::convertIntegerToString(int32_t value, char* buffer, int32_t* length, int32_t radix,
                                           bool isUnsigned)
{
    if (radix < 2 || radix > 36 || buffer == nullptr || *length < 2)
        return nullptr;
    const bool negative = !isUnsigned && value < 0;
    // The magnitude as unsigned: -2^31 has no int32 negation.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (negative)
        magnitude = 0u - magnitude;
    int32_t pos = *length - 1;
    buffer[pos] = 0;
    do {
        if (pos == 0)
            return nullptr;
        buffer[--pos] = kDigitChars[magnitude % static_cast<uint32_t>(radix)];
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);
    if (negative) {
        if (pos == 0)
            return nullptr;
        buffer[--pos] = '-';
    }
    *length = *length - 1 - pos;
    return buffer + pos;
}

void NumericUtils::intToStringRadix(int32_t value, int32_t radix, bool isUnsigned, NumberText* out)
{
    char buffer[40];
    int32_t n = sizeof(buffer);
    TextBuilder text(out);
    if (const char* s = convertIntegerToString(value, buffer, &n, radix, isUnsigned))
        text.puts(s);
}

bool NumericUtils::doubleToStringRadix(double value, int32_t radix, NumberText* out)
{
    if (radix < 2 || radix > 36) {
        TextBuilder(out).puts("");
        return false;
    }
    TextBuilder text(out);
    if (isNaN(value)) {
        text.puts("NaN");
        return true;
    }
    if (int inf = isInfinite(value)) {
        text.puts(inf > 0 ? "Infinity" : "-Infinity");
        return true;
    }
    double f = std::floor(std::fabs(value));
    if (f < 1) {
        text.put('0');
        return true;
    }
    char digits[1100];
    int32_t n = 0;
    if (f < 9007199254740992.0) {
        // Below 2^53 every step is exact in doubles.
        while (f != 0) {
            const double q = std::floor(f / radix);
            digits[n++] = kDigitChars[static_cast<int32_t>(f - radix * q)];
            f = q;
        }
    } else {
        // Above 2^53 a double quotient can round up to the next integer and
        // give a negative "digit"; divide the exact integer instead.
        LongInteger big;
        big.assignDouble(f);
        while (!big.isZero() && n < static_cast<int32_t>(sizeof(digits)))
            digits[n++] = kDigitChars[big.divideSmallInPlace(static_cast<uint32_t>(radix))];
    }
    if (value < 0)
        text.put('-');
    while (n > 0)
        text.put(digits[--n]);
    return true;
}

// ---- Doubles to decimal text ----------------------------------------------------------

namespace {

// 10^n as an exact big integer (n up to 400 or so in every use).
LongInteger bigPowerOfTen(int32_t n)
{
    LongInteger p(1);
    for (; n >= 9; n -= 9)
        p.multiplyAddSmall(1000000000u, 0);
    static const uint32_t kSmall[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (n > 0)
        p.multiplyAddSmall(kSmall[n], 0);
    return p;
}

// a + b compared with c: true when a + b >= c (orEqual) or a + b > c.
bool sumReaches(const LongInteger& a, const LongInteger& b, const LongInteger& c, bool orEqual)
{
    LongInteger sum;
    a.addSubtractMagnitude(b, false, sum);
    const int cmp = sum.compareTo(c);
    return orEqual ? cmp >= 0 : cmp > 0;
}

} // namespace

DecimalDigitGenerator::DecimalDigitGenerator(double value, int32_t mode, int32_t precision)
{
    if (!(value > 0) || !std::isfinite(value)) {
        finished = true; // zero: one digit 0 with the weight 10^0
        k = 1;
        return;
    }
    int e = 0;
    const uint64_t f = static_cast<uint64_t>(std::ldexp(std::frexp(value, &e), 53));
    e -= 53;
    lowOk = highOk = mode != DTOSTR_NORMAL || (f & 1) == 0;
    const bool binadeBottom = f == (uint64_t{1} << 52); // the lower neighbour is closer

    r.setUint64(f);
    if (e >= 0) {
        r.shiftLeftInPlace(e + (binadeBottom ? 2 : 1));
        s.setUint64(binadeBottom ? 4 : 2);
        mPlus.setUint64(1);
        mPlus.shiftLeftInPlace(binadeBottom ? e + 1 : e);
        mMinus.setUint64(1);
        mMinus.shiftLeftInPlace(e);
    } else {
        r.shiftLeftInPlace(binadeBottom ? 2 : 1);
        s.setUint64(1);
        s.shiftLeftInPlace(binadeBottom ? 2 - e : 1 - e);
        mPlus.setUint64(binadeBottom ? 2 : 1);
        mMinus.setUint64(1);
    }
    if (mode != DTOSTR_NORMAL && precision > 0) {
        // The margins stay, so the digits run on `precision` places past the
        // shortest ones.
        const LongInteger scale = bigPowerOfTen(precision);
        r.multiplyInPlace(scale);
        s.multiplyInPlace(scale);
    }
    k = static_cast<int32_t>(std::ceil((e + 53 - 1) * 0.30102999566398120 - 1e-10));
    const LongInteger scale = bigPowerOfTen(k < 0 ? -k : k);
    if (k < 0) {
        r.multiplyInPlace(scale);
        mPlus.multiplyInPlace(scale);
        mMinus.multiplyInPlace(scale);
    } else {
        s.multiplyInPlace(scale);
    }
    if (sumReaches(r, mPlus, s, highOk)) {
        k++;
    } else {
        r.multiplyAddSmall(10, 0);
        mPlus.multiplyAddSmall(10, 0);
        mMinus.multiplyAddSmall(10, 0);
    }
}

int32_t DecimalDigitGenerator::nextDigit()
{
    if (finished)
        return -1;
    const int32_t q = static_cast<int32_t>(r.divideDigitInPlace(s));
    const int lowCmp = r.compareTo(mMinus);
    const bool low = lowOk ? lowCmp <= 0 : lowCmp < 0;
    const bool high = sumReaches(r, mPlus, s, highOk);
    if (!low && !high) {
        r.multiplyAddSmall(10, 0);
        mPlus.multiplyAddSmall(10, 0);
        mMinus.multiplyAddSmall(10, 0);
        return q;
    }
    finished = true;
    if (low && !high)
        return q;
    if (!low && high)
        return q + 1;
    LongInteger twice;
    r.shiftLeftInto(1, twice);
    return twice.compareTo(s) < 0 ? q : q + 1;
}

bool NumericUtils::convertDoubleToString(double value, int32_t mode, int32_t precision, NumberText* out)
{
    const int32_t P = precision;
    const bool validPrecision = mode == DTOSTR_NORMAL
        || ((mode == DTOSTR_FIXED || mode == DTOSTR_EXPONENTIAL) && P >= 0 && P <= 20)
        || (mode == DTOSTR_PRECISION && P >= 1 && P <= 21);
    if (!validPrecision) {
        TextBuilder(out).puts("");
        return false;
    }
    if (isNaN(value)) {
        TextBuilder(out).puts("NaN");
        return true;
    }
    if (int inf = isInfinite(value)) {
        TextBuilder(out).puts(inf > 0 ? "Infinity" : "-Infinity");
        return true;
    }
    int32_t asInt;
    if (mode == DTOSTR_NORMAL && toInt32Exact(value, &asInt) && asInt != INT32_MIN) {
        intToStringRadix(asInt, 10, false, out); // -0 gives "0"
        return true;
    }

    TextBuilder text(out);
    if (value < 0) {
        text.put('-');
        value = -value;
    }
    DecimalDigitGenerator gen(value, mode, P);
    const int32_t X = gen.k - 1; // decimal exponent of the first digit
    auto next = [&gen]() {
        const int32_t d = gen.nextDigit();
        return d < 0 ? 0 : d;
    };

    enum class Layout { Small, SmallFixed, Fixed, Exponential } layout;
    int32_t W = 0; // significant digits of the exponential layout
    switch (mode) {
    case DTOSTR_NORMAL:
        if (X >= -6 && X <= -1)
            layout = Layout::Small;
        else if (X > 20)
            layout = Layout::Exponential, W = 15;
        else
            layout = Layout::Fixed;
        break;
    case DTOSTR_FIXED:
        layout = X < 0 ? Layout::SmallFixed : Layout::Fixed;
        break;
    case DTOSTR_PRECISION:
        if (X < 0)
            layout = Layout::Small;
        else if (X < P)
            layout = Layout::Fixed;
        else
            layout = Layout::Exponential, W = P;
        break;
    default:
        layout = Layout::Exponential, W = P + 1;
        break;
    }

    int32_t exponent = 0;
    int32_t carryStop = -1; // index of the spare '0', or of the first digit
    int32_t roundDigit = -1; // decided by the layout; -1: the generator's next digit
    switch (layout) {
    case Layout::Small:
        carryStop = text.size();
        text.puts("00."); // the spare '0', then "0."
        for (int32_t i = 0; i < -X - 1; i++)
            text.put('0');
        if (mode == DTOSTR_NORMAL) {
            for (int32_t d; (d = gen.nextDigit()) >= 0;)
                text.putDigit(d);
        } else {
            for (int32_t i = 0; i < P; i++)
                text.putDigit(next());
        }
        break;
    case Layout::SmallFixed: {
        // The value is below 1; -k zeros follow the point before its first
        // digit. When they fill all P places, the place that decides the
        // rounding is the first digit only if -k == P; below that it is 0.
        const int32_t leadingZeros = -gen.k;
        if (P == 0) {
            const int32_t d = gen.k == 0 ? next() : 0;
            text.put(d >= 5 ? '1' : '0');
            return true;
        }
        carryStop = text.size();
        text.puts("00.");
        const int32_t zeros = leadingZeros < P ? leadingZeros : P;
        for (int32_t i = 0; i < zeros; i++)
            text.put('0');
        for (int32_t i = zeros; i < P; i++)
            text.putDigit(next());
        if (leadingZeros > P)
            roundDigit = 0;
        break;
    }
    case Layout::Fixed: {
        carryStop = text.size();
        text.put('0'); // spare
        text.putDigit(next());
        int32_t digitsOut = 1;
        if (X > 0) {
            for (int32_t i = 0; i < X; i++)
                text.putDigit(next());
            digitsOut += X;
        } else {
            exponent = X; // below -6 in mode 0 only
        }
        if (mode == DTOSTR_NORMAL) {
            if (!gen.finished) {
                text.put('.');
                for (int32_t d; (d = gen.nextDigit()) >= 0;)
                    text.putDigit(d);
            }
        } else if (mode == DTOSTR_FIXED) {
            if (P > 0) {
                text.put('.');
                for (int32_t i = 0; i < P; i++)
                    text.putDigit(next());
            }
        } else if (digitsOut < P) {
            text.put('.');
            for (int32_t i = digitsOut; i < P; i++)
                text.putDigit(next());
        }
        break;
    }
    case Layout::Exponential:
        exponent = X;
        carryStop = text.size();
        text.putDigit(next());
        if (mode == DTOSTR_NORMAL) {
            if (!gen.finished) {
                text.put('.');
                // The shortest digits are cut, not rounded, after W.
                for (int32_t count = 1, d; count < W && (d = gen.nextDigit()) >= 0; count++)
                    text.putDigit(d);
            }
        } else if (W > 1) {
            text.put('.');
            for (int32_t i = 1; i < W; i++)
                text.putDigit(next());
        }
        break;
    }

    if (mode == DTOSTR_FIXED || mode == DTOSTR_PRECISION) {
        if (roundDigit < 0)
            roundDigit = next();
        if (roundDigit >= 5) {
            bool carry = true;
            for (int32_t i = text.size() - 1; carry && i >= carryStop; i--) {
                char& c = text.at(i);
                if (c == '.')
                    continue;
                if (c == '9') {
                    c = '0';
                } else {
                    c++;
                    carry = false;
                }
            }
            if (carry && layout == Layout::Exponential) {
                // 9.99 became 0.00: 1.00 with the exponent one higher.
                text.at(carryStop) = '1';
                exponent++;
            }
        }
    }
    if (layout != Layout::Exponential && text.at(carryStop) == '0' && text.at(carryStop + 1) != '.')
        text.erase(carryStop);

    if (exponent != 0 || mode == DTOSTR_EXPONENTIAL) {
        text.put('e');
        if (exponent >= 0)
            text.put('+');
        char buffer[16];
        int32_t n = sizeof(buffer);
        text.puts(convertIntegerToString(exponent, buffer, &n, 10, false));
    }
    return true;
}

} // namespace tervinx
