#pragma once

// The QMF banks of spectral band replication: a 32-band analysis of the core
// signal and a 64-band synthesis at twice the core rate, with the
// 640-coefficient prototype window, each complex-valued or real-valued (the
// low-power mode, which keeps real rows only). The analysis has gain 1 and
// the synthesis carries the factor 1/32 (complex) or 1/16 (real), so
// analysis followed by synthesis with no bands above 32 gives back the core
// signal, upsampled and delayed.

namespace aac {

class SbrAnalysisBank {
public:
  // Consumes 32 samples; writes 32 complex subband samples, or in the
  // low-power mode 32 real ones (`im` is not touched).
  void Slot(const float* in, float* re, float* im, bool lowPower = false);
  void Clear();

private:
  float m_x[320] = {};  // newest sample first
};

class SbrSynthesisBank {
public:
  // Consumes 64 complex subband samples (bands at or above `usb` are taken
  // as zero); writes 64 samples. The low-power mode reads `re` only.
  void Slot(const float* re, const float* im, int usb, float* out, bool lowPower = false);
  void Clear();

private:
  float m_v[1280] = {};
};

}  // namespace aac
