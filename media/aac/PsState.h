#pragma once

#include "media/aac/AacBitReader.h"
#include "media/aac/PsHybridBank.h"

namespace aac {

// Parametric stereo of one SBR element decoder: the parameters read from the
// single channel element's extended data, and the state that turns the one
// SBR channel into a stereo pair in the QMF domain. Only the 20-band
// configuration exists: 10- and 34-band parameters are brought to 20 bands,
// phase parameters are skipped.
struct PsState {
  static constexpr int kMaxEnvelopes = 6;  // 5 read, one appended at the frame end
  static constexpr int kGroups = 22;
  static constexpr int kParameterBands = 20;
  static constexpr int kDecorrelatedBands = 20;  // QMF bands 3..22 through the all-pass links
  static constexpr int kDelayedBands = 41;       // QMF bands 23..63 through plain delays

  // Parameters of the frame.
  int disabled;
  int numSlots;
  float invNumSlots;
  int usb, prevUsb;
  int dataValid;
  int enableIid, enableIcc, enableExt, iidFine;
  int prevIid[34], prevIcc[34];
  int iid[kMaxEnvelopes][34], icc[kMaxEnvelopes][34];
  int iidMode, iccMode;  // 0, 1, 2: 10, 20, 34 bands; 3 and more: unusable block
  int frameClass, numEnv;
  int border[kMaxEnvelopes + 1];
  int iidDt[5], iccDt[5];

  // Processing state, carried over slots and frames.
  int delayToggle;
  float qmfDelayRe[kDecorrelatedBands][2], qmfDelayIm[kDecorrelatedBands][2];
  float lineRe[kDelayedBands][14], lineIm[kDelayedBands][14];
  int linkIndex[3], linkLength[3];
  float qmfLinkRe[3][5][kDecorrelatedBands], qmfLinkIm[3][5][kDecorrelatedBands];
  float hybridLinkRe[3][5][PsHybridBank::kHybridBands], hybridLinkIm[3][5][PsHybridBank::kHybridBands];
  float hybridDelayRe[PsHybridBank::kHybridBands][2], hybridDelayIm[PsHybridBank::kHybridBands][2];
  float peakDecay[kParameterBands], smoothPower[kParameterBands], smoothPeakDiff[kParameterBands];
  float hybridLeftRe[PsHybridBank::kHybridBands], hybridLeftIm[PsHybridBank::kHybridBands];
  float hybridRightRe[PsHybridBank::kHybridBands], hybridRightIm[PsHybridBank::kHybridBands];
  PsHybridBank hybrid;
  int delayPos[kDelayedBands], delayLength[kDelayedBands];
  float target[4][kGroups], current[4][kGroups], step[4][kGroups];  // h11, h12, h21, h22

  // Clears everything and sets the identity mix (left = right = mono).
  static int Init(PsState& ps, int numSlots);
};

// Reads one ps_data block of at most `bitCount` bits; returns the bits used.
int PsParseData(PsState& ps, AacBitReader& r, int bitCount);
// Turns the frame's deltas into indices and sets the envelope borders; a
// frame without usable data repeats the last parameters.
void PsDecodeParameters(PsState& ps);
// 34 band values to 20, in place.
void PsMapParameters34To20(int* values);

// Prepares the mixing of envelope `envelope` for SBR bands up to `usb`.
void PsComputeMixing(PsState& ps, int envelope, int usb);
// One QMF slot: the rows from the current slot on (the hybrid analysis
// reads six ahead); leaves the left channel in the current rows and writes
// the right one to the 64-band scratch rows.
void PsProcessSlot(PsState& ps, float* const* realRows, float* const* imagRows, float* rightRe, float* rightIm);

}  // namespace aac
