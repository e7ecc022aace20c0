// The decoder's interface, configuration parsing, framing policies and the
// safety cases; sample accuracy against the oracles is aac_oracle_test.py.
#include "media/aac/AacBitReader.h"
#include "media/aac/AacDecoder.h"
#include "media/aac/tests/SbrAccessUnit.h"
#include "media/aac/AacSpectral.h"
#include "media/aac/generated/AacTables.h"
#include "media/aac/tests/AacTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class BitWriter {
public:
  void Put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (m_bit == 0) {
        bytes.push_back(0);
      }
      bytes.back() |= ((value >> i) & 1) << (7 - m_bit);
      m_bit = (m_bit + 1) & 7;
    }
  }
  std::vector<std::uint8_t> bytes;

private:
  int m_bit = 0;
};

using aac_test::AdtsHeader;

std::vector<std::uint8_t> ReadCorpus(const char* name) {
  return ReadWholeFile((std::string(AAC_CORPUS_DIR) + "/" + name).c_str());
}

struct Decoded {
  std::vector<float> pcm;
  int frames = 0;
  int errors = 0;
};

Decoded DecodeAll(const std::vector<std::uint8_t>& data, AacDecoderOptions options = {0, 6, 1, 0}) {
  Decoded result;
  AacDecoder dec;
  dec.SetOptions(&options);
  AacInputBuffer in{data.data(), 0, std::int32_t(data.size()), std::int32_t(data.size())};
  std::vector<std::uint8_t> out(6 * 4 * 2048);
  while (in.position < in.end) {
    std::int32_t before = in.position;
    AacFrameInfo info{};
    int r = dec.ParseFrame(&in, &info);
    if (r == 0) {
      AacOutputBuffer ob{out.data(), 0, 0, std::int32_t(out.size())};
      AacPcmInfo pcm{};
      r = dec.DecodeFrame(&ob, &pcm);
      const float* f = reinterpret_cast<const float*>(out.data());
      result.pcm.insert(result.pcm.end(), f, f + ob.position / 4);
      ++result.frames;
    }
    result.errors += r < 0;
    if (in.position == before) {
      break;
    }
  }
  return result;
}

TEST(AacBitReader, OverrunYieldsOnesAndRestoreClearsIt) {
  const std::uint8_t one[1] = {0x5A};
  aac::AacBitReader r;
  ASSERT_EQ(r.Bind(one, 1), 0);
  r.Mark();
  EXPECT_EQ(r.ReadBits(8), 0x5Au);
  EXPECT_FALSE(r.Overrun());
  EXPECT_EQ(r.ReadBits(8), 0xFFu);
  EXPECT_TRUE(r.Overrun());
  r.Restore();
  EXPECT_FALSE(r.Overrun());
  EXPECT_EQ(r.BitsConsumed(), 0);
  EXPECT_EQ(r.Bind(nullptr, 1), -2);
}

TEST(AacBitReader, SkipsClampAtTheEnd) {
  const std::uint8_t bytes[4] = {};
  aac::AacBitReader r;
  r.Bind(bytes, 4);
  r.ReadBits(3);
  EXPECT_EQ(r.SkipBits(19), 19);
  EXPECT_EQ(r.BitsConsumed(), 2 * 8 + 6);
  EXPECT_FALSE(r.Overrun());
  EXPECT_EQ(r.SkipBits(100), 10);
  EXPECT_TRUE(r.Overrun());
  EXPECT_EQ(r.BitsLeft(), 0);
}

TEST(AacBitReader, CrcOfKnownBits) {
  // CRC-16 0x8005 from 0xFFFF over the bytes "123456789", fed MSB first.
  const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  aac::AacBitReader r;
  r.Bind(text, 9);
  r.CrcReset();
  r.CrcStart(0);
  r.ReadBits(32);
  r.ReadBits(32);
  r.ReadBits(8);
  r.CrcFinish();
  EXPECT_EQ(r.CrcValue(), 0xAEE7);  // the CRC-16/CMS check value
}

struct ConfigCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  int check;
  int objectType, sampleRate, channels, sbrPresent, extensionType, extensionRate;
};

