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

// Adds the energy of one QMF band over rows s0..s1-1 to `sum`: re^2 + im^2,
// or 2 re^2 for the real rows of the low-power mode.
float BandEnergy(const SbrMatrix& x, int k, int s0, int s1, bool lowPower, float sum) {
  if (lowPower) {
    for (int r = s0; r < s1; ++r) {
      sum += 2.0f * x.re[r][k] * x.re[r][k];
    }
  } else {
    for (int r = s0; r < s1; ++r) {
      sum += x.re[r][k] * x.re[r][k] + x.im[r][k] * x.im[r][k];
    }
  }
  return sum;
}

// Low-power aliasing reduction: runs of up to four bands, each starting
// below a band with a degree of aliasing above an alias-free one, get gains
// pulled towards the run's average gain by that degree and are then scaled
// back to the run's energy. `degree` starts at band kx.
void ReduceAliasing(float* gain, const float* ecurr, const bool* aliasFree, const float* degree, int m) {
  int groups[64][2];
  int count = 0;
  int start = -1;
  for (int k = 1; k < m; ++k) {
    if (degree[k] != 0.0f && aliasFree[k - 1]) {
      if (start < 0) {
        start = k - 1;
      } else if (k - 1 == start + 3) {
        groups[count][0] = start;
        groups[count++][1] = k;
        start = -1;
      }
    } else if (start >= 0) {
      groups[count][0] = start;
      groups[count++][1] = aliasFree[k - 1] ? k : k - 1;
      start = -1;
    }
  }
  if (start >= 0) {
    groups[count][0] = start;
    groups[count++][1] = m;
  }
  for (int g = 0; g < count; ++g) {
    const int lo = groups[g][0], hi = groups[g][1];
    float et = 0.0f, gt = 0.0f;
    for (int i = lo; i < hi; ++i) {
      et += ecurr[i];
      gt += gain[i] * ecurr[i];
    }
    const float average = gt / (et + 1e-12f);
    float weighted = 0.0f;
    for (int i = lo; i < hi; ++i) {
      float alpha = degree[i];
      if (i + 1 < hi && degree[i + 1] > alpha) {
        alpha = degree[i + 1];
      }
      gain[i] = alpha * average + (1.0f - alpha) * gain[i];
      weighted += gain[i] * ecurr[i];
    }
    const float scale = gt / (weighted + 1e-12f);
    for (int i = lo; i < hi; ++i) {
      gain[i] *= scale;
    }
  }
}

// One real row of the low-power mode: gains without smoothing, the real
// part of the noise, and sinusoids that in the odd phases leak into the
// neighbouring bands (also the band below kx and the one at usb) instead
// of being added themselves.
void AssembleLowPower(float* row, SbrAdjusterState& a, const SbrFrequencyTables& t, const float* gain,
                      const float* qm, const float* sm, bool noNoise) {
  const float (*noiseTable)[2] = sbr_tables::sbr_noise_table_V;
  const int kx = t.kx;
  const int m = t.usb - kx;
  const bool odd = (a.sineIndex & 1) != 0;
  const float sigma = a.sineIndex == 1 ? 1.0f : -1.0f;
  float y[64];
  int sines = 0;
  for (int b = 0; b < m; ++b) {
    a.noiseIndex = (a.noiseIndex + 1) & 511;
    y[b] = row[kx + b] * gain[b];
    if (sm[b] == 0.0f && !noNoise) {
      y[b] += qm[b] * noiseTable[a.noiseIndex][0];
    }
    if (!odd) {
      y[b] += a.sineIndex == 0 ? sm[b] : -sm[b];
      continue;
    }
    sines += sm[b] != 0.0f;
    if (b >= 1 && sines > 16) {
      continue;
    }
    const float p = ((kx + b) & 1) ? -1.0f : 1.0f;
    const float below = b > 0 ? sm[b - 1] : 0.0f;
    const float above = b + 1 < m ? sm[b + 1] : 0.0f;
    y[b] -= sigma * p * 0.00815f * (below - above);
  }
  if (odd) {
    if (kx >= 1) {
      row[kx - 1] -= sigma * (kx & 1 ? -1.0f : 1.0f) * 0.00815f * sm[0];
    }
    if (t.usb <= 62 && sines <= 16) {
      row[t.usb] += sigma * ((t.usb - 1) & 1 ? -1.0f : 1.0f) * 0.00815f * sm[m - 1];
    }
  }
  std::memcpy(row + kx, y, sizeof(float) * m);
}

}  // namespace

