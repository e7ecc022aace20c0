#include "media/sound/ResampleFilter.h"

#include "platform/PlatformGlobals.h"
#include "vxgc/VXAlloc.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {
constexpr int kHalfTaps = 16;        // taps -15..16 around the position
constexpr double kKaiserBeta = 16.0;
constexpr double kPi = 3.14159265;   // the filter's own value, kept for its exact taps
constexpr double kSincFloor = 1.8e-8;
constexpr double kBesselStop = 1e-21;
constexpr int kRingMask = kResampleTaps - 1;

// I0(beta t) by its power series, stopping once a term no longer counts.
double KaiserWindow(double t)
{
    const double half = kKaiserBeta * t / 2.0;
    double sum = 1.0;
    double term = 1.0;
    for (int j = 1;; j++) {
        term = term * half / j;
        const double square = term * term;
        sum += square;
        if (square <= kBesselStop * sum)
            break;
    }
    return sum;
}

void FreeFilterList(ResampleFilter* head)
{
    while (head) {
        ResampleFilter* next = head->next;
        head->Release();
        vxFree(head);
        head = next;
    }
}
} // namespace

void ResampleFilter::Build(double outputRate, double inputRate, int phaseCount)
{
    if (table && outRate == outputRate && inRate == inputRate && phases == phaseCount)
        return;
    Release();
    outRate = outputRate;
    inRate = inputRate;
    phases = phaseCount;
    table = static_cast<float*>(vxAllocFlags(sizeof(float) * kResampleTaps * (phaseCount + 1), 0));

    // Downsampling lowers the cutoff; upsampling needs none.
    const double cutoff = outputRate / inputRate < 1.0 ? outputRate / inputRate : 1.0;
    for (int k = 0; k < phaseCount; k++) {
        float* row = table + static_cast<intptr_t>(k) * kResampleTaps;
        const double f = static_cast<double>(k) / phaseCount;
        for (int i = -(kHalfTaps - 1); i <= kHalfTaps; i++) {
            const double m = i - f;
            const double x = m * cutoff * kPi;
            const double sinc = std::fabs(x) < kSincFloor ? 1.0 : std::sin(x) / x;
            const double edge = m / kHalfTaps;
            const double t = std::sqrt(1.0 - edge * edge);
            row[i + kHalfTaps - 1] = static_cast<float>(sinc * KaiserWindow(t));
        }
        // Unit gain for every row.
        double sum = 0.0;
        for (int i = 0; i < kResampleTaps; i++)
            sum += row[i];
        const double scale = 1.0 / sum;
        for (int i = 0; i < kResampleTaps; i++)
            row[i] = static_cast<float>(row[i] * scale);
    }
    memcpy(table + static_cast<intptr_t>(phaseCount) * kResampleTaps, table, sizeof(float) * kResampleTaps);
}

void ResampleFilter::Release()
{
    vxFree(table);
    table = nullptr;
}

int GetResamplePhaseCount(int inputRate)
{
    switch (inputRate) {
    case 11025:
    case 22050:
    case 88200:
        return 4;
    case 44100:
        return 0;
    case 48000:
    case 96000:
        return 147;
    case 64000:
        return 441;
    default:
        return 256;
    }
}

ResampleFilter* FindResampleFilter(PlatformGlobals* globals, double outputRate, double inputRate, int phases)
{
    if (!(outputRate > 0.0) || !(inputRate > 0.0) || phases < 1 || phases > kMaxResamplePhases)
        return nullptr;
    globals->m_processCriticalSection.Enter();
    ResampleFilter* filter = globals->m_pResampleFilters;
    while (filter && !(filter->outRate == outputRate && filter->inRate == inputRate && filter->phases == phases))
        filter = filter->next;
    if (!filter) {
        filter = static_cast<ResampleFilter*>(vxAllocFlags(sizeof(ResampleFilter), VXgc::kAllocZero));
        filter->Build(outputRate, inputRate, phases);
        filter->next = globals->m_pResampleFilters;
        globals->m_pResampleFilters = filter;
        globals->m_freeResampleFilters = FreeFilterList;
    }
    globals->m_processCriticalSection.Leave();
    return filter;
}

void AudioFilterScalar(const float* history, const float* row, float* left, float* right, int startSlot)
{
    float l = 0.0f;
    float r = 0.0f;
    for (int k = 0; k < kResampleTaps; k++) {
        const float* frame = history + 2 * ((startSlot + k) & kRingMask);
        l += row[k] * frame[0];
        r += row[k] * frame[1];
    }
    *left = l;
    *right = r;
}

#if defined(__SSE__)
extern "C" void AudioFilter_SSE(const float* history, const float* row, float* left, float* right, int startSlot)
{
    // Two taps of both channels per step: {L0, R0, L1, R1} x {t0, t0, t1, t1}.
    __m128 acc = _mm_setzero_ps();
    for (int step = 0; step < kResampleTaps / 2; step++) {
        const int slot = (startSlot + 2 * step) & kRingMask;
        __m128 frames;
        if (slot != kRingMask) {
            frames = _mm_loadu_ps(history + 2 * slot);
        } else {
            // The pair straddles the ring's end: the last frame and the first,
            // never a load past the 256 bytes.
            frames = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(history + 2 * kRingMask));
            frames = _mm_loadh_pi(frames, reinterpret_cast<const __m64*>(history));
        }
        __m128 taps = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(row + 2 * step));
        taps = _mm_unpacklo_ps(taps, taps);
        acc = _mm_add_ps(acc, _mm_mul_ps(frames, taps));
    }
    float lanes[4];
    _mm_storeu_ps(lanes, acc);
    *left = lanes[0] + lanes[2];
    *right = lanes[1] + lanes[3];
}
#else
extern "C" void AudioFilter_SSE(const float* history, const float* row, float* left, float* right, int startSlot)
{
    AudioFilterScalar(history, row, left, right, startSlot);
}
#endif
