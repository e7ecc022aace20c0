#pragma once

// The QMF banks of spectral band replication: a 32-band analysis of the core
// signal and a 64-band synthesis at twice the core rate, both complex-valued,
// with the 640-coefficient prototype window. The analysis has gain 1 and the
// synthesis carries the factor 1/32, so analysis followed by synthesis with
// no bands above 32 gives back the core signal, upsampled and delayed.

namespace aac {

class SbrAnalysisBank {
public:
  // Consumes 32 samples; writes 32 complex subband samples.
  void Slot(const float* in, float* re, float* im);
  void Clear();

private:
  float m_x[320] = {};  // newest sample first
};

class SbrSynthesisBank {
public:
  // Consumes 64 complex subband samples (bands at or above `usb` are taken
  // as zero); writes 64 samples.
  void Slot(const float* re, const float* im, int usb, float* out);
  void Clear();

private:
  float m_v[1280] = {};
};

}  // namespace aac
