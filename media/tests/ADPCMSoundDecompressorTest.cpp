#include "media/sound/ADPCMSoundDecompressor.h"
#include "media/sound/SoundFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

class ADPCMTest : public testing::Test {
protected:
    // Random codes after the code-size field: every bit pattern is a valid
    // stream (initial samples, indices 0..63 and codes alike).
    void Start(int codeBits, bool stereo, size_t bytes, unsigned seed = 1)
    {
        std::mt19937 rng(seed);
        m_data.resize(bytes);
        for (uint8_t& b : m_data)
            b = static_cast<uint8_t>(rng());
        if (bytes)
            m_data[0] = static_cast<uint8_t>(((codeBits - 2) << 6) | (m_data[0] & 0x3F));
        Restart(stereo);
    }
    void Restart(bool stereo)
    {
        m_sound = SoundFormat{};
        m_sound.Init(kSoundCodecADPCM | kSound16Bit | (stereo ? kSoundStereo : 0) | (3 << kSoundRateShift),
                     static_cast<int32_t>(m_data.size()), true, 0, 0);
        m_sound.SetDataRange(m_data.empty() ? nullptr : m_data.data(), m_data.size());
        m_adpcm.Setup(&m_sound, true, false);
    }
    std::vector<int16_t> Decode(int frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * (m_sound.IsStereo() ? 2 : 1));
        EXPECT_EQ(m_adpcm.Decompress(out.data(), frames), frames);
        return out;
    }

    std::vector<uint8_t> m_data;
    SoundFormat m_sound;
    ADPCMSoundDecompressor m_adpcm{nullptr};
};

// Skipping by bit arithmetic gives what decoding and dropping gives, from
// any position and for every code size and channel count.
TEST_F(ADPCMTest, SkipEqualsDecodingAndDropping)
{
    struct Case { int codeBits; bool stereo; int before; int skip; } cases[] = {
        {4, false, 0, 10000}, // two whole packets by arithmetic, 1808 decoded
        {2, true, 0, 4096},
        {2, true, 100, 9000},
        {3, false, 4095, 4097},
        {5, true, 1, 12288},
    };
    for (const Case& c : cases) {
        Start(c.codeBits, c.stereo, 40000, static_cast<unsigned>(c.codeBits * 7 + c.stereo));
        const std::vector<int16_t> all = Decode(c.before + c.skip + 1000);
        Restart(c.stereo);
        Decode(c.before);
        EXPECT_EQ(m_adpcm.Decompress(nullptr, c.skip), c.skip);
        const std::vector<int16_t> rest = Decode(1000);
        const size_t channels = c.stereo ? 2 : 1;
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + static_cast<long>((c.before + c.skip) * channels)))
            << c.codeBits << " bits, stereo " << c.stereo << ", skip " << c.skip;
    }
}

// A 2-bit stereo packet starts with 22 bits per channel: the data of one
// packet and one more frame is 2 + 2 x (22 + 2 x 4095) + 2 x 22 bits.
TEST_F(ADPCMTest, PacketHeadersAndTheEndOfTheData)
{
    const int bits = 2 + 2 * (22 + 2 * 4095) + 2 * 22;
    Start(2, true, static_cast<size_t>((bits + 7) / 8));
    EXPECT_EQ(ADPCMSoundDecompressor::FramesIn(m_data.data(), static_cast<int32_t>(m_data.size()), true), 4097);
    std::vector<int16_t> out(2 * 5000, 1234);
    EXPECT_EQ(m_adpcm.Decompress(out.data(), 5000), 5000); // asked count, the rest silent
    EXPECT_EQ(out[2 * 4097], 0);
    EXPECT_EQ(out[2 * 4999 + 1], 0);
    EXPECT_EQ(m_adpcm.Decompress(out.data(), 10), 0);      // exhausted
}

TEST_F(ADPCMTest, NoDataReadsNoCodeSize)
{
    Start(4, false, 0);
    int16_t out[8];
    EXPECT_EQ(m_adpcm.Decompress(out, 8), 0);
    EXPECT_EQ(m_adpcm.Decompress(nullptr, 8), 0);
}

} // namespace
