#pragma once

#include <cstdint>

#include "media/aac/AacChannelStream.h"

namespace aac {

// Escape values reach 8191 and pulse data adds up to 15 more.
constexpr int kMaxQuant = 8191 + 15;

// Process-wide constant tables, computed once on first use (thread-safe
// function-local static) and read-only afterwards.
struct AacSharedTables {
  float power[kMaxQuant + 1];  // |q|^(4/3)
  float gain[256];             // 2^(0.25 (sf - 100))
  float intensity[201];        // 0.5^(0.25 p), p = -100..100
  float noiseLevel[256];       // 2^(e / 4)
  float noiseNormaliser[1024 / 4 + 1];  // 3.4629681 / sqrt(w), by w / 4, any band width
  float tnsCoef[2][16];        // by coef_res, then coefficient + 8
};
const AacSharedTables& AacTables();

// Pseudo-random noise for noise substitution: a float in [1, 2) kept as bits.
// Each decoder owns one, so decoders on different threads share nothing.
class AacNoise {
public:
  static constexpr std::uint32_t kSeed = 0x3FE53259;
  float Next();
  std::uint32_t state = kSeed;
};

// Calls fn(group, band, first coefficient, width) for every band below
// max_sfb of every window, groups in order.
template <class Fn>
void ForEachBand(const AacIcsInfo& ics, Fn fn) {
  int window = 0;
  for (int g = 0; g < ics.numGroups; ++g) {
    for (int w = 0; w < ics.groupLength[g]; ++w, ++window) {
      int base = ics.windowSequence == kEightShort ? window * 128 : 0;
      for (int b = 0; b < ics.maxSfb; ++b) {
        fn(g, b, base + ics.swbOffset[b], ics.swbOffset[b + 1] - ics.swbOffset[b]);
      }
    }
  }
}

void AacDequantise(AacChannelStream& ch);
int AacMidSide(AacChannelStream& left, AacChannelStream& right);
void AacNoiseSubstitution(AacChannelStream& ch, AacNoise& noise);
int AacNoiseSubstitution(AacChannelStream& left, AacChannelStream& right, AacNoise& noise);
int AacPredict(AacChannelStream& ch);
int AacIntensity(AacChannelStream& left, AacChannelStream& right);
int AacTns(AacChannelStream& ch);

// The predictor's variance floor: at or below it the prediction coefficient
// is 0. Long digital silence otherwise decays VAR to 0, and 0 x infinity
// puts NaN into the predictor state for good.
constexpr float kPredictorVarianceFloor = 1.0f;

}  // namespace aac
