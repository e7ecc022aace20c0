#include "tervinx/base/MathUtils.h"

#include "vmpi/VMPI.h"
#include "tervinx/base/NumericUtils.h"

#include <cmath>
#include <random>

namespace tervinx {

const double kPowersOfTen[23] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

double powerOfTen(int32_t n)
{
    if (n >= 1 && n <= 22)
        return kPowersOfTen[n];
    return Math_pow(10.0, n);
}

double powerOfTwo(int32_t n)
{
    if (n >= 1 && n <= 63)
        return static_cast<double>(uint64_t{1} << n);
    return Math_pow(2.0, n);
}

int32_t roundUpToPowerOf2(int32_t n)
{
    if (n > (1 << 30))
        return 0;
    int32_t p = 2;
    while (p < n)
        p <<= 1;
    return p;
}

namespace {

// Signed 32-bit arithmetic with wrap-around, done on unsigned words.
inline int32_t wrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t shl(int32_t a, int n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}

int32_t scramble(int32_t x)
{
    x = wrapSub(shl(x, 13) ^ x, x >> 21); // >> on int32 is arithmetic in C++20
    const int32_t inner = wrapAdd(wrapMul(wrapMul(x, x), 15731), 789221);
    const int32_t y = wrapAdd(x, wrapAdd(wrapMul(x, inner), 1376312589) & 0x7FFFFFFF);
    return wrapSub(shl(y, 13) ^ y, y >> 21);
}

bool isInt32Value(double y)
{
    return y >= -2147483648.0 && y <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(y)) == y;
}

bool isOddInteger(double y)
{
    // Every double of magnitude 2^53 or more is even.
    return std::fabs(y) < 9007199254740992.0 && std::fmod(y, 2.0) != 0.0 && std::floor(y) == y;
}

} // namespace

int32_t integerNoise(int32_t x)
{
    return scramble(x);
}

double Math_pow(double x, double y)
{
    if (std::isnan(y))
        return kVMNaN;
    if (y == 0)
        return 1.0;
    if (std::isnan(x))
        return kVMNaN;
    if (isInt32Value(y)) {
        const int32_t n = static_cast<int32_t>(y);
        if (std::isfinite(x)) {
            if (n > 0) {
                double result = 1.0;
                double base = x;
                for (uint32_t bits = static_cast<uint32_t>(n); bits != 0; bits >>= 1) {
                    if (bits & 1)
                        result *= base;
                    base *= base;
                }
                return result;
            }
            // n < 0: divide instead of taking a reciprocal at the end, which
            // keeps results near the bottom of the range; when that underflows
            // to zero early, the library gets the last word.
            uint32_t bits = 0u - static_cast<uint32_t>(n); // 2^31 for -2^31
            double g = 1.0;
            double h = x;
            for (; bits != 0; bits >>= 1) {
                if (bits & 1) {
                    g /= h;
                    if (g == 0 && h != 0)
                        return std::pow(x, y);
                }
                h *= h;
            }
            return g;
        }
        if (n < 0)
            return x < 0 ? 1.0 / x : 0.0; // -inf gives -0
        if (x > 0)
            return kPositiveInfinity;
        return (n & 1) ? kNegativeInfinity : kPositiveInfinity;
    }
    const double ax = std::fabs(x);
    if (ax == 1.0 && std::isinf(y))
        return kVMNaN;
    if (y == kPositiveInfinity)
        return ax > 1.0 ? kPositiveInfinity : 0.0;
    if (y == kNegativeInfinity)
        return ax > 1.0 ? 0.0 : kPositiveInfinity;
    if (std::isinf(x)) {
        if (y < 0)
            return 0.0;
        if (x < 0 && isOddInteger(y))
            return kNegativeInfinity;
        return kPositiveInfinity;
    }
    if (x < 0) {
        if (std::floor(y) != y)
            return kVMNaN;
        if (isOddInteger(y))
            return -std::pow(-x, y);
        x = -x;
    }
    if (x != 0) {
        const double r = std::pow(x, y);
        return std::isnan(r) ? kVMNaN : r;
    }
    return y < 0 ? kPositiveInfinity : 0.0;
}

void RandomState::seed(RandomState* s, uint32_t state)
{
    s->state = state != 0 ? state : 1;
    s->mask = 0x48000000;
    s->range = 0x7FFFFFFF;
}

void RandomState::init(RandomState* s)
{
    uint32_t v = static_cast<uint32_t>(VMPIGetMicroseconds());
    std::random_device device;
    v ^= device();
    seed(s, v);
}

int32_t RandomState::next(RandomState* s)
{
    if (s->state == 0)
        init(s);
    const bool out = s->state & 1;
    s->state >>= 1;
    if (out)
        s->state ^= s->mask;
    const int32_t z = scramble(wrapMul(static_cast<int32_t>(s->state), 71));
    return z & 0x7FFFFFFF;
}

double RandomState::nextDouble(RandomState* s)
{
    return next(s) * (1.0 / 2147483648.0);
}

} // namespace tervinx
