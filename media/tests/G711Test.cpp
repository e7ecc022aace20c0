#include "media/codecs/G711.h"
#include "media/sound/G711SoundDecompressor.h"
#include "media/sound/SoundFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

TEST(G711Test, ConverterExamples)
{
    EXPECT_EQ(G711::LinearToALaw(0), 0xD5);
    EXPECT_EQ(G711::LinearToALaw(-1), 0x55);
    EXPECT_EQ(G711::LinearToALaw(32767), 0xAA);
    EXPECT_EQ(G711::LinearToALaw(-32768), 0x2A);
    EXPECT_EQ(G711::LinearToULaw(0), 0xFF);
    EXPECT_EQ(G711::LinearToULaw(-1), 0x7E);
    EXPECT_EQ(G711::LinearToULaw(32767), 0x80);
    EXPECT_EQ(G711::ALawToLinear(0xD5), 8);
    EXPECT_EQ(G711::ALawToLinear(0x55), -8);
    EXPECT_EQ(G711::ULawToLinear(0xFF), 0);
    EXPECT_EQ(G711::ULawToLinear(0x7F), 0);
}

// A periodic signal run through the concealer: period 40 with an even
// harmonic, so half a period away it does not match even inverted (the
// search scores a negative match as high as a positive one).
class ConcealerTest : public testing::Test {
protected:
    static constexpr int kFrame = 160;
    static int16_t Wave(int64_t n)
    {
        const double t = static_cast<double>(n % 40) / 40.0;
        return static_cast<int16_t>(12000 * std::sin(2 * M_PI * t) + 6000 * std::sin(4 * M_PI * t + 1.0));
    }
    std::vector<int16_t> GoodFrame()
    {
        std::vector<int16_t> f(kFrame);
        for (int i = 0; i < kFrame; i++)
            f[i] = Wave(m_time + i);
        m_time += kFrame;
        m_concealer.AddGoodFrame(f.data());
        return f;
    }
    std::vector<int16_t> LostFrame()
    {
        std::vector<int16_t> f(kFrame, 777);
        m_time += kFrame;
        m_concealer.ConcealFrame(f.data());
        return f;
    }
    static double Rms(const int16_t* v, int n)
    {
        double s = 0;
        for (int i = 0; i < n; i++)
            s += static_cast<double>(v[i]) * v[i];
        return std::sqrt(s / n);
    }
    std::unique_ptr<G711Concealer> m_holder = std::make_unique<G711Concealer>();
    G711Concealer& m_concealer = *m_holder;
    int64_t m_time = 0;
};

TEST_F(ConcealerTest, GoodFramesComeOut30SamplesLate)
{
    m_concealer.Init(kFrame);
    const std::vector<int16_t> first = GoodFrame();
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(first[i], 0) << i;
    EXPECT_EQ(first[30], Wave(0));
    const std::vector<int16_t> second = GoodFrame();
    EXPECT_EQ(second[0], Wave(kFrame - 30));
}

TEST_F(ConcealerTest, PeriodIsContinuedAndFades)
{
    m_concealer.Init(kFrame);
    for (int i = 0; i < 8; i++)
        GoodFrame();
    std::vector<std::vector<int16_t>> lost;
    for (int i = 0; i < 7; i++)
        lost.push_back(LostFrame());
    EXPECT_EQ(m_concealer.m_pitch, 40);
    EXPECT_EQ(m_concealer.m_overlap, 10);
    EXPECT_EQ(m_concealer.m_eraseCount, 6);
    // The first synthetic frame repeats the period: past the delay and the
    // quarter-period blend it is the signal itself.
    for (int i = 30 + 10; i < kFrame; i++)
        EXPECT_NEAR(lost[0][i], Wave(8 * kFrame + i - 30), 1) << i;
    // Then gains from 1.0, 0.8, 0.6, 0.4 and 0.2, falling by 0.1 per frame;
    // the seventh is silent (after the delayed tail of the sixth).
    const double full = Rms(lost[0].data() + 40, 120);
    for (int k = 1; k <= 5; k++) {
        const double start = 1.0 - (k - 1) * 0.2;
        double sum = 0;
        for (int i = 10; i < 130; i++)
            sum += (start - 0.1 * i / kFrame) * (start - 0.1 * i / kFrame);
        const double expected = full * std::sqrt(sum / 120);
        EXPECT_NEAR(Rms(lost[k].data() + 40, 120), expected, 0.03 * full) << "lost frame " << k + 1;
    }
    for (int i = 30; i < kFrame; i++)
        EXPECT_EQ(lost[6][i], 0) << i;
}

