#include "media/aac/MixedRadixFft.h"

#include <cmath>

namespace aac {

namespace {

constexpr int kMaxPoints = 1024;  // working storage stays on the stack
constexpr int kMaxFactors = 11;
constexpr int kMaxFactor = 23;

struct Complex {
  float re, im;
};

// Decimation in time: the p interleaved sub-sequences are transformed into
// consecutive blocks of `out`, then combined with their rotations. Depth is
// bounded by the factor count.
void Transform(const Complex* in, int stride, int n, const int* factors, double unit, Complex* out) {
  if (n == 1) {
    out[0] = in[0];
    return;
  }
  const int p = factors[0];
  const int m = n / p;
  for (int r = 0; r < p; ++r) {
    Transform(in + r * stride, stride * p, m, factors + 1, unit, out + r * m);
  }
  const double step = unit / n;
  Complex column[kMaxFactor];
  for (int k = 0; k < m; ++k) {
    for (int r = 0; r < p; ++r) {
      column[r] = out[r * m + k];
    }
    for (int q = 0; q < p; ++q) {
      const int index = k + q * m;
      double re = 0.0, im = 0.0;
      for (int r = 0; r < p; ++r) {
        const double angle = step * static_cast<double>((static_cast<long>(r) * index) % n);
        const double c = std::cos(angle), s = std::sin(angle);
        const double xr = column[r].re, xi = column[r].im;
        re += xr * c - xi * s;
        im += xr * s + xi * c;
      }
      out[index] = {static_cast<float>(re), static_cast<float>(im)};
    }
  }
}

}  // namespace

int MixedRadixFft(float* real, float* imag, int total, int n, int span, int sign) {
  if (n < 2 || n > kMaxPoints || total != n || span != n || sign == 0) {
    return 0;
  }
  int factors[kMaxFactors];
  int count = 0;
  int rest = n;
  for (int f = 2; rest > 1; ++f) {
    while (rest % f == 0) {
      if (f > kMaxFactor || count == kMaxFactors) {
        return 0;
      }
      factors[count++] = f;
      rest /= f;
    }
  }
  const int stride = sign < 0 ? -sign : sign;
  Complex in[kMaxPoints], out[kMaxPoints];
  for (int i = 0; i < n; ++i) {
    in[i] = {real[i * stride], imag[i * stride]};
  }
  const double unit = (sign < 0 ? -2.0 : 2.0) * std::acos(-1.0);
  Transform(in, 1, n, factors, unit, out);
  for (int i = 0; i < n; ++i) {
    real[i * stride] = out[i].re;
    imag[i * stride] = out[i].im;
  }
  return 1;
}

int MixedRadixFftInterleaved(float* data, int n, int sign) {
  return MixedRadixFft(data, data + 1, n, n, n, sign * 2);
}

}  // namespace aac
