#include "media/sound/MP3SoundDecompressor.h"
#include "media/sound/SoundFormat.h"
#include "media/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class MP3SoundTest : public testing::Test {
protected:
    // A sound over the corpus file with the format word given, set up with
    // reset and recount as a starting channel does.
    void Start(const char* file, int32_t format)
    {
        m_bytes = Corpus(file);
        ASSERT_FALSE(m_bytes.empty()) << file;
        StartBytes(format);
    }
    void StartBytes(int32_t format)
    {
        m_sound = SoundFormat{};
        m_sound.Init(format, 0, true, 0, 0);
        m_sound.SetDataRange(m_bytes.data(), m_bytes.size());
        m_mp3.reset(static_cast<MP3SoundDecompressor*>(CreateSoundDecompressor(format, nullptr)));
        ASSERT_NE(m_mp3, nullptr);
        m_mp3->Setup(&m_sound, true, true);
    }
    // Every frame of the sound, asked in blocks of `block`.
    std::vector<int16_t> All(int block = 1024)
    {
        const int channels = m_sound.IsStereo() ? 2 : 1;
        std::vector<int16_t> pcm;
        std::vector<int16_t> buffer(static_cast<size_t>(block) * channels);
        for (int done = 0; done < m_sound.sampleCount;) {
            const int want = m_sound.sampleCount - done < block ? m_sound.sampleCount - done : block;
            const int got = m_mp3->Decompress(buffer.data(), want);
            if (got <= 0)
                break;
            pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + got * channels);
            done += got;
        }
        return pcm;
    }

    std::vector<uint8_t> m_bytes;
    SoundFormat m_sound;
    std::unique_ptr<MP3SoundDecompressor> m_mp3;
};

constexpr int32_t kMono16 = kSoundCodecMP3 | kSound16Bit;
constexpr int32_t k44k = 3 << kSoundRateShift;
constexpr int32_t k22k = 2 << kSoundRateShift;

// Frames of 44.1 kHz under a word that declares 22050 Hz: the count halves
// and the tone keeps its level through the resampling filter.
TEST_F(MP3SoundTest, DeclaredRateBelowTheFramesResamples)
{
    Start("tone1k-mono.mp3", kMono16 | k44k);
    const int32_t direct = m_sound.sampleCount;
    EXPECT_EQ(direct % 1152, 0);
    std::vector<int16_t> at44 = All();
    ASSERT_EQ(static_cast<int32_t>(at44.size()), direct);

    Start("tone1k-mono.mp3", kMono16 | k22k);
    EXPECT_EQ(m_sound.sampleCount, direct / 2);
    std::vector<int16_t> at22 = All(700);
    ASSERT_EQ(static_cast<int32_t>(at22.size()), direct / 2);

    // Past the encoder's start-up and the filter's, short of the end.
    const std::vector<float> ref(at44.begin(), at44.end());
    const std::vector<float> out(at22.begin(), at22.end());
    const ToneFigures full = MeasureTone(ref, 4000, ref.size() - 4000, 1000.0, 44100.0, 16384.0);
    const ToneFigures half = MeasureTone(out, 2000, out.size() - 2000, 1000.0, 22050.0, 16384.0);
    std::printf("1 kHz at 44100: %+.3f dB, rest %.1f dB below; declared 22050: %+.3f dB, rest %.1f dB below\n",
                full.levelDb, -full.restDb, half.levelDb, -half.restDb);
    EXPECT_LT(std::fabs(half.levelDb - full.levelDb), 0.2);
    EXPECT_LT(half.restDb, -60.0);
}

TEST_F(MP3SoundTest, MonoFramesUnderAStereoWord)
{
    Start("tone1k-mono.mp3", kMono16 | kSoundStereo | k44k);
    const std::vector<int16_t> pcm = All();
    ASSERT_EQ(pcm.size(), static_cast<size_t>(m_sound.sampleCount) * 2);
    for (size_t i = 0; i < pcm.size(); i += 2)
        ASSERT_EQ(pcm[i], pcm[i + 1]) << i;
}

// A deferred skip gives what decoding and dropping gives; a skip of whole
// frames passes over them by their headers and keeps the count.
TEST_F(MP3SoundTest, DeferredSkip)
{
    Start("sweep-128-stereo.mp3", kMono16 | kSoundStereo | k44k);
    const std::vector<int16_t> all = All();
    for (int skip : {1, 700, 1151}) {
        Start("sweep-128-stereo.mp3", kMono16 | kSoundStereo | k44k);
        EXPECT_EQ(m_mp3->Decompress(nullptr, skip), skip);
        std::vector<int16_t> rest(2048 * 2);
        ASSERT_EQ(m_mp3->Decompress(rest.data(), 2048), 2048);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + 2 * skip)) << skip;
    }
    Start("sweep-128-stereo.mp3", kMono16 | kSoundStereo | k44k);
    const int total = m_sound.sampleCount;
    EXPECT_EQ(m_mp3->Decompress(nullptr, 10 * 1152 + 5), 10 * 1152 + 5);
    m_sound.sampleCount = total - (10 * 1152 + 5);
    EXPECT_EQ(static_cast<int>(All().size()), 2 * (total - (10 * 1152 + 5)));
}

TEST_F(MP3SoundTest, TinyOrHeaderlessData)
{
    m_bytes = {0xFF, 0xFB, 0x90, 0x64};
    StartBytes(kMono16 | k44k);
    int16_t out[64];
    EXPECT_EQ(m_mp3->Decompress(out, 64), 0);

    // No header anywhere: an empty sound, no filter, status 4.
    m_bytes.assign(5000, 0x42);
    StartBytes(kMono16 | k22k);
    EXPECT_EQ(m_sound.sampleCount, 0);
    EXPECT_EQ(m_mp3->m_pFilter, nullptr);
    EXPECT_EQ(m_mp3->Status(), 4);
}

} // namespace
