#include "tervinx/base/LongInteger.h"

#include <gtest/gtest.h>

#include <cmath>

using tervinx::LongInteger;

namespace {

LongInteger powerOfTwo(int n)
{
    LongInteger v(1);
    v.shiftLeftInPlace(n);
    return v;
}

LongInteger sum(const LongInteger& a, const LongInteger& b)
{
    LongInteger r;
    a.addSubtractMagnitude(b, false, r);
    return r;
}

void expectZero(const LongInteger& v)
{
    EXPECT_EQ(v.numWords, 1);
    EXPECT_EQ(v.words[0], 0u);
}

TEST(LongIntegerTest, ZeroIsAlwaysOneZeroWord)
{
    LongInteger big(0xFFFFFFFFFFFFFFFFull);
    LongInteger zero(0);
    LongInteger r;
    big.multiplyInto(zero, r);
    expectZero(r);
    zero.shiftLeftInto(100, r);
    expectZero(r);
    big.addSubtractMagnitude(big, true, r);
    expectZero(r);
    LongInteger two = powerOfTwo(64);
    two.shiftRightInPlace(65);
    expectZero(two);
}

TEST(LongIntegerTest, ArithmeticIsExact)
{
    // x = 0x123456789ABCDEF * 2^40 + 0xFEDCBA987, three words.
    LongInteger x(0x123456789ABCDEFull);
    x.shiftLeftInPlace(40);
    x = sum(x, LongInteger(0xFEDCBA987ull));
    EXPECT_EQ(x.numWords, 4);
    EXPECT_EQ(x.words[0], 0xEDCBA987u);
    EXPECT_EQ(x.words[1], 0xABCDEF0Fu);

    // y = x * 1000000007 + 12345, then divided back by a different route.
    LongInteger y(x);
    y.multiplyAddSmall(1000000007u, 12345u);
    LongInteger q(y);
    EXPECT_EQ(q.divideSmallInPlace(1000000007u), 12345u);
    EXPECT_EQ(q.compareTo(x), 0);

    LongInteger diff;
    y.addSubtractMagnitude(x, true, diff); // |y - x|, y larger
    LongInteger diff2;
    x.addSubtractMagnitude(y, true, diff2); // the same magnitude the other way
    EXPECT_EQ(diff.compareTo(diff2), 0);
    EXPECT_EQ(sum(diff, x).compareTo(y), 0);

    // (2^64 - 1)^2 = 2^128 - 2^65 + 1.
    LongInteger m(0xFFFFFFFFFFFFFFFFull);
    LongInteger sq;
    m.multiplyInto(m, sq);
    EXPECT_EQ(sq.numWords, 4);
    EXPECT_EQ(sq.words[0], 1u);
    EXPECT_EQ(sq.words[1], 0u);
    EXPECT_EQ(sq.words[2], 0xFFFFFFFEu);
    EXPECT_EQ(sq.words[3], 0xFFFFFFFFu);

    EXPECT_EQ(powerOfTwo(200).floorLog2(), 200);
    EXPECT_EQ(LongInteger(1).floorLog2(), 0);
    EXPECT_EQ(LongInteger(0).floorLog2(), 0);
}

TEST(LongIntegerTest, ShiftsMoveBitsAcrossWords)
{
    LongInteger v(0x80000001u);
    LongInteger r;
    v.shiftLeftInto(33, r); // 0x80000001 * 2^33: words 0, 2, 1
    EXPECT_EQ(r.numWords, 3);
    EXPECT_EQ(r.words[0], 0u);
    EXPECT_EQ(r.words[1], 2u);
    EXPECT_EQ(r.words[2], 1u);
    r.shiftRightInto(33, v);
    EXPECT_EQ(v.numWords, 1);
    EXPECT_EQ(v.words[0], 0x80000001u);
    LongInteger two(0xFFFFFFFFFFFFFFFFull);
    two.shiftRightInPlace(64); // all shifted out
    expectZero(two);
}

TEST(LongIntegerTest, CompareByWordCountThenWords)
{
    EXPECT_EQ(powerOfTwo(64).compareTo(LongInteger(0xFFFFFFFFFFFFFFFFull)), 1);
    EXPECT_EQ(LongInteger(5).compareTo(LongInteger(7)), -1);
    EXPECT_EQ(powerOfTwo(100).compareTo(powerOfTwo(100)), 0);
}

TEST(LongIntegerTest, ToDoubleRoundsHalfToEven)
{
    auto plus = [](int power, uint64_t add) { return sum(powerOfTwo(power), LongInteger(add)); };
    EXPECT_EQ(plus(53, 1).toDouble(), 9007199254740992.0);         // tie goes to even
    EXPECT_EQ(plus(53, 3).toDouble(), 9007199254740996.0);         // tie goes to even, up
    EXPECT_EQ(LongInteger((1ull << 53) - 1).toDouble(), 9007199254740991.0); // 53 bits: unchanged
    // 2^200 + 2^147 + 1: the set bit far below makes the tie a round-up,
    // though every word between is zero.
    const LongInteger v = sum(sum(powerOfTwo(200), powerOfTwo(147)), LongInteger(1));
    EXPECT_EQ(v.toDouble(), std::ldexp(1.0, 200) + std::ldexp(1.0, 148));
    EXPECT_EQ(sum(powerOfTwo(200), powerOfTwo(147)).toDouble(), std::ldexp(1.0, 200));
    EXPECT_EQ(powerOfTwo(1024).toDouble(), INFINITY);
    EXPECT_EQ(powerOfTwo(1023).toDouble(), std::ldexp(1.0, 1023));
    // The largest double's successor midpoint rounds to infinity.
    LongInteger top((1ull << 54) - 1);
    top.shiftLeftInPlace(970);
    EXPECT_EQ(top.toDouble(), INFINITY);
}

TEST(LongIntegerTest, AssignDoubleKeepsTheIntegerPart)
{
    for (double x : {1.0, 12345.75, 9007199254740993.0, 1e300, 1.7976931348623157e308}) {
        LongInteger v;
        v.assignDouble(x);
        EXPECT_EQ(v.toDouble(), std::floor(x)) << x;
    }
    LongInteger v(7);
    v.assignDouble(0.75);
    expectZero(v);
    v.assignDouble(NAN);
    expectZero(v);
}

TEST(LongIntegerTest, DivideDigitGivesOneDigitAndTheRest)
{
    LongInteger d(0xFFFFFFFFFFFFull);
    d.shiftLeftInPlace(70); // a multi-word divisor
    LongInteger dMinus1;
    d.addSubtractMagnitude(LongInteger(1), true, dMinus1);

    LongInteger n(d); // 9d + (d - 1)
    n.multiplyAddSmall(9, 0);
    n = sum(n, dMinus1);
    LongInteger rem, quo;
    n.divideDigit(d, rem, quo);
    EXPECT_EQ(quo.words[0], 9u);
    EXPECT_EQ(rem.compareTo(dMinus1), 0);

    dMinus1.divideDigit(d, rem, quo);
    EXPECT_EQ(quo.words[0], 0u);
    EXPECT_EQ(rem.compareTo(dMinus1), 0);

    // A top-word estimate that is too low: this has one word more than the
    // divisor and a small top word.
    LongInteger big = sum(powerOfTwo(32), LongInteger(5));
    LongInteger small(0x80000000u);
    EXPECT_EQ(big.divideDigitInPlace(small), 2u);
    EXPECT_EQ(big.compareTo(LongInteger(5)), 0);

    // Exactly divisible: no remainder is left equal to the divisor.
    LongInteger divisor(0x1FFFFFFFFull);
    LongInteger six(divisor);
    six.multiplyAddSmall(6, 0);
    EXPECT_EQ(six.divideDigitInPlace(divisor), 6u);
    expectZero(six);
}

TEST(LongIntegerTest, RefusesResultsBeyondTheCapacity)
{
    LongInteger v = powerOfTwo(4100);
    LongInteger r(3);
    EXPECT_FALSE(v.shiftLeftInto(100, r));
    EXPECT_EQ(r.compareTo(LongInteger(3)), 0); // left unchanged
    EXPECT_FALSE(v.multiplyInto(v, r));
    LongInteger full = powerOfTwo(LongInteger::kMaxWords * 32 - 1);
    EXPECT_FALSE(full.multiplyAddSmall(2, 0));
    EXPECT_FALSE(full.addSubtractMagnitude(full, false, r));
    EXPECT_TRUE(full.addSubtractMagnitude(full, true, r));
    EXPECT_FALSE(r.assignWords(full, 129, 2));
}

} // namespace
