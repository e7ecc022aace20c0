#include "media/aac/AacImdct.h"

#include <cmath>
#include <cstring>

namespace aac {

namespace {

const double kPi = std::acos(-1.0);

double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 100; ++k) {
    term *= (x / 2) / k;
    double sq = term * term;
    sum += sq;
    if (sq <= 1e-21 * sum) {
      break;
    }
  }
  return sum;
}

void Kbd(float* w, int n, double alpha) {
  int half = n / 2;
  double kernel[1025];
  double total = 0;
  for (int j = 0; j <= half; ++j) {
    double r = (j - n / 4.0) / (n / 4.0);
    kernel[j] = BesselI0(kPi * alpha * std::sqrt(1.0 - r * r));
    total += kernel[j];
  }
  double running = 0;
  for (int j = 0; j < half; ++j) {
    running += kernel[j];
    w[j] = static_cast<float>(std::sqrt(running / total));
  }
}

struct Windows {
  float sineLong[1024], kbdLong[1024], sineShort[128], kbdShort[128];
  // Twiddles: pre/post exp(-i pi (k + 1/8) / M) and FFT exp(-2 pi i j / L).
  float longTwiddle[2 * 512], shortTwiddle[2 * 64];
  float longFft[2 * 256], shortFft[2 * 32];
};

void Twiddles(float* pre, float* fft, int n) {
  int m = n / 2;
  for (int k = 0; k < m / 2; ++k) {
    double a = -kPi * (k + 0.125) / m;
    pre[2 * k] = static_cast<float>(std::cos(a));
    pre[2 * k + 1] = static_cast<float>(std::sin(a));
  }
  int l = m / 2;
  for (int j = 0; j < l / 2; ++j) {
    double a = -2 * kPi * j / l;
    fft[2 * j] = static_cast<float>(std::cos(a));
    fft[2 * j + 1] = static_cast<float>(std::sin(a));
  }
}

Windows Build() {
  Windows w{};
  for (int i = 0; i < 1024; ++i) {
    w.sineLong[i] = static_cast<float>(std::sin((i + 0.5) * kPi / 2048));
  }
  for (int i = 0; i < 128; ++i) {
    w.sineShort[i] = static_cast<float>(std::sin((i + 0.5) * kPi / 256));
  }
  Kbd(w.kbdLong, 2048, 4);
  Kbd(w.kbdShort, 256, 6);
  Twiddles(w.longTwiddle, w.longFft, 2048);
  Twiddles(w.shortTwiddle, w.shortFft, 256);
  return w;
}

const Windows& Shared() {
  static const Windows windows = Build();
  return windows;
}

// In-place radix-2 forward FFT of l complex values.
void Fft(float* z, int l, const float* tw) {
  for (int i = 1, j = 0; i < l; ++i) {
    int bit = l >> 1;
    for (; j & bit; bit >>= 1) {
      j ^= bit;
    }
    j ^= bit;
    if (i < j) {
      std::swap(z[2 * i], z[2 * j]);
      std::swap(z[2 * i + 1], z[2 * j + 1]);
    }
  }
  for (int len = 2; len <= l; len <<= 1) {
    int stride = l / len;
    for (int s = 0; s < l; s += len) {
      for (int k = 0; k < len / 2; ++k) {
        float wr = tw[2 * k * stride], wi = tw[2 * k * stride + 1];
        float* a = z + 2 * (s + k);
        float* b = z + 2 * (s + k + len / 2);
        float br = b[0] * wr - b[1] * wi;
        float bi = b[0] * wi + b[1] * wr;
        b[0] = a[0] - br;
        b[1] = a[1] - bi;
        a[0] += br;
        a[1] += bi;
      }
    }
  }
}

}  // namespace

const float* AacLongWindow(int shape) { return shape ? Shared().kbdLong : Shared().sineLong; }
const float* AacShortWindow(int shape) { return shape ? Shared().kbdShort : Shared().sineShort; }

