#include "media/aac/SbrFrequency.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "media/aac/generated/SbrTables.h"

namespace aac {

namespace {

float Inverse(int n) { return n == 0 ? 50000.0f : 1.0f / static_cast<float>(n); }

int RateRow(int sbrRate) {
  const int supported[] = {16000, 22050, 24000, 32000, 44100, 48000};
  for (int i = 0; i < 9; ++i) {
    if (sbr_tables::sbr_k0_fs_sbr[i] == sbrRate) {
      for (int s : supported) {
        if (s == sbrRate) {
          return i;
        }
      }
    }
  }
  return -1;
}

// n widths splitting kStart..kEnd geometrically.
void GeometricBands(int* widths, int kStart, int kEnd, int n) {
  float base = static_cast<float>(kEnd) * Inverse(kStart);
  float q = static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(Inverse(n))));
  float c = static_cast<float>(kStart);
  int previous = kStart;
  for (int i = 0; i < n; ++i) {
    c = c * q;
    int d = static_cast<int>(c + 0.5f);
    widths[i] = d - previous;
    previous = d;
  }
}

// Master entries from index `at` on: `start`, then the running sum of widths.
void AppendBands(SbrFrequencyTables& t, int at, int start, const int* widths, int n) {
  t.master[at] = static_cast<std::uint8_t>(start);
  for (int i = 0; i < n; ++i) {
    t.master[at + i + 1] = static_cast<std::uint8_t>(t.master[at + i] + widths[i]);
  }
}

int BandCount(float bandsPerOctave, int kHigh, int kLow, float warp) {
  float v = bandsPerOctave * ((SbrLog2(kHigh) - SbrLog2(kLow)) * 0.5f) * warp + 0.5f;
  return 2 * static_cast<int>(v);
}

int BuildMaster(const SbrHeader& h, SbrFrequencyTables& t) {
  int row = RateRow(h.sbrRate);
  if (row < 0 || h.startFreq < 0 || h.startFreq > 15) {
    return -1;
  }
  const int k0 = sbr_tables::sbr_k0[row][h.startFreq];
  int k2;
  if (h.stopFreq == 14) {
    k2 = 2 * k0;
  } else if (h.stopFreq == 15) {
    k2 = 3 * k0;
  } else {
    const int stopMin = sbr_tables::sbr_k2_stop_min[row];
    float q = static_cast<float>(std::pow(static_cast<double>(64.0f * Inverse(stopMin)), 1.0 / 13.0));
    float v = static_cast<float>(stopMin);
    int previous = stopMin;
    int diffs[13];
    for (int i = 0; i < 13; ++i) {
      v = v * q;
      int d = static_cast<int>(v + 0.5f);
      diffs[i] = d - previous;
      previous = d;
    }
    std::sort(diffs, diffs + 13);
    k2 = stopMin;
    for (int i = 0; i < h.stopFreq; ++i) {
      k2 += diffs[i];
    }
  }
  k2 = std::min(k2, 64);
  if (k2 <= k0 || k2 - k0 > 48 || (h.sbrRate == 44100 && k2 - k0 > 35) ||
      (h.sbrRate == 48000 && k2 - k0 > 32)) {
    return -1;
  }
  int widths[64];
  int n = 0;
  if (h.freqScale == 0) {
    int dk = h.alterScale ? 2 : 1;
    n = h.alterScale ? (((k2 - k0) / 2 + 1) & ~1) : ((k2 - k0) & ~1);
    if (n <= 0 || n > 48) {
      return -1;
    }
    for (int i = 0; i < n; ++i) {
      widths[i] = dk;
    }
    int diff = (k2 - k0) - n * dk;
    for (int i = n - 1; diff > 0; i = i > 0 ? i - 1 : n - 1, --diff) {
      ++widths[i];
    }
    for (int i = 0; diff < 0; i = (i + 1) % n, ++diff) {
      --widths[i];
    }
    AppendBands(t, 0, k0, widths, n);
    t.numMaster = n;
    return 0;
  }
  const float bands = h.freqScale == 1 ? 12.0f : h.freqScale == 2 ? 10.0f : 8.0f;
  if (k2 * 1000 <= k0 * 2245) {
    n = BandCount(bands, k2, k0, 1.0f);
    if (n <= 0 || n > 48) {
      return -1;
    }
    GeometricBands(widths, k0, k2, n);
    std::sort(widths, widths + n);
    if (widths[0] <= 0) {
      return -1;
    }
    AppendBands(t, 0, k0, widths, n);
    t.numMaster = n;
    return 0;
  }
  const int k1 = 2 * k0;
  int n0 = BandCount(bands, k1, k0, 1.0f);
  int n1 = BandCount(bands, k2, k1, h.alterScale ? 1575.0f / 2048.0f : 1.0f);
  if (n0 <= 0 || n1 <= 0 || n0 + n1 > 48) {
    return -1;
  }
  int w0[48], w1[48];
  GeometricBands(w0, k0, k1, n0);
  std::sort(w0, w0 + n0);
  if (w0[0] <= 0) {
    return -1;
  }
  GeometricBands(w1, k1, k2, n1);
  std::sort(w1, w1 + n1);
  if (w1[0] < w0[n0 - 1]) {
    int change = std::min(w0[n0 - 1] - w1[0], (w1[n1 - 1] - w1[0]) / 2);
    w1[0] += change;
    w1[n1 - 1] -= change;
    std::sort(w1, w1 + n1);
  }
  if (w1[0] <= 0) {
    return -1;
  }
  AppendBands(t, 0, k0, w0, n0);
  AppendBands(t, n0, t.master[n0], w1, n1);
  t.numMaster = n0 + n1;
  return 0;
}