namespace {

// Second-order predictor of one band from its covariances; both
// coefficients are 0 when the predictor would be unstable.
struct Predictor {
  Complex a0, a1;
};

Predictor Predict(Complex p01, Complex p02, Complex p12, float p11, float p22) {
  Predictor r{{0, 0}, {0, 0}};
  float det = p22 * p11 - (p12.re * p12.re + p12.im * p12.im);
  if (det != 0.0f) {
    Complex num = Mul(p01, p12);
    num.re -= p02.re * p11;
    num.im -= p02.im * p11;
    r.a1 = {num.re / det, num.im / det};
  }
  if (p11 != 0.0f) {
    Complex t1 = Mul(r.a1, Conj(p12));
    r.a0 = {-(p01.re + t1.re) / p11, -(p01.im + t1.im) / p11};
  }
  if (r.a0.re * r.a0.re + r.a0.im * r.a0.im >= 16.0f || r.a1.re * r.a1.re + r.a1.im * r.a1.im >= 16.0f) {
    r.a0 = r.a1 = {0, 0};
  }
  return r;
}

// Calls visit(source, target, chirp) for every band of every patch that
// lies inside the 64 bands, with the chirp factor of the target's noise band.
template <class Visit>
void ForEachPatchedBand(const SbrFrequencyTables& t, const SbrPatches& p, const float* chirp, Visit visit) {
  for (int i = 0; i < p.numPatches; ++i) {
    int noiseBand = 0;
    for (int j = 0; j < p.numBands[i]; ++j) {
      const int k = p.sourceStart[i] + j;
      const int target = p.targetStart[i] + j;
      if (k < 0 || k >= 64 || target >= 64) {
        continue;
      }
      while (noiseBand < t.numNoise - 1 && t.noise[noiseBand + 1] <= target) {
        ++noiseBand;
      }
      visit(k, target, chirp[noiseBand]);
    }
  }
}

// The real-valued generator of the low-power mode. Every band from two
// below the lowest source up to kx gets its predictor and reflection
// coefficient; the reflection coefficients of neighbouring bands give the
// degree of aliasing, which the patches carry up to their targets.
void GenerateLowPower(SbrMatrix& x, SbrGeneratorState& g, const SbrFrequencyTables& t, const SbrPatches& p,
                      const float* chirp, int first, int end, float* aliasDegree) {
  const int kx = p.numPatches > 0 ? p.targetStart[0] : t.kx;
  int minSource = 64, maxSource = 0;
  for (int i = 0; i < p.numPatches; ++i) {
    minSource = p.sourceStart[i] < minSource ? p.sourceStart[i] : minSource;
    const int sourceEnd = p.sourceStart[i] + p.numBands[i];
    maxSource = sourceEnd > maxSource ? sourceEnd : maxSource;
  }
  float a0[64] = {}, a1[64] = {};
  float rPrev1 = 0.0f, rPrev2 = 0.0f;
  const int lo = minSource - 2 > 1 ? minSource - 2 : 1;
  for (int k = lo; k < kx && k < 64; ++k) {
    float s[kSbrRows + 2];
    s[0] = g.historyRe[0][k];
    s[1] = g.historyRe[1][k];
    for (int n = 0; n < kSbrRows; ++n) {
      s[n + 2] = x.re[n][k];
    }
    float p01 = 0, p02 = 0, p12 = 0, p11 = 0, p22 = 0;
    for (int n = 0; n < kSbrRows; ++n) {
      p01 += s[n + 2] * s[n + 1];
      p02 += s[n + 2] * s[n];
      p12 += s[n + 1] * s[n];
      p11 += s[n + 1] * s[n + 1];
      p22 += s[n] * s[n];
    }
    const Predictor pr = Predict({p01, 0}, {p02, 0}, {p12, 0}, p11, p22);
    a0[k] = pr.a0.re;
    a1[k] = pr.a1.re;
    float r = p11 != 0.0f ? -p01 / p11 : 0.0f;
    r = r < -1.0f ? -1.0f : r > 1.0f ? 1.0f : r;
    if (k > 1) {
      aliasDegree[k] = 0.0f;
      if (((k & 1) && r > 0.0f) || (!(k & 1) && r < 0.0f)) {
        float* entry = &aliasDegree[k];
        if ((rPrev1 > 0.0f && r > 0.0f) || (rPrev1 < 0.0f && r < 0.0f)) {
          aliasDegree[k] = 1.0f;
          entry = &aliasDegree[k - 1];
        }
        if ((rPrev2 > 0.0f && r < 0.0f) || (rPrev2 < 0.0f && r > 0.0f)) {
          *entry = 1.0f - rPrev1 * rPrev1;
        }
      }
    }
    rPrev2 = rPrev1;
    rPrev1 = r;
  }
  ForEachPatchedBand(t, p, chirp, [&](int k, int target, float c) {
    const float b0 = c * a0[k], b1 = c * c * a1[k];
    for (int l = first; l < end; ++l) {
      float y = x.re[l][k];
      if (c > 0.0f) {
        const float x1 = l >= 1 ? x.re[l - 1][k] : g.historyRe[l + 1][k];
        const float x2 = l >= 2 ? x.re[l - 2][k] : g.historyRe[l][k];
        y += b0 * x1 + b1 * x2;
      }
      x.re[l][target] = y;
    }
  });
  for (int h = 0; h < 2; ++h) {
    for (int k = 0; k < t.kx; ++k) {
      g.historyRe[h][k] = x.re[30 + h][k];
    }
  }
  for (int k = minSource; k < maxSource; ++k) {
    for (int i = 0; i < p.numPatches; ++i) {
      const int target = k + p.targetStart[i] - p.sourceStart[i];
      if (k >= p.sourceStart[i] && k < p.sourceStart[i] + p.numBands[i] && target <= 63) {
        aliasDegree[target] = target == p.targetStart[i] ? 0.0f : aliasDegree[k];
      }
    }
  }
}

}  // namespace

