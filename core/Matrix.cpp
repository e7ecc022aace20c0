#include "core/Matrix.h"

#include "core/FixedTrig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

float F(int32_t word) { return MatrixCoef(word); }

// The bits of one float coefficient.
int32_t W(float coef) { return MatrixWord(coef); }

// |a - b| <= tolerance on the exact difference: a wrapped 32-bit difference
// would call coefficients 2^32 - 1 apart equal.
bool WordsNear(int32_t a, int32_t b, int64_t tolerance)
{
    return std::abs(int64_t(a) - b) <= tolerance;
}

bool CoefsNear(int32_t a, int32_t b, double tolerance)
{
    return std::fabs(double(F(a)) - double(F(b))) <= tolerance;
}

bool TranslationNearF(int32_t a, int32_t b, float tolerance)
{
    return float(std::abs(int64_t(a) - b)) <= tolerance;
}

void SetLinear(MATRIX& m, int32_t a, int32_t b, int32_t c, int32_t d, int32_t isFloat)
{
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    m.isFloat = isFloat;
}

// One coefficient stored in m's mode by the single-precision rule.
void SetCoefficient(const MATRIX& m, int32_t& word, double value)
{
    const float v = float(value);
    word = MatrixIsFloat(m) ? W(v) : FloatToFixed(v);
}

double GetCoefficient(const MATRIX& m, int32_t word)
{
    return MatrixIsFloat(m) ? double(F(word)) : double(word) * (1.0 / 65536.0);
}

MATRIX AsFloat(const MATRIX& m)
{
    MATRIX copy = m;
    if (!MatrixIsFloat(copy))
        MatrixToFloat(copy);
    return copy;
}

// The linear part of m1 then m2, both float.
void ConcatLinearF(const MATRIX& m1, const MATRIX& m2, MATRIX& out)
{
    const float a1 = F(m1.a), b1 = F(m1.b), c1 = F(m1.c), d1 = F(m1.d);
    const float a2 = F(m2.a), b2 = F(m2.b), c2 = F(m2.c), d2 = F(m2.d);
    out.a = W(float(a1 * a2) + float(b1 * c2));
    out.b = W(float(a1 * b2) + float(b1 * d2));
    out.c = W(float(c1 * a2) + float(d1 * c2));
    out.d = W(float(c1 * b2) + float(d1 * d2));
}

bool InvertFloat(const MATRIX& m, MATRIX& out)
{
    const float a = F(m.a), b = F(m.b), c = F(m.c), d = F(m.d);
    const float tx = float(m.tx), ty = float(m.ty);
    out.isFloat = 1;
    if (b == 0.0f && c == 0.0f) {
        // Zero or denormal scale: no usable inverse.
        auto exponent = [](int32_t word) { return (uint32_t(word) >> 23) & 0xFF; };
        if (exponent(m.a) == 0 || exponent(m.d) == 0)
            return false;
        const float ia = 1.0f / a, id = 1.0f / d;
        out.a = W(ia);
        out.b = out.c = W(0.0f);
        out.d = W(id);
        out.tx = WrapNeg(NearestInt(ia * tx));
        out.ty = WrapNeg(NearestInt(id * ty));
        return true;
    }
    const float det = float(a * d) - float(b * c);
    if (det == 0.0f)
        return false;
    const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    SetLinear(out, W(ia), W(ib), W(ic), W(id), 1);
    out.tx = WrapNeg(NearestInt(float(ic * ty) + float(ia * tx)));
    out.ty = WrapNeg(NearestInt(float(ib * tx) + float(id * ty)));
    return true;
}

// x shifted left by s (s >= 0) or arithmetically right by -s, wrapping.
int32_t ShiftBy(int32_t x, int s)
{
    return s >= 0 ? int32_t(uint32_t(x) << s) : x >> -s;
}

