#pragma once

#include <cstdint>

// The AAC decoder: MPEG-4 AAC Main and LC from raw access units or ADTS
// frames into interleaved 32-bit float PCM on the 16-bit scale (full scale
// 32768). Result codes: 0 success; 1 more input needed (nothing consumed);
// -1 CRC mismatch or missing input; -2 null record; -3 missing core, parser
// or buffer; -4 unsupported or invalid configuration or syntax; -5 corrupt
// bitstream.

struct AacAudioConfig {
  std::int32_t parsed;  // kAacConfigParsed once parsed
  std::int32_t objectType;
  std::int32_t sampleRate;
  std::int32_t channelConfig;
  std::int32_t unused;
  std::int32_t sbrPresent;  // -1 not signalled
  std::int32_t extensionObjectType;
  std::int32_t extensionSampleRate;
  std::int32_t frameLengthFlag;
  std::int32_t numOfSubFrame;
  std::int32_t layerLength;
  std::int32_t byteLength;    // input
  const std::uint8_t* bytes;  // input
};
constexpr std::int32_t kAacConfigParsed = 0xFF00;

struct AacStreamFormat {
  std::int32_t transport;  // 0 ADTS, 2 or 4 raw, 5 raw with one fall-back to ADTS
  std::int32_t objectType;
  std::int32_t sampleRate;
  std::int32_t channels;
};

struct AacDecoderOptions {
  std::int32_t reserved;  // 0-7, no effect
  std::int32_t outputChannelLimit;
  std::int32_t sbrEnable;
  std::int32_t concealErrors;
};

struct AacVersion {
  std::int32_t major;
  std::int32_t minor;
  std::int32_t release;
  char platform[4];
};

struct AacInputBuffer {
  const std::uint8_t* data;
  std::int32_t position;  // bytes already consumed
  std::int32_t end;       // bytes valid
  std::int32_t size;      // total bytes of the buffer
};

struct AacOutputBuffer {
  std::uint8_t* data;
  std::int32_t reserved;
  std::int32_t position;  // bytes already written
  std::int32_t capacity;
};

struct AacFrameInfo {
  std::int32_t bytesConsumed;
  std::int32_t mpegId;
  std::int32_t objectType;
  std::int32_t sampleRate;
  std::int32_t sbrSeen;
  std::int32_t channels;
};

struct AacPcmInfo {
  std::int32_t bytes;
  std::int32_t sampleRate;
  std::int32_t channels;
  std::int32_t samplesPerChannel;
};

namespace aac {
class AacDecoderCore;
}

class AacDecoder {
public:
  AacDecoder();
  virtual ~AacDecoder();
  AacDecoder(const AacDecoder&) = delete;
  AacDecoder& operator=(const AacDecoder&) = delete;

  std::int32_t SetOptions(const AacDecoderOptions* options);
  std::int32_t GetOptions(AacDecoderOptions* options) const;
  std::int32_t CheckAudioConfig(AacAudioConfig* config) const;
  std::int32_t SetAudioConfig(AacAudioConfig* config);
  std::int32_t GetAudioConfig(AacAudioConfig* config) const;
  std::int32_t CheckStreamFormat(const AacStreamFormat* format) const;
  std::int32_t SetStreamFormat(const AacStreamFormat* format);
  std::int32_t GetStreamFormat(AacStreamFormat* format) const;
  std::int32_t ParseFrame(AacInputBuffer* input, AacFrameInfo* info);
  std::int32_t DecodeFrame(AacOutputBuffer* output, AacPcmInfo* info);
  std::int32_t GetVersion(AacVersion* version) const;
  std::int32_t GetOutputBufferSize(std::int32_t* size) const;
  std::int32_t GetName(const char** name) const;
  std::int32_t GetCapabilities(std::int32_t* words) const;
  static std::int32_t GetFeatureTable(std::int32_t* words);
  std::int32_t NoOp(const void* pointer) const;

  // Test-only taps: the spectrum of channel `index` after the spectral tools
  // of the last decoded frame (null when absent); and element boundaries of
  // the last parsed frame are visible through the core.
  const float* SpectrumTap(int index) const;
  // Test-only switch: restarts the noise substitution sequence.
  void ResetNoiseForTest();
  // Test-only switch of the SBR mode: 0 by element (channel pairs in the
  // low-power mode), 1 complex everywhere, 2 low-power wherever there is no
  // parametric stereo.
  void ForceSbrModeForTest(int mode);

private:
  aac::AacDecoderCore* m_core;
};