void SbrGenerateHf(SbrMatrix& x, SbrGeneratorState& g, const SbrFrequencyTables& t, const SbrPatches& p,
                   const SbrChannelData& d, const int* prevInvf, float* aliasDegree) {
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
      x.re[l][k] = 0.0f;
      if (!aliasDegree) {
        x.im[l][k] = 0.0f;
      }
    }
  }
  if (aliasDegree) {
    GenerateLowPower(x, g, t, p, chirp, first, end, aliasDegree);
    std::memcpy(g.prevChirp, chirp, sizeof(float) * t.numNoise);
    return;
  }
  ForEachPatchedBand(t, p, chirp, [&](int k, int target, float c) {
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
      Complex cc = Mul(x1, Conj(x2));
      p01.re += a.re;
      p01.im += a.im;
      p02.re += b.re;
      p02.im += b.im;
      p12.re += cc.re;
      p12.im += cc.im;
      p11 += x1.re * x1.re + x1.im * x1.im;
      p22 += x2.re * x2.re + x2.im * x2.im;
    }
    const Predictor pr = Predict(p01, p02, p12, p11, p22);
    const Complex b0{c * pr.a0.re, c * pr.a0.im};
    const Complex b1{c * c * pr.a1.re, c * c * pr.a1.im};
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
  });
  for (int h = 0; h < 2; ++h) {
    for (int k = 0; k < t.kx; ++k) {
      g.historyRe[h][k] = x.re[30 + h][k];
      g.historyIm[h][k] = x.im[30 + h][k];
    }
  }
  std::memcpy(g.prevChirp, chirp, sizeof(float) * t.numNoise);
}

void SbrAdjustHf(SbrMatrix& x, SbrAdjusterState& a, const SbrHeader& h, const SbrFrequencyTables& t,
                 const SbrChannelData& d, const float* aliasDegree) {
  const bool lowPower = aliasDegree != nullptr;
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
    const int smoothLength = noNoise || lowPower ? 0 : (h.smoothingMode == 0 ? 4 : 0);
    float ecurr[64], eorig[64], gain[64], qm[64], sm[64];
    bool aliasFree[64];
    const float invRows = 1.0f / static_cast<float>(s1 - s0);
    const bool high = d.freqRes[l] != 0;
    const std::uint8_t* bands = high ? t.high : t.low;
    const int numBands = high ? t.numHigh : t.numLow;
    if (h.interpolFreq) {
      for (int i = 0; i < m; ++i) {
        ecurr[i] = BandEnergy(x, kx + i, s0, s1, lowPower, 0.0f) * invRows;
      }
    } else {
      for (int b = 0; b < numBands; ++b) {
        float sum = 0.0f;
        for (int k = bands[b]; k < bands[b + 1]; ++k) {
          sum = BandEnergy(x, k, s0, s1, lowPower, sum);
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
        aliasFree[i] = !sine;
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
    // Bands above the last limiter band (above the patched range) stay silent.
    for (int i = t.limiter[t.numLimiter]; i < m; ++i) {
      gain[i] = qm[i] = sm[i] = 0.0f;
    }
    if (lowPower) {
      ReduceAliasing(gain, ecurr, aliasFree, aliasDegree + kx, m);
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
    for (int r = s0; r < s1 && lowPower; ++r) {
      AssembleLowPower(x.re[r], a, t, gain, qm, sm, noNoise);
      a.sineIndex = (a.sineIndex + 1) & 3;
    }
    for (int r = s0; r < s1 && !lowPower; ++r) {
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
