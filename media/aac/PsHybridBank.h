#pragma once

namespace aac {

// The hybrid filter bank of parametric stereo: the lowest QMF bands split
// into sub-bands by 13-tap filters (delay 6 slots) so that the stereo
// parameters reach a finer frequency resolution there, and summed back
// afterwards. The decoder's configuration splits bands 0, 1 and 2 with
// resolutions 8, 2 and 2; band 0's eight sub-bands are merged into six,
// ten hybrid bands in all.
class PsHybridBank {
public:
  static constexpr int kMaxBands = 3;
  static constexpr int kDelay = 12;
  static constexpr int kHybridBands = 10;

  // 0, or 1 for more than kMaxBands bands or a resolution other than 2, 4
  // or 8 (the bank is then unusable). Clears the delay lines.
  int Create(int numBands, const int* resolutions);
  bool Valid() const { return m_numBands > 0; }

  // realRows[6] and imagRows[6] hold the new sample of each split band
  // (reading six slots ahead cancels the filters' delay); writes the
  // hybrid samples in band order.
  void Analysis(const float* const* realRows, const float* const* imagRows, float* hybridReal, float* hybridImag);
  // Sums each split band's hybrid samples into element i of the QMF rows.
  void Synthesis(const float* hybridReal, const float* hybridImag, float* qmfReal, float* qmfImag) const;

private:
  int m_numBands = 0;
  int m_resolution[kMaxBands] = {};
  float m_delayRe[kMaxBands][kDelay] = {};  // oldest first
  float m_delayIm[kMaxBands][kDelay] = {};
};

}  // namespace aac
