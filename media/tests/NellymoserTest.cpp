#include "media/codecs/Nellymoser.h"
#include "media/sound/SoundDecompressor.h"
#include "media/sound/SoundFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

uint32_t Bits(const uint8_t* data, int from, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; i++)
        v |= static_cast<uint32_t>((data[(from + i) / 8] >> ((from + i) % 8)) & 1) << i;
    return v;
}

TEST(NellymoserTest, HandlesAndFrameChecks)
{
    NellymoserHandle* decoder = nullptr;
    NellymoserHandle* encoder = nullptr;
    ASSERT_EQ(NellymoserCreateDecoder(&decoder), 0);
    ASSERT_EQ(NellymoserCreateEncoder(&encoder), 0);
    int16_t samples[256] = {};
    uint8_t data[64] = {};
    NellymoserFrame good{samples, 0, data, 64, 0, 0, 0, 0};
    struct Case { NellymoserFrame frame; bool nullFrame; int decode; int encode; } cases[] = {
        {good, false, 0, 0},
        {good, true, 6170, 6170},
        {{samples, 0, nullptr, 64, 0, 0, 0, 0}, false, 6130, 6130},
        {{nullptr, 0, data, 64, 0, 0, 0, 0}, false, 6125, 6125},
        {{samples, 0, data, 64, 64, 0, 0, 0}, false, 6145, 6145},
        {{samples, 0, data, 64, 0, 0, 64, 0}, false, 6150, 6150},
        {{samples, 0, data, 64, 0, 8, 0, 0}, false, 6135, 6135},
        {{samples, 0, data, 64, 0, 0, 0, 8}, false, 6140, 6140},
    };
    for (Case& c : cases) {
        NellymoserFrame copy = c.frame;
        EXPECT_EQ(NellymoserDecode(decoder, c.nullFrame ? nullptr : &c.frame), c.decode);
        EXPECT_EQ(NellymoserEncode(encoder, c.nullFrame ? nullptr : &copy), c.encode);
    }
    EXPECT_EQ(NellymoserDecode(encoder, &good), 6115);
    EXPECT_EQ(NellymoserEncode(decoder, &good), 6110);
    EXPECT_EQ(NellymoserDecode(nullptr, &good), 6100);
    EXPECT_EQ(NellymoserDestroyEncoder(&decoder), 6110);
    EXPECT_EQ(NellymoserDestroyDecoder(&decoder), 0);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_EQ(NellymoserDestroyDecoder(&decoder), 6170);
    EXPECT_EQ(NellymoserDestroyDecoder(nullptr), 6170);
    EXPECT_EQ(NellymoserDestroyEncoder(&encoder), 0);
}

// Silence: band 0 takes the initial entry 3134 (index 0); band 1 the delta
// nearest to -3134, which is -3030 (index 9).
TEST(NellymoserTest, SilenceBandValues)
{
    NellymoserHandle* encoder = nullptr;
    ASSERT_EQ(NellymoserCreateEncoder(&encoder), 0);
    int16_t samples[256] = {};
    uint8_t data[64];
    memset(data, 0xEE, sizeof(data));
    NellymoserFrame frame{samples, 0, data, 64, 0, 0, 0, 0};
    ASSERT_EQ(NellymoserEncode(encoder, &frame), 0);
    EXPECT_EQ(Bits(data, 0, 6), 0u);
    EXPECT_EQ(Bits(data, 6, 5), 9u);
    NellymoserDestroyEncoder(&encoder);
}