bool InvertFixed(const MATRIX& m, MATRIX& out)
{
    out.isFloat = 0;
    if (m.b == 0 && m.c == 0) {
        if (m.a == 0 || m.d == 0)
            return false;
        const int32_t ia = FixedDiv(kFixedOne, m.a), id = FixedDiv(kFixedOne, m.d);
        SetLinear(out, ia, 0, 0, id, 0);
        out.tx = WrapNeg(FixedMul(m.tx, ia));
        out.ty = WrapNeg(FixedMul(m.ty, id));
        return true;
    }
    // Normalise so the determinant keeps its precision without floating
    // point. Magnitudes are unsigned: |INT32_MIN| must not be negated in int.
    uint32_t e = Magnitude(m.a) | Magnitude(m.b) | Magnitude(m.c) | Magnitude(m.d);
    int n = 0;
    while ((e & 0xFF000000u) == 0) {
        e <<= 6;
        n += 6;
    }
    while ((e & 0xE0000000u) == 0) {
        e <<= 1;
        n += 1;
    }
    int g = 32 - 2 * n;
    int32_t det;
    if (g > 0) {
        const int64_t round = int64_t(1) << (g - 1);
        const int64_t ad = (int64_t(m.a) * m.d + round) >> g;
        const int64_t bc = (int64_t(m.b) * m.c + round) >> g;
        det = WrapSub(int32_t(ad), int32_t(bc));
    } else {
        g = 0;
        det = WrapSub(WrapMul(m.a, m.d), WrapMul(m.b, m.c));
    }
    if (det == 0)
        return false;
    const int s = 16 - g;
    SetLinear(out, FixedDiv(ShiftBy(m.d, s), det), WrapNeg(FixedDiv(ShiftBy(m.b, s), det)),
              WrapNeg(FixedDiv(ShiftBy(m.c, s), det)), FixedDiv(ShiftBy(m.a, s), det), 0);
    SPOINT t;
    MatrixDeltaTransformPoint(out, SPOINT{m.tx, m.ty}, t);
    out.tx = WrapNeg(t.x);
    out.ty = WrapNeg(t.y);
    return true;
}

} // namespace

// --- building and setting ---------------------------------------------------

void MatrixIdentity(MATRIX& m, bool floatMode)
{
    if (floatMode)
        SetLinear(m, W(1.0f), W(0.0f), W(0.0f), W(1.0f), 1);
    else
        SetLinear(m, kFixedOne, 0, 0, kFixedOne, 0);
    m.tx = m.ty = 0;
}

void MatrixSetTranslation(int32_t tx, int32_t ty, MATRIX& m, bool floatMode)
{
    MatrixIdentity(m, floatMode);
    m.tx = tx;
    m.ty = ty;
}

void MatrixSetScale(int32_t sx, int32_t sy, MATRIX& m)
{
    SetLinear(m, sx, 0, 0, sy, 0);
    m.tx = m.ty = 0;
}

void MatrixSetScaleF(float sx, float sy, MATRIX& m)
{
    SetLinear(m, W(sx), W(0.0f), W(0.0f), W(sy), 1);
    m.tx = m.ty = 0;
}

void MatrixSetRotation(int32_t angle, MATRIX& m)
{
    const int32_t cosine = FixedCosDegrees(angle, 16, 16);
    const int32_t sine = FixedSinDegrees(angle, 16, 16);
    SetLinear(m, cosine, sine, WrapNeg(sine), cosine, 0);
    m.tx = m.ty = 0;
}

void MatrixSetRotationF(float angle, MATRIX& m)
{
    // 3.141592654 / 180, slightly above pi/180: kept so rotations read back
    // the same as the content was made with.
    const double r = double(angle) * 0.017453292522222223;
    const float s = float(std::sin(r)), co = float(std::cos(r));
    SetLinear(m, W(co), W(s), W(-s), W(co), 1);
    m.tx = m.ty = 0;
}

