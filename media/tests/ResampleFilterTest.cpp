#include "media/sound/ResampleFilter.h"
#include "media/sound/SoundDecompressor.h"
#include "platform/PlatformGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

int CacheLength(const PlatformGlobals& globals)
{
    int n = 0;
    for (ResampleFilter* f = globals.m_pResampleFilters; f; f = f->next)
        n++;
    return n;
}

TEST(ResampleFilterTest, PhaseCounts)
{
    struct Case { int rate; int phases; } cases[] = {
        {11025, 4}, {22050, 4}, {88200, 4}, {44100, 0}, {48000, 147}, {96000, 147},
        {64000, 441}, {32000, 256}, {8000, 256}, {0, 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetResamplePhaseCount(c.rate), c.phases) << c.rate;
}

// Every row has unit gain, the extra row repeats row 0, the centre tap of
// phase 0 is the largest, and row phases - k is row k reversed.
TEST(ResampleFilterTest, TableShape)
{
    PlatformGlobals globals;
    for (double inRate : {48000.0, 22050.0, 32000.0}) {
        const int phases = GetResamplePhaseCount(static_cast<int>(inRate));
        ResampleFilter* f = FindResampleFilter(&globals, 44100.0, inRate, phases);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->phases, phases);
        for (int k = 0; k <= phases; k++) {
            double sum = 0;
            for (int i = 0; i < kResampleTaps; i++)
                sum += f->Row(k)[i];
            EXPECT_NEAR(sum, 1.0, 1e-6) << inRate << " row " << k;
        }
        EXPECT_EQ(memcmp(f->Row(phases), f->Row(0), sizeof(float) * kResampleTaps), 0);
        const float* row0 = f->Row(0);
        for (int i = 0; i < kResampleTaps; i++) {
            if (i != 15) {
                EXPECT_LT(row0[i], row0[15]) << i;
            }
        }
        // Tap i of row k sits at i - 15 - k / phases; of row phases - k at
        // i - 16 + k / phases: the same distances mirrored about the centre.
        for (int k = 1; k < phases; k++) {
            for (int i = 0; i < kResampleTaps; i++)
                EXPECT_NEAR(f->Row(phases - k)[31 - i], f->Row(k)[i], 1e-6) << k << " " << i;
        }
    }
}

TEST(ResampleFilterTest, CutoffLowersOnlyWhenDownsampling)
{
    PlatformGlobals globals;
    ResampleFilter* down = FindResampleFilter(&globals, 44100.0, 48000.0, 147);
    ResampleFilter* up = FindResampleFilter(&globals, 44100.0, 22050.0, 4);
    // Row 0 of a unit-cutoff sinc is zero at every whole tap but the centre;
    // with cutoff 0.91875 it is not.
    EXPECT_NEAR(up->Row(0)[14], 0.0f, 1e-7);
    EXPECT_NEAR(up->Row(0)[16], 0.0f, 1e-7);
    EXPECT_GT(std::fabs(down->Row(0)[16]), 1e-3);
}

TEST(ResampleFilterTest, CacheSharesEntries)
{
    PlatformGlobals globals;
    ResampleFilter* a = FindResampleFilter(&globals, 44100.0, 48000.0, 147);
    EXPECT_EQ(FindResampleFilter(&globals, 44100.0, 48000.0, 147), a);
    ResampleFilter* b = FindResampleFilter(&globals, 44100.0, 48000.0, 256);
    EXPECT_NE(b, a);
    EXPECT_EQ(globals.m_pResampleFilters, b); // newest first
    EXPECT_EQ(CacheLength(globals), 2);

    // Two threads asking at once get one entry.
    PlatformGlobals shared;
    ResampleFilter* got[2] = {};
    std::thread t0([&] { got[0] = FindResampleFilter(&shared, 22050.0, 44100.0, 256); });
    std::thread t1([&] { got[1] = FindResampleFilter(&shared, 22050.0, 44100.0, 256); });
    t0.join();
    t1.join();
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(CacheLength(shared), 1);
}

TEST(ResampleFilterTest, NoFilterForImpossibleRates)
{
    PlatformGlobals globals;
    EXPECT_EQ(FindResampleFilter(&globals, 44100.0, -1.0, 256), nullptr);
    EXPECT_EQ(FindResampleFilter(&globals, 44100.0, 0.0, 256), nullptr);
    EXPECT_EQ(FindResampleFilter(&globals, 0.0, 44100.0, 256), nullptr);
    EXPECT_EQ(FindResampleFilter(&globals, 44100.0, std::nan(""), 256), nullptr);
    EXPECT_EQ(FindResampleFilter(&globals, 44100.0, 48000.0, 0), nullptr);
    EXPECT_EQ(FindResampleFilter(&globals, 44100.0, 48000.0, kMaxResamplePhases + 1), nullptr);
    EXPECT_EQ(globals.m_pResampleFilters, nullptr);
}

