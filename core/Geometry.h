#pragma once

// The player's 2-D geometry values and the arithmetic every geometry caller
// shares. Coordinates and translations are signed 32-bit twips (1/20 pixel);
// matrix coefficients are 16.16 fixed point or single-precision floats.
//
// Results are bit-exact: callers compare rectangles and matrices field by
// field, key caches by them and hand their numbers to scripts. The 32-bit
// wrap-around the formats rely on is done in unsigned arithmetic, and every
// float-to-integer conversion goes through one checked helper, so neither is
// undefined behaviour.

#include <cstdint>

// Integer rectangle, edges inclusive. Empty when xmin is kRectEmptyCoord,
// whatever the other fields hold.
struct SRECT {
    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;
};

struct SPOINT {
    int32_t x;
    int32_t y;
};

struct SPOINTF {
    float x;
    float y;
};

// Point (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty). In fixed mode a, b,
// c, d are 16.16 words; in float mode they hold the bits of IEEE floats (read
// and written through MatrixCoef). Translation is twips in both modes.
struct MATRIX {
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
    int32_t tx;
    int32_t ty;
    // Bit 0 set: float mode. Finished matrices hold 0 or 1; prepared fill
    // matrices may hold 2, which every mode test reads as fixed.
    int32_t isFloat;
};

static_assert(sizeof(SRECT) == 16 && sizeof(SPOINT) == 8 && sizeof(SPOINTF) == 8);
static_assert(sizeof(MATRIX) == 28);

// Seven F digits, not the 32-bit maximum.
constexpr int32_t kRectEmptyCoord = 0x7FFFFFF;
constexpr int32_t kRectMaxLow = -0x400000;
constexpr int32_t kRectMaxHigh = 0x3FFFFF;
constexpr int32_t kFixedOne = 0x10000;
// What the conversion of a NaN, an infinity or an out-of-range value gives.
constexpr int32_t kIntegerIndefinite = INT32_MIN;

// --- wrapping 32-bit arithmetic -------------------------------------------

inline int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t WrapNeg(int32_t a) { return int32_t(0u - uint32_t(a)); }
// |a| as the machine computes it: INT32_MIN stays INT32_MIN.
inline int32_t WrapAbs(int32_t a) { return a < 0 ? WrapNeg(a) : a; }
// |a| without overflow, for magnitudes.
inline uint32_t Magnitude(int32_t a) { return a < 0 ? 0u - uint32_t(a) : uint32_t(a); }
// Signed division truncating toward zero; INT32_MIN / -1 wraps to INT32_MIN
// and division by zero gives 0 (callers keep divisors non-zero).
int32_t WrapDiv(int32_t a, int32_t b);

// --- checked conversions --------------------------------------------------

// Nearest integer, ties to even; kIntegerIndefinite for NaN, infinities and
// results outside the signed 32-bit range.
int32_t NearestInt(double v);
// The same with truncation toward zero.
int32_t TruncateToInt(double v);

// --- fixed point ------------------------------------------------------------

// (x*y + 0x8000) >> 16 in 64 bits, truncated to 32 bits (wraps).
int32_t FixedMul(int32_t x, int32_t y);
// 16.16 quotient rounded half away from zero and saturated; a = 0 gives 0,
// b = 0 gives 0x7FFFFFFF or 0x80000000 by the sign of a.
int32_t FixedDiv(int32_t a, int32_t b);
// w * 2^-16 in single precision.
float FixedToFloat(int32_t w);
// nint(float(v * 65536)).
int32_t FloatToFixed(float v);
// sqrt(p^2 + q^2) by the square-root ratio table, no square root taken.
int32_t TableHypot(int32_t p, int32_t q);

// --- rectangles -------------------------------------------------------------

inline bool RectIsEmpty(const SRECT& r) { return r.xmin == kRectEmptyCoord; }
SRECT& RectSet(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SRECT& out);
SRECT& RectSetPoints(const SPOINT& p1, const SPOINT& p2, SRECT& out);
SRECT& RectSetEmpty(SRECT& rect);
SRECT& RectSetMax(SRECT& rect);
void RectOffset(int32_t dx, int32_t dy, SRECT& rect);
void RectShrink(int32_t d, SRECT& rect);
void RectInset(int32_t d, SRECT& rect);
void RectScale(SRECT& rect, int32_t k);
void RectValidate(SRECT& rect);
void RectGetPoint(const SRECT& rect, int32_t index, SPOINT& out);
void RectUnion(const SRECT& r1, const SRECT& r2, SRECT& out);
void RectUnionPoint(const SPOINT& point, SRECT& rect);
void RectIntersect(const SRECT& r1, const SRECT& r2, SRECT& out);
bool RectTestIntersect(const SRECT& r1, const SRECT& r2);
bool RectPointIn(const SRECT& rect, const SPOINT& point);
bool RectContains(const SRECT& outer, const SRECT& inner);
bool RectNearlyEqual(const SRECT& r1, const SRECT& r2, int32_t tolerance);
void RectMapToFrame(const SRECT& from, const SRECT& rect, SRECT& to);
int32_t RectDistance(const SRECT& r1, const SRECT& r2);
int32_t RectDiagonal(const SRECT& rect);

// --- points -----------------------------------------------------------------

int32_t PointApproxLength(const SPOINT& point);
int32_t PointApproxDistance(const SPOINT& p1, const SPOINT& p2);
int32_t PointLength(const SPOINT& point);
int32_t PointDistance(const SPOINT& p1, const SPOINT& p2);
// Direction from p2 to p1 in degrees, 16.16.
int32_t PointAngle(const SPOINT& p1, const SPOINT& p2);
// radius in twips, angle in degrees as 16.16.
void PointPolar(SPOINT& out, int32_t radius, int32_t angle, const SPOINT& origin);
void PointNormalize(SPOINT& point, int32_t length);
