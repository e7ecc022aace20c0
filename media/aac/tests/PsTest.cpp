// Parametric stereo: the mixed-radix FFT, the hybrid filter bank, parameter
// decoding and the mixing.
#include "media/aac/MixedRadixFft.h"
#include "media/aac/PsHybridBank.h"
#include "media/aac/PsState.h"
#include "media/aac/generated/PsTables.h"
#include "media/aac/tests/AacTestFiles.h"
#include "media/aac/tests/SbrAccessUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(MixedRadixFft, MatchesTheDefinitionForBothSigns) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const double pi = std::acos(-1.0);
  for (int n : {8, 2, 3, 12, 30, 49, 23}) {
    for (int sign : {1, -1}) {
      std::vector<float> re(n), im(n);
      for (int i = 0; i < n; ++i) {
        re[i] = u(rng);
        im[i] = u(rng);
      }
      std::vector<std::complex<double>> want(n);
      for (int k = 0; k < n; ++k) {
        for (int m = 0; m < n; ++m) {
          want[k] += std::complex<double>(re[m], im[m]) * std::polar(1.0, sign * 2 * pi * m * k / n);
        }
      }
      ASSERT_EQ(aac::MixedRadixFft(re.data(), im.data(), n, n, n, sign), 1) << n;
      for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(re[k], want[k].real(), 2e-5 * n) << n << " " << k;
        EXPECT_NEAR(im[k], want[k].imag(), 2e-5 * n) << n << " " << k;
      }
    }
  }
}

TEST(MixedRadixFft, ImpulseRoundTripAndRefusals) {
  float data[16] = {};
  data[2] = 1.0f;  // impulse at position 1, interleaved
  ASSERT_EQ(aac::MixedRadixFftInterleaved(data, 8, 1), 1);
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(data[2 * k], std::cos(2 * std::acos(-1.0) * k / 8), 1e-6);
    EXPECT_NEAR(data[2 * k + 1], std::sin(2 * std::acos(-1.0) * k / 8), 1e-6);
  }
  ASSERT_EQ(aac::MixedRadixFftInterleaved(data, 8, -1), 1);
  EXPECT_NEAR(data[2], 8.0f, 1e-5);  // n times the input: no scaling
  EXPECT_NEAR(data[0], 0.0f, 1e-5);
  float re[29] = {1.0f}, im[29] = {};
  EXPECT_EQ(aac::MixedRadixFft(re, im, 1, 1, 1, 1), 0);
  EXPECT_EQ(re[0], 1.0f);
  EXPECT_EQ(aac::MixedRadixFft(re, im, 29, 29, 29, 1), 0);  // a prime above 23
  EXPECT_EQ(re[0], 1.0f);
}

// QMF rows (slots) of a few bands, with the row pointer arrays the bank
// and the slot processing take.
template <int kRows, int kBands>
struct Rows {
  float re[kRows][kBands] = {}, im[kRows][kBands] = {};
  float* reRows[kRows];
  float* imRows[kRows];
  Rows() {
    for (int i = 0; i < kRows; ++i) {
      reRows[i] = re[i];
      imRows[i] = im[i];
    }
  }
};
using HybridRows = Rows<64, 3>;
// One slot and the six after it.
using SlotRows = Rows<7, 64>;

