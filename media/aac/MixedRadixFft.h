#pragma once

namespace aac {

// In-place complex FFT of any length whose prime factors are at most 23:
// X(k) = sum x(m) e^(s 2 pi i m k / n), s the sign of `sign`, unscaled. The
// element stride is |sign|: 1 for separate real and imaginary arrays, 2 for
// interleaved data. `total` and `span` equal n for the one-dimensional
// transform, the only one supported. Returns 1 when done, 0 when not (n
// below 2 or above 1024, more than 11 factors, a factor above 23); the data
// are then unchanged. Single-precision data, double-precision rotations.
int MixedRadixFft(float* real, float* imag, int total, int n, int span, int sign);

// Interleaved data (real at even, imaginary at odd positions).
int MixedRadixFftInterleaved(float* data, int n, int sign);

}  // namespace aac