TEST(AacDecoder, AudioSpecificConfigCases) {
  const ConfigCase cases[] = {
      {"LC 44.1 kHz stereo as ffmpeg writes it", {0x12, 0x10}, 0, 2, 44100, 2, -1, 0, 44100},
      {"Main 48 kHz mono", {0x09, 0x88}, 0, 1, 48000, 1, -1, 0, 48000},
      {"ADTS header as configuration", AdtsHeader(100, 3, 2), 0, 2, 48000, 2, -1, 2, 48000},
      // object type 2, index 15, rate 0x00AC44 = 44100, channels 1
      {"explicit 24-bit rate", {0x17, 0x80, 0x56, 0x22, 0x08}, 0, 2, 44100, 1, -1, 0, 44100},
      // object type 5, index 6 (24 kHz), channels 2, extension index 3 (48 kHz), core type 2
      {"SBR signalled explicitly", {0x2B, 0x11, 0x88, 0x00}, 0, 2, 24000, 2, 1, 5, 48000},
      // LC 24 kHz stereo, then sync 0x2B7, type 5, sbrPresentFlag 1, index 3
      {"SBR signalled backward-compatibly", {0x13, 0x10, 0x56, 0xE5, 0x98}, 0, 2, 24000, 2, 1, 5, 48000},
      {"index 13 gives rate 0", {0x16, 0x90}, 0, 2, 0, 2, -1, 0, 0},
      {"SSR parses, then is rejected", {0x1A, 0x10}, -4, 3, 44100, 2, -1, 0, 44100},
      {"LTP parses, then is rejected", {0x22, 0x10}, -4, 4, 44100, 2, -1, 0, 44100},
      {"object type 8 is rejected", {0x42, 0x10}, -4, 8, 44100, 2, -1, 0, 44100},
  };
  AacDecoder dec;
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    AacAudioConfig config{};
    config.bytes = c.bytes.data();
    config.byteLength = std::int32_t(c.bytes.size());
    EXPECT_EQ(dec.CheckAudioConfig(&config), c.check);
    EXPECT_EQ(config.objectType, c.objectType);
    EXPECT_EQ(config.sampleRate, c.sampleRate);
    EXPECT_EQ(config.channelConfig, c.channels);
    if (c.objectType != 8) {
      EXPECT_EQ(config.sbrPresent, c.sbrPresent);
      EXPECT_EQ(config.extensionObjectType, c.extensionType);
      EXPECT_EQ(config.extensionSampleRate, c.extensionRate);
    }
  }
}

TEST(AacDecoder, ProgramConfigInsideTheConfiguration) {
  // LC 48 kHz, channel configuration 0, then a PCE: one front SCE, one front
  // CPE, one back CPE, one LFE: 4 elements.
  BitWriter w;
  w.Put(2, 5);
  w.Put(3, 4);
  w.Put(0, 4);
  w.Put(0, 3);  // GASpecificConfig flags
  w.Put(0, 4);  // tag
  w.Put(1, 2);  // object type
  w.Put(3, 4);  // sampling index
  w.Put(2, 4);  // front
  w.Put(0, 4);  // side
  w.Put(1, 4);  // back
  w.Put(1, 2);  // LFE
  w.Put(0, 3);
  w.Put(0, 4);
  w.Put(0, 3);  // no mixdowns
  w.Put(0, 5);  // front SCE
  w.Put(0x10, 5);  // front CPE
  w.Put(0x10, 5);  // back CPE
  w.Put(0, 4);  // LFE tag
  std::vector<std::uint8_t> bytes = w.bytes;  // zero bits up to the byte boundary
  bytes.push_back(0);  // comment_field_bytes
  AacDecoder dec;
  AacAudioConfig config{};
  config.bytes = bytes.data();
  config.byteLength = std::int32_t(bytes.size());
  EXPECT_EQ(dec.CheckAudioConfig(&config), 0);
  EXPECT_EQ(config.channelConfig, 4);
  EXPECT_EQ(config.parsed, kAacConfigParsed);
}

