#include "media/aac/PsHybridBank.h"

#include <cmath>
#include <cstring>

#include "media/aac/MixedRadixFft.h"

namespace aac {

namespace {

// Prototype filters, symmetric about tap 6.
constexpr float kTwoBand[13] = {0.0f, 0.018994875f, 0.0f, -0.072931394f, 0.0f, 0.30596632f, 0.5f,
                                0.30596632f, 0.0f, -0.072931394f, 0.0f, 0.018994875f, 0.0f};
constexpr float kEightBand[13] = {0.0074608293f, 0.02270421f, 0.04546866f, 0.07266114f, 0.098851085f,
                                  0.1179371f,    0.125f,      0.1179371f,  0.098851085f, 0.07266114f,
                                  0.04546866f,   0.02270421f, 0.0074608293f};

// exp(-i pi (n - 6) / 8), the half-bin offset of the eight-band modulation.
struct EightBandRotation {
  float re[13], im[13];
};

EightBandRotation BuildRotation() {
  EightBandRotation r{};
  const double pi = std::acos(-1.0);
  for (int n = 0; n < 13; ++n) {
    r.re[n] = static_cast<float>(std::cos(-pi * (n - 6) / 8));
    r.im[n] = static_cast<float>(std::sin(-pi * (n - 6) / 8));
  }
  return r;
}

void TwoBands(const float* x, float* low, float* high) {
  float w = 0.0f;
  for (int n = 1; n < 13; n += 2) {
    w += kTwoBand[n] * x[n];
  }
  *low = 0.5f * x[6] + w;
  *high = 0.5f * x[6] - w;
}

// Y_q = sum g8(n) x(n) e^(-i pi (q + 1/2)(n - 6) / 4): the products folded
// onto eight points j = (6 - n) mod 8, then an 8-point transform with the
// positive exponent.
void EightBands(const float* xr, const float* xi, float* yr, float* yi) {
  static const EightBandRotation rot = BuildRotation();
  float z[16] = {};
  for (int n = 0; n < 13; ++n) {
    const float ar = kEightBand[n] * xr[n], ai = kEightBand[n] * xi[n];
    const int j = ((6 - n) % 8 + 8) % 8;
    z[2 * j] += ar * rot.re[n] - ai * rot.im[n];
    z[2 * j + 1] += ar * rot.im[n] + ai * rot.re[n];
  }
  MixedRadixFftInterleaved(z, 8, 1);
  for (int q = 0; q < 8; ++q) {
    yr[q] = z[2 * q];
    yi[q] = z[2 * q + 1];
  }
}

// Band 0's eight sub-bands are merged into six; resolution 4 produces none.
int HybridBandsOf(int resolution) { return resolution == 8 ? 6 : resolution == 2 ? 2 : 0; }

}  // namespace

int PsHybridBank::Create(int numBands, const int* resolutions) {
  m_numBands = 0;
  if (numBands < 1 || numBands > kMaxBands) {
    return 1;
  }
  int hybridBands = 0;
  for (int i = 0; i < numBands; ++i) {
    if (resolutions[i] != 2 && resolutions[i] != 4 && resolutions[i] != 8) {
      return 1;
    }
    m_resolution[i] = resolutions[i];
    hybridBands += HybridBandsOf(resolutions[i]);
  }
  if (hybridBands > kHybridBands) {
    return 1;  // the callers' hybrid buffers hold kHybridBands samples
  }
  std::memset(m_delayRe, 0, sizeof m_delayRe);
  std::memset(m_delayIm, 0, sizeof m_delayIm);
  m_numBands = numBands;
  return 0;
}

void PsHybridBank::Analysis(const float* const* realRows, const float* const* imagRows, float* hybridReal,
                            float* hybridImag) {
  int out = 0;
  for (int i = 0; i < m_numBands; ++i) {
    float xr[13], xi[13];
    std::memcpy(xr, m_delayRe[i], sizeof m_delayRe[i]);
    std::memcpy(xi, m_delayIm[i], sizeof m_delayIm[i]);
    xr[12] = realRows[6][i];
    xi[12] = imagRows[6][i];
    std::memcpy(m_delayRe[i], xr + 1, sizeof m_delayRe[i]);
    std::memcpy(m_delayIm[i], xi + 1, sizeof m_delayIm[i]);
    if (m_resolution[i] == 2) {
      TwoBands(xr, &hybridReal[out], &hybridReal[out + 1]);
      TwoBands(xi, &hybridImag[out], &hybridImag[out + 1]);
      out += 2;
    } else if (m_resolution[i] == 8) {
      float yr[8], yi[8];
      EightBands(xr, xi, yr, yi);
      // Sub-bands 2 and 5, and 3 and 4, are merged.
      const float mr[6] = {yr[0], yr[1], yr[2] + yr[5], yr[3] + yr[4], yr[6], yr[7]};
      const float mi[6] = {yi[0], yi[1], yi[2] + yi[5], yi[3] + yi[4], yi[6], yi[7]};
      std::memcpy(hybridReal + out, mr, sizeof mr);
      std::memcpy(hybridImag + out, mi, sizeof mi);
      out += 6;
    }
    // Resolution 4 is accepted but no configuration uses it: no output.
  }
}

void PsHybridBank::Synthesis(const float* hybridReal, const float* hybridImag, float* qmfReal,
                             float* qmfImag) const {
  int at = 0;
  for (int i = 0; i < m_numBands; ++i) {
    const int count = HybridBandsOf(m_resolution[i]);
    float re = 0.0f, im = 0.0f;
    for (int c = 0; c < count; ++c) {
      re += hybridReal[at + c];
      im += hybridImag[at + c];
    }
    qmfReal[i] = re;
    qmfImag[i] = im;
    at += count;
  }
}

}  // namespace aac
