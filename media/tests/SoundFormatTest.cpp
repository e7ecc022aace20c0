#include "media/sound/SoundFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SoundFormat Fresh(int32_t word)
{
    SoundFormat s{};
    s.Init(word, 0, true, 0, 0);
    return s;
}

TEST(SoundFormatTest, SampleRateRule)
{
    struct Case { int32_t word; int rate; } cases[] = {
        {0x50 | 0xC, 8000},   // Nellymoser 8 kHz whatever the rate bits say
        {0xB0 | 0x0, 16000},  // Speex
        {0xB0 | 0xC, 16000},
        {0x40, 16000},
        {0x70 | 0x4, 8000},
        {0x80, 8000},
        {0x60 | 0x8, 22050},  // Nellymoser at the rate bits
        {0x20 | 0xC, 44100},
        {0x10 | 0x0, 5512},
        {0xA0 | 0x4, 11025},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fresh(c.word).GetSampleRate(), c.rate) << std::hex << c.word;
}

TEST(SoundFormatTest, SamplesPerBlock)
{
    struct Case { int32_t word; int32_t length; int frames; int kHz; int32_t expected; } cases[] = {
        {0x00, 1000, 0, 0, 1000},            // 8-bit mono PCM
        {0x03, 1000, 0, 0, 250},             // 16-bit stereo
        {0x04, 0, 0, 0, 256},                // no data, rate index 1
        {0x30 | 0xC, 0, 0, 0, 1024},
        {0x10, 0, 0, 0, 256},                // ADPCM by the rate shift
        {0x10 | 0xC, 0, 0, 0, 2048},
        {0x60 | 0x8, 0, 0, 0, 1024},         // 22050 lies between 20000 and 40000
        {0x60 | 0xC, 0, 0, 0, 2048},
        {0x60 | 0x4, 0, 0, 0, 512},          // 11025 is above 11000
        {0x60 | 0x0, 0, 0, 0, 256},
        {0x40, 0, 0, 0, 768},
        {0x50, 0, 0, 0, 256},
        {0x60, 200, 0, 0, 768},              // three whole 64-byte blocks
        {0x60, 0x7FFFFFFF, 0, 0, 0x7FFFFFFF}, // (length / 64) x 256 clamps
        {0xB0, 0, 2, 16, 640},
        {0xB0, 0, 2, 8, 320},
        {0x70, 0, 2, 16, 160},
        {0x90, 0, 0, 0, 1024},               // no decoder: the default
    };
    for (const Case& c : cases) {
        SoundFormat s{};
        s.Init(c.word, c.length, true, c.frames, c.kHz);
        EXPECT_EQ(s.sampleCount, c.expected) << std::hex << c.word << std::dec << " length " << c.length;
        EXPECT_EQ(s.format, c.word);
        EXPECT_EQ(s.complete, 1);
    }
}

TEST(SoundFormatTest, InitWithoutResetKeepsTheRecord)
{
    SoundFormat s = Fresh(0x20 | 0xF);
    s.sampleCount = 4321;
    s.seekSamples = 7;
    s.Init(0x10, 0, false, 0, 0);
    EXPECT_EQ(s.format, 0x20 | 0xF);  // the word is kept, MP3 keeps its count
    EXPECT_EQ(s.sampleCount, 4321);
    EXPECT_EQ(s.seekSamples, 7);
}

TEST(SoundFormatTest, SupportedCodecs)
{
    struct Case { int32_t word; bool supported; } cases[] = {
        {0x00, true}, {0x8F, true}, {0x90, false}, {0xA0, true}, {0xB0, true}, {0xBF, true},
        {0xC0, false}, {0xE0, false}, {0x100, false}, {0x8000, false}, {0x10020, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSupportedSoundCodec(c.word), c.supported) << std::hex << c.word;
}

TEST(SoundFormatTest, ClampSampleCountByCodec)
{
    std::vector<uint8_t> adpcm(1000, 0x55);
    adpcm[0] = 0x80; // code size field 2: 4-bit codes
    struct Case {
        int32_t word; const uint8_t* data; int32_t length; int32_t declared;
        double exact; int32_t expected;
    } cases[] = {
        {0x10, adpcm.data(), 1000, 100000, 2000.0, 2000}, // lowered to what the data holds
        {0x10, adpcm.data(), 1000, 1500, 2000.0, 1500},   // already small enough
        {0x11, adpcm.data(), 1000, 100000, 1000.0, 1000}, // stereo halves it
        {0x10, adpcm.data(), 0, 100000, 0.0, 0},          // the code-size byte is not read
        {0x03, adpcm.data(), 1001, 5000, 250.0, 250},     // whole 4-byte frames
        {0x60, adpcm.data(), 100, 5000, 400.0, 400},      // Nellymoser x 4
        {0x60, adpcm.data(), 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF * 4.0, 0x7FFFFFFF},
        {0x70, adpcm.data(), 10, 5000, 0.0, 5000},        // not listed: untouched
    };
    for (const Case& c : cases) {
        SoundFormat s = Fresh(c.word);
        s.data = c.data;
        s.dataLength = c.length;
        s.sampleCount = c.declared;
        s.ClampSampleCount();
        EXPECT_DOUBLE_EQ(s.exactSampleCount, c.exact) << std::hex << c.word;
        EXPECT_EQ(s.sampleCount, c.expected) << std::hex << c.word;
    }
}

// Two 44.1 kHz frames declared at 22050 Hz count as half their samples;
// junk between frames is stepped over a byte at a time, and a tail shorter
// than a header ends the walk.
TEST(SoundFormatTest, ClampSampleCountWalksMP3AtTheDeclaredRate)
{
    std::vector<uint8_t> data;
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64}; // 417 bytes, 1152 samples
    for (int frame = 0; frame < 2; frame++) {
        data.insert(data.end(), header, header + 4);
        data.resize(data.size() + 413, 0);
        data.push_back(0x12); // junk
    }
    data.push_back(0xFF);
    data.push_back(0xFB);
    data.push_back(0x90); // 3 bytes: no room for a header

    SoundFormat s = Fresh(0x20 | 0x8 | 0x3);
    s.data = data.data();
    s.dataLength = static_cast<int32_t>(data.size());
    s.sampleCount = 1 << 30;
    s.ClampSampleCount();
    EXPECT_DOUBLE_EQ(s.exactSampleCount, 1152.0);
    EXPECT_EQ(s.sampleCount, 1152);
}

TEST(SoundFormatTest, DataLengthBeyondInt32IsRefused)
{
    SoundFormat s = Fresh(0x00);
    static const uint8_t byte = 0;
    EXPECT_FALSE(s.SetDataRange(&byte, size_t(1) << 31));
    EXPECT_EQ(s.data, nullptr);
    EXPECT_TRUE(s.SetDataRange(&byte, 0x7FFFFFFF));
    EXPECT_EQ(s.dataLength, 0x7FFFFFFF);
}

TEST(SoundFormatTest, RoundToInt32)
{
    EXPECT_EQ(RoundToInt32(0.0 / 0.0), 0);
    EXPECT_EQ(RoundToInt32(1e300), INT32_MAX);
    EXPECT_EQ(RoundToInt32(-1e300), INT32_MIN);
    EXPECT_EQ(RoundToInt32(2.5), 3);
    EXPECT_EQ(RoundToInt32(-2.5), -3);
}

} // namespace
