#pragma once

// Small numeric helpers of the display-object and fill code: four integers
// interpolated by a 16.16 ratio, and 2-D matrices in all-float form for the
// fill setup (translation in twips as floats too).

#include "core/Geometry.h"

#include <cstdint>

// out[i] = from[i] + (to[i] - from[i]) x ratio / 65536, rounded half up.
void LerpInt4(const int32_t from[4], const int32_t to[4], int32_t ratio, int32_t out[4]);

struct FloatMatrix {
    float a, b, c, d; // scale and rotate/skew
    float tx, ty;     // twips
};

// A matrix in either mode as floats: 16.16 coefficients scaled by 2^-16.
void MatrixToFloat(const MATRIX& m, FloatMatrix& out);
// m applied first, then n.
FloatMatrix ConcatMatrixFloat(const FloatMatrix& m, const FloatMatrix& n);