TEST(PsHybridBank, ImpulseCentreTapAndSynthesisUndoesAnalysis) {
  static constexpr int kResolutions[3] = {8, 2, 2};
  aac::PsHybridBank bank;
  ASSERT_EQ(bank.Create(3, kResolutions), 0);
  HybridRows rows;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
  for (int s = 0; s < 64; ++s) {
    for (int b = 0; b < 3; ++b) {
      rows.re[s][b] = u(rng);
      rows.im[s][b] = u(rng);
    }
  }
  rows.re[20][1] = 1.0f;  // impulse in band 1
  rows.im[20][1] = 0.0f;
  for (int s = 0; s + 6 < 64; ++s) {
    float hr[10], hi[10], qr[3], qi[3];
    bank.Analysis(rows.reRows + s, rows.imRows + s, hr, hi);
    bank.Synthesis(hr, hi, qr, qi);
    if (s < 6) {
      continue;  // the centre tap reaches rows fed from slot 6 on
    }
    // Each split band sums back to its sample, to rounding.
    EXPECT_NEAR(qr[1], rows.re[s][1], 1e-4f) << s;
    EXPECT_NEAR(qi[2], rows.im[s][2], 1e-4f) << s;
    EXPECT_NEAR(qr[0], rows.re[s][0], 1e-3f) << s;
    EXPECT_NEAR(qi[0], rows.im[s][0], 1e-3f) << s;
  }
  aac::PsHybridBank impulse;
  ASSERT_EQ(impulse.Create(3, kResolutions), 0);
  HybridRows one;
  one.re[20][1] = 1.0f;
  for (int s = 0; s + 6 < 64; ++s) {
    float hr[10], hi[10];
    impulse.Analysis(one.reRows + s, one.imRows + s, hr, hi);
    if (s == 20) {
      EXPECT_EQ(hr[6], 0.5f);
      EXPECT_EQ(hr[7], 0.5f);
    } else if (s < 14 || s > 26) {
      EXPECT_EQ(hr[6], 0.0f) << s;
    }
  }
  const int bad[3] = {8, 3, 2};
  EXPECT_EQ(impulse.Create(3, bad), 1);
  EXPECT_FALSE(impulse.Valid());
  const int tooMany[3] = {8, 8, 2};  // more hybrid bands than the buffers hold
  EXPECT_EQ(impulse.Create(3, tooMany), 1);
}

// A ps_data block as bits.
struct PsBits {
  std::vector<std::uint8_t> bytes;
  int bits = 0;
  void Put(unsigned v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bits % 8 == 0) {
        bytes.push_back(0);
      }
      bytes.back() |= static_cast<std::uint8_t>(((v >> i) & 1) << (7 - bits % 8));
      ++bits;
    }
  }
  void Code(const codec_tables::HuffmanCode* table, int offset, int delta) {
    Put(table[delta + offset].code, table[delta + offset].length);
  }
};

int Parse(aac::PsState& ps, PsBits& w) {
  aac::AacBitReader r;
  r.Bind(w.bytes.data(), static_cast<std::int32_t>(w.bytes.size()));
  const int used = aac::PsParseData(ps, r, w.bits);
  aac::PsDecodeParameters(ps);
  return used;
}

// Header with 20-band IID (fine or coarse) and ICC; one class and envelopes.
void Header(PsBits& w, int iidModeField, int iccModeField) {
  w.Put(1, 1);
  w.Put(1, 1);
  w.Put(static_cast<unsigned>(iidModeField), 3);
  w.Put(1, 1);
  w.Put(static_cast<unsigned>(iccModeField), 3);
  w.Put(0, 1);
}

void Envelope(PsBits& w, const codec_tables::HuffmanCode* table, int offset, int first, int rest) {
  w.Put(0, 1);  // frequency-coded
  w.Code(table, offset, first);
  for (int b = 1; b < 20; ++b) {
    w.Code(table, offset, rest);
  }
}