void AacImdct::Transform(const float* in, float* out) {
  const Windows& w = Shared();
  const int m = m_n / 2;
  const int l = m / 2;
  const float* tw = m_n == 2048 ? w.longTwiddle : w.shortTwiddle;
  float* z = m_work;
  for (int k = 0; k < l; ++k) {
    float re = in[2 * k], im = in[m - 1 - 2 * k];
    z[2 * k] = re * tw[2 * k] - im * tw[2 * k + 1];
    z[2 * k + 1] = re * tw[2 * k + 1] + im * tw[2 * k];
  }
  Fft(z, l, m_n == 2048 ? w.longFft : w.shortFft);
  // u[2j] = Re(w), u[m - 1 - 2j] = -Im(w) is the DCT-IV of the input; the
  // IMDCT output unfolds it with its odd and even symmetries.
  const float scale = 2.0f / float(m_n);
  for (int j = 0; j < l; ++j) {
    float re = z[2 * j], im = z[2 * j + 1];
    float ur = (re * tw[2 * j] - im * tw[2 * j + 1]) * scale;
    float ui = -(re * tw[2 * j + 1] + im * tw[2 * j]) * scale;
    z[2 * j] = ur;
    z[2 * j + 1] = ui;
  }
  auto u = [&](int i) { return (i & 1) ? z[2 * ((m - 1 - i) / 2) + 1] : z[2 * (i / 2)]; };
  for (int n = 0; n < m / 2; ++n) {
    out[n] = u(n + m / 2);
  }
  for (int n = m / 2; n < 3 * m / 2; ++n) {
    out[n] = -u(3 * m / 2 - 1 - n);
  }
  for (int n = 3 * m / 2; n < 2 * m; ++n) {
    out[n] = -u(n - 3 * m / 2);
  }
}

void AacFilterBank(AacChannelStream& ch, AacImdct& longImdct, AacImdct& shortImdct, float* y) {
  const int seq = ch.ics.windowSequence;
  const int cur = ch.ics.windowShape;
  const int prev = ch.prevWindowShape < 0 ? cur : ch.prevWindowShape;
  const float* prevLong = AacLongWindow(prev);
  const float* curLong = AacLongWindow(cur);
  const float* prevShort = AacShortWindow(prev);
  const float* curShort = AacShortWindow(cur);
  float* out = ch.pcm;
  float* ov = ch.overlap;

  if (seq == kEightShort) {
    float t[2048] = {};
    for (int w = 0; w < 8; ++w) {
      shortImdct.Transform(ch.spectrum + 128 * w, y);
      const float* rise = w == 0 ? prevShort : curShort;
      float* dst = t + 448 + 128 * w;
      for (int i = 0; i < 128; ++i) {
        dst[i] += y[i] * rise[i];
        dst[128 + i] += y[128 + i] * curShort[127 - i];
      }
    }
    for (int n = 0; n < 1024; ++n) {
      out[n] = ov[n] + t[n];
      ov[n] = t[1024 + n];
    }
  } else {
    longImdct.Transform(ch.spectrum, y);
    if (seq == kLongStop) {
      for (int n = 0; n < 448; ++n) {
        out[n] = ov[n];
      }
      for (int n = 448; n < 576; ++n) {
        out[n] = ov[n] + y[n] * prevShort[n - 448];
      }
      for (int n = 576; n < 1024; ++n) {
        out[n] = ov[n] + y[n];
      }
    } else {
      for (int n = 0; n < 1024; ++n) {
        out[n] = ov[n] + y[n] * prevLong[n];
      }
    }
    if (seq == kLongStart) {
      for (int n = 0; n < 448; ++n) {
        ov[n] = y[1024 + n];
      }
      for (int n = 448; n < 576; ++n) {
        ov[n] = y[1024 + n] * curShort[127 - (n - 448)];
      }
      for (int n = 576; n < 1024; ++n) {
        ov[n] = 0.0f;
      }
    } else {
      for (int n = 0; n < 1024; ++n) {
        ov[n] = y[1024 + n] * curLong[1023 - n];
      }
    }
  }
  ch.prevWindowShape = cur;
}

}  // namespace aac