TEST(AacDecoder, ParsedRecordIsOnlyValidated) {
  AacDecoder dec;
  AacAudioConfig config{};
  config.parsed = kAacConfigParsed;
  config.objectType = 2;
  config.sampleRate = 44100;
  config.channelConfig = 65;
  EXPECT_EQ(dec.CheckAudioConfig(&config), -4);
  config.channelConfig = 2;
  EXPECT_EQ(dec.SetAudioConfig(&config), 0);
  AacAudioConfig stored{};
  dec.GetAudioConfig(&stored);
  EXPECT_EQ(stored.sampleRate, 44100);
  EXPECT_EQ(dec.CheckAudioConfig(nullptr), -2);
}

TEST(AacDecoder, OptionsAndSizes) {
  AacDecoder dec;
  std::int32_t size = -1;
  dec.GetOutputBufferSize(&size);
  EXPECT_EQ(size, 0);
  AacDecoderOptions bad{8, 2, 1, 0};
  EXPECT_EQ(dec.SetOptions(&bad), -4);
  AacDecoderOptions odd{0, -5, 7, 0};
  EXPECT_EQ(dec.SetOptions(&odd), 0);
  AacDecoderOptions got{};
  dec.GetOptions(&got);
  EXPECT_EQ(got.outputChannelLimit, 0);
  EXPECT_EQ(got.sbrEnable, 1);
  AacDecoderOptions glue{6, 2, 1, 0};
  EXPECT_EQ(dec.SetOptions(&glue), 0);
  dec.GetOutputBufferSize(&size);
  EXPECT_EQ(size, 16384);
  AacStreamFormat format{3, 2, 44100, 2};
  EXPECT_EQ(dec.SetStreamFormat(&format), -4);
  std::int32_t features[24];
  AacDecoder::GetFeatureTable(features);
  EXPECT_EQ(features[1] + features[6] + features[12] + features[15], 4);
  EXPECT_EQ(features[0] + features[2], 0);
}

TEST(AacDecoder, RawBlockErrorsAndConcealment) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;
    int expected;
  };
  const Case cases[] = {
      {"only an end element", {0xE0, 0, 0, 0}, -5},
      {"coupling channel element", {0x40, 0, 0, 0}, -4},
      // SCE, tag 0, global gain 0, ics_reserved_bit 1
      {"reserved bit", {0x00, 0x01, 0x00, 0x00}, -5},
      // CPE, common window, long, max_sfb 0, no prediction, ms_mask_present 3
      {"ms_mask_present 3", {0x21, 0x00, 0x18, 0x00}, -5},
      // SCE, gain 0, long window, max_sfb 63 (above 49 bands at 44.1 kHz)
      {"max_sfb above the band count", {0x00, 0x00, 0x1F, 0x80, 0x00}, -5},
      // SCE, gain 100, long window, max_sfb 1, a section of codebook 12
      {"codebook 12", {0x00, 0xC8, 0x00, 0xB0, 0x20, 0x00, 0x00}, -5},
      {"intensity codebook in a single channel", {0x00, 0xC8, 0x00, 0xBC, 0x20, 0x00, 0x00}, -5},
      {"gain control", {0x00, 0xC8, 0x00, 0x08, 0x00, 0x00}, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int conceal = 0; conceal < 2; ++conceal) {
      AacDecoder dec;
      AacDecoderOptions options{0, 2, 1, conceal};
      dec.SetOptions(&options);
      AacStreamFormat format{2, 2, 44100, 2};
      ASSERT_EQ(dec.SetStreamFormat(&format), 0);
      AacInputBuffer in{c.block.data(), 0, std::int32_t(c.block.size()), std::int32_t(c.block.size())};
      AacFrameInfo info{};
      int r = dec.ParseFrame(&in, &info);
      if (!conceal) {
        EXPECT_EQ(r, c.expected);
        continue;
      }
      ASSERT_EQ(r, 0);
      std::vector<float> pcm(2048, 1.0f);
      AacOutputBuffer out{reinterpret_cast<std::uint8_t*>(pcm.data()), 0, 0, 8192};
      AacPcmInfo pinfo{};
      ASSERT_EQ(dec.DecodeFrame(&out, &pinfo), 0);
      EXPECT_EQ(pinfo.channels, 2);
      EXPECT_EQ(out.position, 8192);
      for (float v : pcm) {
        ASSERT_EQ(v, 0.0f);
      }
    }
  }
}

