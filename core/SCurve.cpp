#include "core/SCurve.h"

#include <algorithm>
#include <cstdlib>

namespace {

int32_t SaturateToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// a + ((b - a) * t + 0x8000) >> 16, t in 16.16, with a 64-bit product.
int32_t Lerp(int32_t a, int32_t b, int32_t t)
{
    return SaturateToInt32(int64_t(a) + ((((int64_t(b) - a) * t) + 0x8000) >> 16));
}

// The extreme coordinate of one axis, or p1 when the curve has no extremum
// inside [0, 1] on that axis.
int32_t AxisExtremum(int32_t p1, int32_t c, int32_t p2)
{
    const int64_t a = int64_t(p1) + p2 - 2 * int64_t(c);
    const int64_t v = int64_t(p1) - c;
    if (!((a > 0 && v >= 0) || (a < 0 && v <= 0)) || std::llabs(a) < std::llabs(v))
        return p1;
    // 0 <= v / a <= 1: the quotient rounded half away from zero.
    const int64_t t = (std::llabs(v) * 65536 + std::llabs(a) / 2) / std::llabs(a);
    const int64_t linear = (2 * v * t + 0x8000) >> 16;
    const int64_t square = (t * t + 0x8000) >> 16;
    const int64_t quad = (a * square + 0x8000) >> 16;
    return SaturateToInt32(int64_t(p1) - linear + quad);
}

SPOINT MidPoint(const SPOINT& a, const SPOINT& b) { return {HalfSum(a.x, b.x), HalfSum(a.y, b.y)}; }

} // namespace

void SCurve::Set(const SPOINT& p1, const SPOINT& c, const SPOINT& p2)
{
    anchor1 = p1;
    control = c;
    anchor2 = p2;
    isLine = 0;
}

void SCurve::SetRounded(const SPOINTF& p1, const SPOINTF& c, const SPOINTF& p2)
{
    anchor1 = {NearestInt(p1.x), NearestInt(p1.y)};
    control = {NearestInt(c.x), NearestInt(c.y)};
    anchor2 = {NearestInt(p2.x), NearestInt(p2.y)};
    isLine = 0;
}

void SCurve::SetLine(const SPOINT& p1, const SPOINT& p2)
{
    anchor1 = p1;
    anchor2 = p2;
    control = MidPoint(p1, p2);
    isLine = 1;
}

void SCurve::SetLineRounded(const SPOINTF& p1, const SPOINTF& p2)
{
    anchor1 = {NearestInt(p1.x), NearestInt(p1.y)};
    anchor2 = {NearestInt(p2.x), NearestInt(p2.y)};
    const float cx = (p1.x + p2.x) * 0.5f;
    const float cy = (p1.y + p2.y) * 0.5f;
    control = {NearestInt(cx), NearestInt(cy)};
    isLine = 1;
}

SRECT SCurve::GetBounds() const
{
    SRECT r;
    RectSetPoints(anchor1, anchor2, r);
    if (!isLine)
        RectUnionPoint(control, r);
    return r;
}

SRECT SCurve::GetTightBounds() const
{
    SRECT r;
    RectSetPoints(anchor1, anchor2, r);
    if (!isLine) {
        const SPOINT extreme = {AxisExtremum(anchor1.x, control.x, anchor2.x),
                                AxisExtremum(anchor1.y, control.y, anchor2.y)};
        RectUnionPoint(extreme, r);
    }
    return r;
}

int32_t SCurve::Flatness() const
{
    if (isLine)
        return 0;
    return PointApproxDistance(control, MidPoint(anchor1, anchor2));
}

namespace {
// first = {anchor1, q1, m}, second = {m, q2, anchor2}; both keep isLine. The
// halves may be the curve itself.
void StoreHalves(const SCurve& c, const SPOINT& q1, const SPOINT& q2, const SPOINT& m, SCurve& first, SCurve& second)
{
    const SPOINT a1 = c.anchor1, a2 = c.anchor2;
    const uint8_t line = c.isLine;
    first = {a1, q1, m, line};
    second = {m, q2, a2, line};
}
} // namespace

