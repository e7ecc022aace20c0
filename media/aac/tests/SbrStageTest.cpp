// SBR element decoders and the stage: CRC failures, LFE elements and a
// change of core rate, on silent LC access units with SBR payloads.
#include "media/aac/AacDecoder.h"
#include "media/aac/SbrStage.h"
#include "media/aac/tests/SbrAccessUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

aac::AacSbrPayload Payload(const std::vector<int>& bits, int elementId = 0) {
  aac::AacSbrPayload p{};
  p.elementId = elementId;
  p.type = (bits[0] << 3) | (bits[1] << 2) | (bits[2] << 1) | bits[3];
  const std::vector<std::uint8_t> bytes = aac_test::BitWriter{bits}.Bytes();
  p.count = static_cast<int>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), p.bytes);
  return p;
}

std::vector<float> Sine(double frequency, double rate, int frame) {
  std::vector<float> x(1024);
  for (int n = 0; n < 1024; ++n) {
    x[n] = static_cast<float>(8000.0 * std::sin(2 * std::acos(-1.0) * frequency * (1024.0 * frame + n) / rate));
  }
  return x;
}

TEST(SbrElementDecoder, WrongCrcIsAFrameErrorWithTheSameOutputLength) {
  auto dec = std::make_unique<aac::SbrElementDecoder>(22050);
  std::vector<float> out0(2048), out1(2048);
  float* out[2] = {out0.data(), out1.data()};
  for (int frame = 0; frame < 4; ++frame) {
    const bool bad = frame == 2;
    const aac::AacSbrPayload p =
        Payload(aac_test::SbrPayloadBits(14, aac_test::SbrSingleChannelBits(22050, frame == 0), bad));
    const std::vector<float> core = Sine(1000, 22050, frame);
    const float* in[2] = {core.data(), nullptr};
    EXPECT_EQ(dec->Decode(&p, 1, false, in, out), 1) << frame;
    EXPECT_EQ(dec->Header().frameError, bad) << frame;
    EXPECT_EQ(dec->Header().state, 2) << frame;
  }
}

// Decodes six frames of a sine core through one element decoder in the
// given test mode; the last frame's first output channel.
std::vector<float> DecodeSine(bool pair, int mode) {
  auto dec = std::make_unique<aac::SbrElementDecoder>(22050);
  dec->ForceModeForTest(mode);
  std::vector<float> out0(2048), out1(2048);
  float* out[2] = {out0.data(), out1.data()};
  for (int frame = 0; frame < 6; ++frame) {
    const aac::AacSbrPayload p =
        Payload(aac_test::SbrPayloadBits(13, aac_test::SbrFrameBits(22050, frame == 0, pair)), pair ? 1 : 0);
    const std::vector<float> core = Sine(1500, 22050, frame);
    const float* in[2] = {core.data(), pair ? core.data() : nullptr};
    EXPECT_EQ(dec->Decode(&p, pair ? 2 : 1, false, in, out), pair ? 2 : 1);
    EXPECT_FALSE(dec->Header().frameError);
    if (pair) {
      EXPECT_EQ(out0, out1);  // two channels of the same data
    }
  }
  return out0;
}

TEST(SbrElementDecoder, ChannelPairsRunInTheLowPowerModeSingleChannelsInTheComplexOne) {
  const std::vector<float> pair = DecodeSine(true, 0);
  EXPECT_EQ(pair, DecodeSine(true, 2));
  EXPECT_NE(pair, DecodeSine(true, 1));
  const std::vector<float> single = DecodeSine(false, 0);
  EXPECT_EQ(single, DecodeSine(false, 1));
  EXPECT_EQ(single, DecodeSine(true, 1));
  // Both modes shape the high band to the same envelope; the noise floor
  // differs sample by sample (the real mode takes the real part of the
  // noise table) but not in level.
  double complexEnergy = 0.0, realEnergy = 0.0;
  for (int n = 0; n < 2048; ++n) {
    complexEnergy += double(single[n]) * single[n];
    realEnergy += double(pair[n]) * pair[n];
  }
  EXPECT_NEAR(10 * std::log10(realEnergy / complexEnergy), 0.0, 0.5);
}

TEST(AacSbrStage, LfeIsUpsampledWithoutSbrBands) {
  aac::AacSbrStage stage(22050, 2);
  const aac::AacSbrPayload sce = Payload(aac_test::SbrPayloadBits(13, aac_test::SbrSingleChannelBits(22050, true)));
  aac::AacSbrPayload none{};
  none.elementId = -1;
  // A silent core: the SBR element adds its noise floor above the core
  // band, the LFE (no SBR bands) stays silent.
  const std::vector<float> silence(1024, 0.0f);
  for (int frame = 0; frame < 4; ++frame) {
    stage.Reset();
    EXPECT_EQ(stage.ProcessElement(&sce, silence.data(), nullptr, false), 0);
    EXPECT_EQ(stage.ProcessElement(&none, silence.data(), nullptr, true), 0);
    // The LFE runs from the first frame, on its own element decoder.
    ASSERT_EQ(stage.OutputChannels(), 2) << frame;
  }
  double sbr = 0.0, lfe = 0.0;
  for (int n = 0; n < 2048; ++n) {
    sbr += stage.Output(0)[n] * stage.Output(0)[n];
    lfe += stage.Output(1)[n] * stage.Output(1)[n];
  }
  EXPECT_GT(sbr, 0.0);
  EXPECT_EQ(lfe, 0.0);
}

TEST(AacSbrStage, CoreRateChangeRestartsTheElementDecoders) {
  std::vector<std::uint8_t> stream;
  // 22050 Hz: a header in the first payload only; then 24000 Hz: the new
  // stage's decoders start over, so their first frame without a header
  // writes nothing, and they run on the default header until frame 6's.
  for (int frame = 0; frame < 8; ++frame) {
    const int index = frame < 3 ? 7 : 6;
    const int rate = frame < 3 ? 22050 : 24000;
    const std::vector<std::uint8_t> unit =
        aac_test::SilentAccessUnit(false, 13, aac_test::SbrSingleChannelBits(rate, frame == 0 || frame == 6));
    const std::vector<std::uint8_t> adts = aac_test::AdtsFrame(index, 1, unit);
    stream.insert(stream.end(), adts.begin(), adts.end());
  }
  const std::vector<std::pair<int, int>> want = {{0, 0}, {1, 979}, {1, 2048}, {0, 0},
                                                 {1, 2048}, {1, 2048}, {1, 2048}, {1, 2048}};
  EXPECT_EQ(aac_test::DecodeFrameShapes(stream), want);
}

}  // namespace