void MatrixMapRect(const SRECT& from, const SRECT& to, MATRIX& m, bool floatMode)
{
    int32_t sw = WrapSub(from.xmax, from.xmin), sh = WrapSub(from.ymax, from.ymin);
    if (sw <= 0)
        sw = 1;
    if (sh <= 0)
        sh = 1;
    const int32_t dw = WrapSub(to.xmax, to.xmin), dh = WrapSub(to.ymax, to.ymin);
    if (floatMode) {
        const float a = float(dw) / float(sw), d = float(dh) / float(sh);
        SetLinear(m, W(a), W(0.0f), W(0.0f), W(d), 1);
        m.tx = NearestInt(float(to.xmin) - float(float(from.xmin) * a));
        m.ty = NearestInt(float(to.ymin) - float(float(from.ymin) * d));
    } else {
        const int32_t a = FixedDiv(dw, sw), d = FixedDiv(dh, sh);
        SetLinear(m, a, 0, 0, d, 0);
        m.tx = WrapSub(to.xmin, FixedMul(from.xmin, a));
        m.ty = WrapSub(to.ymin, FixedMul(from.ymin, d));
    }
}

void MatrixSet(MATRIX& m, double a, double b, double c, double d, int32_t tx, int32_t ty)
{
    if (MatrixIsFloat(m)) {
        m.a = W(float(a));
        m.b = W(float(b));
        m.c = W(float(c));
        m.d = W(float(d));
    } else {
        m.a = TruncateToInt(a * 65536.0);
        m.b = TruncateToInt(b * 65536.0);
        m.c = TruncateToInt(c * 65536.0);
        m.d = TruncateToInt(d * 65536.0);
    }
    m.tx = tx;
    m.ty = ty;
}

double MatrixGetA(const MATRIX& m) { return GetCoefficient(m, m.a); }
double MatrixGetB(const MATRIX& m) { return GetCoefficient(m, m.b); }
double MatrixGetC(const MATRIX& m) { return GetCoefficient(m, m.c); }
double MatrixGetD(const MATRIX& m) { return GetCoefficient(m, m.d); }
void MatrixSetA(MATRIX& m, double value) { SetCoefficient(m, m.a, value); }
void MatrixSetB(MATRIX& m, double value) { SetCoefficient(m, m.b, value); }
void MatrixSetC(MATRIX& m, double value) { SetCoefficient(m, m.c, value); }
void MatrixSetD(MATRIX& m, double value) { SetCoefficient(m, m.d, value); }

void MatrixToFloat(MATRIX& m)
{
    SetLinear(m, W(FixedToFloat(m.a)), W(FixedToFloat(m.b)), W(FixedToFloat(m.c)),
              W(FixedToFloat(m.d)), 1);
}

void MatrixToFixed(MATRIX& m)
{
    SetLinear(m, FloatToFixed(F(m.a)), FloatToFixed(F(m.b)), FloatToFixed(F(m.c)),
              FloatToFixed(F(m.d)), 0);
}

// --- tests and comparisons --------------------------------------------------

bool MatrixIsIdentity(const MATRIX& m)
{
    if (m.tx != 0 || m.ty != 0)
        return false;
    if (MatrixIsFloat(m))
        return F(m.a) == 1.0f && F(m.d) == 1.0f && F(m.b) == 0.0f && F(m.c) == 0.0f;
    return m.a == kFixedOne && m.d == kFixedOne && m.b == 0 && m.c == 0;
}

namespace {

constexpr int32_t kFixedSkewTolerance = 16;
constexpr double kFloatTolerance = 0.000244140625; // 2^-12

bool NearZeroFixed(int32_t w) { return w >= -kFixedSkewTolerance && w <= kFixedSkewTolerance; }
bool NearZeroFloat(int32_t w) { return std::fabs(double(F(w))) <= kFloatTolerance; }

} // namespace

bool MatrixIsPositiveScale(const MATRIX& m)
{
    if (MatrixIsFloat(m))
        return NearZeroFloat(m.b) && NearZeroFloat(m.c) && F(m.a) > 0.0f && F(m.d) > 0.0f;
    return NearZeroFixed(m.b) && NearZeroFixed(m.c) && m.a > 0 && m.d > 0;
}