// Every allocation spends at most 198 bits with at most 6 per coefficient;
// some inputs hit the target at once, others search or trim.
TEST(NellymoserTest, Allocation)
{
    std::mt19937 rng(3);
    int direct = 0;
    for (int trial = 0; trial < 200; trial++) {
        float levels[124];
        float v = static_cast<float>(3134 + rng() % 28000);
        int band = 0;
        const int edges[24] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 21, 24, 28, 32, 37, 43, 49, 56, 64, 73, 83, 95, 109, 124};
        for (int j = 0; j < 124; j++) {
            if (j == edges[band + 1]) {
                band++;
                v += static_cast<float>(static_cast<int>(rng() % 6000) - 3000);
            }
            levels[j] = v;
        }
        int8_t bits[124];
        int leftover = -1;
        direct += NellymoserAllocateBits(levels, bits, &leftover);
        int total = 0;
        for (int8_t b : bits) {
            EXPECT_GE(b, 0);
            EXPECT_LE(b, 6);
            total += b;
        }
        EXPECT_EQ(total + leftover, 198);
        EXPECT_GE(leftover, 0);
    }
    EXPECT_GT(direct, 0);
}

// Our encoder then our decoder: the signal comes back 128 samples late.
TEST(NellymoserTest, RoundTrip)
{
    NellymoserHandle* encoder = nullptr;
    NellymoserHandle* decoder = nullptr;
    ASSERT_EQ(NellymoserCreateEncoder(&encoder), 0);
    ASSERT_EQ(NellymoserCreateDecoder(&decoder), 0);
    std::vector<int16_t> in(256 * 20);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = static_cast<int16_t>(6000 * std::sin(i * 0.07) + 3000 * std::sin(i * 0.31));
    std::vector<int16_t> out(in.size());
    for (size_t b = 0; b < in.size() / 256; b++) {
        uint8_t data[64];
        NellymoserFrame enc{in.data() + 256 * b, 0, data, 64, 0, 0, 0, 0};
        ASSERT_EQ(NellymoserEncode(encoder, &enc), 0);
        NellymoserFrame dec{out.data() + 256 * b, 0, data, 64, 0, 0, 0, 0};
        ASSERT_EQ(NellymoserDecode(decoder, &dec), 0);
        EXPECT_EQ(dec.sampleCount, 256);
    }
    double signal = 0, noise = 0;
    for (size_t i = 1024; i < in.size(); i++) {
        signal += static_cast<double>(in[i - 128]) * in[i - 128];
        noise += static_cast<double>(out[i] - in[i - 128]) * (out[i] - in[i - 128]);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 15.0);
    NellymoserDestroyEncoder(&encoder);
    NellymoserDestroyDecoder(&decoder);
}

// The largest band values give gains past the float range: the samples clip
// instead of becoming undefined conversions.
TEST(NellymoserTest, HugeBandValuesClip)
{
    NellymoserHandle* decoder = nullptr;
    ASSERT_EQ(NellymoserCreateDecoder(&decoder), 0);
    uint8_t data[64];
    memset(data, 0xFF, sizeof(data));
    int16_t samples[256];
    for (int round = 0; round < 2; round++) {
        NellymoserFrame frame{samples, 0, data, 64, 0, 0, 0, 0};
        ASSERT_EQ(NellymoserDecode(decoder, &frame), 0);
    }
    NellymoserDestroyDecoder(&decoder);
}

// 200 bytes are three blocks; the 8 bytes after them are never decoded.
TEST(NellymoserTest, DecompressorBlocks)
{
    std::vector<uint8_t> data(200, 0x5A);
    SoundFormat sound{};
    sound.Init(kSoundCodecNellymoser | kSound16Bit, 200, true, 0, 0);
    EXPECT_EQ(sound.sampleCount, 768);
    sound.SetDataRange(data.data(), data.size());
    std::unique_ptr<SoundDecompressor> d(CreateSoundDecompressor(kSoundCodecNellymoser, nullptr));
    ASSERT_NE(d, nullptr);
    d->Setup(&sound, true, false);
    std::vector<int16_t> out(1024);
    EXPECT_EQ(d->Decompress(out.data(), 700), 700);
    EXPECT_EQ(d->Decompress(out.data(), 300), 68);
    d->Setup(&sound, true, false);
    EXPECT_EQ(d->Decompress(nullptr, 600), 600); // two blocks passed undecoded
    EXPECT_EQ(d->Decompress(out.data(), 200), 168);
}

} // namespace
