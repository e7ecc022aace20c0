#include "media/aac/SbrEnvelope.h"

#include <cmath>
#include <cstring>

namespace aac {

namespace {

void DeltaDecode(const SbrFrequencyTables& t, SbrChannelData& d, SbrChannelHistory& h) {
  const int odd = 2 * t.numLow - t.numHigh;
  int k = 0;
  for (int l = 0; l < d.numEnv; ++l) {
    const bool high = d.freqRes[l] != 0;
    const int n = high ? t.numHigh : t.numLow;
    for (int i = 0; i < n; ++i) {
      float& v = d.env[k + i];
      // The high bands a low band covers: i, or the pair 2i - odd and 2i - odd + 1.
      int first = high ? i : (i < odd ? i : 2 * i - odd);
      int last = high ? i : (i < odd ? i : 2 * i - odd + 1);
      if (d.dfEnv[l]) {
        v += h.prevEnv[first];
      } else if (i > 0) {
        v += d.env[k + i - 1];
      }
      for (int b = first; b <= last && b < 48; ++b) {
        h.prevEnv[b] = v;
      }
    }
    k += n;
  }
}

void Dequantise(SbrChannelData& d) {
  const int a = 1 - d.ampResUsed;
  for (int k = 0; k < d.numValues; ++k) {
    int n = static_cast<int>(d.env[k]);
    float scale = (a == 1 && (n & 1)) ? 0.70710677f : 0.5f;
    d.env[k] = std::ldexp(scale, (n >> a) + 5);
  }
}

void Conceal(const SbrHeader& h, const SbrFrequencyTables& t, SbrChannelData& d, SbrChannelHistory& hist) {
  d.ampResUsed = hist.prevAmpRes;
  d.coupling = hist.prevCoupling;
  std::memcpy(d.invfMode, hist.prevInvf, sizeof d.invfMode);
  d.numEnv = 1;
  d.tE[0] = hist.prevEnd - h.numTimeSlots > 0 ? hist.prevEnd - h.numTimeSlots : 0;
  d.tE[1] = h.numTimeSlots;
  d.freqRes[0] = 1;
  d.transientEnv = -1;
  d.numNoise = 1;
  d.tQ[0] = d.tE[0];
  d.tQ[1] = d.tE[1];
  d.dfEnv[0] = 1;
  d.dfNoise[0] = 1;
  d.numValues = t.numHigh;
  const float step = d.ampResUsed ? 1.0f : 2.0f;
  const float target = d.coupling == 2 ? (d.ampResUsed ? 12.0f : 24.0f) : 0.0f;
  for (int k = 0; k < t.numHigh; ++k) {
    d.env[k] = hist.prevEnv[k] <= target ? step : -step;
  }
  for (int k = 0; k < t.numNoise; ++k) {
    d.noise[k] = 0.0f;
  }
  std::memset(d.addHarmonic, 0, sizeof d.addHarmonic);
}

void DecodeEnvelope(SbrHeader& h, const SbrFrequencyTables& t, SbrChannelData& d, SbrChannelHistory& hist,
                    const SbrChannelHistory* other) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool join = false;
    if (!h.frameError) {
      if (h.gridJoin) {
        join = true;
      } else if (d.tE[0] != hist.prevEnd - h.numTimeSlots) {
        if (d.dfEnv[0] == 0) {
          h.gridJoin = true;
          join = true;
        } else {
          h.frameError = true;
        }
      }
    }
    if (h.frameError) {
      Conceal(h, t, d, hist);
      DeltaDecode(t, d, hist);
      Dequantise(d);
      return;
    }
    if (join) {
      int u = hist.prevEnd - h.numTimeSlots > 0 ? hist.prevEnd - h.numTimeSlots : 0;
      int oldLength = d.tE[1] - d.tE[0];
      if (d.tE[1] - u > 0) {
        int newLength = d.tE[1] - u;
        d.tE[0] = u;
        d.tQ[0] = u;
        float s = static_cast<float>(std::log(static_cast<double>(oldLength) / newLength) / std::log(2.0));
        if (d.ampResUsed == 0) {
          s *= 2.0f;
        }
        if (d.coupling != 2) {
          int n = d.freqRes[0] ? t.numHigh : t.numLow;
          for (int k = 0; k < n; ++k) {
            d.env[k] += s;
          }
        }
      }
      if (d.coupling != hist.prevCoupling && t.numHigh > 0 && other) {
        for (int k = 0; k < t.numHigh; ++k) {
          if (hist.prevCoupling == 2) {
            hist.prevEnv[k] = other->prevEnv[k];
          } else if (d.coupling == 1) {
            hist.prevEnv[k] = 0.5f * (hist.prevEnv[k] + other->prevEnv[k]);
          } else if (d.coupling == 2) {
            hist.prevEnv[k] = 12.0f;
          }
        }
      }
    }
    float saved[48];
    std::memcpy(saved, hist.prevEnv, sizeof saved);
    DeltaDecode(t, d, hist);
    const float limit = d.ampResUsed ? 35.0f : 70.0f;
    bool bad = false;
    for (int k = 0; k < d.numValues; ++k) {
      if (d.env[k] > limit) {
        bad = true;
      }
      if (d.env[k] < 0.0f) {
        d.env[k] = 0.0f;
      }
    }
    for (float& v : hist.prevEnv) {
      v = v < 0.0f ? 0.0f : v > limit ? limit : v;
    }
    if (!bad) {
      Dequantise(d);
      return;
    }
    h.frameError = true;
    std::memcpy(hist.prevEnv, saved, sizeof saved);
  }
}