bool MatrixIsNearIdentity(const MATRIX& m)
{
    if (MatrixIsFloat(m)) {
        auto nearOne = [](int32_t w) { return std::fabs(double(F(w)) - 1.0) <= kFloatTolerance; };
        return nearOne(m.a) && NearZeroFloat(m.b) && NearZeroFloat(m.c) && nearOne(m.d);
    }
    auto nearOne = [](int32_t w) { return w >= 65520 && w <= 65552; };
    return nearOne(m.a) && NearZeroFixed(m.b) && NearZeroFixed(m.c) && nearOne(m.d);
}

bool MatrixIsRotatedOrSkewed(const MATRIX& m)
{
    auto zero = [&m](int32_t w) { return MatrixIsFloat(m) ? F(w) == 0.0f : w == 0; };
    if (zero(m.b) && zero(m.c))
        return false;
    return !(zero(m.a) && zero(m.d));
}

bool MatrixNearlyEqual(const MATRIX& m1, const MATRIX& m2, int32_t tolerance)
{
    return WordsNear(m1.a, m2.a, tolerance) && WordsNear(m1.b, m2.b, tolerance) &&
           WordsNear(m1.c, m2.c, tolerance) && WordsNear(m1.d, m2.d, tolerance) &&
           WordsNear(m1.tx, m2.tx, tolerance) && WordsNear(m1.ty, m2.ty, tolerance);
}

bool MatrixNearlyEqualF(const MATRIX& m1, const MATRIX& m2, float tolerance)
{
    const double t = tolerance;
    return CoefsNear(m1.a, m2.a, t) && CoefsNear(m1.b, m2.b, t) && CoefsNear(m1.c, m2.c, t) &&
           CoefsNear(m1.d, m2.d, t) && TranslationNearF(m1.tx, m2.tx, tolerance) &&
           TranslationNearF(m1.ty, m2.ty, tolerance);
}

bool MatrixNearlyEqualTo(const MATRIX& m1, MATRIX& m2, int32_t tolerance)
{
    if (MatrixIsFloat(m1) != MatrixIsFloat(m2)) {
        if (MatrixIsFloat(m1))
            MatrixToFloat(m2);
        else
            MatrixToFixed(m2);
    }
    if (MatrixIsFloat(m1))
        return MatrixNearlyEqualF(m1, m2, FixedToFloat(tolerance));
    return MatrixNearlyEqual(m1, m2, tolerance);
}

bool MatrixNearlyEqualLinear(MATRIX& m1, MATRIX& m2, int32_t tolerance, bool floatMode)
{
    for (MATRIX* m : {&m1, &m2}) {
        if (MatrixIsFloat(*m) != floatMode) {
            if (floatMode)
                MatrixToFloat(*m);
            else
                MatrixToFixed(*m);
        }
    }
    if (floatMode) {
        const double t = tolerance;
        return CoefsNear(m1.a, m2.a, t) && CoefsNear(m1.b, m2.b, t) && CoefsNear(m1.c, m2.c, t) &&
               CoefsNear(m1.d, m2.d, t);
    }
    return WordsNear(m1.a, m2.a, tolerance) && WordsNear(m1.b, m2.b, tolerance) &&
           WordsNear(m1.c, m2.c, tolerance) && WordsNear(m1.d, m2.d, tolerance);
}

// --- transforming -----------------------------------------------------------

void MatrixDeltaTransformPoint(const MATRIX& m, const SPOINT& p, SPOINT& out)
{
    // The zero cross terms the fast paths skip add nothing, so one formula
    // serves both.
    if (MatrixIsFloat(m)) {
        const float fx = float(p.x), fy = float(p.y);
        const int32_t x = NearestInt(float(F(m.a) * fx) + float(F(m.c) * fy));
        const int32_t y = NearestInt(float(F(m.b) * fx) + float(F(m.d) * fy));
        out = {x, y};
    } else {
        const int32_t x = WrapAdd(FixedMul(m.a, p.x), FixedMul(m.c, p.y));
        const int32_t y = WrapAdd(FixedMul(m.d, p.y), FixedMul(m.b, p.x));
        out = {x, y};
    }
}

