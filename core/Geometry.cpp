#include "core/Geometry.h"

#include "core/FixedTrig.h"
#include "core/GeometryTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int32_t WrapDiv(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return WrapNeg(a);
    return a / b;
}

namespace {

// v is already integral; the hardware conversion's answer for anything the
// signed 32-bit range cannot hold (NaN fails both comparisons).
int32_t IntegralToInt(double v)
{
    if (v >= -2147483648.0 && v < 2147483648.0)
        return int32_t(v);
    return kIntegerIndefinite;
}

} // namespace

int32_t NearestInt(double v) { return IntegralToInt(std::nearbyint(v)); }

int32_t TruncateToInt(double v) { return IntegralToInt(std::trunc(v)); }

int32_t FixedMul(int32_t x, int32_t y)
{
    return int32_t((int64_t(x) * y + 0x8000) >> 16);
}

int32_t FixedDiv(int32_t a, int32_t b)
{
    if (a == 0)
        return 0;
    if (b == 0)
        return a > 0 ? INT32_MAX : INT32_MIN;
    const int64_t q = (int64_t(a) * (int64_t(1) << 17)) / b;
    const int64_t half = (q < 0 ? -q + 1 : q + 1) / 2;
    const int64_t r = q < 0 ? -half : half;
    return int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

float FixedToFloat(int32_t w) { return float(w) * 0.0000152587890625f; }

int32_t FloatToFixed(float v) { return NearestInt(v * 65536.0f); }

int32_t TableHypot(int32_t p, int32_t q)
{
    // Magnitudes in 64 bits: |INT32_MIN| must not come out negative and
    // index the table backwards.
    const int64_t mp = Magnitude(p), mq = Magnitude(q);
    const int64_t big = std::max(mp, mq), small = std::min(mp, mq);
    if (big == 0)
        return 0;
    int32_t factor = kFixedOne;
    if (small != 0) {
        // FixedDiv(small, big), which lies in 0 .. 1.0 here.
        const int64_t r = ((small << 17) / big + 1) / 2;
        const int32_t i = int32_t(r >> 10), f = int32_t(r & 1023);
        factor = (kSqrtRatioTable[i] * (1024 - f) + kSqrtRatioTable[i + 1] * f) >> 14;
    }
    return int32_t((big * factor + 0x8000) >> 16);
}

// --- rectangles -------------------------------------------------------------

SRECT& RectSet(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SRECT& out)
{
    out = {std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
    return out;
}

SRECT& RectSetPoints(const SPOINT& p1, const SPOINT& p2, SRECT& out)
{
    return RectSet(p1.x, p1.y, p2.x, p2.y, out);
}

SRECT& RectSetEmpty(SRECT& rect)
{
    rect = {kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord};
    return rect;
}

SRECT& RectSetMax(SRECT& rect)
{
    rect = {kRectMaxLow, kRectMaxHigh, kRectMaxLow, kRectMaxHigh};
    return rect;
}

void RectValidate(SRECT& rect)
{
    if (rect.xmin > rect.xmax || rect.ymin > rect.ymax)
        RectSetEmpty(rect);
}

void RectOffset(int32_t dx, int32_t dy, SRECT& rect)
{
    if (RectIsEmpty(rect))
        return;
    rect.xmin = WrapAdd(rect.xmin, dx);
    rect.xmax = WrapAdd(rect.xmax, dx);
    rect.ymin = WrapAdd(rect.ymin, dy);
    rect.ymax = WrapAdd(rect.ymax, dy);
}

void RectInset(int32_t d, SRECT& rect)
{
    if (RectIsEmpty(rect))
        return;
    rect.xmin = WrapSub(rect.xmin, d);
    rect.xmax = WrapAdd(rect.xmax, d);
    rect.ymin = WrapSub(rect.ymin, d);
    rect.ymax = WrapAdd(rect.ymax, d);
    RectValidate(rect);
}

void RectShrink(int32_t d, SRECT& rect) { RectInset(WrapNeg(d), rect); }

void RectScale(SRECT& rect, int32_t k)
{
    if (RectIsEmpty(rect))
        return;
    rect.xmin = WrapMul(rect.xmin, k);
    rect.xmax = WrapMul(rect.xmax, k);
    rect.ymin = WrapMul(rect.ymin, k);
    rect.ymax = WrapMul(rect.ymax, k);
    RectValidate(rect);
}

void RectGetPoint(const SRECT& rect, int32_t index, SPOINT& out)
{
    const int32_t cx = WrapAdd(rect.xmin, rect.xmax) >> 1;
    const int32_t cy = WrapAdd(rect.ymin, rect.ymax) >> 1;
    switch (uint32_t(index)) {
    case 0: out = {rect.xmin, rect.ymax}; break;
    case 1: out = {rect.xmax, rect.ymax}; break;
    case 2: out = {rect.xmax, rect.ymin}; break;
    case 3: out = {rect.xmin, rect.ymin}; break;
    case 4: out = {cx, rect.ymax}; break;
    case 5: out = {rect.xmax, cy}; break;
    case 6: out = {cx, rect.ymin}; break;
    case 7: out = {rect.xmin, cy}; break;
    default: out = {cx, cy}; break;
    }
}

void RectUnion(const SRECT& r1, const SRECT& r2, SRECT& out)
{
    if (RectIsEmpty(r1)) {
        out = r2;
    } else if (RectIsEmpty(r2)) {
        out = r1;
    } else {
        out = {std::min(r1.xmin, r2.xmin), std::max(r1.xmax, r2.xmax),
               std::min(r1.ymin, r2.ymin), std::max(r1.ymax, r2.ymax)};
    }
}

void RectUnionPoint(const SPOINT& point, SRECT& rect)
{
    if (RectIsEmpty(rect)) {
        rect = {point.x, point.x, point.y, point.y};
        return;
    }
    rect.xmin = std::min(rect.xmin, point.x);
    rect.xmax = std::max(rect.xmax, point.x);
    rect.ymin = std::min(rect.ymin, point.y);
    rect.ymax = std::max(rect.ymax, point.y);
}

void RectIntersect(const SRECT& r1, const SRECT& r2, SRECT& out)
{
    if (RectIsEmpty(r1) || RectIsEmpty(r2)) {
        RectSetEmpty(out);
        return;
    }
    out = {std::max(r1.xmin, r2.xmin), std::min(r1.xmax, r2.xmax),
           std::max(r1.ymin, r2.ymin), std::min(r1.ymax, r2.ymax)};
    RectValidate(out);
}

bool RectTestIntersect(const SRECT& r1, const SRECT& r2)
{
    if (RectIsEmpty(r1))
        return false;
    return r1.xmin <= r2.xmax && r2.xmin <= r1.xmax && r1.ymin <= r2.ymax && r2.ymin <= r1.ymax;
}

bool RectPointIn(const SRECT& rect, const SPOINT& point)
{
    return rect.xmin <= point.x && point.x <= rect.xmax && rect.ymin <= point.y && point.y <= rect.ymax;
}

bool RectContains(const SRECT& outer, const SRECT& inner)
{
    return outer.xmin <= inner.xmin && outer.xmax >= inner.xmax && outer.ymin <= inner.ymin &&
           outer.ymax >= inner.ymax;
}

bool RectNearlyEqual(const SRECT& r1, const SRECT& r2, int32_t tolerance)
{
    const bool e1 = RectIsEmpty(r1), e2 = RectIsEmpty(r2);
    if (e1 || e2)
        return e1 && e2;
    auto near = [tolerance](int32_t a, int32_t b) {
        return std::abs(int64_t(a) - b) <= tolerance;
    };
    return near(r1.xmin, r2.xmin) && near(r1.xmax, r2.xmax) && near(r1.ymin, r2.ymin) &&
           near(r1.ymax, r2.ymax);
}

void RectMapToFrame(const SRECT& from, const SRECT& rect, SRECT& to)
{
    const int32_t sx = WrapSub(to.xmax, to.xmin);
    const int32_t sy = WrapSub(to.ymax, to.ymin);
    int32_t fw = WrapSub(from.xmax, from.xmin);
    int32_t fh = WrapSub(from.ymax, from.ymin);
    if (fw == 0)
        fw = 1;
    if (fh == 0)
        fh = 1;
    auto moved = [](int32_t edge, int32_t frameEdge, int32_t span, int32_t frame) {
        return WrapDiv(WrapMul(WrapSub(edge, frameEdge), span), frame);
    };
    to.xmin = WrapAdd(to.xmin, moved(rect.xmin, from.xmin, sx, fw));
    to.xmax = WrapAdd(to.xmax, moved(rect.xmax, from.xmax, sx, fw));
    to.ymin = WrapAdd(to.ymin, moved(rect.ymin, from.ymin, sy, fh));
    to.ymax = WrapAdd(to.ymax, moved(rect.ymax, from.ymax, sy, fh));
}

int32_t RectDistance(const SRECT& r1, const SRECT& r2)
{
    auto gap = [](int32_t min1, int32_t max1, int32_t min2, int32_t max2) {
        if (min1 > max2)
            return WrapSub(min1, max2);
        if (min2 > max1)
            return WrapSub(min2, max1);
        return 0;
    };
    return TableHypot(gap(r1.xmin, r1.xmax, r2.xmin, r2.xmax), gap(r1.ymin, r1.ymax, r2.ymin, r2.ymax));
}

int32_t RectDiagonal(const SRECT& rect)
{
    return TableHypot(WrapSub(rect.xmax, rect.xmin), WrapSub(rect.ymax, rect.ymin));
}

// --- points -----------------------------------------------------------------

namespace {

// The octagonal approximation |x| + |y| - min/2, in wrapping arithmetic.
int32_t ApproxLength(int32_t x, int32_t y)
{
    const int32_t ax = WrapAbs(x), ay = WrapAbs(y);
    return WrapSub(WrapAdd(ax, ay), std::min(ax, ay) >> 1);
}

} // namespace

int32_t PointApproxLength(const SPOINT& point) { return ApproxLength(point.x, point.y); }

int32_t PointApproxDistance(const SPOINT& p1, const SPOINT& p2)
{
    return ApproxLength(WrapSub(p1.x, p2.x), WrapSub(p1.y, p2.y));
}

int32_t PointLength(const SPOINT& point) { return TableHypot(point.x, point.y); }

int32_t PointDistance(const SPOINT& p1, const SPOINT& p2)
{
    return TableHypot(WrapSub(p1.x, p2.x), WrapSub(p1.y, p2.y));
}

int32_t PointAngle(const SPOINT& p1, const SPOINT& p2)
{
    return FixedAtan2Degrees(WrapSub(p1.y, p2.y), WrapSub(p1.x, p2.x), 16, 16);
}

void PointPolar(SPOINT& out, int32_t radius, int32_t angle, const SPOINT& origin)
{
    out.x = WrapAdd(FixedMul(radius, FixedCosDegrees(angle, 16, 16)), origin.x);
    out.y = WrapAdd(FixedMul(radius, FixedSinDegrees(angle, 16, 16)), origin.y);
}

void PointNormalize(SPOINT& point, int32_t length)
{
    const float fx = float(point.x), fy = float(point.y);
    const float sum = float(fx * fx) + float(fy * fy);
    const float len = float(std::sqrt(double(sum)));
    if (!(len > 0.0f))
        return;
    const float s = float(length) / len;
    point.x = NearestInt(fx * s);
    point.y = NearestInt(fy * s);
}
