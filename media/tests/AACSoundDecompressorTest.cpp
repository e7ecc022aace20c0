// The AAC sound decompressor fed FLV-style packets (type byte, then the
// AudioSpecificConfig or a raw access unit) from ffmpeg's FLV files.
#include "media/sound/AACSoundDecompressor.h"
#include "media/aac/tests/AacTestFiles.h"
#include "media/aac/tests/SbrAccessUnit.h"
#include "media/sound/SoundFormat.h"
#include "platform/PlatformGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Packet = std::vector<uint8_t>;

// The AAC packets of an FLV file: each tag's body after the sound-flags byte.
std::vector<Packet> FlvAacPackets(const char* name)
{
    std::vector<uint8_t> d = ReadWholeFile((std::string(AAC_CORPUS_DIR) + "/" + name).c_str());
    std::vector<Packet> packets;
    if (d.size() < 13)
        return packets;
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | d[at + i];
        return v;
    };
    size_t pos = be(5, 4) + 4;
    while (pos + 11 <= d.size()) {
        size_t size = be(pos + 1, 3);
        size_t body = pos + 11;
        if (body + size > d.size())
            break;
        // Skip ffmpeg's empty sequence header.
        if (d[pos] == 8 && size > 2 && (d[body] >> 4) == 10)
            packets.emplace_back(d.begin() + body + 1, d.begin() + body + size);
        pos = body + size + 4;
    }
    return packets;
}

// An ADTS file (no CRC) as FLV-style packets: the configuration of its
// core, then its access units.
std::vector<Packet> AdtsAsPackets(const char* name)
{
    std::vector<uint8_t> d = ReadWholeFile((std::string(AAC_CORPUS_DIR) + "/" + name).c_str());
    std::vector<Packet> packets;
    if (d.size() < 7)
        return packets;
    Packet config{0};
    for (uint8_t b : aac_test::LcConfig((d[2] >> 2) & 15, ((d[2] & 1) << 2) | (d[3] >> 6)))
        config.push_back(b);
    packets.push_back(config);
    size_t pos = 0;
    while (pos + 7 <= d.size()) {
        size_t length = (size_t(d[pos + 3] & 3) << 11) | (size_t(d[pos + 4]) << 3) | (d[pos + 5] >> 5);
        if (length < 7 || pos + length > d.size())
            break;
        Packet unit{1};
        unit.insert(unit.end(), d.begin() + pos + 7, d.begin() + pos + length);
        packets.push_back(unit);
        pos += length;
    }
    return packets;
}

struct Feed {
    AACSoundDecompressor dec{nullptr};
    SoundFormat sound{};
    std::vector<int16_t> out;

    void Packet(const std::vector<uint8_t>& p, bool reset = false)
    {
        sound.data = p.data();
        sound.dataLength = static_cast<int32_t>(p.size());
        dec.Setup(&sound, reset, true);
    }
    // Feeds every packet, draining the output after each.
    void All(const std::vector<std::vector<uint8_t>>& packets)
    {
        for (const auto& p : packets) {
            Packet(p);
            int16_t buf[2 * 4096];
            int n;
            while ((n = dec.Decompress(buf, 4096)) > 0)
                out.insert(out.end(), buf, buf + 2 * n);
        }
    }
};

// Power of the 1 kHz component of `samples` (stride `stride`) at `rate`,
// fitted over a whole number of cycles from `start`.
double TonePower(const int16_t* samples, int stride, int count, double rate, int start)
{
    const int n = static_cast<int>(rate / 1000.0 * std::floor((count - start) * 1000.0 / rate));
    double c = 0, s = 0;
    for (int i = 0; i < n; ++i) {
        double y = samples[(start + i) * stride];
        double w = 2 * M_PI * 1000.0 * i / rate;
        c += y * std::cos(w);
        s += y * std::sin(w);
    }
    return 2.0 * (c * c + s * s) / n / n;
}