TEST(AacDecoder, AdtsFramingPolicies) {
  AacDecoder dec;
  AacDecoderOptions options{0, 2, 1, 0};
  dec.SetOptions(&options);
  AacFrameInfo info{};

  // No header in the search window: the searched bytes are consumed.
  std::vector<std::uint8_t> junk(64, 0x55);
  AacInputBuffer in{junk.data(), 0, 64, 64};
  EXPECT_EQ(dec.ParseFrame(&in, &info), 1);
  EXPECT_EQ(in.position, 64 - 9);

  // A frame longer than the data present: nothing consumed.
  std::vector<std::uint8_t> partial = AdtsHeader(200);
  partial.resize(50);
  in = {partial.data(), 0, 50, 50};
  EXPECT_EQ(dec.ParseFrame(&in, &info), 1);
  EXPECT_EQ(in.position, 0);

  // Several raw data blocks in one frame: skipped whole as corrupt.
  std::vector<std::uint8_t> multi = AdtsHeader(40, 4, 2, 1);
  multi.resize(40, 0);
  std::vector<std::uint8_t> two = multi;
  two.insert(two.end(), multi.begin(), multi.end());
  in = {two.data(), 0, 80, 80};
  EXPECT_EQ(dec.ParseFrame(&in, &info), -5);
  EXPECT_EQ(in.position, 40);
}

TEST(AacDecoder, TooManyChannelsIsSkippedNotStalled) {
  // 33 channel pairs (66 channels) in one ADTS frame of a 1-channel stream.
  BitWriter w;
  for (int i = 0; i < 33; ++i) {
    w.Put(1, 3);   // CPE
    w.Put(0, 4);   // tag
    w.Put(1, 1);   // common window
    w.Put(0, 1);   // reserved
    w.Put(0, 3);   // only long, sine
    w.Put(0, 6);   // max_sfb 0
    w.Put(0, 1);   // no prediction
    w.Put(0, 2);   // no M/S
    for (int c = 0; c < 2; ++c) {
      w.Put(100, 8);  // global gain
      w.Put(0, 3);    // no pulse, TNS, gain control
    }
  }
  w.Put(7, 3);
  std::vector<std::uint8_t> frame = AdtsHeader(int(7 + w.bytes.size()));
  frame.insert(frame.end(), w.bytes.begin(), w.bytes.end());
  std::vector<std::uint8_t> stream = frame;
  stream.insert(stream.end(), frame.begin(), frame.end());
  Decoded d = DecodeAll(stream);
  EXPECT_EQ(d.errors, 2);
  EXPECT_EQ(d.frames, 0);
}

TEST(AacDecoder, AdtsAndRawGiveTheSameSamplesAcrossThreads) {
  std::vector<std::uint8_t> data = ReadCorpus("lc_pns.aac");
  ASSERT_FALSE(data.empty());
  Decoded single = DecodeAll(data);
  ASSERT_GT(single.frames, 10);
  EXPECT_EQ(single.errors, 0);
  // Two decoders on two threads: shared tables are built once, and each
  // decoder's noise sequence is its own, so both match the lone decoder.
  Decoded a, b;
  std::thread ta([&] { a = DecodeAll(data); });
  std::thread tb([&] { b = DecodeAll(data); });
  ta.join();
  tb.join();
  EXPECT_EQ(a.pcm, single.pcm);
  EXPECT_EQ(b.pcm, single.pcm);
}

TEST(AacDecoder, FirstFrameWritesNothingAndOutputIsCutAtCapacity) {
  std::vector<std::uint8_t> data = ReadCorpus("lc_44100.aac");
  ASSERT_FALSE(data.empty());
  AacDecoder dec;
  AacDecoderOptions options{0, 2, 1, 0};
  dec.SetOptions(&options);
  AacInputBuffer in{data.data(), 0, std::int32_t(data.size()), std::int32_t(data.size())};
  std::vector<std::uint8_t> out(8192);
  for (int frame = 0; frame < 2; ++frame) {
    AacFrameInfo info{};
    ASSERT_EQ(dec.ParseFrame(&in, &info), 0);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    AacOutputBuffer ob{out.data(), 0, 0, frame == 0 ? 8192 : 4096};
    AacPcmInfo pcm{};
    ASSERT_EQ(dec.DecodeFrame(&ob, &pcm), 0);
    EXPECT_EQ(pcm.bytes, 8192);
    EXPECT_EQ(ob.position, frame == 0 ? 0 : 4096);
  }
}