// After three lost frames the good frame is cross-faded over the quarter
// period plus 2 x 16 samples.
TEST_F(ConcealerTest, CrossFadeAfterThreeLostFrames)
{
    m_concealer.Init(kFrame);
    for (int i = 0; i < 8; i++)
        GoodFrame();
    for (int i = 0; i < 3; i++)
        LostFrame();
    std::vector<int16_t> silent(kFrame, 0);
    m_concealer.AddGoodFrame(silent.data());
    const int n = m_concealer.m_overlap + 32;
    int lastNonzero = -1;
    for (int i = 30; i < kFrame; i++) {
        if (silent[i] != 0)
            lastNonzero = i - 30;
    }
    EXPECT_GT(lastNonzero, n / 2);
    EXPECT_LT(lastNonzero, n);
    EXPECT_EQ(m_concealer.m_eraseCount, 0);
}

TEST(G711DecompressorTest, PieceSizes)
{
    struct Case { int samples; int piece; } cases[] = {
        {80, 80}, {960, 960}, {961, 31}, {1024, 512}, {1280, 640}, {2048, 512}, {1200, 600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G711SoundDecompressor::PieceSize(c.samples), c.piece) << c.samples;
}

// A 2000-byte packet keeps its first 1280 codes; a block of 1280 samples
// reaches the concealer in pieces it can serve; a dry ring conceals.
TEST(G711DecompressorTest, RingAndConcealment)
{
    std::vector<uint8_t> packet(2000);
    for (size_t i = 0; i < packet.size(); i++)
        packet[i] = G711::LinearToULaw(static_cast<int16_t>(8000 * std::sin(i * 0.3)));
    SoundFormat sound{};
    sound.Init(kSoundCodecMuLaw | kSound16Bit, 2000, true, 16, 8);
    sound.SetDataRange(packet.data(), packet.size());
    auto d = std::make_unique<G711SoundDecompressor>(nullptr);
    d->Setup(&sound, true, true);
    std::vector<int16_t> out(2048);
    EXPECT_EQ(d->Decompress(out.data(), 2048), 1280);
    EXPECT_EQ(d->m_concealer.GetFrameSize(), 640);
    EXPECT_EQ(out[30], G711::ULawToLinear(packet[0])); // 30 samples late
    EXPECT_EQ(d->Decompress(out.data(), 100), 0);       // the packet was taken
    EXPECT_EQ(d->Conceal(out.data(), 640), 640);
    EXPECT_EQ(d->m_concealer.m_eraseCount, 1);
}

} // namespace

namespace {

// espeak-ng speech at 8 kHz through the concealer: a loss in the middle of a
// voiced stretch is continued at a pitch in 20..60 samples, fades, and is
// silent by the seventh lost frame.
TEST(G711ConcealerSpeechTest, LossInSpeech)
{
    FILE* pipe = popen("espeak-ng --stdout 'Loss concealment keeps the voice going.' 2>/dev/null"
                       " | sox -t wav - -t raw -r 8000 -e signed -b 16 -c 1 - 2>/dev/null", "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<int16_t> speech;
    int16_t sample;
    while (fread(&sample, sizeof(sample), 1, pipe) == 1)
        speech.push_back(sample);
    pclose(pipe);
    ASSERT_GT(speech.size(), 8000u) << "espeak-ng or sox is missing";

    // The loudest 160-sample frame past the first second is voiced speech.
    constexpr int kFrame = 160;
    size_t loud = 0;
    double loudest = 0;
    for (size_t f = 8000 / kFrame; (f + 8) * kFrame < speech.size(); f++) {
        double power = 0;
        for (int i = 0; i < kFrame; i++)
            power += static_cast<double>(speech[f * kFrame + i]) * speech[f * kFrame + i];
        if (power > loudest) {
            loudest = power;
            loud = f;
        }
    }
    auto concealer = std::make_unique<G711Concealer>();
    concealer->Init(kFrame);
    std::vector<int16_t> frame(kFrame);
    for (size_t f = 0; f <= loud; f++) {
        std::copy(speech.begin() + f * kFrame, speech.begin() + (f + 1) * kFrame, frame.begin());
        concealer->AddGoodFrame(frame.data());
    }
    std::vector<double> power;
    for (int lost = 0; lost < 7; lost++) {
        concealer->ConcealFrame(frame.data());
        double p = 0;
        for (int i = 30; i < kFrame; i++)
            p += static_cast<double>(frame[i]) * frame[i];
        power.push_back(p);
    }
    EXPECT_GE(concealer->m_pitch, 20);
    EXPECT_LE(concealer->m_pitch, 60);
    EXPECT_GT(power[0], 0.0);
    for (int k = 2; k < 6; k++)
        EXPECT_LT(power[k], power[1]) << k; // fading from the second on
    EXPECT_EQ(power[6], 0.0);
}

} // namespace