// The strongest spectral line more than 200 Hz away from 1 kHz, in dB
// relative to the 1 kHz line: a Blackman-Harris window (sidelobes below
// -92 dB) over 8192 frames. The encoder's own sidebands of the tone lie
// within 100 Hz of it (ffmpeg's decoding shows them too); images and
// aliases of the resampling lie further out.
double WorstSpur(const std::vector<int16_t>& out, int channel, int start)
{
    const int n = 8192;
    std::vector<std::complex<double>> x(n);
    for (int i = 0; i < n; ++i) {
        double t = 2 * M_PI * i / (n - 1);
        double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        x[i] = w * out[2 * (start + i) + channel];
    }
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * M_PI / len);
        for (int i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (int k = 0; k < len / 2; ++k, w *= step) {
                std::complex<double> a = x[i + k], b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
    const int toneBin = static_cast<int>(std::lround(1000.0 * n / 44100));
    double tone = 0, spur = 0;
    for (int k = 1; k < n / 2; ++k) {
        double p = std::norm(x[k]);
        if (std::abs(k - toneBin) <= 6)
            tone = std::max(tone, p);
        else if (std::abs(k - toneBin) > 37)
            spur = std::max(spur, p);
    }
    return 10 * std::log10(std::max(spur, 1e-30) / tone);
}

// The decoder's own output at the stream's rate (left channel).
std::vector<float> NativeLeft(const std::vector<Packet>& packets, int* rate)
{
    AacDecoder dec;
    AacDecoderOptions options{6, 2, 1, 0};
    dec.SetOptions(&options);
    AacAudioConfig config{};
    config.bytes = packets[0].data() + 1;
    config.byteLength = static_cast<int32_t>(packets[0].size() - 1);
    std::vector<float> left;
    if (dec.SetAudioConfig(&config) != 0)
        return left;
    AacStreamFormat format{2, config.objectType, config.sampleRate, config.channelConfig};
    dec.SetStreamFormat(&format);
    *rate = config.sampleRate;
    for (size_t i = 1; i < packets.size(); ++i) {
        AacInputBuffer in{packets[i].data() + 1, 0, int32_t(packets[i].size() - 1), int32_t(packets[i].size() - 1)};
        AacFrameInfo info{};
        if (dec.ParseFrame(&in, &info) != 0)
            continue;
        std::vector<float> pcm(2 * 2048);
        AacOutputBuffer out{reinterpret_cast<uint8_t*>(pcm.data()), 0, 0, 4 * 2 * 2048};
        AacPcmInfo pinfo{};
        if (dec.DecodeFrame(&out, &pinfo) != 0 || pinfo.channels < 1)
            continue;
        for (int k = 0; k < out.position / 4; k += pinfo.channels)
            left.push_back(pcm[k]);
    }
    return left;
}

class AACSoundDecompressorTest : public ::testing::Test {
protected:
    PlatformGlobals globals; // the resampling filter cache
};

TEST_F(AACSoundDecompressorTest, TonesComeOutAt44100Stereo)
{
    struct Case {
        const char* file;
        int phases; // 0: no filter
    } cases[] = {
        {"tone_48000_2ch.flv", 147},
        {"tone_44100_1ch.flv", 0},
        {"tone_22050_2ch.flv", 4},
        {"tone_8000_1ch.flv", 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto packets = FlvAacPackets(c.file);
        ASSERT_GT(packets.size(), 5u);
        Feed feed;
        feed.All(packets);
        ASSERT_TRUE(feed.dec.Configured());
        if (c.phases) {
            ASSERT_NE(feed.dec.m_pFilter, nullptr);
        }
        EXPECT_EQ(feed.dec.m_pFilter ? feed.dec.m_pFilter->phases : 0, c.phases);
        // The tone keeps the level it has in the decoder's own output.
        int rate = 0;
        std::vector<int16_t> native;
        for (float v : NativeLeft(packets, &rate))
            native.push_back(static_cast<int16_t>(std::lround(v)));
        ASSERT_GT(native.size(), 4000u);
        double reference = TonePower(native.data(), 1, int(native.size()), rate, 1024);
        for (int channel = 0; channel < 2; ++channel) {
            double power = TonePower(feed.out.data() + channel, 2, int(feed.out.size() / 2), 44100, 4096);
            const double level = 10 * std::log10(power / reference);
            const double spur = WorstSpur(feed.out, channel, 2048);
            printf("%s channel %d: tone level %+.3f dB, worst spur %.1f dB\n", c.file, channel, level, spur);
            EXPECT_NEAR(level, 0.0, 0.2) << "channel " << channel;
            // No image or spur of the resampling within 60 dB of the tone.
            EXPECT_LT(spur, -60.0) << "channel " << channel;
        }
    }
}

TEST_F(AACSoundDecompressorTest, PassThroughAt44100LagsThirtyOneFrames)
{
    auto packets = FlvAacPackets("tone_44100_1ch.flv");
    Feed feed;
    feed.All(packets);
    int rate = 0;
    std::vector<float> ref = NativeLeft(packets, &rate);
    EXPECT_EQ(rate, 44100);
    ASSERT_GT(feed.out.size() / 2, 2000u);
    for (size_t n = 0; n < 31; ++n)
        ASSERT_EQ(feed.out[2 * n], 0);
    for (size_t n = 31; n < feed.out.size() / 2; ++n) {
        ASSERT_EQ(feed.out[2 * n], std::lround(ref[n - 31])) << n;
        ASSERT_EQ(feed.out[2 * n + 1], feed.out[2 * n]);
    }
}

TEST_F(AACSoundDecompressorTest, SbrAndParametricStereoStreamsPassThroughAt44100)
{
    // Cores at 22050 Hz: SBR doubles the rate, so no resampling filter; the
    // decoder's own output comes through, 31 frames late. Parametric stereo
    // gives two different channels.
    for (const char* file : {"sbr_plain_22050.aac", "ps_plain_22050.aac"}) {
        SCOPED_TRACE(file);
        auto packets = AdtsAsPackets(file);
        ASSERT_GT(packets.size(), 5u);
        Feed feed;
        feed.All(packets);
        ASSERT_TRUE(feed.dec.Configured());
        EXPECT_EQ(feed.dec.m_pFilter, nullptr);
        int rate = 0;
        std::vector<float> ref = NativeLeft(packets, &rate);
        ASSERT_GT(feed.out.size() / 2, 10000u);
        bool stereo = false;
        for (size_t n = 31; n < feed.out.size() / 2 && n - 31 < ref.size(); ++n) {
            ASSERT_EQ(feed.out[2 * n], std::lround(ref[n - 31])) << n;
            stereo = stereo || feed.out[2 * n + 1] != feed.out[2 * n];
        }
        EXPECT_EQ(stereo, std::strstr(file, "ps_") != nullptr);
    }
}

TEST_F(AACSoundDecompressorTest, HeaderSkipsQueueAndDescription)
{
    auto packets = FlvAacPackets("tone_48000_2ch.flv");
    ASSERT_GT(packets.size(), 20u);
    Feed feed;
    feed.Packet(packets[0]);
    ASSERT_TRUE(feed.dec.Configured());
    char text[128] = "";
    EXPECT_TRUE(feed.dec.Describe(text, sizeof text));
    EXPECT_STREQ(text, "aac_profile=2(AAC LC),aac_samplingRate=48000,aac_channels=2");
    EXPECT_STREQ(AACSoundDecompressor::ObjectTypeName(40), "Reserved 31");
    SoundFormat probe{};
    feed.dec.GetConfig(&probe);
    ASSERT_EQ(probe.dataLength, static_cast<int32_t>(packets[0].size()));
    EXPECT_EQ(memcmp(probe.data, packets[0].data(), packets[0].size()), 0);

    // 17 frames without draining: the 17th (the first writes nothing, so
    // the 18th packet) is refused.
    for (int i = 1; i <= 18; ++i)
        feed.Packet(packets[i]);
    EXPECT_EQ(feed.dec.QueuedChunks(), AACSoundDecompressor::kMaxChunks);

    // The same header again does not reconfigure: the queue stays.
    feed.Packet(packets[0]);
    EXPECT_EQ(feed.dec.QueuedChunks(), AACSoundDecompressor::kMaxChunks);

    // A deferred skip equals decoding and dropping.
    Feed skipped, dropped;
    for (Feed* f : {&skipped, &dropped}) {
        for (int i = 0; i < 12; ++i)
            f->Packet(packets[i]);
    }
    int16_t scratch[2 * 3000], a[2 * 1000], b[2 * 1000];
    EXPECT_EQ(skipped.dec.Decompress(nullptr, 3000), 3000);
    EXPECT_EQ(dropped.dec.Decompress(scratch, 3000), 3000);
    ASSERT_EQ(skipped.dec.Decompress(a, 1000), 1000);
    ASSERT_EQ(dropped.dec.Decompress(b, 1000), 1000);
    EXPECT_EQ(memcmp(a, b, sizeof a), 0);
}

TEST_F(AACSoundDecompressorTest, BadPacketsAreHarmless)
{
    Feed feed;
    const std::vector<uint8_t> frameFirst = {1, 0x21, 0x00, 0x49, 0x90};
    feed.Packet(frameFirst); // a frame before any header is ignored
    EXPECT_EQ(feed.sound.sampleCount, 1);
    // Sampling index 13 (rate 0) passes the decoder's validation; it must
    // never divide or step the resampler.
    const std::vector<uint8_t> zeroRate = {0, 0x16, 0x90};
    feed.Packet(zeroRate);
    const std::vector<uint8_t> junk = {1, 0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 0x21};
    feed.Packet(junk);
    int16_t buf[2 * 64];
    feed.dec.Decompress(buf, 64);
    const std::vector<uint8_t> other = {2, 1, 2, 3};
    feed.Packet(other);
    const std::vector<uint8_t> empty;
    feed.Packet(empty);
    SUCCEED();
}

} // namespace
