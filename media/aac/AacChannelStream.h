#pragma once

#include <cstdint>

namespace aac {

enum AacWindowSequence : int {
  kOnlyLong = 0,
  kLongStart = 1,
  kEightShort = 2,
  kLongStop = 3,
};

enum AacChannelRole : int {
  kPairFirst = 1,
  kPairSecond = 2,
  kSingle = 3,
  kLfeChannel = 4,
};

enum AacCodebook : int {
  kZeroCodebook = 0,
  kEscapeCodebook = 11,
  kNoiseCodebook = 13,
  kIntensityOutOfPhase = 14,
  kIntensityInPhase = 15,
};

constexpr int kMaxBands = 64;      // above the widest band table (51 bands)
constexpr int kPredictors = 672;   // Main-profile predictors per channel
constexpr int kMaxTnsOrder = 20;

// Main-profile backward-adaptive predictor states and the frame's side data.
struct AacPredictionStore {
  bool dataPresent;
  bool initialised;
  bool reset;
  int resetGroup;
  std::uint8_t used[41];
  int bandLimit;
  float state[kPredictors][6];  // r0, r1, COR0, COR1, VAR0, VAR1
};

struct AacTnsStore {
  bool present;
  int nFilt[8];
  int coefRes[8];
  struct Filter {
    int length;
    int order;
    int direction;
    int coefCompress;
    std::int8_t coef[32];  // coefficient index + 50
  } filter[8][4];
  int maxOrder;
  int maxBands;
};

struct AacJointStereo {
  int msMaskPresent;
  std::uint8_t msUsed[8 * kMaxBands];  // group-major
};

// Individual channel stream side information of the current frame.
struct AacIcsInfo {
  int windowSequence;
  int windowShape;
  int numSwb;
  int maxSfb;
  int groupLength[9];  // nonzero lengths, then 0
  int numGroups;
  const std::int16_t* swbOffset;  // numSwb + 1 offsets, into a window of 1024 or 128
  std::uint8_t codebook[8][kMaxBands];
  int value[8][kMaxBands];  // scalefactor, noise energy or intensity position
};

// The SBR extension payload that a fill element attached to this channel.
// It holds any fill element's payload (at most 14 + 255 bytes): larger SBR
// payloads than 127 bytes occur with many envelopes and bands, and dropping
// them would switch the stream to the core rate for that frame.
constexpr int kMaxFillBytes = 14 + 255;
struct AacSbrPayload {
  int elementId;  // -1: none
  int type;
  int count;
  std::uint8_t bytes[kMaxFillBytes];
};

// One decoded channel: its samples, history and the parsed data of the frame.
struct AacChannelStream {
  float pcm[1024];
  float spectrum[1024];
  float overlap[1024];
  int prevWindowShape;  // -1 before the first frame
  int role;
  AacIcsInfo ics;
  AacPredictionStore* prediction;
  AacTnsStore* tns;
  AacJointStereo* joint;
  AacSbrPayload sbr;

  // Quantised data of the frame (the slot of the frame's k-th channel).
  int globalGain;
  bool pulsePresent;
  int numberPulse;
  int pulseStartSfb;
  int pulseOffset[4];
  int pulseAmp[4];
  std::int32_t quant[1024];
};

}  // namespace aac
