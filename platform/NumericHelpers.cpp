#include "platform/NumericHelpers.h"

#include <bit>
#include <cmath>
#include <ctime>
#include <limits>
#include <sys/random.h>

double GetNaN()
{
    return std::bit_cast<double>(uint64_t{0x7FF8000000000000});
}

double GetInfinity()
{
    return std::numeric_limits<double>::infinity();
}

bool IsNaN(double x)
{
    uint64_t bits = std::bit_cast<uint64_t>(x);
    return (bits & 0x7FF0000000000000) == 0x7FF0000000000000 && (bits & 0x000FFFFFFFFFFFFF) != 0;
}

int IsInfinite(double x)
{
    uint64_t bits = std::bit_cast<uint64_t>(x);
    if (bits == 0x7FF0000000000000)
        return 1;
    if (bits == 0xFFF0000000000000)
        return -1;
    return 0;
}

bool DoubleEquals(double a, double b)
{
    if (IsNaN(a) || IsNaN(b))
        return false;
    return a == b;
}

double TruncateDouble(double x)
{
    return x >= 0 ? std::floor(x) : -std::floor(-x);
}

double RoundHalfUp(double x)
{
    // SSE2 arithmetic in both builds: the sum is a rounded double.
    return std::floor(x + 0.5);
}

double DoubleModulo(double a, double b)
{
    if (b == 0)
        return GetNaN();
    return std::fmod(a, b);
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    if (n <= 2)
        return 2;
    if (n > 0x80000000u)
        return 0;
    return std::bit_ceil(n);
}

int32_t NoiseHash(int32_t x)
{
    // Unsigned arithmetic wraps without undefined behaviour; the right shifts
    // are taken on the signed values (arithmetic in C++20).
    auto mix = [](int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        return static_cast<int32_t>(((u << 13) ^ u) - static_cast<uint32_t>(v >> 21));
    };
    int32_t t = mix(x);
    uint32_t ut = static_cast<uint32_t>(t);
    uint32_t noise = (ut * (ut * ut * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    int32_t u = static_cast<int32_t>(ut + noise);
    return mix(u);
}

void RandomGenerator::Init()
{
    m_mask = kRandomFeedbackMask;
    m_max = kRandomMax;
    // A 31-bit register: any non-zero value is a valid state. The kernel's
    // generator keeps content from guessing the seed from the clock.
    uint32_t seed = 0;
    for (int attempt = 0; attempt < 4 && (seed & 0x7FFFFFFF) == 0; ++attempt) {
        if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
            seed = 0;
    }
    if ((seed & 0x7FFFFFFF) == 0) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        seed = static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(ts.tv_sec) * 2654435761u;
    }
    seed &= 0x7FFFFFFF;
    m_state = seed ? seed : 1;
}

int32_t RandomGenerator::Next()
{
    if (m_state == 0)
        Init();
    uint32_t bit = m_state & 1;
    m_state >>= 1;
    if (bit)
        m_state ^= m_mask;
    return NoiseHash(static_cast<int32_t>(m_state * 71u)) & 0x7FFFFFFF;
}

int32_t RandomGenerator::NextInt(int32_t n)
{
    if (n <= 0)
        return 0;
    return Next() % n;
}