void SCurve::Split(SCurve& first, SCurve& second) const
{
    const SPOINT q1 = MidPoint(anchor1, control);
    const SPOINT q2 = MidPoint(control, anchor2);
    StoreHalves(*this, q1, q2, MidPoint(q1, q2), first, second);
}

void SCurve::SplitAt(int32_t t, SCurve& first, SCurve& second) const
{
    const SPOINT q1 = {Lerp(anchor1.x, control.x, t), Lerp(anchor1.y, control.y, t)};
    const SPOINT q2 = {Lerp(control.x, anchor2.x, t), Lerp(control.y, anchor2.y, t)};
    StoreHalves(*this, q1, q2, {Lerp(q1.x, q2.x, t), Lerp(q1.y, q2.y, t)}, first, second);
}

void SCurve::Reversed(SCurve& out) const
{
    const SCurve copy = *this;
    out.anchor1 = copy.anchor2;
    out.control = copy.control;
    out.anchor2 = copy.anchor1;
    out.isLine = copy.isLine;
}

void SCurve::Reverse() { std::swap(anchor1, anchor2); }

void SCurve::ToCubic(SPOINT out[4]) const
{
    // 43690 is 2/3 in 16.16.
    auto twoThirds = [](int32_t base, int32_t toward) {
        return SaturateToInt32(int64_t(base) + (((int64_t(toward) - base) * 43690 + 0x8000) >> 16));
    };
    out[0] = anchor1;
    out[1] = {twoThirds(anchor1.x, control.x), twoThirds(anchor1.y, control.y)};
    out[2] = {twoThirds(anchor2.x, control.x), twoThirds(anchor2.y, control.y)};
    out[3] = anchor2;
}

bool SCurve::NeedsSubdivision() const
{
    if (isLine)
        return false;
    const int32_t d = Flatness();
    if (d <= 6)
        return false;
    return int64_t(PointApproxDistance(anchor1, anchor2)) < 2 * int64_t(d);
}

int32_t SCurve::CrossingCount(const SPOINT& point, int32_t depth) const
{
    const SRECT bounds = GetBounds();
    if (bounds.xmax < point.x || point.y < bounds.ymin || point.y >= bounds.ymax)
        return 0;
    if (RectPointIn(bounds, point) && depth < 12 && RectDiagonal(bounds) > 4) {
        SCurve first, second;
        Split(first, second);
        return int32_t(uint16_t(first.CrossingCount(point, depth + 1) + second.CrossingCount(point, depth + 1)));
    }
    if (anchor1.y == anchor2.y)
        return 0;
    const int32_t lo = std::min(anchor1.y, anchor2.y), hi = std::max(anchor1.y, anchor2.y);
    return lo <= point.y && point.y < hi ? 1 : 0;
}

SCurve SCurve::Refit(const SPOINT& p1, const SPOINT& p2) const
{
    const int32_t oldLength = PointDistance(anchor1, anchor2);
    const int32_t newLength = PointDistance(p1, p2);
    const int32_t ratio = oldLength <= 0 ? kFixedOne : FixedDiv(newLength, oldLength);
    const SPOINT arm1 = {WrapSub(control.x, anchor1.x), WrapSub(control.y, anchor1.y)};
    const SPOINT arm2 = {WrapSub(control.x, anchor2.x), WrapSub(control.y, anchor2.y)};
    const bool useFirst = PointApproxLength(arm1) > PointApproxLength(arm2);
    const SPOINT& arm = useFirst ? arm1 : arm2;
    const SPOINT& base = useFirst ? p1 : p2;
    auto scaled = [ratio](int32_t from, int32_t v) {
        return SaturateToInt32(int64_t(from) + ((int64_t(v) * ratio + 0x8000) >> 16));
    };
    SCurve out;
    out.Set(p1, {scaled(base.x, arm.x), scaled(base.y, arm.y)}, p2);
    return out;
}
