#pragma once

#include "media/aac/AacChannelStream.h"
#include "media/aac/SbrData.h"
#include "media/aac/SbrFrequency.h"
#include "media/aac/SbrProcess.h"
#include "media/aac/SbrQmf.h"
#include "media/aac/PsState.h"

namespace aac {

// One SBR channel: its filter banks, QMF matrix and carried state.
struct SbrChannel {
  SbrAnalysisBank analysis;
  SbrSynthesisBank synthesis;
  SbrMatrix matrix;
  SbrGeneratorState generator;
  SbrAdjusterState adjuster;
  SbrChannelHistory history;
  SbrChannelData data;
};

// The SBR decoder of one element position (a single channel, a pair or an
// LFE), kept across frames.
class SbrElementDecoder {
public:
  explicit SbrElementDecoder(int coreRate);
  // Decodes one frame: `in` holds `channels` core channels of 1024 samples,
  // `out` receives channels of 2048 samples. Returns the output channel
  // count: 0 until the element's first SBR header, 2 for a single channel
  // with parametric stereo, else `channels`.
  int Decode(const AacSbrPayload* payload, int channels, bool lfe, const float* const* in, float* const* out);

  const SbrHeader& Header() const { return m_header; }
  // Test-only: 0 chooses the mode by the element (pairs low-power), 1 runs
  // every channel complex, 2 every channel without parametric stereo
  // low-power.
  void ForceModeForTest(int mode) { m_forcedMode = mode; }

private:
  void UseDefaultHeader();
  void ResetAdjusters();
  void UpdateBands(int oldKx);

  SbrHeader m_header{};
  SbrFrequencyTables m_tables{};
  SbrPatches m_patches{};
  SbrChannel m_channel[2]{};
  PsState m_ps{};
  int m_forcedMode = 0;
};

// All SBR element decoders of a stream, by element position, and their
// output: 2048 samples per output channel at twice the core rate.
class AacSbrStage {
public:
  static constexpr int kMaxElements = 64;
  AacSbrStage(int coreRate, int coreChannels);
  ~AacSbrStage();
  AacSbrStage(const AacSbrStage&) = delete;
  AacSbrStage& operator=(const AacSbrStage&) = delete;

  bool Differs(int coreRate, int coreChannels) const {
    return coreRate != m_coreRate || coreChannels != m_coreChannels;
  }
  void Reset() {
    m_element = 0;
    m_inputChannels = 0;
    m_outputChannels = 0;
  }
  // 0, or -3 when an element decoder or the buffer cannot be made.
  int ProcessElement(const AacSbrPayload* payload, const float* a, const float* b, bool lfe);
  int OutputChannels() const { return m_outputChannels; }
  const float* Output(int channel) const { return m_output + 2048 * channel; }
  // Test-only: see SbrElementDecoder::ForceModeForTest.
  void ForceModeForTest(int mode) { m_forcedMode = mode; }

private:
  int m_coreRate;
  int m_coreChannels;
  SbrElementDecoder* m_decoder[kMaxElements] = {};
  float* m_output = nullptr;  // 2 x 2048 floats per core channel
  int m_element = 0;
  int m_inputChannels = 0;
  int m_outputChannels = 0;
  int m_forcedMode = 0;
};

}  // namespace aac