void DecodeNoise(const SbrFrequencyTables& t, SbrChannelData& d, SbrChannelHistory& hist) {
  const int n = t.numNoise;
  for (int q = 0; q < d.numNoise; ++q) {
    float* v = d.noise + 5 * q;
    for (int b = 0; b < n; ++b) {
      if (d.dfNoise[q]) {
        v[b] += q == 0 ? hist.prevNoise[b] : d.noise[b];
      } else if (b > 0) {
        v[b] += v[b - 1];
      }
    }
    for (int b = 0; b < n; ++b) {
      if (!(v[b] <= 35.0f)) {
        v[b] = 35.0f;  // also NaN
      }
      if (v[b] < 0.0f) {
        v[b] = 0.0f;
      }
    }
  }
  std::memcpy(hist.prevNoise, d.noise + 5 * (d.numNoise - 1), sizeof(float) * n);
  if (d.coupling == 0) {
    for (int q = 0; q < d.numNoise; ++q) {
      for (int b = 0; b < n; ++b) {
        d.noise[5 * q + b] = std::ldexp(1.0f, 6 - static_cast<int>(d.noise[5 * q + b]));
      }
    }
  }
}

}  // namespace

void SbrResetHistory(SbrChannelHistory& history, int numTimeSlots) {
  std::memset(&history, 0, sizeof history);
  history.prevEnd = numTimeSlots;
}

void SbrDecodeEnvelopeAndNoise(SbrHeader& h, const SbrFrequencyTables& t, SbrChannelData& d0,
                               SbrChannelHistory& h0, SbrChannelData* d1, SbrChannelHistory* h1) {
  DecodeEnvelope(h, t, d0, h0, h1);
  DecodeNoise(t, d0, h0);
  if (!d1 || !h1) {
    return;
  }
  const bool errorBefore = h.frameError;
  DecodeEnvelope(h, t, *d1, *h1, &h0);
  DecodeNoise(t, *d1, *h1);
  if (!errorBefore && h.frameError) {
    DecodeEnvelope(h, t, d0, h0, h1);
  }
  if (d0.coupling != 0) {
    for (int k = 0; k < d0.numValues; ++k) {
      float level = d0.env[k], bal = d1->env[k];
      float tt = bal * (1.0f / 65536.0f);
      float right = 2.0f * level / (1.0f + tt);
      d0.env[k] = tt * right;
      d1->env[k] = right;
    }
    for (int q = 0; q < d0.numNoise; ++q) {
      for (int b = 0; b < t.numNoise; ++b) {
        float x = std::ldexp(1.0f, 6 - static_cast<int>(d0.noise[5 * q + b]));
        float y = std::ldexp(1.0f, static_cast<int>(d1->noise[5 * q + b]) - 12);
        float right = 2.0f * x / (1.0f + y);
        d0.noise[5 * q + b] = y * right;
        d1->noise[5 * q + b] = right;
      }
    }
  }
}

}  // namespace aac
