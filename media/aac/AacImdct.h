#pragma once

#include "media/aac/AacChannelStream.h"

namespace aac {

// Inverse MDCT of N points (N/2 coefficients in, N samples out, including
// the factor 2/N), through an N/4-point complex FFT. N is 2048 or 256.
class AacImdct {
public:
  explicit AacImdct(int n) : m_n(n) {}
  // out receives N samples.
  void Transform(const float* in, float* out);

private:
  int m_n;
  float m_work[2 * 512];  // N/4 complex values
};

// Window shapes (0 sine, 1 KBD): rising halves of 1024 and 128 values.
const float* AacLongWindow(int shape);
const float* AacShortWindow(int shape);

// Transforms the channel's spectrum and overlap-adds it into its PCM output
// by window sequence; `transform` is scratch of 2048 floats.
void AacFilterBank(AacChannelStream& ch, AacImdct& longImdct, AacImdct& shortImdct, float* transform);

}  // namespace aac
