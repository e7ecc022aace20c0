#include "media/aac/SbrProcess.h"

#include <cmath>
#include <cstring>

#include "media/aac/generated/SbrTables.h"

namespace aac {

namespace {

struct Complex {
  float re, im;
};

Complex Mul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex Conj(Complex a) { return {a.re, -a.im}; }

float ChirpLevel(int mode, int prevMode) {
  switch (mode) {
    case 3:
      return 0.98f;
    case 2:
      return 0.9f;
    case 1:
      return prevMode != 0 ? 0.75f : 0.6f;
    default:
      return prevMode == 1 ? 0.6f : 0.0f;
  }
}

const float kLimiterGain[4] = {0.50119323f, 1.0f, 1.9952693f, 1e20f};
const float kSmoothing[4] = {0.6666667f, 0.36516383f, 0.14699434f, 0.0318305f};

}  // namespace

void SbrGenerateHf(SbrMatrix& x, SbrGeneratorState& g, const SbrFrequencyTables& t, const SbrPatches& p,
                   const SbrChannelData& d, const int* prevInvf) {
  float chirp[5];
  for (int b = 0; b < t.numNoise; ++b) {
    float level = ChirpLevel(d.invfMode[b], prevInvf[b]);
    float c = g.prevChirp[b] > level ? 0.75f * level + 0.25f * g.prevChirp[b]
                                     : 0.90625f * level + 0.09375f * g.prevChirp[b];
    chirp[b] = c < 0.015625f ? 0.0f : c >= 0.99609375f ? 0.99609375f : c;
  }
  const int first = 2 * d.tE[0];
  const int end = 2 * d.tE[d.numEnv];
  int patchedEnd = t.kx;
  for (int i = 0; i < p.numPatches; ++i) {
    patchedEnd = p.targetStart[i] + p.numBands[i];
  }
  for (int l = first; l < end; ++l) {
    for (int k = patchedEnd; k < 64; ++k) {
      x.re[l][k] = x.im[l][k] = 0.0f;
    }
  }
  for (int i = 0; i < p.numPatches; ++i) {
    int noiseBand = 0;
    for (int j = 0; j < p.numBands[i]; ++j) {
      const int k = p.sourceStart[i] + j;
      const int target = p.targetStart[i] + j;
      if (k < 0 || k >= 64 || target >= 64) {
        continue;
      }
      Complex s[kSbrRows + 2];
      s[0] = {g.historyRe[0][k], g.historyIm[0][k]};
      s[1] = {g.historyRe[1][k], g.historyIm[1][k]};
      for (int n = 0; n < kSbrRows; ++n) {
        s[n + 2] = {x.re[n][k], x.im[n][k]};
      }
      // Covariances phi(i, j) = sum x(n - i) conj(x(n - j)), n = 0..37.
      Complex p01{0, 0}, p02{0, 0}, p12{0, 0};
      float p11 = 0, p22 = 0;
      for (int n = 0; n < kSbrRows; ++n) {
        Complex x0 = s[n + 2], x1 = s[n + 1], x2 = s[n];
        Complex a = Mul(x0, Conj(x1));
        Complex b = Mul(x0, Conj(x2));
        Complex c = Mul(x1, Conj(x2));
        p01.re += a.re;
        p01.im += a.im;
        p02.re += b.re;
        p02.im += b.im;
        p12.re += c.re;
        p12.im += c.im;
        p11 += x1.re * x1.re + x1.im * x1.im;
        p22 += x2.re * x2.re + x2.im * x2.im;
      }
      float det = p22 * p11 - (p12.re * p12.re + p12.im * p12.im);
      Complex a1{0, 0}, a0{0, 0};
      if (det != 0.0f) {
        Complex num = Mul(p01, p12);
        num.re -= p02.re * p11;
        num.im -= p02.im * p11;
        a1 = {num.re / det, num.im / det};
      }
      if (p11 != 0.0f) {
        Complex t1 = Mul(a1, Conj(p12));
        a0 = {-(p01.re + t1.re) / p11, -(p01.im + t1.im) / p11};
      }
      if (a0.re * a0.re + a0.im * a0.im >= 16.0f || a1.re * a1.re + a1.im * a1.im >= 16.0f) {
        a0 = a1 = {0, 0};
      }
      while (noiseBand < t.numNoise - 1 && t.noise[noiseBand + 1] <= target) {
        ++noiseBand;
      }
      const float c = chirp[noiseBand];
      const Complex b0{c * a0.re, c * a0.im};
      const Complex b1{c * c * a1.re, c * c * a1.im};
      for (int l = first; l < end; ++l) {
        Complex y = s[l + 2];
        if (c > 0.0f) {
          Complex u = Mul(b0, s[l + 1]);
          Complex v = Mul(b1, s[l]);
          y.re += u.re + v.re;
          y.im += u.im + v.im;
        }
        x.re[l][target] = y.re;
        x.im[l][target] = y.im;
      }
    }
  }
  for (int h = 0; h < 2; ++h) {
    for (int k = 0; k < t.kx; ++k) {
      g.historyRe[h][k] = x.re[30 + h][k];
      g.historyIm[h][k] = x.im[30 + h][k];
    }
  }
  std::memcpy(g.prevChirp, chirp, sizeof(float) * t.numNoise);
}

void SbrAdjustHf(SbrMatrix& x, SbrAdjusterState& a, const SbrHeader& h, const SbrFrequencyTables& t,
                 const SbrChannelData& d) {
  const int kx = t.kx;
  const int m = t.usb - kx;
  if (m <= 0) {
    return;
  }
  int sineStart[64];
  for (int i = 0; i < m; ++i) {
    sineStart[i] = 5;
  }
  const int lA = d.transientEnv < 0 ? 0 : d.transientEnv;
  for (int n = 0; n < t.numHigh; ++n) {
    if (d.addHarmonic[n]) {
      int band = (t.high[n] + t.high[n + 1]) / 2 - kx;
      if (band >= 0 && band < m) {
        sineStart[band] = a.prevSine[n] ? 0 : lA;
      }
    }
  }
  std::memcpy(a.prevSine, d.addHarmonic, sizeof a.prevSine);

  const float (*noiseTable)[2] = sbr_tables::sbr_noise_table_V;
  int envIndex = 0;
  int floor = 0;
  for (int l = 0; l < d.numEnv; ++l) {
    const int s0 = 2 * d.tE[l], s1 = 2 * d.tE[l + 1];
    if (floor + 1 < d.numNoise && d.tE[l] == d.tQ[floor + 1]) {
      ++floor;
    }
    const bool noNoise = l == d.transientEnv || l == a.prevTransientEnv;
    const int smoothLength = noNoise ? 0 : (h.smoothingMode == 0 ? 4 : 0);
    float ecurr[64], eorig[64], gain[64], qm[64], sm[64];
    const float invRows = 1.0f / static_cast<float>(s1 - s0);
    const bool high = d.freqRes[l] != 0;
    const std::uint8_t* bands = high ? t.high : t.low;
    const int numBands = high ? t.numHigh : t.numLow;
    if (h.interpolFreq) {
      for (int i = 0; i < m; ++i) {
        float sum = 0.0f;
        for (int r = s0; r < s1; ++r) {
          sum += x.re[r][kx + i] * x.re[r][kx + i] + x.im[r][kx + i] * x.im[r][kx + i];
        }
        ecurr[i] = sum * invRows;
      }
    } else {
      for (int b = 0; b < numBands; ++b) {
        float sum = 0.0f;
        for (int k = bands[b]; k < bands[b + 1]; ++k) {
          for (int r = s0; r < s1; ++r) {
            sum += x.re[r][k] * x.re[r][k] + x.im[r][k] * x.im[r][k];
          }
        }
        float e = sum * invRows * (1.0f / static_cast<float>(bands[b + 1] - bands[b]));
        for (int k = bands[b]; k < bands[b + 1]; ++k) {
          ecurr[k - kx] = e;
        }
      }
    }
    int noiseBand = 0;
    for (int b = 0; b < numBands; ++b) {
      const float e = d.env[envIndex++];
      bool sine = false;
      for (int k = bands[b]; k < bands[b + 1]; ++k) {
        sine = sine || sineStart[k - kx] <= l;
      }
      for (int k = bands[b]; k < bands[b + 1]; ++k) {
        const int i = k - kx;
        while (noiseBand < t.numNoise - 1 && k >= t.noise[noiseBand + 1]) {
          ++noiseBand;
        }
        const float q = d.noise[5 * floor + noiseBand];
        eorig[i] = e;
        qm[i] = e * q / (1.0f + q);
        if (sine) {
          gain[i] = e * q / ((1.0f + ecurr[i]) * (1.0f + q));
        } else if (noNoise) {
          gain[i] = e / (1.0f + ecurr[i]);
        } else {
          gain[i] = e / ((1.0f + ecurr[i]) * (1.0f + q));
        }
        sm[i] = sineStart[i] <= l ? e / (1.0f + q) : 0.0f;
      }
    }
    const float limitGain = kLimiterGain[h.limiterGains & 3];
    for (int j = 1; j <= t.numLimiter; ++j) {
      const int lo = t.limiter[j - 1], hi = t.limiter[j];
      float sumE = 1.0f, sumCurr = 1.0f;
      for (int i = lo; i < hi; ++i) {
        sumE += eorig[i];
        sumCurr += ecurr[i];
      }
      float gmax = limitGain * sumE / sumCurr;
      if (gmax > 1e10f) {
        gmax = 1e10f;
      }
      for (int i = lo; i < hi; ++i) {
        if (gain[i] > gmax) {
          qm[i] = qm[i] * gmax / gain[i];
          gain[i] = gmax;
        }
      }
      float total = 0.0f;
      for (int i = lo; i < hi; ++i) {
        total += gain[i] * ecurr[i];
        if (sm[i] != 0.0f) {
          total += sm[i];
        } else if (!noNoise) {
          total += qm[i];
        }
      }
      if (total == 0.0f || hi <= lo) {
        total = 1e-12f;
      }
      float boost = sumE / total;
      if (boost > 2.5118864f) {
        boost = 2.5118864f;
      }
      for (int i = lo; i < hi; ++i) {
        gain[i] *= boost;
        qm[i] *= boost;
        sm[i] *= boost;
      }
    }
    for (int i = 0; i < m; ++i) {
      gain[i] = std::sqrt(gain[i]);
      qm[i] = std::sqrt(qm[i]);
      sm[i] = std::sqrt(sm[i]);
    }
    if (a.resetPending) {
      std::memcpy(a.prevGain, gain, sizeof(float) * m);
      std::memcpy(a.prevNoise, qm, sizeof(float) * m);
      a.resetPending = false;
    }
    for (int r = s0; r < s1; ++r) {
      const int i = r - s0;
      const float w = i < smoothLength ? kSmoothing[i] : 0.0f;
      for (int b = 0; b < m; ++b) {
        const int k = kx + b;
        float gf = gain[b], qf = qm[b];
        if (w != 0.0f) {
          gf = w * a.prevGain[b] + (1.0f - w) * gain[b];
          qf = w * a.prevNoise[b] + (1.0f - w) * qm[b];
        }
        a.noiseIndex = (a.noiseIndex + 1) & 511;
        float yr = x.re[r][k] * gf;
        float yi = x.im[r][k] * gf;
        if (sm[b] == 0.0f) {
          if (!noNoise) {
            yr += qf * noiseTable[a.noiseIndex][0];
            yi += qf * noiseTable[a.noiseIndex][1];
          }
        } else {
          const float sign = (k & 1) ? -1.0f : 1.0f;
          switch (a.sineIndex) {
            case 0:
              yr += sm[b];
              break;
            case 1:
              yi += sm[b] * sign;
              break;
            case 2:
              yr -= sm[b];
              break;
            default:
              yi -= sm[b] * sign;
              break;
          }
        }
        x.re[r][k] = yr;
        x.im[r][k] = yi;
      }
      a.sineIndex = (a.sineIndex + 1) & 3;
    }
    std::memcpy(a.prevGain, gain, sizeof(float) * m);
    std::memcpy(a.prevNoise, qm, sizeof(float) * m);
  }
  a.prevTransientEnv = d.transientEnv == d.numEnv ? 0 : -1;
}

}  // namespace aac
