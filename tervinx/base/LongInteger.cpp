#include "tervinx/base/LongInteger.h"

#include <cmath>
#include <cstring>

namespace tervinx {

namespace {

int highestBit(uint32_t w) // w != 0
{
    return 31 - __builtin_clz(w);
}

} // namespace

void LongInteger::setUint64(uint64_t value)
{
    words[0] = static_cast<uint32_t>(value);
    words[1] = static_cast<uint32_t>(value >> 32);
    numWords = words[1] != 0 ? 2 : 1;
}

void LongInteger::trim()
{
    while (numWords > 1 && words[numWords - 1] == 0)
        numWords--;
}

int LongInteger::compareTo(const LongInteger& other) const
{
    if (numWords != other.numWords)
        return numWords < other.numWords ? -1 : 1;
    for (int32_t i = numWords - 1; i >= 0; i--) {
        if (words[i] != other.words[i])
            return words[i] < other.words[i] ? -1 : 1;
    }
    return 0;
}

bool LongInteger::multiplyAddSmall(uint32_t factor, uint32_t addend)
{
    uint64_t carry = addend;
    uint32_t out[kMaxWords];
    for (int32_t i = 0; i < numWords; i++) {
        uint64_t p = static_cast<uint64_t>(words[i]) * factor + carry;
        out[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    int32_t n = numWords;
    if (carry != 0) {
        if (n == kMaxWords)
            return false;
        out[n++] = static_cast<uint32_t>(carry);
    }
    std::memcpy(words, out, sizeof(uint32_t) * n);
    numWords = n;
    trim();
    return true;
}

bool LongInteger::multiplyInto(const LongInteger& other, LongInteger& result) const
{
    const LongInteger* longer = this;
    const LongInteger* shorter = &other;
    if (numWords <= other.numWords) {
        longer = &other;
        shorter = this;
    }
    uint32_t acc[2 * kMaxWords];
    const int32_t total = numWords + other.numWords;
    std::memset(acc, 0, sizeof(uint32_t) * total);
    for (int32_t i = 0; i < shorter->numWords; i++) {
        const uint64_t m = shorter->words[i];
        if (m == 0)
            continue;
        uint64_t carry = 0;
        for (int32_t j = 0; j < longer->numWords; j++) {
            uint64_t p = m * longer->words[j] + acc[i + j] + carry;
            acc[i + j] = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        acc[i + longer->numWords] = static_cast<uint32_t>(carry);
    }
    int32_t n = total;
    while (n > 1 && acc[n - 1] == 0)
        n--;
    if (n > kMaxWords)
        return false;
    std::memcpy(result.words, acc, sizeof(uint32_t) * n);
    result.numWords = n;
    return true;
}

int32_t LongInteger::floorLog2() const
{
    const uint32_t top = words[numWords - 1];
    if (top == 0)
        return 0;
    return (numWords - 1) * 32 + highestBit(top);
}

bool LongInteger::shiftLeftInto(int32_t bits, LongInteger& result) const
{
    if (bits <= 0 || isZero()) {
        if (&result != this)
            result.assignFrom(*this);
        return true;
    }
    const int32_t wordShift = bits / 32;
    const int32_t bitShift = bits % 32;
    if (floorLog2() + static_cast<int64_t>(bits) >= int64_t{kMaxWords} * 32)
        return false;
    uint32_t out[kMaxWords];
    std::memset(out, 0, sizeof(uint32_t) * wordShift);
    uint32_t carry = 0;
    for (int32_t i = 0; i < numWords; i++) {
        const uint32_t w = words[i];
        out[i + wordShift] = bitShift ? (w << bitShift) | carry : w;
        carry = bitShift ? w >> (32 - bitShift) : 0;
    }
    int32_t n = numWords + wordShift;
    if (carry != 0)
        out[n++] = carry; // fits: checked against floorLog2 above
    std::memcpy(result.words, out, sizeof(uint32_t) * n);
    result.numWords = n;
    result.trim();
    return true;
}

void LongInteger::shiftRightInto(int32_t bits, LongInteger& result) const
{
    if (bits <= 0) {
        if (&result != this)
            result.assignFrom(*this);
        return;
    }
    const int32_t wordShift = bits / 32;
    const int32_t bitShift = bits % 32;
    if (wordShift >= numWords) {
        result.setUint64(0);
        return;
    }
    const int32_t n = numWords - wordShift;
    uint32_t out[kMaxWords];
    for (int32_t i = 0; i < n; i++) {
        const uint32_t lo = words[i + wordShift];
        const uint32_t hi = i + wordShift + 1 < numWords ? words[i + wordShift + 1] : 0;
        out[i] = bitShift ? (lo >> bitShift) | (hi << (32 - bitShift)) : lo;
    }
    std::memcpy(result.words, out, sizeof(uint32_t) * n);
    result.numWords = n;
    result.trim();
}

bool LongInteger::addSubtractMagnitude(const LongInteger& other, bool subtract, LongInteger& result) const
{
    uint32_t out[kMaxWords];
    int32_t n;
    if (!subtract) {
        const LongInteger& a = numWords >= other.numWords ? *this : other;
        const LongInteger& b = numWords >= other.numWords ? other : *this;
        uint64_t carry = 0;
        for (int32_t i = 0; i < a.numWords; i++) {
            uint64_t s = static_cast<uint64_t>(a.words[i]) + (i < b.numWords ? b.words[i] : 0) + carry;
            out[i] = static_cast<uint32_t>(s);
            carry = s >> 32;
        }
        n = a.numWords;
        if (carry != 0) {
            if (n == kMaxWords)
                return false;
            out[n++] = static_cast<uint32_t>(carry);
        }
    } else {
        const int c = compareTo(other);
        if (c == 0) {
            result.setUint64(0);
            return true;
        }
        const LongInteger& a = c > 0 ? *this : other;
        const LongInteger& b = c > 0 ? other : *this;
        int64_t borrow = 0;
        for (int32_t i = 0; i < a.numWords; i++) {
            int64_t d = static_cast<int64_t>(a.words[i]) - (i < b.numWords ? b.words[i] : 0) - borrow;
            borrow = d < 0 ? 1 : 0;
            out[i] = static_cast<uint32_t>(d + (borrow << 32));
        }
        n = a.numWords;
    }
    std::memcpy(result.words, out, sizeof(uint32_t) * n);
    result.numWords = n;
    result.trim();
    return true;
}

bool LongInteger::assignWords(const LongInteger& source, int32_t start, int32_t count)
{
    if (start < 0 || count < 1 || start >= source.numWords || count > source.numWords - start)
        return false;
    std::memmove(words, source.words + start, sizeof(uint32_t) * count);
    numWords = count;
    trim();
    return true;
}

bool LongInteger::assignFrom(const LongInteger& source, int32_t start, int32_t count)
{
    if (start == -1)
        start = 0;
    if (count == -1)
        count = source.numWords - start;
    return assignWords(source, start, count);
}

void LongInteger::assignDouble(double x)
{
    if (!(x >= 1.0) || !(x <= 1.7976931348623157e308)) {
        setUint64(0);
        return;
    }
    int e = 0;
    const double f = std::frexp(x, &e);
    setUint64(static_cast<uint64_t>(std::ldexp(f, 53))); // exact: f has 53 bits
    if (e >= 53)
        shiftLeftInPlace(e - 53); // e <= 1024, far below the capacity
    else
        shiftRightInPlace(53 - e);
}

double LongInteger::toDouble() const
{
    if (numWords == 1)
        return static_cast<double>(words[0]);
    const int32_t top = floorLog2();
    if (top < 64) {
        // At most two words; a 64-bit integer converts with one correct
        // rounding (ties to even).
        const uint64_t v = (static_cast<uint64_t>(words[1]) << 32) | words[0];
        return static_cast<double>(v);
    }
    const int32_t low = top - 52; // index of the lowest of the 53 kept bits
    LongInteger kept;
    shiftRightInto(low, kept);
    uint64_t b = (static_cast<uint64_t>(kept.words[1]) << 32) | kept.words[0];
    const int32_t roundIndex = low - 1;
    const bool roundBit = (words[roundIndex / 32] >> (roundIndex % 32)) & 1;
    bool sticky = false;
    if (roundBit) {
        const int32_t w = roundIndex / 32;
        const int32_t bit = roundIndex % 32;
        if (bit > 0 && (words[w] & ((uint32_t{1} << bit) - 1)) != 0)
            sticky = true;
        for (int32_t i = 0; i < w && !sticky; i++)
            sticky = words[i] != 0;
        if (sticky || (b & 1))
            b++; // 2^53 is fine: still exact in a double
    }
    return std::ldexp(static_cast<double>(b), low); // infinity beyond the range
}

void LongInteger::divideDigit(const LongInteger& divisor, LongInteger& remainder, LongInteger& quotient) const
{
    const int c = compareTo(divisor);
    if (divisor.isZero() || c < 0) {
        remainder.assignFrom(*this);
        quotient.setUint64(0);
        return;
    }
    if (c == 0) {
        remainder.setUint64(0);
        quotient.setUint64(1);
        return;
    }
    // Estimate from the top words, aligned on the divisor's top word.
    uint64_t q;
    const uint64_t topDivisor = divisor.words[divisor.numWords - 1];
    if (numWords == divisor.numWords)
        q = words[numWords - 1] / topDivisor;
    else if (numWords == divisor.numWords + 1)
        q = ((static_cast<uint64_t>(words[numWords - 1]) << 32) | words[numWords - 2]) / topDivisor;
    else
        q = 9;
    if (q > 9)
        q = 9;
    LongInteger product;
    LongInteger rest(0);
    if (q != 0) {
        product.assignFrom(divisor);
        product.multiplyAddSmall(static_cast<uint32_t>(q), 0);
        while (q > 0 && product.compareTo(*this) > 0) {
            q--;
            product.subtractInPlace(divisor);
        }
        addSubtractMagnitude(product, true, rest);
    } else {
        rest.assignFrom(*this);
    }
    // The estimate can be low; the loop is bounded so that a caller that
    // breaks the one-digit promise gets a wrong digit, never a hang.
    for (int i = 0; i < 16 && rest.compareTo(divisor) >= 0; i++) {
        rest.subtractInPlace(divisor);
        q++;
    }
    remainder.assignFrom(rest);
    quotient.setUint64(q);
}

uint32_t LongInteger::divideDigitInPlace(const LongInteger& divisor)
{
    LongInteger remainder;
    LongInteger quotient;
    divideDigit(divisor, remainder, quotient);
    assignFrom(remainder);
    return quotient.words[0];
}

uint32_t LongInteger::divideSmallInPlace(uint32_t divisor)
{
    if (divisor == 0)
        return 0;
    uint64_t rest = 0;
    for (int32_t i = numWords - 1; i >= 0; i--) {
        const uint64_t cur = (rest << 32) | words[i];
        words[i] = static_cast<uint32_t>(cur / divisor);
        rest = cur % divisor;
    }
    trim();
    return static_cast<uint32_t>(rest);
}

} // namespace tervinx
