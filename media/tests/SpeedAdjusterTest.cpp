#include "media/sound/SoundFormat.h"
#include "media/sound/SpeedAdjuster.h"
#include "media/sound/TimeScaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

TEST(TimeScalerTest, BlocksByRateAndRatio)
{
    struct Case { int rate; int block; } cases[] = {
        {8000, 270}, {10000, 270}, {11025, 360}, {12000, 370}, {16000, 510}, {22050, 730},
        {44000, 1200}, {44100, 1480}, {32000, 1044}, {5512, 179},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeScaler::BlockLength(c.rate), c.block) << c.rate;

    TimeScaler* scaler = TimeScaler::Create(20.0 / 19.0, 44100);
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->outBlock, 1480);
    EXPECT_EQ(scaler->inBlock, 1557);
    TimeScaler::Destroy(scaler);
    // Blocks that would not fit the buffers, or no block at all.
    EXPECT_EQ(TimeScaler::Create(2.1, 44100), nullptr);
    EXPECT_EQ(TimeScaler::Create(1.0, 0), nullptr);
    EXPECT_EQ(TimeScaler::Create(std::nan(""), 8000), nullptr);
}

TEST(SpeedAdjusterTest, FrameDropping)
{
    FrameDropSpeedAdjuster dropper;
    const int32_t mono = kSoundCodecPCM | kSound16Bit;
    const int32_t stereo = mono | kSoundStereo;
    std::vector<int16_t> v = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(dropper.Process(v.data(), 10, 3, 20, &mono), 6);
    EXPECT_EQ(std::vector<int16_t>(v.begin(), v.begin() + 6), (std::vector<int16_t>{1, 2, 4, 5, 7, 8}));
    std::vector<int16_t> pairs = {0, -0, 1, -1, 2, -2, 3, -3};
    EXPECT_EQ(dropper.Process(pairs.data(), 4, 2, 16, &stereo), 2);
    EXPECT_EQ(std::vector<int16_t>(pairs.begin(), pairs.begin() + 4), (std::vector<int16_t>{1, -1, 3, -3}));
    EXPECT_EQ(dropper.Process(v.data(), 10, 0, 20, &mono), 10);
}

class TimeScaleTest : public testing::Test {
protected:
    // Runs `seconds` of a sine through the adjuster in chunks of 1024 frames.
    std::vector<int16_t> Run(double seconds, int interval, int32_t format, std::vector<int16_t>* input = nullptr)
    {
        const int total = static_cast<int>(seconds * 44100);
        const int channels = (format & kSoundStereo) ? 2 : 1;
        std::vector<int16_t> out;
        std::vector<int16_t> chunk(8192);
        for (int at = 0; at < total; at += 1024) {
            for (int i = 0; i < 1024; i++) {
                const double t = static_cast<double>(at + i) / 44100;
                const int16_t v = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 1000 * t));
                for (int c = 0; c < channels; c++)
                    chunk[i * channels + c] = c ? static_cast<int16_t>(v / 2) : v;
                if (input)
                    input->push_back(v);
            }
            const int got = m_adjuster.Process(chunk.data(), 1024, interval, static_cast<int>(chunk.size() * 2), &format);
            EXPECT_GE(got, 0);
            for (int i = 0; i < got; i++)
                out.push_back(chunk[i * channels]);
        }
        return out;
    }
    TimeScaleSpeedAdjuster m_adjuster;
};

// Interval 20: frequency and level kept, about 19 frames out of 20, and no
// step between output samples beyond the input's steepest.
TEST_F(TimeScaleTest, CompressesASineWithoutClicks)
{
    std::vector<int16_t> in;
    const int32_t mono = kSoundCodecPCM | kSound16Bit | (3 << kSoundRateShift);
    const std::vector<int16_t> out = Run(2.0, 20, mono, &in);
    const double expected = in.size() * 19.0 / 20.0;
    EXPECT_NEAR(static_cast<double>(out.size()), expected, 1557 + 512);

    int inStep = 0;
    for (size_t i = 1; i < in.size(); i++)
        inStep = std::max(inStep, std::abs(in[i] - in[i - 1]));
    int outStep = 0;
    for (size_t i = 1; i < out.size(); i++)
        outStep = std::max(outStep, std::abs(out[i] - out[i - 1]));
    EXPECT_LE(outStep, 1.1 * inStep);

    // Frequency by rising zero crossings, level by RMS, past the start.
    int crossings = 0;
    double outPower = 0;
    for (size_t i = 4000; i < out.size(); i++) {
        crossings += out[i - 1] < 0 && out[i] >= 0;
        outPower += static_cast<double>(out[i]) * out[i];
    }
    const double frequency = crossings * 44100.0 / (out.size() - 4000);
    const double levelDb = 10 * std::log10(outPower / (out.size() - 4000) / (10000.0 * 10000.0 / 2));
    std::printf("interval 20: %zu frames from %zu, %.1f Hz, %+.2f dB, steepest step %d (input %d)\n",
                out.size(), in.size(), frequency, levelDb, outStep, inStep);
    EXPECT_NEAR(frequency, 1000.0, 10.0);
    EXPECT_LT(std::fabs(levelDb), 1.0);
}

TEST_F(TimeScaleTest, NormalSpeedAndChannelChanges)
{
    const int32_t mono = kSoundCodecPCM | kSound16Bit | (3 << kSoundRateShift);
    const int32_t stereo = mono | kSoundStereo;
    // Interval 0 without scalers: untouched.
    std::vector<int16_t> v(1000, 7);
    EXPECT_EQ(m_adjuster.Process(v.data(), 1000, 0, 2000, &mono), 1000);
    EXPECT_EQ(m_adjuster.m_pScaler, nullptr);
    // Interval 1 plays at ratio 1: whole blocks pass, the rest waits.
    std::vector<int16_t> in(2000);
    for (int i = 0; i < 2000; i++)
        in[i] = static_cast<int16_t>(i);
    std::vector<int16_t> buffer = in;
    EXPECT_EQ(m_adjuster.Process(buffer.data(), 2000, 1, 4000, &mono), 1480);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 1480, in.begin()));
    EXPECT_EQ(m_adjuster.ReadPending(nullptr, 0), 520);
    std::vector<int16_t> pending(600);
    EXPECT_EQ(m_adjuster.ReadPending(pending.data(), 600), 520);
    EXPECT_EQ(pending[0], 1480);
    // Stereo rebuilds the scalers and drops what was pending.
    std::vector<int16_t> two(200, 3);
    EXPECT_EQ(m_adjuster.Process(two.data(), 100, 20, 400, &stereo), 0);
    EXPECT_NE(m_adjuster.m_pSideScaler, nullptr);
    EXPECT_EQ(m_adjuster.ReadPending(nullptr, 0), 100);
    // More than 4096 frames give nothing; a short room gives the count needed.
    std::vector<int16_t> big(2 * 5000);
    EXPECT_EQ(m_adjuster.Process(big.data(), 5000, 20, 20000, &stereo), 0);
    EXPECT_EQ(m_adjuster.Process(big.data(), 4000, 20, 16, &stereo), 2 * 1480);
}

} // namespace
