#include "core/FixedTrig.h"

#include "core/GeometryTables.h"

namespace {

// Angle constants at 20 fraction bits.
constexpr int64_t kDeg360 = 0x16800000;
constexpr int64_t kDeg270 = 0x10E00000;
constexpr int64_t kDeg180 = 0xB400000;
constexpr int64_t kDeg90 = 0x5A00000;

int64_t AtBits(int64_t deg20, int n) { return deg20 >> (20 - n); }

// Into [0, 360 degrees]. In 64 bits: negating the most negative angle
// overflows 32. A negative multiple of 360 lands on 360 itself, which the
// callers' folds treat as 0.
int64_t ReduceAngle(int32_t angle, int n)
{
    int64_t a = angle;
    const int64_t full = AtBits(kDeg360, n);
    if (a >= full)
        a %= full;
    else if (a < 0)
        a += full * ((-a) / full + 1);
    return a;
}

// sin x for 0 <= x <= 90 degrees at n bits, by the quarter-degree table with
// its interpolation, scaled to r fraction bits.
int32_t SineOfQuadrant(int64_t x, int n, int r)
{
    const int s = n - 2;
    uint32_t i;
    int64_t f;
    if (s >= 0) {
        i = uint32_t(x >> s) & 0x1FF;
        f = x - (int64_t(i) << s);
    } else {
        i = uint32_t(x << -s) & 0x1FF;
        f = 0;
    }
    const int64_t t0 = kSineTable[i];
    const int64_t t1 = kSineTable[i + 1];
    const int64_t half = int64_t(1) << (31 - n);
    int64_t v;
    if (t0 > t1)
        v = t0 - (((t0 - t1) * f + half) >> (32 - n));
    else
        v = t0 + (((t1 - t0) * f + half) >> (32 - n));
    return int32_t(uint64_t(v + (int64_t(1) << (30 - r))) >> (31 - r));
}

// 16.16 constant of d bits, rounded when d < 20.
int64_t RoundedDegrees(int64_t deg20, int d)
{
    if (d < 20)
        return (deg20 + (int64_t(1) << (19 - d))) >> (20 - d);
    return deg20 << (d - 20);
}

// (p*q + 2^24) >> 25 on Q25 values.
int64_t MulQ25(int64_t p, int64_t q) { return (p * q + (int64_t(1) << 24)) >> 25; }

// atan z in degrees for 0 <= z <= 1, all Q25; a nested polynomial whose nodes
// are 0.9, 0.7, 0.5, 0.3, 0.1, 0.01, 0.001, 0.0005 and 0.0001.
int64_t AtanQ25(int64_t z)
{
    int64_t f = MulQ25(-30088283, z - 30198988) - 51671014;
    int64_t g = MulQ25(z - 23488102, f) + 172290461;
    g = MulQ25(z - 16777216, g) - 174281885;
    g = MulQ25(z - 10066329, g) - 104783335;
    g = MulQ25(z - 3355443, g) + 381432251;
    g = MulQ25(z - 335544, g) + 4459892;
    int64_t h = MulQ25(z - 33554, g) - 640841711;
    h = MulQ25(z - 16777, h) - 384492;
    h = MulQ25(z - 3355, h) + 1922527331;
    return MulQ25(h, z); // the last coefficient is 180/pi
}

} // namespace

int32_t FixedSinDegrees(int32_t angle, int n, int r)
{
    int64_t x = ReduceAngle(angle, n);
    const int64_t half = AtBits(kDeg180, n);
    bool negate = false;
    if (x >= half) {
        x -= half;
        negate = true;
    }
    if (x > AtBits(kDeg90, n))
        x = half - x;
    const int32_t v = SineOfQuadrant(x, n, r);
    return negate ? -v : v;
}

int32_t FixedCosDegrees(int32_t angle, int n, int r)
{
    const int64_t a = ReduceAngle(angle, n);
    const int64_t d90 = AtBits(kDeg90, n);
    const int64_t d180 = AtBits(kDeg180, n);
    const int64_t d270 = AtBits(kDeg270, n);
    if (a < d90)
        return SineOfQuadrant(d90 - a, n, r);
    if (a < d180)
        return -SineOfQuadrant(a - d90, n, r);
    if (a < d270)
        return -SineOfQuadrant(d270 - a, n, r);
    return SineOfQuadrant(a - d270, n, r);
}

int32_t FixedAtan2Degrees(int32_t y, int32_t x, int c, int d)
{
    if (x == 0) {
        const int64_t right = RoundedDegrees(kDeg90, d);
        return int32_t(y < 0 ? -right : right);
    }
    int64_t q = 0;
    bool negative = false;
    if (y != 0) {
        const int64_t quotient = (int64_t(y) * (int64_t(1) << (c + 1))) / x;
        negative = quotient < 0;
        const int64_t magnitude = negative ? -quotient : quotient;
        q = (magnitude + 1) / 2;
        if (q > INT32_MAX)
            q = INT32_MAX;
    }
    const int64_t one = int64_t(1) << c;
    int64_t theta;
    if (q <= one) {
        theta = AtanQ25(q << (25 - c));
    } else {
        const int64_t reciprocal = ((one << (c + 1)) / q + 1) / 2;
        theta = (int64_t(90) << 25) - AtanQ25(reciprocal << (25 - c));
    }
    theta = (theta + (int64_t(1) << (24 - d))) >> (25 - d);
    if (negative)
        theta = -theta;
    if (x < 0) {
        const int64_t straight = RoundedDegrees(kDeg180, d);
        theta += y < 0 ? -straight : straight;
    }
    return int32_t(theta);
}