// The SSE and scalar sums agree to a few float steps from every start slot,
// the odd ones included, whose pair straddles the ring's end.
TEST(ResampleFilterTest, SSEAgreesWithScalar)
{
    PlatformGlobals globals;
    ResampleFilter* f = FindResampleFilter(&globals, 44100.0, 48000.0, 147);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> sample(-32768.0f, 32767.0f);
    float history[kResampleTaps][2];
    for (auto& frame : history) {
        frame[0] = sample(rng);
        frame[1] = sample(rng);
    }
    for (int row : {0, 1, 73, 146, 147}) {
        for (int start = 0; start < kResampleTaps; start++) {
            float ls, rs, lv, rv;
            AudioFilterScalar(&history[0][0], f->Row(row), &ls, &rs, start);
            AudioFilter_SSE(&history[0][0], f->Row(row), &lv, &rv, start);
            // Cancellation makes absolute error the fair measure: a few steps
            // of the largest partial product.
            EXPECT_NEAR(lv, ls, 32768.0f * 8 * 1.2e-7f) << row << " " << start;
            EXPECT_NEAR(rv, rs, 32768.0f * 8 * 1.2e-7f) << row << " " << start;
        }
    }
}

// A decompressor's-eye resampler: the row-selection loop every resampling
// decompressor runs, over a float signal.
class ToneResampler : public SoundDecompressor {
public:
    ToneResampler() : SoundDecompressor(nullptr) {}

    std::vector<float> Run(const std::vector<float>& in, double inRate, double outRate)
    {
        SelectResampleFilter(outRate, inRate, GetResamplePhaseCount(static_cast<int>(inRate)));
        std::vector<float> out;
        size_t next = 0;
        for (;;) {
            while (m_phase >= 0) {
                if (next == in.size())
                    return out;
                m_phase -= outRate;
                const float v = in[next++];
                PushHistory(v, v);
            }
            float l, r;
            FilterFrame(ResampleRow(m_phase, outRate), &l, &r);
            out.push_back(l);
            m_phase += inRate;
        }
    }
};

struct ToneFigures { double levelDb; double restDb; };

// Least-squares fit of a tone; the level against `amplitude` and
// everything else against the tone, in dB.
ToneFigures MeasureTone(const std::vector<float>& y, size_t from, size_t to, double freq, double rate, double amplitude)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    const size_t n = to - from;
    for (size_t i = from; i < to; i++) {
        const double w = 2 * M_PI * freq * i / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s; cc += c * c; sc += s * c; ys += y[i] * s; yc += y[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double residual = 0;
    for (size_t i = from; i < to; i++) {
        const double w = 2 * M_PI * freq * i / rate;
        const double e = y[i] - (a * std::sin(w) + b * std::cos(w));
        residual += e * e;
    }
    const double tonePower = (a * a + b * b) / 2;
    return {10 * std::log10(tonePower / (amplitude * amplitude / 2)), 10 * std::log10(residual / n / tonePower)};
}

TEST(ResampleFilterTest, ToneKeepsItsLevelAndNothingElseAppears)
{
    for (double inRate : {48000.0, 22050.0}) {
        const double amplitude = 16384.0;
        std::vector<float> in(static_cast<size_t>(inRate / 5));
        for (size_t i = 0; i < in.size(); i++)
            in[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * 1000.0 * i / inRate));
        ToneResampler resampler;
        const std::vector<float> out = resampler.Run(in, inRate, 44100.0);
        ASSERT_GT(out.size(), 4000u);
        // The filter starts on an empty history: measure past its taps.
        const ToneFigures figures = MeasureTone(out, 64, out.size(), 1000.0, 44100.0, amplitude);
        RecordProperty(inRate == 48000.0 ? "level_48k_db" : "level_22k_db", std::to_string(figures.levelDb));
        std::printf("%g -> 44100: tone %+.4f dB, rest %.1f dB below it\n", inRate, figures.levelDb, -figures.restDb);
        EXPECT_LT(std::fabs(figures.levelDb), 0.2) << inRate;
        EXPECT_LT(figures.restDb, -60.0) << inRate;
    }
}

} // namespace
