#include "media/sound/PCMSoundDecompressor.h"
#include "media/sound/SoundDecompressor.h"
#include "media/sound/SoundFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(SoundDecompressorTest, FactoryAndSet)
{
    struct Case { int32_t codec; bool made; int family; } cases[] = {
        {0x00, true, SoundDecompressorSet::kPCM},
        {0x3F, true, SoundDecompressorSet::kPCM},
        {0x90, false, -1},
        {0xC0, false, -1},
        {0x100, false, -1},
        {0x40, false, SoundDecompressorSet::kNellymoser},
        {0x80, false, SoundDecompressorSet::kG711},
    };
    for (const Case& c : cases) {
        SoundDecompressor* d = CreateSoundDecompressor(c.codec, nullptr);
        EXPECT_EQ(d != nullptr, c.made) << std::hex << c.codec;
        delete d;
        EXPECT_EQ(SoundDecompressorSet::FamilyOf(c.codec), c.family) << std::hex << c.codec;
    }

    SoundDecompressorSet set;
    set.Init(nullptr);
    EXPECT_EQ(set.Get(0x30, false), nullptr);
    SoundDecompressor* pcm = set.Get(0x30, true);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(set.Get(0x00, true), pcm); // one per family
    EXPECT_TRUE(set.Contains(pcm));
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_EQ(set.Get(0x90, true), nullptr);
    set.DestroyAll();
    EXPECT_FALSE(set.Contains(pcm));
}

TEST(SoundDecompressorTest, BaseDefaults)
{
    SoundDecompressor d(nullptr);
    EXPECT_EQ(d.Decompress(nullptr, 10), 0);
    EXPECT_EQ(d.Status(), 0);
    EXPECT_EQ(d.SamplesAvailable(), 0x40000000);
    EXPECT_EQ(d.GetActivity(), 100);
    EXPECT_FALSE(d.Describe(nullptr, 0));
}

// Whatever the phase accumulator holds, the row stays inside the table.
TEST(SoundDecompressorTest, RowIsClampedToTheTable)
{
    SoundDecompressor d(nullptr);
    d.SelectResampleFilter(44100.0, 48000.0, 147);
    ASSERT_NE(d.m_pFilter, nullptr);
    struct Case { double phase; int row; } cases[] = {
        {-44100.0, 0}, {-1e-9, 147}, {-22050.0, 74}, {std::nan(""), 0}, {1e300, 147}, {-1e300, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.ResampleRow(c.phase, 44100.0), c.row) << c.phase;
    float l, r;
    d.FilterFrame(100000, &l, &r); // clamped, not read past the table
    d.FilterFrame(-5, &l, &r);
    d.SelectResampleFilter(44100.0, -1.0, 256);
    EXPECT_EQ(d.m_pFilter, nullptr);
}

// The history counter wraps without overflow and keeps pointing at the
// oldest frame.
TEST(SoundDecompressorTest, HistoryCounterWraps)
{
    SoundDecompressor d(nullptr);
    d.m_historyCount = INT32_MAX;
    d.PushHistory(1.0f, 2.0f);
    EXPECT_EQ(d.m_historyCount, INT32_MIN);
    EXPECT_EQ(d.m_history[31][0], 1.0f);
    d.PushHistory(3.0f, 4.0f);
    EXPECT_EQ(d.m_history[0][1], 4.0f);
    EXPECT_EQ(d.OldestHistoryFrame(), d.m_history[1]);
}

class PCMTest : public testing::Test {
protected:
    void Start(int32_t word, std::vector<uint8_t> bytes, int32_t count)
    {
        m_bytes = std::move(bytes);
        m_sound = SoundFormat{};
        m_sound.Init(word, static_cast<int32_t>(m_bytes.size()), true, 0, 0);
        m_sound.SetDataRange(m_bytes.data(), m_bytes.size());
        m_sound.sampleCount = count;
        m_pcm.Setup(&m_sound, true, false);
    }
    std::vector<uint8_t> m_bytes;
    SoundFormat m_sound;
    PCMSoundDecompressor m_pcm{nullptr};
};

TEST_F(PCMTest, CopiesFramesUpToTheCount)
{
    Start(0x03, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3);
    uint8_t out[8] = {};
    EXPECT_EQ(m_pcm.Decompress(out, 2), 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(m_pcm.Decompress(out, 2), 1); // the count ends it
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(m_pcm.Decompress(out, 2), 0);
}

TEST_F(PCMTest, ShortDataAdvancesWithSilence)
{
    Start(0x01, {10, 20, 30}, 4); // 8-bit stereo: one and a half frames
    uint8_t out[8];
    memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(m_pcm.Decompress(out, 4), 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{10, 20, 30, 0x80, 0x80, 0x80, 0x80, 0x80}));
}

TEST_F(PCMTest, SkipMovesThePosition)
{
    Start(0x02, {1, 0, 2, 0, 3, 0, 4, 0}, 0); // no count: no limit
    EXPECT_EQ(m_pcm.Decompress(nullptr, 2), 2);
    int16_t out[3] = {9, 9, 9};
    EXPECT_EQ(m_pcm.Decompress(out, 3), 3);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 0);
}

TEST_F(PCMTest, NoDataGivesNothing)
{
    Start(0x02, {}, 100);
    m_sound.data = nullptr;
    int16_t out[4];
    EXPECT_EQ(m_pcm.Decompress(out, 4), 0);
    EXPECT_EQ(m_pcm.Decompress(out, -1), 0);
}

} // namespace