bool IsPatchBorder(int v, const int* borders, int count) {
  for (int i = 0; i < count; ++i) {
    if (borders[i] == v) {
      return true;
    }
  }
  return false;
}

}  // namespace

float SbrLog2(int n) { return n <= 0 ? 0.0f : static_cast<float>(std::log2(static_cast<double>(n))); }

int SbrBuildTables(const SbrHeader& h, SbrFrequencyTables& t) {
  if (BuildMaster(h, t) < 0 || h.xoverBand > t.numMaster) {
    return -1;
  }
  t.numHigh = t.numMaster - h.xoverBand;
  for (int i = 0; i <= t.numHigh; ++i) {
    t.high[i] = t.master[h.xoverBand + i];
  }
  if (t.numHigh % 2 == 0) {
    t.numLow = t.numHigh / 2;
    for (int i = 0; i <= t.numLow; ++i) {
      t.low[i] = t.high[2 * i];
    }
  } else {
    t.numLow = (t.numHigh + 1) / 2;
    t.low[0] = t.high[0];
    for (int i = 1; i <= t.numLow; ++i) {
      t.low[i] = t.high[2 * i - 1];
    }
  }
  if (t.numLow < 1 || t.numLow > 24 || t.low[0] > 32 || t.low[0] >= t.low[t.numLow]) {
    return -1;
  }
  if (h.noiseBands == 0) {
    t.numNoise = 1;
  } else {
    float v = static_cast<float>(h.noiseBands) * (SbrLog2(t.low[t.numLow]) - SbrLog2(t.low[0])) + 0.5f;
    t.numNoise = std::max(1, static_cast<int>(v));
  }
  if (t.numNoise > 5) {
    return -1;
  }
  int i = 0;
  t.noise[0] = t.low[0];
  for (int k = 1; k <= t.numNoise; ++k) {
    i += (t.numLow - i) / (t.numNoise + 1 - k);
    t.noise[k] = t.low[i];
  }
  t.kx = t.low[0];
  t.usb = t.low[t.numLow];
  return 0;
}

