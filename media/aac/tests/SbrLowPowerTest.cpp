// The low-power envelope adjuster on hand-made frames: linear bands one QMF
// band wide from 19 to 47 at 44100 Hz, one envelope over the whole frame,
// one limiter band. Sinusoids leak into their neighbours in the odd phases
// (and stop after the sixteenth sinusoid band); bands with a degree of
// aliasing are grouped by four and share their group's gain.
#include "media/aac/SbrBitstream.h"
#include "media/aac/SbrFrequency.h"
#include "media/aac/SbrProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

struct Frame {
  aac::SbrHeader header{};
  aac::SbrFrequencyTables tables{};
  aac::SbrChannelData data{};
  aac::SbrAdjusterState adjuster{};
  std::unique_ptr<aac::SbrMatrix> x = std::make_unique<aac::SbrMatrix>();

  Frame() {
    aac::SbrInitHeader(header, 22050);
    header.sbrRate = 44100;
    header.startFreq = 10;
    header.stopFreq = 9;
    header.freqScale = 0;
    header.alterScale = 0;
    header.smoothingMode = 1;
    header.interpolFreq = 1;
    EXPECT_EQ(aac::SbrBuildTables(header, tables), 0);
    aac::SbrPatches patches{};
    EXPECT_EQ(aac::SbrBuildLimiterTable(tables, patches, 0), 0);
    data.numEnv = 1;
    data.tE[0] = 0;
    data.tE[1] = 16;
    data.freqRes[0] = 1;
    data.transientEnv = -1;
    data.numNoise = 1;
    data.tQ[0] = 0;
    data.tQ[1] = 16;
    *x = {};
    adjuster.resetPending = true;
    adjuster.prevTransientEnv = -1;
  }
  int Bands() const { return tables.usb - tables.kx; }
};

TEST(SbrLowPower, SinusoidsLeakIntoTheirNeighboursUpToTheSixteenthBand) {
  Frame f;
  ASSERT_EQ(f.tables.kx, 19);
  ASSERT_EQ(f.Bands(), 28);
  ASSERT_EQ(f.tables.numHigh, 28);
  // A sinusoid in every band, levels rising, no noise, silent input.
  for (int b = 0; b < f.tables.numHigh; ++b) {
    f.data.env[b] = 1000.0f * static_cast<float>(b + 1);
    f.data.addHarmonic[b] = 1;
  }
  f.adjuster.sineIndex = 1;
  const float degree[64] = {};
  aac::SbrAdjustHf(*f.x, f.adjuster, f.header, f.tables, f.data, degree);
  const int kx = f.tables.kx, m = f.Bands();
  // Row 1 (phase 2) holds the sinusoids themselves, negated.
  float s[28];
  for (int b = 0; b < m; ++b) {
    s[b] = -f.x->re[1][kx + b];
    EXPECT_NEAR(s[b] * s[b], f.data.env[b], 1e-3f * f.data.env[b]) << b;
    EXPECT_EQ(f.x->im[1][kx + b], 0.0f);
  }
  // Rows 0 and 2 (phases 1 and 3, opposite signs) hold only the leakage.
  for (int b = 0; b < m; ++b) {
    const float p = ((kx + b) & 1) ? -1.0f : 1.0f;
    const float below = b > 0 ? s[b - 1] : 0.0f;
    const float above = b + 1 < m ? s[b + 1] : 0.0f;
    const float want = b < 16 ? -p * 0.00815f * (below - above) : 0.0f;
    EXPECT_NEAR(f.x->re[0][kx + b], want, 1e-4f * std::fabs(s[b])) << b;
    EXPECT_NEAR(f.x->re[2][kx + b], -want, 1e-4f * std::fabs(s[b])) << b;
  }
  // The band below the range gets its share; the band above does not, with
  // more than sixteen sinusoid bands.
  const float p0 = (kx & 1) ? -1.0f : 1.0f;
  EXPECT_NEAR(f.x->re[0][kx - 1], -p0 * 0.00815f * s[0], 1e-4f * s[0]);
  EXPECT_EQ(f.x->re[0][f.tables.usb], 0.0f);
  EXPECT_EQ(f.adjuster.sineIndex, (1 + 32) & 3);
}

TEST(SbrLowPower, AliasedBandsShareTheirGroupsGain) {
  Frame f;
  const int kx = f.tables.kx, m = f.Bands();
  // Constant input of a different level per band, one envelope level for
  // all, no sinusoids: every band alias-free.
  for (int b = 0; b < f.tables.numHigh; ++b) {
    f.data.env[b] = 4.0e6f;
  }
  for (int r = 0; r < 32; ++r) {
    for (int b = 0; b < m; ++b) {
      f.x->re[r][kx + b] = 100.0f * static_cast<float>(1 + (b * 7) % 5);
    }
  }
  // Full aliasing in bands 1..7 of the range: groups 0..3 and 4..7 (at
  // most four bands each); none above.
  float degree[64] = {};
  for (int b = 1; b < 8; ++b) {
    degree[kx + b] = 1.0f;
  }
  const std::unique_ptr<aac::SbrMatrix> in = std::make_unique<aac::SbrMatrix>(*f.x);
  aac::SbrAdjustHf(*f.x, f.adjuster, f.header, f.tables, f.data, degree);
  float gain[28];
  for (int b = 0; b < m; ++b) {
    gain[b] = f.x->re[5][kx + b] / in->re[5][kx + b];
  }
  for (int b = 1; b < 4; ++b) {
    EXPECT_NEAR(gain[b], gain[0], 1e-5f * gain[0]) << b;
  }
  for (int b = 5; b < 8; ++b) {
    EXPECT_NEAR(gain[b], gain[4], 1e-5f * gain[4]) << b;
  }
  // Outside the groups each band keeps its own gain: E / (1 + E_curr) with
  // E_curr = 2 x^2 (real rows), so the gain falls with the input level.
  EXPECT_GT(gain[8], gain[9] * 1.2f);
  EXPECT_NE(gain[0], gain[4]);
}

}  // namespace
