#include "media/codecs/MP3FrameHeader.h"

#include <gtest/gtest.h>

namespace {

TEST(MP3FrameHeaderTest, Headers)
{
    struct Case {
        uint8_t bytes[4]; int ok; int32_t bits; int32_t samples; int32_t version; int32_t rateIndex;
        int32_t rate; int32_t channels;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 1, 3336, 1152, 0, 0, 44100, 2}, // 128 kbit/s joint stereo
        {{0xFF, 0xFB, 0x92, 0x64}, 1, 3344, 1152, 0, 0, 44100, 2}, // padded
        {{0xFF, 0xF3, 0x90, 0xC4}, 1, 2088, 576, 1, 0, 22050, 1},  // MPEG-2 80 kbit/s mono
        {{0xFF, 0xE3, 0x18, 0xC4}, 1, 576, 576, 2, 2, 8000, 1},    // MPEG 2.5 8 kbit/s at 8 kHz
        {{0xFF, 0xFD, 0x18, 0x00}, 1, 144 * 8, 1152, 0, 2, 32000, 2},   // Layer II 32 kbit/s: 144 x 32000 / 32000 bytes
        {{0xFF, 0xFF, 0x10, 0x00}, 1, 8 * 32, 384, 0, 0, 44100, 2},     // Layer I 32 kbit/s: 12 x 32000 / 44100 slots of 4 bytes
        {{0xFF, 0xFB, 0x00, 0x64}, 0, 0, 0, 0, 0, 0, 0},           // free format
        {{0xFF, 0xFB, 0xF0, 0x64}, 0, 0, 0, 0, 0, 0, 0},           // bitrate index 15
        {{0xFF, 0xFB, 0x9C, 0x64}, 0, 0, 0, 0, 0, 0, 0},           // rate index 3
        {{0xFF, 0xF9, 0x90, 0x64}, 0, 0, 0, 0, 0, 0, 0},           // reserved layer
        {{0xFF, 0xEB, 0x90, 0x64}, 0, 0, 0, 0, 0, 0, 0},           // version bits 01
        {{0xFE, 0xFB, 0x90, 0x64}, 0, 0, 0, 0, 0, 0, 0},           // no sync
        {{0xFF, 0xDB, 0x90, 0x64}, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MP3FrameDescription d;
        d.sampleRate = 1234;
        ASSERT_EQ(ParseMP3FrameHeader(c.bytes, &d), c.ok) << std::hex << int(c.bytes[1]) << " " << int(c.bytes[2]);
        EXPECT_EQ(d.frameBits, c.bits);
        EXPECT_EQ(d.samplesPerFrame, c.samples);
        EXPECT_EQ(d.versionIndex, c.version);
        EXPECT_EQ(d.channels, c.channels);
        if (c.ok) {
            EXPECT_EQ(d.sampleRateIndex, c.rateIndex);
            EXPECT_EQ(d.sampleRate, c.rate);
            EXPECT_FLOAT_EQ(d.durationMs, float(c.samples * 1000) / float(c.rate));
        } else {
            EXPECT_EQ(d.sampleRate, 1234); // written only on success
        }
    }
}

} // namespace
