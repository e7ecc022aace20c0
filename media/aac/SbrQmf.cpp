#include "media/aac/SbrQmf.h"

#include <cmath>
#include <cstring>

#include "media/aac/generated/SbrTables.h"

namespace aac {

namespace {

struct QmfTables {
  // exp(i pi (k + 1/2)(2n - 1/2) / 64), k < 32, n < 64
  float anaCos[32][64], anaSin[32][64];
  // exp(i pi (k + 1/2)(2n - 255) / 128), k < 64, n < 128
  float synCos[64][128], synSin[64][128];
  // Low-power mode: cos(pi (k + 1/2)(2n - 96) / 64), k < 32, n < 64, and
  // cos(pi (k + 1/2)(2n - 64) / 128), k < 64, n < 128.
  float anaReal[32][64];
  float synReal[64][128];
};

QmfTables Build() {
  QmfTables t{};
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 32; ++k) {
    for (int n = 0; n < 64; ++n) {
      double a = pi * (k + 0.5) * (2 * n - 0.5) / 64;
      t.anaCos[k][n] = static_cast<float>(std::cos(a));
      t.anaSin[k][n] = static_cast<float>(std::sin(a));
      t.anaReal[k][n] = static_cast<float>(std::cos(pi * (k + 0.5) * (2 * n - 96) / 64));
    }
  }
  for (int k = 0; k < 64; ++k) {
    for (int n = 0; n < 128; ++n) {
      double a = pi * (k + 0.5) * (2 * n - 255) / 128;
      t.synCos[k][n] = static_cast<float>(std::cos(a));
      t.synSin[k][n] = static_cast<float>(std::sin(a));
      t.synReal[k][n] = static_cast<float>(std::cos(pi * (k + 0.5) * (2 * n - 64) / 128));
    }
  }
  return t;
}

const QmfTables& Tables() {
  static const QmfTables tables = Build();
  return tables;
}

}  // namespace

void SbrAnalysisBank::Clear() { std::memset(m_x, 0, sizeof m_x); }

void SbrAnalysisBank::Slot(const float* in, float* re, float* im, bool lowPower) {
  const float* c = sbr_tables::sbr_qmf_window;
  std::memmove(m_x + 32, m_x, sizeof(float) * 288);
  for (int n = 0; n < 32; ++n) {
    m_x[31 - n] = in[n];
  }
  float u[64];
  for (int n = 0; n < 64; ++n) {
    float sum = 0.0f;
    for (int j = 0; j < 5; ++j) {
      sum += m_x[n + 64 * j] * c[2 * (n + 64 * j)];
    }
    u[n] = sum;
  }
  const QmfTables& t = Tables();
  if (lowPower) {
    for (int k = 0; k < 32; ++k) {
      float r = 0.0f;
      for (int n = 0; n < 64; ++n) {
        r += u[n] * t.anaReal[k][n];
      }
      re[k] = r;
    }
    return;
  }
  for (int k = 0; k < 32; ++k) {
    float r = 0.0f, i = 0.0f;
    for (int n = 0; n < 64; ++n) {
      r += u[n] * t.anaCos[k][n];
      i += u[n] * t.anaSin[k][n];
    }
    re[k] = r;
    im[k] = i;
  }
}

void SbrSynthesisBank::Clear() { std::memset(m_v, 0, sizeof m_v); }

void SbrSynthesisBank::Slot(const float* re, const float* im, int usb, float* out, bool lowPower) {
  const float* c = sbr_tables::sbr_qmf_window;
  const QmfTables& t = Tables();
  std::memmove(m_v + 128, m_v, sizeof(float) * 1152);
  if (usb > 64) {
    usb = 64;
  }
  if (lowPower) {
    for (int n = 0; n < 128; ++n) {
      float sum = 0.0f;
      for (int k = 0; k < usb; ++k) {
        sum += re[k] * t.synReal[k][n];
      }
      m_v[n] = sum * (1.0f / 16.0f);
    }
  } else {
    for (int n = 0; n < 128; ++n) {
      float sum = 0.0f;
      for (int k = 0; k < usb; ++k) {
        sum += re[k] * t.synCos[k][n] - im[k] * t.synSin[k][n];
      }
      m_v[n] = sum * (1.0f / 32.0f);
    }
  }
  for (int k = 0; k < 64; ++k) {
    float sum = 0.0f;
    for (int n = 0; n < 5; ++n) {
      sum += m_v[256 * n + k] * c[128 * n + k];
      sum += m_v[256 * n + 192 + k] * c[128 * n + 64 + k];
    }
    out[k] = sum;
  }
}

}  // namespace aac
