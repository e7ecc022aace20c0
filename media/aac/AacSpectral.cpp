#include "media/aac/AacSpectral.h"

#include <cmath>
#include <cstring>

namespace aac {

namespace {

AacSharedTables BuildTables() {
  AacSharedTables t{};
  for (int q = 0; q <= kMaxQuant; ++q) {
    t.power[q] = static_cast<float>(std::cbrt(double(q) * q * q * q));
  }
  for (int sf = 0; sf < 256; ++sf) {
    t.gain[sf] = static_cast<float>(std::pow(2.0, 0.25 * (sf - 100)));
    t.noiseLevel[sf] = static_cast<float>(std::pow(2.0, sf / 4.0));
  }
  for (int p = -100; p <= 100; ++p) {
    t.intensity[p + 100] = static_cast<float>(std::pow(0.5, 0.25 * p));
  }
  t.noiseNormaliser[0] = 0.0f;
  for (int i = 1; i <= 1024 / 4; ++i) {
    t.noiseNormaliser[i] = static_cast<float>(3.4629681 / std::sqrt(4.0 * i));
  }
  const double halfPi = std::acos(-1.0) / 2;
  for (int res = 0; res < 2; ++res) {
    double bits = res + 3;
    double iqfac = (std::pow(2.0, bits - 1) - 0.5) / halfPi;
    double iqfacM = (std::pow(2.0, bits - 1) + 0.5) / halfPi;
    for (int c = -8; c < 8; ++c) {
      t.tnsCoef[res][c + 8] = static_cast<float>(std::sin(c / (c >= 0 ? iqfac : iqfacM)));
    }
  }
  return t;
}

float FromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::uint32_t ToBits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Rounds to the upper 16 bits of the float word, half away from zero.
float Round16(float v) {
  std::uint32_t bits = ToBits(v);
  std::uint32_t rounded = bits & 0xFFFF0000u;
  if (bits & 0x8000u) {
    rounded += 0x10000u;
  }
  return FromBits(rounded);
}

float Truncate16(float v) { return FromBits(ToBits(v) & 0xFFFF0000u); }

void ResetPredictor(float* s) {
  s[0] = s[1] = s[2] = s[3] = 0.0f;
  s[4] = s[5] = 1.0f;
}

bool MsUsed(const AacJointStereo* joint, int group, int band) {
  return joint && (joint->msMaskPresent == 2 ||
                   (joint->msMaskPresent == 1 && joint->msUsed[group * kMaxBands + band]));
}

void FillNoise(AacChannelStream& ch, int group, int band, int start, int width, AacNoise& noise) {
  const AacSharedTables& t = AacTables();
  int e = ch.ics.value[group][band];
  e = e < 0 ? 0 : e > 255 ? 255 : e;
  int w = width / 4 <= 1024 / 4 ? width / 4 : 1024 / 4;
  float scale = t.noiseLevel[e] * t.noiseNormaliser[w];
  for (int k = 0; k < width; ++k) {
    ch.spectrum[start + k] = scale * noise.Next();
  }
}

}  // namespace

const AacSharedTables& AacTables() {
  static const AacSharedTables tables = BuildTables();
  return tables;
}

float AacNoise::Next() {
  std::uint32_t b = state;
  std::uint32_t c = ((b >> 1) & 0x3FFFFFu) | (b & 0xFF800000u);
  state = c ^ ((b & 0x1000u) ? 0x50B779u : 0x2CA2B6u);
  return FromBits(state) - 1.4998753f;
}

void AacDequantise(AacChannelStream& ch) {
  const AacSharedTables& t = AacTables();
  std::memset(ch.spectrum, 0, sizeof ch.spectrum);
  ForEachBand(ch.ics, [&](int g, int b, int start, int width) {
    int cb = ch.ics.codebook[g][b];
    if (cb < 1 || cb > kEscapeCodebook) {
      return;
    }
    int sf = ch.ics.value[g][b];
    float gain = t.gain[sf < 0 ? 0 : sf > 255 ? 255 : sf];
    for (int k = start; k < start + width; ++k) {
      std::int32_t q = ch.quant[k];
      std::int32_t m = q < 0 ? -q : q;
      float p = m <= kMaxQuant ? t.power[m] : static_cast<float>(std::pow(double(m), 4.0 / 3.0));
      ch.spectrum[k] = (q < 0 ? -p : p) * gain;
    }
  });
}

int AacMidSide(AacChannelStream& left, AacChannelStream& right) {
  if (!left.joint) {
    return -1;
  }
  ForEachBand(left.ics, [&](int g, int b, int start, int width) {
    int rcb = right.ics.codebook[g][b];
    if (!MsUsed(left.joint, g, b) || left.ics.codebook[g][b] == kNoiseCodebook || rcb >= kNoiseCodebook) {
      return;
    }
    for (int k = start; k < start + width; ++k) {
      float l = left.spectrum[k];
      float r = right.spectrum[k];
      left.spectrum[k] = l + r;
      right.spectrum[k] = l - r;
    }
  });
  return 0;
}

void AacNoiseSubstitution(AacChannelStream& ch, AacNoise& noise) {
  ForEachBand(ch.ics, [&](int g, int b, int start, int width) {
    if (ch.ics.codebook[g][b] == kNoiseCodebook) {
      FillNoise(ch, g, b, start, width, noise);
    }
  });
}

int AacNoiseSubstitution(AacChannelStream& left, AacChannelStream& right, AacNoise& noise) {
  if (!left.joint) {
    return -1;
  }
  ForEachBand(left.ics, [&](int g, int b, int start, int width) {
    bool leftNoise = left.ics.codebook[g][b] == kNoiseCodebook;
    std::uint32_t before = noise.state;
    if (leftNoise) {
      FillNoise(left, g, b, start, width, noise);
    }
    if (right.ics.codebook[g][b] == kNoiseCodebook) {
      if (leftNoise && MsUsed(left.joint, g, b)) {
        noise.state = before;  // both channels get the same noise shape
      }
      FillNoise(right, g, b, start, width, noise);
    }
  });
  return 0;
}

int AacPredict(AacChannelStream& ch) {
  AacPredictionStore* ps = ch.prediction;
  if (!ps) {
    return 1;
  }
  if (ch.ics.windowSequence == kEightShort || !ps->initialised) {
    for (auto& s : ps->state) {
      ResetPredictor(s);
    }
    ps->initialised = true;
    if (ch.ics.windowSequence == kEightShort) {
      return 0;
    }
  }
  const float a = 0.953125f;
  const float alpha = 0.90625f;
  int limit = ps->bandLimit;
  for (int b = 0; b < limit; ++b) {
    bool apply = ps->dataPresent && ps->used[b];
    for (int k = ch.ics.swbOffset[b]; k < ch.ics.swbOffset[b + 1] && k < kPredictors; ++k) {
      float* s = ps->state[k];
      float r0 = s[0], r1 = s[1], cor0 = s[2], cor1 = s[3], var0 = s[4], var1 = s[5];
      float k1 = var0 > kPredictorVarianceFloor ? cor0 * Round16(a / var0) : 0.0f;
      float k2 = var1 > kPredictorVarianceFloor ? cor1 * Round16(a / var1) : 0.0f;
      if (apply) {
        ch.spectrum[k] += Round16(k1 * r0 + k2 * r1);
      }
      float e0 = ch.spectrum[k];
      float e1 = e0 - k1 * r0;
      s[4] = Truncate16(alpha * var0 + 0.5f * (r0 * r0 + e0 * e0));
      s[2] = Truncate16(alpha * cor0 + r0 * e0);
      s[5] = Truncate16(alpha * var1 + 0.5f * (r1 * r1 + e1 * e1));
      s[3] = Truncate16(alpha * cor1 + r1 * e1);
      s[1] = Truncate16(a * (r0 - k1 * e0));
      s[0] = Truncate16(a * e0);
    }
  }
  if (ps->dataPresent && ps->reset && ps->resetGroup >= 1 && ps->resetGroup <= 30) {
    for (int k = ps->resetGroup - 1; k < kPredictors; k += 30) {
      ResetPredictor(ps->state[k]);
    }
  }
  return 0;
}

int AacIntensity(AacChannelStream& left, AacChannelStream& right) {
  if (!left.joint) {
    return -1;
  }
  const AacSharedTables& t = AacTables();
  ForEachBand(right.ics, [&](int g, int b, int start, int width) {
    int cb = right.ics.codebook[g][b];
    if (cb != kIntensityInPhase && cb != kIntensityOutOfPhase) {
      return;
    }
    int p = right.ics.value[g][b];
    p = p < -100 ? -100 : p > 100 ? 100 : p;
    float s = cb == kIntensityInPhase ? 1.0f : -1.0f;
    if (left.joint->msMaskPresent == 1 && left.joint->msUsed[g * kMaxBands + b]) {
      s = -s;
    }
    float scale = s * t.intensity[p + 100];
    for (int k = start; k < start + width; ++k) {
      right.spectrum[k] = left.spectrum[k] * scale;
    }
  });
  return 0;
}

int AacTns(AacChannelStream& ch) {
  AacTnsStore* tns = ch.tns;
  if (!tns || !tns->present) {
    return 1;
  }
  const AacSharedTables& t = AacTables();
  const AacIcsInfo& ics = ch.ics;
  int windows = ics.windowSequence == kEightShort ? 8 : 1;
  int limit = tns->maxBands < ics.maxSfb ? tns->maxBands : ics.maxSfb;
  for (int w = 0; w < windows; ++w) {
    float* x = ch.spectrum + (windows == 8 ? w * 128 : 0);
    int top = ics.numSwb;
    for (int f = 0; f < tns->nFilt[w]; ++f) {
      const AacTnsStore::Filter& flt = tns->filter[w][f];
      int bottom = top - flt.length > 0 ? top - flt.length : 0;
      int order = flt.order < tns->maxOrder ? flt.order : tns->maxOrder;
      if (order > 0) {
        float a[kMaxTnsOrder + 1] = {1.0f};
        float b[kMaxTnsOrder + 1];
        for (int m = 1; m <= order; ++m) {
          float tm = t.tnsCoef[tns->coefRes[w]][flt.coef[m - 1] - 50 + 8];
          for (int i = 1; i < m; ++i) {
            b[i] = a[i] + tm * a[m - i];
          }
          for (int i = 1; i < m; ++i) {
            a[i] = b[i];
          }
          a[m] = tm;
        }
        int start = ics.swbOffset[bottom < limit ? bottom : limit];
        int end = ics.swbOffset[top < limit ? top : limit];
        if (end > start) {
          float mem[kMaxTnsOrder] = {};  // y[n-1], y[n-2], ...
          int step = flt.direction ? -1 : 1;
          int n = flt.direction ? end - 1 : start;
          for (int c = 0; c < end - start; ++c, n += step) {
            float y = x[n];
            for (int i = 1; i <= order; ++i) {
              y -= a[i] * mem[i - 1];
            }
            for (int i = order - 1; i > 0; --i) {
              mem[i] = mem[i - 1];
            }
            mem[0] = y;
            x[n] = y;
          }
        }
      }
      top = bottom;
    }
  }
  return 0;
}

}  // namespace aac
