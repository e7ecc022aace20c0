#pragma once

// The VM's small double-precision helpers: the power function behind
// Math.pow and compiled code, exact powers of two and ten, table sizing, the
// integer noise hash and the pseudo-random generator behind Math.random.
// All pure except RandomState, which belongs to one user and is not locked.

#include <bit>
#include <cstdint>

namespace tervinx {

// The one NaN the VM produces; every operation here that yields NaN yields
// exactly this bit pattern.
inline constexpr uint64_t kVMNaNBits = 0x7FFFFFFFE0000000ull;
inline constexpr double kVMNaN = std::bit_cast<double>(kVMNaNBits);
inline constexpr double kPositiveInfinity = std::bit_cast<double>(0x7FF0000000000000ull);
inline constexpr double kNegativeInfinity = std::bit_cast<double>(0xFFF0000000000000ull);

// Exact doubles 10^0 .. 10^22.
extern const double kPowersOfTen[23];

// 10^n: exact from the table for 1 <= n <= 22, else Math_pow(10, n).
double powerOfTen(int32_t n);
// 2^n: exact for 1 <= n <= 63, else Math_pow(2, n).
double powerOfTwo(int32_t n);
// The smallest power of two that is at least n, and at least 2. No int32
// power of two is at least n above 2^30: those give 0, which a caller sizing
// a table must treat as too large.
int32_t roundUpToPowerOf2(int32_t n);
// The 32-bit noise hash (wrapping signed arithmetic, arithmetic shifts).
int32_t integerNoise(int32_t x);

// pow with the language's rules (NaN exponent, +-0, infinities, negative
// bases) and exact repeated squaring for int32 exponents.
double Math_pow(double x, double y);

// A 31-bit linear-feedback shift register whose state goes through the noise
// hash. Not for secrets.
struct RandomState {
    uint32_t state; // 0: not seeded yet
    uint32_t mask;  // feedback taps, 0x48000000
    uint32_t range; // 0x7FFFFFFF, set at seeding only

    // Seeds from the microsecond clock mixed with the standard library's
    // non-deterministic source, so content cannot guess the sequence from the
    // time it started at. Never leaves the state 0.
    static void init(RandomState* s);
    // Seeds with a chosen non-zero state (replayable sequences, tests).
    static void seed(RandomState* s, uint32_t state);
    // One step: an int in [0, 2^31); seeds first when the state is 0.
    static int32_t next(RandomState* s);
    // next() * 2^-31, in [0, 1).
    static double nextDouble(RandomState* s);
};

} // namespace tervinx
