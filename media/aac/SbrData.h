#pragma once

#include <cstdint>

namespace aac {

// The SBR header and its driver state (one per element decoder).
struct SbrHeader {
  int state;  // 0 no header yet, 1 running without SBR bands, 2 tables valid
  bool frameError;
  bool gridJoin;
  int numTimeSlots;  // 16
  int rate;          // QMF slots per SBR time slot: 2
  int frameLength;   // 1024
  int sbrRate;
  int channelMode;  // 1 single channel, 2 channel pair, 3 with parametric stereo
  int ampRes, startFreq, stopFreq, xoverBand, freqScale, alterScale, noiseBands;
  int limiterBands, limiterGains, interpolFreq, smoothingMode;
};

struct SbrFrequencyTables {
  int numLow, numHigh, numNoise, numMaster;
  int kx, usb;
  std::uint8_t limiter[13];  // relative to kx
  int numLimiter;
  std::uint8_t low[25], high[49], noise[6], master[49];
};

constexpr int kSbrMaxValues = 240;

// One channel's SBR data of a frame, after parsing (values still coded).
struct SbrChannelData {
  int numValues;
  int frameClass;  // 0 FIXFIX, 1 FIXVAR, 2 VARFIX, 3 VARVAR
  int numEnv;      // L_E, 1..5
  int tE[6];
  int freqRes[5];
  int transientEnv;  // l_A, -1 for none
  int numNoise;      // L_Q, 1 or 2
  int tQ[3];
  int dfEnv[5];
  int dfNoise[2];
  int invfMode[5];
  int coupling;  // 0 none, 1 level channel, 2 balance channel
  int ampResUsed;
  std::uint8_t addHarmonic[48];
  float env[kSbrMaxValues];
  float noise[10];
};

// Kept across frames for one channel.
struct SbrChannelHistory {
  float prevEnv[48];
  float prevNoise[5];
  int prevAmpRes;
  int prevEnd;
  int prevCoupling;
  int prevInvf[5];
};

}  // namespace aac
