#pragma once

// Small numeric helpers on doubles, the 32-bit noise hash, and the pseudo-
// random generator of the classic script's random action and Math.random.

#include <cstdint>

double GetNaN();
double GetInfinity();
bool IsNaN(double x);
// +1 for positive infinity, -1 for negative infinity, 0 otherwise.
int IsInfinite(double x);
// False when either is NaN, else a == b.
bool DoubleEquals(double a, double b);
// Toward zero; -0.5 gives -0, NaN stays NaN.
double TruncateDouble(double x);
// floor(x + 0.5).
double RoundHalfUp(double x);
// fmod semantics, and NaN when b is zero of either sign.
double DoubleModulo(double a, double b);
// Smallest power of two that is at least n and at least 2; 0 when n is
// above 2^31 (no 32-bit power of two is large enough).
uint32_t NextPowerOfTwo(uint32_t n);

// 32-bit integer hash used as a noise function, computed in wrapping 32-bit
// two's-complement arithmetic with arithmetic right shifts; identical on
// every platform.
int32_t NoiseHash(int32_t x);
// The same hash under the name the platform layer knows it by.
inline int32_t MixInt32(int32_t x) { return NoiseHash(x); }

// 31-bit linear-feedback shift register whose state goes through NoiseHash.
// A plain record kept by its user. Not for secrets.
struct RandomGenerator {
    uint32_t m_state; // 0: not seeded yet
    uint32_t m_mask;  // feedback taps, bits 30 and 27
    int32_t m_max;    // largest value returned

    // Seeds from the kernel's random source, so that content cannot predict
    // the sequence from the time it was started at.
    void Init();
    // Next value in 0 .. 0x7FFFFFFF.
    int32_t Next();
    // 0 when n <= 0 (state untouched), else Next() modulo n.
    int32_t NextInt(int32_t n);
};

constexpr uint32_t kRandomFeedbackMask = 0x48000000;
constexpr int32_t kRandomMax = 0x7FFFFFFF;