void MatrixTransformPoint(const MATRIX& m, const SPOINT& p, SPOINT& out)
{
    MatrixDeltaTransformPoint(m, p, out);
    out.x = WrapAdd(out.x, m.tx);
    out.y = WrapAdd(out.y, m.ty);
}

void MatrixTransformPointF(const MATRIX& m, const SPOINTF& p, SPOINTF& out)
{
    // The shortcut is kept for the sign of a zero: -0 + +0 would give +0.
    if (m.b == 0 && m.c == 0) {
        out = {float(F(m.a) * p.x) + float(m.tx), float(F(m.d) * p.y) + float(m.ty)};
        return;
    }
    const float x = float(float(F(m.a) * p.x) + float(F(m.c) * p.y)) + float(m.tx);
    const float y = float(float(F(m.b) * p.x) + float(F(m.d) * p.y)) + float(m.ty);
    out = {x, y};
}

int32_t MatrixTransformLength(const MATRIX& m, int32_t length)
{
    SPOINT uv;
    MatrixDeltaTransformPoint(m, SPOINT{length, length}, uv);
    // 46341 is 65536 / sqrt 2 rounded.
    const int32_t result = FixedMul(TableHypot(uv.x, uv.y), 46341);
    return length > 0 && result < 1 ? 1 : result;
}

void MatrixTransformRect(const MATRIX& m, const SRECT& src, SRECT& dst)
{
    if (RectIsEmpty(src)) {
        RectSetEmpty(dst);
        return;
    }
    if (m.b == 0 && m.c == 0) {
        auto scale = [&m](int32_t coef, int32_t v) {
            return MatrixIsFloat(m) ? NearestInt(F(coef) * float(v)) : FixedMul(coef, v);
        };
        const int32_t x1 = scale(m.a, src.xmin), x2 = scale(m.a, src.xmax);
        const int32_t y1 = scale(m.d, src.ymin), y2 = scale(m.d, src.ymax);
        dst = {WrapAdd(std::min(x1, x2), m.tx), WrapAdd(std::max(x1, x2), m.tx),
               WrapAdd(std::min(y1, y2), m.ty), WrapAdd(std::max(y1, y2), m.ty)};
        // Only 32-bit wrap-around inverts the result.
        if (dst.xmax < dst.xmin || dst.ymax < dst.ymin)
            RectSetEmpty(dst);
        return;
    }
    const SPOINT corners[4] = {{src.xmin, src.ymax}, {src.xmax, src.ymax}, {src.xmax, src.ymin},
                               {src.xmin, src.ymin}};
    SRECT bounds;
    RectSetEmpty(bounds);
    for (const SPOINT& corner : corners) {
        SPOINT mapped;
        MatrixTransformPoint(m, corner, mapped);
        RectUnionPoint(mapped, bounds);
    }
    dst = bounds;
}

// --- concatenating and inverting -------------------------------------------