int SbrBuildPatches(const SbrFrequencyTables& t, int sbrRate, SbrPatches& p) {
  const int k0 = t.master[0];
  if (k0 <= 4) {
    return 1;
  }
  int goal;
  switch (sbrRate) {
    case 16000:
    case 22050:
    case 24000:
    case 32000:
      goal = 64;
      break;
    case 44100:
      goal = 46;
      break;
    case 48000:
      goal = 43;
      break;
    default:
      return 0;
  }
  const int kx = t.kx, usb = t.usb, last = t.numMaster;
  // The goal band: the first master band at or above the goal, or the top.
  int goalIndex = last;
  if (goal < usb) {
    goalIndex = 0;
    while (goalIndex < last && t.master[goalIndex] < goal) {
      ++goalIndex;
    }
  }
  int count = 0;
  int msb = k0;
  int lower = kx;  // the upper end of what is patched so far
  int sb = kx;
  // Each pass ends a patch at the highest master band whose source range
  // (with its parity) still fits below k0; the goal band first, then the
  // top. The passes are bounded so that a table without progress cannot loop.
  for (int pass = 0; pass < 64 && sb != usb; ++pass) {
    int j = goalIndex + 1;
    int odd;
    do {
      --j;
      sb = t.master[j];
      odd = (sb - 2 + k0) % 2;
    } while (j > 0 && sb > k0 - 1 + msb - odd);
    const int bands = sb - lower > 0 ? sb - lower : 0;
    if (bands > 0) {
      if (count >= 6) {
        return -1;  // a seventh patch: refused before it is written
      }
      p.sourceStart[count] = k0 - odd - bands;
      p.numBands[count] = bands;
      p.targetStart[count] = lower;
      ++count;
      lower = sb;
      msb = sb;
    } else {
      msb = kx;
    }
    if (t.master[goalIndex] - sb < 3) {
      goalIndex = last;
    }
  }
  if (sb != usb) {
    return -1;
  }
  if (count >= 2 && p.numBands[count - 1] < 3) {
    --count;
  }
  p.numPatches = count;
  return 0;
}

int SbrBuildLimiterTable(SbrFrequencyTables& t, const SbrPatches& p, int limiterBands) {
  const int kx = t.low[0];
  const int top = t.low[t.numLow] - kx;
  if (limiterBands == 0) {
    t.limiter[0] = 0;
    t.limiter[1] = static_cast<std::uint8_t>(top);
    t.numLimiter = 1;
    return 0;
  }
  const float perOctave = limiterBands == 1 ? 1.2f : limiterBands == 2 ? 2.0f : 3.0f;
  // The patch borders end where the patches end: when a short last patch
  // was dropped, below usb, and a low band border above that end is no
  // patch border (the bands above the last limiter band get no gain).
  int borders[8];
  for (int i = 0; i < p.numPatches; ++i) {
    borders[i] = p.targetStart[i] - kx;
  }
  borders[p.numPatches] =
      p.numPatches > 0 ? p.targetStart[p.numPatches - 1] + p.numBands[p.numPatches - 1] - kx : top;
  // Candidates: the low table and the inner patch borders, at most
  // 25 + 6 values.
  int lim[32];
  int n = 0;
  for (int i = 0; i <= t.numLow; ++i) {
    lim[n++] = t.low[i] - kx;
  }
  for (int i = 1; i < p.numPatches; ++i) {
    lim[n++] = borders[i];
  }
  std::sort(lim, lim + n);
  int count = n - 1;  // bands
  int keep = 0;
  for (int k = 1; k < n; ++k) {
    float r = (SbrLog2(lim[k] + kx) - SbrLog2(lim[keep] + kx)) * perOctave;
    if (r >= 0.49f) {
      keep = k;
      continue;
    }
    if (lim[k] == lim[keep] || !IsPatchBorder(lim[k], borders, p.numPatches + 1)) {
      lim[k] = top;
      --count;
    } else if (IsPatchBorder(lim[keep], borders, p.numPatches + 1)) {
      keep = k;
    } else {
      lim[keep] = top;
      --count;
      keep = k;
    }
  }
  std::sort(lim, lim + n);
  if (count < 1 || count > 12) {
    return -1;
  }
  for (int i = 0; i <= count; ++i) {
    t.limiter[i] = static_cast<std::uint8_t>(lim[i]);
  }
  t.numLimiter = count;
  return 0;
}

}  // namespace aac