// A long window of `maxSfb` bands at sampling index `sf`.
void LongWindow(aac::AacChannelStream& ch, int maxSfb, int sf = 4) {
  ch.ics.windowSequence = aac::kOnlyLong;
  ch.ics.numGroups = 1;
  ch.ics.groupLength[0] = 1;
  ch.ics.maxSfb = maxSfb;
  ch.ics.numSwb = aac_tables::num_swb_long[sf];
  ch.ics.swbOffset = aac_tables::swb_offset_long + aac_tables::swb_offset_long_rows[sf];
}

TEST(AacSpectral, DequantisationCoversEscapePlusPulse) {
  static aac::AacChannelStream ch{};
  LongWindow(ch, 1);
  ch.ics.codebook[0][0] = 11;
  ch.ics.value[0][0] = 100;
  ch.quant[0] = -3;
  ch.quant[1] = 8191 + 15;
  aac::AacDequantise(ch);
  EXPECT_FLOAT_EQ(ch.spectrum[0], -4.3267487f);
  EXPECT_FLOAT_EQ(ch.spectrum[1], float(std::pow(8206.0, 4.0 / 3.0)));
}

TEST(AacSpectral, PredictorStaysFiniteThroughLongSilence) {
  // Every rate's prediction band limit stays inside the 672 predictors.
  for (int sf = 0; sf < 12; ++sf) {
    int row = aac_tables::swb_offset_long_rows[sf];
    EXPECT_LE(aac_tables::swb_offset_long[row + aac_tables::pred_sfb_max[sf]], aac::kPredictors) << sf;
  }
  static aac::AacChannelStream ch{};
  static aac::AacPredictionStore store{};
  ch.prediction = &store;
  LongWindow(ch, 40, 3);
  store.bandLimit = 40;
  store.dataPresent = true;
  std::memset(store.used, 1, sizeof store.used);
  std::uint32_t seed = 1;
  // Signal, then about 30 s of digital silence at 48 kHz, then signal.
  for (int frame = 0; frame < 1500; ++frame) {
    bool silent = frame >= 20 && frame < 1420;
    for (int k = 0; k < 1024; ++k) {
      seed = seed * 1664525u + 1013904223u;
      ch.spectrum[k] = silent ? 0.0f : float(int(seed >> 20) - 2048);
    }
    aac::AacPredict(ch);
    for (int k = 0; k < 1024; ++k) {
      ASSERT_TRUE(std::isfinite(ch.spectrum[k])) << "frame " << frame << " coefficient " << k;
    }
  }
  for (const auto& s : store.state) {
    for (float v : s) {
      ASSERT_TRUE(std::isfinite(v));
    }
  }
}

TEST(AacSpectral, IntensityAndNoiseEnergyClamp) {
  static aac::AacChannelStream left{}, right{};
  static aac::AacJointStereo joint{};
  left.joint = &joint;
  LongWindow(left, 1);
  LongWindow(right, 1);
  right.ics.codebook[0][0] = aac::kIntensityInPhase;
  right.ics.value[0][0] = 4;
  left.spectrum[0] = 10.0f;
  aac::AacIntensity(left, right);
  EXPECT_FLOAT_EQ(right.spectrum[0], 5.0f);

  // Energies beyond the table are clamped to 0..255.
  aac::AacNoise a, b;
  left.ics.codebook[0][0] = aac::kNoiseCodebook;
  left.ics.value[0][0] = -5;
  aac::AacNoiseSubstitution(left, a);
  float low = left.spectrum[0];
  left.ics.value[0][0] = 0;
  aac::AacNoiseSubstitution(left, b);
  EXPECT_EQ(low, left.spectrum[0]);
  EXPECT_TRUE(std::isfinite(low));
}

}  // namespace