TEST(PsParameters, BordersClampsAndRepeats) {
  using namespace ps_tables;
  aac::PsState ps;
  aac::PsState::Init(ps, 32);
  // Class 0, four envelopes; IID deltas summing past the coarse limit.
  PsBits w;
  Header(w, 1, 1);
  w.Put(0, 1);
  w.Put(3, 2);
  for (int e = 0; e < 4; ++e) {
    Envelope(w, ps_huffman_iid_df_default, 14, 5, 4);
  }
  for (int e = 0; e < 4; ++e) {
    Envelope(w, ps_huffman_icc_df, 7, -3, 1);
  }
  EXPECT_EQ(Parse(ps, w), w.bits);
  EXPECT_EQ(ps.numEnv, 4);
  EXPECT_EQ(std::vector<int>(ps.border, ps.border + 5), (std::vector<int>{0, 8, 16, 24, 32}));
  EXPECT_EQ(ps.iid[3][0], 5);
  EXPECT_EQ(ps.iid[3][1], 7);  // 9 clamped to 7
  EXPECT_EQ(ps.icc[3][0], 0);  // below 0
  EXPECT_EQ(ps.icc[3][5], 5);

  // Class 1, borders {5, 9}: a third envelope repeats the second to slot 32.
  PsBits c;
  c.Put(0, 1);
  c.Put(1, 1);
  c.Put(1, 2);
  c.Put(4, 5);
  c.Put(8, 5);
  for (int e = 0; e < 2; ++e) {
    Envelope(c, ps_huffman_iid_df_default, 14, e, 0);
  }
  for (int e = 0; e < 2; ++e) {
    Envelope(c, ps_huffman_icc_df, 7, 2, 0);
  }
  Parse(ps, c);
  EXPECT_EQ(ps.numEnv, 3);
  EXPECT_EQ(std::vector<int>(ps.border, ps.border + 4), (std::vector<int>{0, 5, 9, 32}));
  EXPECT_EQ(ps.iid[2][10], 1);

  // Class 1 with both borders at 32: the first is lowered to 31.
  PsBits d;
  d.Put(0, 1);
  d.Put(1, 1);
  d.Put(1, 2);
  d.Put(31, 5);
  d.Put(31, 5);
  for (int e = 0; e < 2; ++e) {
    Envelope(d, ps_huffman_iid_df_default, 14, 0, 0);
  }
  for (int e = 0; e < 2; ++e) {
    Envelope(d, ps_huffman_icc_df, 7, 0, 0);
  }
  Parse(ps, d);
  EXPECT_EQ(std::vector<int>(ps.border, ps.border + 3), (std::vector<int>{0, 31, 32}));

  // A reserved IID mode (7): the block is consumed, the last parameters
  // stay as one envelope over the frame.
  const int before = ps.iid[1][0];
  PsBits e;
  Header(e, 7, 0);
  e.Put(0, 1);
  e.Put(1, 2);
  e.Put(0xABC, 12);
  EXPECT_EQ(Parse(ps, e), e.bits);
  EXPECT_EQ(ps.numEnv, 1);
  EXPECT_EQ(std::vector<int>(ps.border, ps.border + 2), (std::vector<int>{0, 32}));
  EXPECT_EQ(ps.iid[0][0], before);
}

// h11, h12, h21, h22 of group `g` after a mixing set-up of one envelope
// over the whole frame.
std::vector<float> Mix(aac::PsState& ps, int g) {
  aac::PsComputeMixing(ps, 0, 64);
  return {ps.target[0][g], ps.target[1][g], ps.target[2][g], ps.target[3][g]};
}

TEST(PsMixing, CoefficientsAndIndicesClampedAtUse) {
  aac::PsState ps;
  aac::PsState::Init(ps, 32);
  ps.numEnv = 1;
  ps.border[1] = 32;
  // IID 0, ICC 0: both channels are the mono signal.
  std::vector<float> h = Mix(ps, 12);
  EXPECT_FLOAT_EQ(h[0], 1.0f);
  EXPECT_FLOAT_EQ(h[1], 1.0f);
  EXPECT_NEAR(h[2], 0.0f, 1e-7);
  EXPECT_NEAR(h[3], 0.0f, 1e-7);
  // ICC 7 (rho = -1): D enters the two channels with opposite signs.
  ps.icc[0][10] = 7;
  h = Mix(ps, 12);
  EXPECT_NEAR(h[2], -h[3], 1e-6);
  EXPECT_GT(std::fabs(h[2]), 0.7f);
  // Fine values (up to 15) carried into a coarse frame are clamped to the
  // coarse table: the same mix as index 7.
  ps.iidFine = 0;
  ps.icc[0][10] = 0;
  ps.iid[0][10] = 15;
  const std::vector<float> clamped = Mix(ps, 12);
  ps.iid[0][10] = 7;
  EXPECT_EQ(Mix(ps, 12), clamped);
  ps.iid[0][10] = -40;
  ps.icc[0][10] = 99;
  const std::vector<float> low = Mix(ps, 12);
  ps.iid[0][10] = -7;
  ps.icc[0][10] = 7;
  EXPECT_EQ(Mix(ps, 12), low);
}

