#include "core/LerpHelpers.h"

#include "core/Matrix.h"

void LerpInt4(const int32_t from[4], const int32_t to[4], int32_t ratio, int32_t out[4])
{
    for (int i = 0; i < 4; i++) {
        // The difference of two int32 needs 33 bits, times the ratio 64.
        const int64_t delta = int64_t(to[i]) - from[i];
        out[i] = int32_t(from[i] + ((delta * ratio + 0x8000) >> 16));
    }
}

void MatrixToFloat(const MATRIX& m, FloatMatrix& out)
{
    if (MatrixIsFloat(m)) {
        out = {MatrixCoef(m.a), MatrixCoef(m.b), MatrixCoef(m.c), MatrixCoef(m.d), float(m.tx), float(m.ty)};
        return;
    }
    constexpr float kFixedOne = 1.0f / 65536.0f;
    out = {float(m.a) * kFixedOne, float(m.b) * kFixedOne, float(m.c) * kFixedOne,
           float(m.d) * kFixedOne, float(m.tx), float(m.ty)};
}

FloatMatrix ConcatMatrixFloat(const FloatMatrix& m, const FloatMatrix& n)
{
    if (m.b == 0 && m.c == 0 && n.b == 0 && n.c == 0)
        return {m.a * n.a, 0, 0, m.d * n.d, n.a * m.tx + n.tx, n.d * m.ty + n.ty};
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c, m.c * n.b + m.d * n.d,
            m.tx * n.a + m.ty * n.c + n.tx, m.tx * n.b + m.ty * n.d + n.ty};
}
