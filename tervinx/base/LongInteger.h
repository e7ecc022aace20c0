#pragma once

// Fixed-size unsigned big integers for exact number <-> text conversion.
//
// A value lives wholly inside the object (no heap), so the number formatter
// and the text scanner keep them on their own stack frames and copy them by
// value. Every value is a magnitude; there is no sign.
//
// Capacity: 130 words of 32 bits (4160 bits). The conversions keep far below
// it, but operations never write past the array: one whose exact result would
// not fit returns false and leaves its result unchanged.

#include <cstdint>

namespace tervinx {

class LongInteger {
public:
    static constexpr int32_t kMaxWords = 130;

    // Least significant word first. Invariant after every operation:
    // 1 <= numWords <= kMaxWords, and the top word in use is non-zero unless
    // the value is zero, which is exactly one word holding 0.
    uint32_t words[kMaxWords];
    int32_t numWords;

    LongInteger() : numWords(1) { words[0] = 0; }
    explicit LongInteger(uint64_t value) { setUint64(value); }

    void setUint64(uint64_t value);
    bool isZero() const { return numWords == 1 && words[0] == 0; }

    // -1, 0 or 1 as this is less than, equal to or greater than other.
    int compareTo(const LongInteger& other) const;

    // this = this * factor + addend.
    bool multiplyAddSmall(uint32_t factor, uint32_t addend);
    // result = this * other. Operands and result may be the same object.
    bool multiplyInto(const LongInteger& other, LongInteger& result) const;
    // this = this * other.
    bool multiplyInPlace(const LongInteger& other) { return multiplyInto(other, *this); }

    // Index of the highest set bit; 0 for the values 0 and 1.
    int32_t floorLog2() const;

    // result = this * 2^bits / this / 2^bits (rounded down). Aliasing allowed.
    bool shiftLeftInto(int32_t bits, LongInteger& result) const;
    void shiftRightInto(int32_t bits, LongInteger& result) const;
    bool shiftLeftInPlace(int32_t bits) { return shiftLeftInto(bits, *this); }
    void shiftRightInPlace(int32_t bits) { shiftRightInto(bits, *this); }

    // result = this + other, or |this - other| when subtract is true.
    bool addSubtractMagnitude(const LongInteger& other, bool subtract, LongInteger& result) const;
    // this = |this - other|.
    void subtractInPlace(const LongInteger& other) { addSubtractMagnitude(other, true, *this); }

    // this takes count words of source from index start on (then normalized).
    // False, with this unchanged, when the range is not inside source's words.
    bool assignWords(const LongInteger& source, int32_t start, int32_t count);
    // As assignWords, where start -1 means 0 and count -1 means all words.
    bool assignFrom(const LongInteger& source, int32_t start = -1, int32_t count = -1);

    // this = the integer part of a non-negative finite double; anything else
    // (negative, NaN, infinite) gives zero.
    void assignDouble(double x);
    // The double nearest to this, ties to even; infinity beyond the range.
    double toDouble() const;

    // One-digit division: the quotient must be 0..9 (callers scale their
    // operands so). quotient = floor(this / divisor), remainder = the rest.
    // A zero divisor gives quotient 0 and remainder = this.
    void divideDigit(const LongInteger& divisor, LongInteger& remainder, LongInteger& quotient) const;
    // divideDigit, then this takes the remainder; returns the quotient.
    uint32_t divideDigitInPlace(const LongInteger& divisor);

    // this = floor(this / divisor); returns this mod divisor. divisor > 0.
    uint32_t divideSmallInPlace(uint32_t divisor);

private:
    void trim();
};

} // namespace tervinx
