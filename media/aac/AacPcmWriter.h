#pragma once

#include <cstdint>

struct AacOutputBuffer;
struct AacPcmInfo;

namespace aac {

constexpr int kMaxOutputChannels = 6;  // the decoder's `maxchan`

// Maps the decoder's channel order (elements in block order) to the output
// order, down-mixes to mono or stereo when the channel limit demands it,
// interleaves, and appends 32-bit float samples to the caller's buffer.
class AacPcmWriter {
public:
  explicit AacPcmWriter(int channelLimit);
  // Writes `samples` per channel; a null `channels` writes zeros for
  // `inputs` channels. Output that does not fit the buffer is cut.
  int Write(AacOutputBuffer& out, const float* const* channels, int samples, int inputs, AacPcmInfo& info);

  // Down-mix coefficients of `inputs` channels into row `row` of `outputs`
  // (1 or 2), normalised; exposed for tests.
  static void DownmixRow(int inputs, int outputs, int row, float* coefficients);

private:
  void Mix(const float* const* channels, int samples, int inputs, int outputs);

  int m_limit;
  float m_interleave[2048 * kMaxOutputChannels];
};

}  // namespace aac
