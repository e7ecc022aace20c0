// The QMF banks, complex and real-valued (low-power): analysis followed by
// synthesis without SBR bands gives back the core signal at twice the rate,
// delayed; silence stays silence; bands at or above usb have no effect.
#include "media/aac/SbrQmf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class SbrQmfModes : public ::testing::TestWithParam<bool> {};

TEST_P(SbrQmfModes, AnalysisThenSynthesisReconstructsTheCoreUpsampled) {
  const bool lowPower = GetParam();
  aac::SbrAnalysisBank analysis;
  aac::SbrSynthesisBank synthesis;
  const int slots = 200;
  std::vector<float> in(32 * slots), out(64 * slots);
  const double f = 0.0371;  // cycles per core sample
  for (size_t n = 0; n < in.size(); ++n) {
    in[n] = float(10000 * std::sin(2 * M_PI * f * n));
  }
  float re[64] = {}, im[64] = {};
  for (int s = 0; s < slots; ++s) {
    analysis.Slot(&in[32 * s], re, im, lowPower);
    for (int k = 32; k < 64; ++k) {
      re[k] = im[k] = 12345.0f;  // above usb: ignored
    }
    synthesis.Slot(re, im, 32, &out[64 * s], lowPower);
  }
  // Find the delay, then compare with the ideal upsampled sine.
  int best = -1;
  double bestErr = 1e30;
  for (int d = 0; d < 1200; ++d) {
    double err = 0;
    for (int n = 4000; n < 8000; ++n) {
      double want = 10000 * std::sin(2 * M_PI * f / 2 * (n - d));
      err += (out[n] - want) * (out[n] - want);
    }
    if (err < bestErr) {
      bestErr = err;
      best = d;
    }
  }
  double rms = std::sqrt(bestErr / 4000);
  EXPECT_EQ(best, 578);
  EXPECT_LT(rms, 10000 * 1e-3) << "delay " << best;
}

INSTANTIATE_TEST_SUITE_P(ComplexAndLowPower, SbrQmfModes, ::testing::Bool());

TEST(SbrQmf, SilenceStaysSilent) {
  aac::SbrAnalysisBank analysis;
  aac::SbrSynthesisBank synthesis;
  float in[32] = {}, re[64] = {}, im[64] = {}, out[64];
  for (int s = 0; s < 20; ++s) {
    analysis.Slot(in, re, im);
    synthesis.Slot(re, im, 64, out);
    for (float v : out) {
      ASSERT_EQ(v, 0.0f);
    }
  }
}

}  // namespace
