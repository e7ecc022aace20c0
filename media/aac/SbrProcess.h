#pragma once

#include <cstdint>

#include "media/aac/SbrData.h"
#include "media/aac/SbrFrequency.h"

namespace aac {

constexpr int kSbrRows = 38;  // 6 rows carried over + 32 new QMF slots

// One channel's QMF matrix, rows of 64 bands.
struct SbrMatrix {
  float re[kSbrRows][64];
  float im[kSbrRows][64];
};

struct SbrGeneratorState {
  float prevChirp[5];
  float historyRe[2][64];  // low band of the previous frame's last two slots
  float historyIm[2][64];
};

struct SbrAdjusterState {
  float prevGain[64];
  float prevNoise[64];
  bool resetPending;
  int noiseIndex;
  int prevTransientEnv;
  std::uint8_t prevSine[48];
  int sineIndex;
};

// Fills the SBR range of the rows of the frame's grid from the low band.
// With `aliasDegree` (64 floats, zeroed by the caller) it runs the
// low-power mode: real rows only, and the degree of aliasing of every band
// the envelope adjuster needs is written there.
void SbrGenerateHf(SbrMatrix& x, SbrGeneratorState& g, const SbrFrequencyTables& t, const SbrPatches& p,
                   const SbrChannelData& d, const int* prevInvf, float* aliasDegree = nullptr);

// Shapes the generated range to the envelope, adds noise and sinusoids.
// With `aliasDegree` (from the generator) it runs the low-power mode: real
// rows, aliasing reduction by gain grouping, sinusoids leaking into the
// neighbouring bands, no gain smoothing.
void SbrAdjustHf(SbrMatrix& x, SbrAdjusterState& a, const SbrHeader& h, const SbrFrequencyTables& t,
                 const SbrChannelData& d, const float* aliasDegree = nullptr);

}  // namespace aac
