#include "media/aac/PsState.h"

#include <cmath>
#include <cstring>

#include "media/aac/generated/PsTables.h"

namespace aac {

namespace {

constexpr int kFirstQmfBand = 3;  // bands 0..2 go through the hybrid bank
constexpr int kFirstDelayedBand = 23;
constexpr float kLinkGain[3] = {0.65143907f, 0.56471813f, 0.48954165f};
constexpr float kPeakDecay = 0.7659283f;
constexpr float kSmoothing = 0.25f;
constexpr float kTransientImpact = 1.5f;

// The 22 processing groups: ten hybrid sub-bands, then QMF band ranges
// (upper ends limited to usb), each with its parameter band.
constexpr int kGroupHybridBand[10] = {4, 5, 0, 1, 2, 3, 7, 6, 8, 9};
constexpr int kGroupQmfEnd[13] = {3, 4, 5, 6, 7, 8, 9, 11, 14, 18, 23, 35, 64};
constexpr int kGroupParameter[22] = {1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

struct PsTables {
  float alpha[8];
  // Fractional delay phi(k) and all-pass link phases Q(k, m): QMF bands
  // 3..22 and the hybrid sub-bands.
  float phiRe[20], phiIm[20], linkRe[3][20], linkIm[3][20];
  float hybridPhiRe[10], hybridPhiIm[10], hybridLinkRe[3][10], hybridLinkIm[3][10];
  int qmfParameter[64];
};

PsTables BuildTables() {
  PsTables t{};
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 8; ++i) {
    t.alpha[i] = static_cast<float>(0.5 * std::acos(static_cast<double>(ps_tables::ps_icc_quant_grid[i])));
  }
  static constexpr double kLinkDelay[3] = {0.43, 0.75, 0.347};
  static constexpr double kHybridFrequency[10] = {0.125, 0.375, 0.625, 0.875, -0.375,
                                                   -0.125, 1.75, 1.25, 2.25, 2.75};
  for (int k = 0; k < 20; ++k) {
    const double f = kFirstQmfBand + k + 0.5;
    t.phiRe[k] = static_cast<float>(std::cos(-pi * 0.39 * f));
    t.phiIm[k] = static_cast<float>(std::sin(-pi * 0.39 * f));
    for (int m = 0; m < 3; ++m) {
      t.linkRe[m][k] = static_cast<float>(std::cos(-pi * kLinkDelay[m] * f));
      t.linkIm[m][k] = static_cast<float>(std::sin(-pi * kLinkDelay[m] * f));
    }
  }
  for (int k = 0; k < 10; ++k) {
    const double f = kHybridFrequency[k];
    t.hybridPhiRe[k] = static_cast<float>(std::cos(-pi * 0.39 * f));
    t.hybridPhiIm[k] = static_cast<float>(std::sin(-pi * 0.39 * f));
    for (int m = 0; m < 3; ++m) {
      t.hybridLinkRe[m][k] = static_cast<float>(std::cos(-pi * kLinkDelay[m] * f));
      t.hybridLinkIm[m][k] = static_cast<float>(std::sin(-pi * kLinkDelay[m] * f));
    }
  }
  for (int g = 10; g < 22; ++g) {
    for (int k = kGroupQmfEnd[g - 10]; k < kGroupQmfEnd[g - 9]; ++k) {
      t.qmfParameter[k] = kGroupParameter[g];
    }
  }
  return t;
}

const PsTables& Tables() {
  static const PsTables tables = BuildTables();
  return tables;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Two-slot delay, fractional-delay phase and three all-pass links of one
// band; `slot` is the band's column in the link rows.
struct Decorrelator {
  float (*delayRe)[2], (*delayIm)[2];
  float* linkRowRe[3];
  float* linkRowIm[3];
  const float *phiRe, *phiIm;
  const float *qRe[3], *qIm[3];
};

void AllPass(const PsState& ps, const Decorrelator& d, int slot, float decay, float xr, float xi, float* outRe,
             float* outIm) {
  const int toggle = ps.delayToggle;
  const float oldRe = d.delayRe[slot][toggle], oldIm = d.delayIm[slot][toggle];
  d.delayRe[slot][toggle] = xr;
  d.delayIm[slot][toggle] = xi;
  float yr = d.phiRe[slot] * oldRe - d.phiIm[slot] * oldIm;
  float yi = d.phiRe[slot] * oldIm + d.phiIm[slot] * oldRe;
  for (int m = 0; m < 3; ++m) {
    float& wr = d.linkRowRe[m][slot];
    float& wi = d.linkRowIm[m][slot];
    const float gain = decay * kLinkGain[m];
    const float ur = (d.qRe[m][slot] * wr - d.qIm[m][slot] * wi) - gain * yr;
    const float ui = (d.qRe[m][slot] * wi + d.qIm[m][slot] * wr) - gain * yi;
    wr = yr + gain * ur;
    wi = yi + gain * ui;
    yr = ur;
    yi = ui;
  }
  *outRe = yr;
  *outIm = yi;
}

}  // namespace

int PsState::Init(PsState& ps, int numSlots) {
  ps = PsState{};
  ps.numSlots = numSlots;
  ps.invNumSlots = 1.0f / static_cast<float>(numSlots);
  static constexpr int kResolutions[3] = {8, 2, 2};
  ps.hybrid.Create(3, kResolutions);
  for (int m = 0; m < 3; ++m) {
    ps.linkLength[m] = 3 + m;
  }
  for (int i = 0; i < kDelayedBands; ++i) {
    ps.delayLength[i] = kFirstDelayedBand + i < 35 ? 14 : 1;
  }
  for (int g = 0; g < kGroups; ++g) {
    ps.target[0][g] = ps.target[1][g] = 1.0f;
    ps.current[0][g] = ps.current[1][g] = 1.0f;
  }
  return 0;
}

void PsComputeMixing(PsState& ps, int envelope, int usb) {
  if (envelope == 0) {
    ps.prevUsb = ps.usb;
    ps.usb = usb > 64 ? 64 : usb;
    if (ps.prevUsb != 0 && ps.prevUsb < ps.usb) {
      // Bands that join the decorrelation start from silence.
      for (int k = ps.prevUsb; k < ps.usb; ++k) {
        if (k < kFirstDelayedBand) {
          for (int m = 0; m < 3; ++m) {
            for (int row = 0; row < 5; ++row) {
              ps.qmfLinkRe[m][row][k - kFirstQmfBand] = ps.qmfLinkIm[m][row][k - kFirstQmfBand] = 0.0f;
            }
          }
        } else {
          std::memset(ps.lineRe[k - kFirstDelayedBand], 0, sizeof ps.lineRe[0]);
          std::memset(ps.lineIm[k - kFirstDelayedBand], 0, sizeof ps.lineIm[0]);
        }
      }
    }
  }
  const PsTables& t = Tables();
  const int length = ps.border[envelope + 1] - ps.border[envelope];
  const float r = length == ps.numSlots ? ps.invNumSlots : 1.0f / static_cast<float>(length > 0 ? length : 1);
  // Indices are clamped at use: a repeated frame may carry fine-quantised
  // values into a coarse one.
  const int limit = ps.iidFine ? 15 : 7;
  const float* scale = ps_tables::ps_iid_scale_T + (ps.iidFine ? 15 + 15 : 7);
  for (int g = 0; g < PsState::kGroups; ++g) {
    const int b = kGroupParameter[g];
    const int i = Clamp(ps.iid[envelope][b], -limit, limit);
    const int c = Clamp(ps.icc[envelope][b], 0, 7);
    const float c1 = scale[i], c2 = scale[-i];
    const float alpha = t.alpha[c];
    const float beta = (c1 - c2) * alpha / 1.4142135f;
    const float h[4] = {c2 * static_cast<float>(std::cos(static_cast<double>(beta + alpha))),
                        c1 * static_cast<float>(std::cos(static_cast<double>(beta - alpha))),
                        c2 * static_cast<float>(std::sin(static_cast<double>(beta + alpha))),
                        c1 * static_cast<float>(std::sin(static_cast<double>(beta - alpha)))};
    for (int n = 0; n < 4; ++n) {
      ps.step[n][g] = (h[n] - ps.target[n][g]) * r;
      ps.current[n][g] = ps.target[n][g];
      ps.target[n][g] = h[n];
    }
  }
}

void PsProcessSlot(PsState& ps, float* const* realRows, float* const* imagRows, float* rightRe, float* rightIm) {
  const PsTables& t = Tables();
  float* rowRe = realRows[0];
  float* rowIm = imagRows[0];
  const int usb = ps.usb;
  ps.hybrid.Analysis(realRows, imagRows, ps.hybridLeftRe, ps.hybridLeftIm);

  // Power per parameter band, then the transient gains.
  float power[PsState::kParameterBands] = {};
  for (int g = 0; g < 10; ++g) {
    const int k = kGroupHybridBand[g];
    power[kGroupParameter[g]] += ps.hybridLeftRe[k] * ps.hybridLeftRe[k] + ps.hybridLeftIm[k] * ps.hybridLeftIm[k];
  }
  for (int k = kFirstQmfBand; k < usb; ++k) {
    power[t.qmfParameter[k]] += rowRe[k] * rowRe[k] + rowIm[k] * rowIm[k];
  }
  float gain[PsState::kParameterBands];
  for (int b = 0; b < PsState::kParameterBands; ++b) {
    ps.peakDecay[b] *= kPeakDecay;
    if (ps.peakDecay[b] < power[b]) {
      ps.peakDecay[b] = power[b];
    }
    ps.smoothPeakDiff[b] += kSmoothing * ((ps.peakDecay[b] - power[b]) - ps.smoothPeakDiff[b]);
    ps.smoothPower[b] += kSmoothing * (power[b] - ps.smoothPower[b]);
    const float peak = kTransientImpact * ps.smoothPeakDiff[b];
    gain[b] = peak <= ps.smoothPower[b] ? 1.0f : ps.smoothPower[b] / peak;
  }

  // Decorrelation.
  Decorrelator hybrid{ps.hybridDelayRe, ps.hybridDelayIm, {}, {}, t.hybridPhiRe, t.hybridPhiIm, {}, {}};
  Decorrelator qmf{ps.qmfDelayRe, ps.qmfDelayIm, {}, {}, t.phiRe, t.phiIm, {}, {}};
  for (int m = 0; m < 3; ++m) {
    hybrid.linkRowRe[m] = ps.hybridLinkRe[m][ps.linkIndex[m]];
    hybrid.linkRowIm[m] = ps.hybridLinkIm[m][ps.linkIndex[m]];
    hybrid.qRe[m] = t.hybridLinkRe[m];
    hybrid.qIm[m] = t.hybridLinkIm[m];
    qmf.linkRowRe[m] = ps.qmfLinkRe[m][ps.linkIndex[m]];
    qmf.linkRowIm[m] = ps.qmfLinkIm[m][ps.linkIndex[m]];
    qmf.qRe[m] = t.linkRe[m];
    qmf.qIm[m] = t.linkIm[m];
  }
  for (int g = 0; g < 10; ++g) {
    const int k = kGroupHybridBand[g];
    float dr, di;
    AllPass(ps, hybrid, k, 1.0f, ps.hybridLeftRe[k], ps.hybridLeftIm[k], &dr, &di);
    ps.hybridRightRe[k] = gain[kGroupParameter[g]] * dr;
    ps.hybridRightIm[k] = gain[kGroupParameter[g]] * di;
  }
  for (int k = kFirstQmfBand; k < usb; ++k) {
    float dr, di;
    if (k >= kFirstDelayedBand) {
      const int i = k - kFirstDelayedBand;
      const int pos = ps.delayPos[i];
      dr = ps.lineRe[i][pos];
      di = ps.lineIm[i][pos];
      ps.lineRe[i][pos] = rowRe[k];
      ps.lineIm[i][pos] = rowIm[k];
      ps.delayPos[i] = pos + 1 == ps.delayLength[i] ? 0 : pos + 1;
    } else {
      const float decay = k < 4 ? 1.0f : 1.15f - 0.05f * static_cast<float>(k);
      AllPass(ps, qmf, k - kFirstQmfBand, decay, rowRe[k], rowIm[k], &dr, &di);
    }
    rightRe[k] = gain[t.qmfParameter[k]] * dr;
    rightIm[k] = gain[t.qmfParameter[k]] * di;
  }
  ps.delayToggle = 1 - ps.delayToggle;
  for (int m = 0; m < 3; ++m) {
    ps.linkIndex[m] = ps.linkIndex[m] + 1 == ps.linkLength[m] ? 0 : ps.linkIndex[m] + 1;
  }

  // Mixing: left = h11 X + h21 D, right = h12 X + h22 D.
  for (int g = 0; g < PsState::kGroups; ++g) {
    for (int n = 0; n < 4; ++n) {
      ps.current[n][g] += ps.step[n][g];
    }
    const float h11 = ps.current[0][g], h12 = ps.current[1][g], h21 = ps.current[2][g], h22 = ps.current[3][g];
    float *xr, *xi, *dr, *di;
    int from, to;
    if (g < 10) {
      from = kGroupHybridBand[g];
      to = from + 1;
      xr = ps.hybridLeftRe, xi = ps.hybridLeftIm, dr = ps.hybridRightRe, di = ps.hybridRightIm;
    } else {
      from = kGroupQmfEnd[g - 10];
      to = kGroupQmfEnd[g - 9] < usb ? kGroupQmfEnd[g - 9] : usb;
      xr = rowRe, xi = rowIm, dr = rightRe, di = rightIm;
    }
    for (int k = from; k < to; ++k) {
      const float lr = h11 * xr[k] + h21 * dr[k], li = h11 * xi[k] + h21 * di[k];
      const float rr = h12 * xr[k] + h22 * dr[k], ri = h12 * xi[k] + h22 * di[k];
      xr[k] = lr, xi[k] = li, dr[k] = rr, di[k] = ri;
    }
  }
  ps.hybrid.Synthesis(ps.hybridLeftRe, ps.hybridLeftIm, rowRe, rowIm);
  ps.hybrid.Synthesis(ps.hybridRightRe, ps.hybridRightIm, rightRe, rightIm);
}

}  // namespace aac