TEST(PsMixing, IdentityBeforeTheFirstEnvelope) {
  aac::PsState ps;
  aac::PsState::Init(ps, 32);
  ps.usb = 64;
  static SlotRows rows;
  auto& re = rows.re;
  auto& im = rows.im;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-100.0f, 100.0f);
  for (int slot = 0; slot < 20; ++slot) {
    for (int i = 0; i < 7; ++i) {
      for (int k = 0; k < 64; ++k) {
        re[i][k] = u(rng);
        im[i][k] = u(rng);
      }
    }
    const float x10 = re[0][10], x40 = re[0][40];
    float rightRe[64] = {}, rightIm[64] = {};
    aac::PsProcessSlot(ps, rows.reRows, rows.imRows, rightRe, rightIm);
    // The identity targets: left = right = X above the hybrid bands.
    EXPECT_EQ(re[0][10], x10);
    EXPECT_EQ(rightRe[10], x10);
    EXPECT_EQ(rightRe[40], x40);
  }
}

TEST(PsMixing, RaisingUsbClearsTheNewBandsDelayLines) {
  aac::PsState ps;
  aac::PsState::Init(ps, 32);
  ps.numEnv = 1;
  ps.border[1] = 32;
  for (int b = 0; b < 34; ++b) {
    ps.icc[0][b] = 7;  // IID 0, ICC 7: right = -D
  }
  static SlotRows rows;
  for (auto& row : rows.re) {
    std::fill(row, row + 64, 100.0f);  // steady: no transient attenuation
  }
  for (auto& row : rows.im) {
    std::fill(row, row + 64, 100.0f);
  }
  float rightRe[64], rightIm[64];
  auto slots = [&](int usb, int count) {
    aac::PsComputeMixing(ps, 0, usb);
    aac::PsComputeMixing(ps, 0, usb);  // again: the coefficients are at their targets
    for (int s = 0; s < count; ++s) {
      std::fill(rightRe, rightRe + 64, 0.0f);
      std::fill(rightIm, rightIm + 64, 0.0f);
      aac::PsProcessSlot(ps, rows.reRows, rows.imRows, rightRe, rightIm);
    }
  };
  slots(48, 4);  // fills the delay lines of bands 40..47
  slots(40, 1);
  slots(48, 1);  // raised again: bands 40..47 start from silence
  EXPECT_NE(rightRe[38], 0.0f);  // a one-slot delay, not cleared
  for (int k = 40; k < 48; ++k) {
    EXPECT_NEAR(rightRe[k], 0.0f, 1e-3f) << k;  // only X times cos(pi/2) in float
  }
  slots(48, 1);
  // The previous slot's value, attenuated: the band's power rose with usb.
  EXPECT_LT(rightRe[40], -1.0f);
  EXPECT_GT(rightRe[40], -100.0f);
}

// A mono core with parametric stereo: two output channels from one core
// channel, inside the stage's buffer (checked by the sanitizers), after the
// first frame and 1922 samples more.
TEST(PsStream, TwoChannelsFromOneAfterTheLongerDelay) {
  const std::vector<std::uint8_t> data =
      ReadWholeFile((std::string(AAC_CORPUS_DIR) + "/ps_plain_22050.aac").c_str());
  ASSERT_FALSE(data.empty());
  bool silent = true;
  const std::vector<std::pair<int, int>> frames = aac_test::DecodeFrameShapes(data, &silent);
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[0], std::make_pair(0, 0));
  EXPECT_EQ(frames[1], std::make_pair(2, 2048 - 1922));
  EXPECT_EQ(frames[2], std::make_pair(2, 2048));
  EXPECT_FALSE(silent);
}

}  // namespace