void MatrixConcat(MATRIX& m1, MATRIX& m2, MATRIX& out)
{
    MATRIX r;
    if (!MatrixIsFloat(m1) && !MatrixIsFloat(m2)) {
        r.isFloat = 0;
        if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) {
            SetLinear(r, FixedMul(m1.a, m2.a), 0, 0, FixedMul(m1.d, m2.d), 0);
            r.tx = WrapAdd(FixedMul(m1.tx, m2.a), m2.tx);
            r.ty = WrapAdd(FixedMul(m1.ty, m2.d), m2.ty);
        } else {
            r.a = WrapAdd(FixedMul(m1.a, m2.a), FixedMul(m1.b, m2.c));
            r.b = WrapAdd(FixedMul(m1.a, m2.b), FixedMul(m1.b, m2.d));
            r.c = WrapAdd(FixedMul(m1.c, m2.a), FixedMul(m1.d, m2.c));
            r.d = WrapAdd(FixedMul(m1.c, m2.b), FixedMul(m1.d, m2.d));
            r.tx = WrapAdd(WrapAdd(FixedMul(m1.tx, m2.a), FixedMul(m1.ty, m2.c)), m2.tx);
            r.ty = WrapAdd(WrapAdd(FixedMul(m1.ty, m2.d), FixedMul(m1.tx, m2.b)), m2.ty);
        }
        out = r;
        return;
    }
    if (!MatrixIsFloat(m1))
        MatrixToFloat(m1);
    if (!MatrixIsFloat(m2))
        MatrixToFloat(m2);
    // Raw words: a float -0.0 takes the general path (the sign of a zero
    // coefficient can differ between the two).
    const bool zeroWords = m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0;
    const float ftx = float(m1.tx), fty = float(m1.ty);
    const float a2 = F(m2.a), b2 = F(m2.b), c2 = F(m2.c), d2 = F(m2.d);
    r.isFloat = 1;
    if (zeroWords) {
        SetLinear(r, W(F(m1.a) * a2), W(0.0f), W(0.0f), W(F(m1.d) * d2), 1);
        r.tx = WrapAdd(NearestInt(ftx * a2), m2.tx);
        r.ty = WrapAdd(NearestInt(fty * d2), m2.ty);
    } else {
        ConcatLinearF(m1, m2, r);
        r.tx = WrapAdd(NearestInt(float(ftx * a2) + float(fty * c2)), m2.tx);
        r.ty = WrapAdd(NearestInt(float(fty * d2) + float(b2 * ftx)), m2.ty);
    }
    out = r;
}

void MatrixConcatToFloat(const MATRIX& m1, const MATRIX& m2, MATRIX& out, bool snap)
{
    const MATRIX f1 = AsFloat(m1), f2 = AsFloat(m2);
    MATRIX r;
    r.isFloat = 1;
    ConcatLinearF(f1, f2, r);
    const float ftx = float(f1.tx), fty = float(f1.ty);
    const float x = float(float(F(f2.a) * ftx) + float(f2.tx)) + float(F(f2.c) * fty);
    const float y = float(float(F(f2.d) * fty) + float(f2.ty)) + float(F(f2.b) * ftx);
    if (snap) {
        // Halves go up; the sum is exact in double and rounded once to float.
        r.tx = NearestInt(std::floor(x + 0.5f));
        r.ty = NearestInt(std::floor(y + 0.5f));
    } else {
        r.tx = NearestInt(x);
        r.ty = NearestInt(y);
    }
    out = r;
}

bool MatrixInvert(const MATRIX& m, MATRIX& out, bool floatMode)
{
    const bool ok = MatrixIsFloat(m) ? InvertFloat(m, out) : InvertFixed(m, out);
    if (!ok)
        MatrixIdentity(out, floatMode);
    return ok;
}

// --- decomposing -------------------------------------------------------------

void MatrixDecompose(const MATRIX& m, int32_t scales[2], int32_t& rotation, uint8_t* hasSkew)
{
    auto fixedCoef = [&m](int32_t w) {
        return MatrixIsFloat(m) ? NearestInt(double(F(w)) * 65536.0) : w;
    };
    const int32_t ia = fixedCoef(m.a), ib = fixedCoef(m.b), ic = fixedCoef(m.c), id = fixedCoef(m.d);
    scales[0] = TableHypot(ia, ib);
    scales[1] = TableHypot(ic, id);
    rotation = FixedAtan2Degrees(ib, ia, 16, 16);
    if (hasSkew == nullptr)
        return;
    MATRIX scale, rotate, rebuilt;
    MatrixSetScale(scales[0], scales[1], scale);
    MatrixSetRotation(rotation, rotate);
    MatrixConcat(scale, rotate, rebuilt);
    MATRIX copy = m;
    if (MatrixIsFloat(copy))
        MatrixToFixed(copy);
    copy.tx = copy.ty = 0;
    const int32_t smaller = std::min(scales[0], scales[1]);
    const int32_t tolerance = smaller >= 4096 ? smaller >> 8 : 16;
    *hasSkew = MatrixNearlyEqual(rebuilt, copy, tolerance) ? 0 : 1;
}
