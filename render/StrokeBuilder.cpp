#include "render/StrokeBuilder.h"

#include "render/RColor.h"

#include "core/FixedTrig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kDegree = 0x10000;
constexpr int32_t kFullTurn = 360 * kDegree;
// Miter points farther out than this are not representable edges.
constexpr double kCoordinateLimit = 1 << 30;

bool Same(const SPOINT& a, const SPOINT& b) { return a.x == b.x && a.y == b.y; }
SPOINT Add(const SPOINT& a, const SPOINT& b) { return {WrapAdd(a.x, b.x), WrapAdd(a.y, b.y)}; }
SPOINT Sub(const SPOINT& a, const SPOINT& b) { return {WrapSub(a.x, b.x), WrapSub(a.y, b.y)}; }
int Sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The normal of a direction, (dy, -dx), at the given length.
SPOINT Normal(const SPOINT& from, const SPOINT& to, int32_t length)
{
    SPOINT n = {WrapSub(to.y, from.y), WrapSub(from.x, to.x)};
    PointNormalize(n, length);
    return n;
}

struct PointD {
    double x, y;
};

// Where the lines p0->p1 and q0->q1 meet, as parameters along both; false
// when they are parallel.
bool Intersect(const PointD& p0, const PointD& p1, const PointD& q0, const PointD& q1, double& t, double& u)
{
    const double rx = p1.x - p0.x, ry = p1.y - p0.y, sx = q1.x - q0.x, sy = q1.y - q0.y;
    const double det = rx * sy - ry * sx;
    if (det == 0 || !std::isfinite(det))
        return false;
    const double qx = q0.x - p0.x, qy = q0.y - p0.y;
    t = (qx * sy - qy * sx) / det;
    u = (qx * ry - qy * rx) / det;
    return std::isfinite(t) && std::isfinite(u);
}

// A point rounded to integers, or false when it leaves the coordinate range
// (nearly parallel directions put a miter point far away).
bool Rounded(double x, double y, SPOINT& out)
{
    if (!(std::fabs(x) < kCoordinateLimit && std::fabs(y) < kCoordinateLimit))
        return false;
    out = {int32_t(std::nearbyint(x)), int32_t(std::nearbyint(y))};
    return true;
}

} // namespace

StrokeBuilder::StrokeBuilder(int32_t version, EdgeAllocator* edgeAllocator, REdge** head, int32_t factor,
                             uint16_t style, uint16_t limit)
    : styleFlags(style), miterLimit(limit), aaFactor(factor == 2 || factor == 4 ? factor : 1)
{
    Init(version, edgeAllocator, head);
    rule = kEdgeRuleNonZero;
}

bool StrokeBuilder::PassThrough() const
{
    return styleFlags == 0 && thinLineMode && fill0 && fill0->kind == kColorSolid;
}

void StrokeBuilder::SetLineStyle(int32_t lineWidth, RColor* colour)
{
    fill0 = colour;
    fill1 = nullptr;
    int32_t w = std::max(lineWidth, aaFactor);
    if (PassThrough()) {
        width = w;
        return;
    }
    hasSegments = false;
    wide = w > 3;
    lastPoint = {INT32_MIN, INT32_MIN};
    if ((styleFlags & kPixelHinting) && aaFactor > 1)
        w = std::max(w - w % aaFactor, aaFactor);
    width = w;
}

void StrokeBuilder::AddLine(const SPOINT& from, const SPOINT& to)
{
    SCurve c;
    c.SetLine(from, to);
    AddCurve(c);
}

int32_t StrokeBuilder::Snap(int32_t v) const
{
    if (aaFactor == 4)
        return (width / 4) % 2 ? (v & ~3) | 2 : WrapAdd(v, 2) & ~3;
    if (aaFactor == 2)
        return (width / 2) % 2 ? v | 1 : WrapAdd(v, 1) & ~1;
    return v;
}

void StrokeBuilder::SnapSegment(SCurve& s) const
{
    if (aaFactor == 1)
        return;
    if (styleFlags & kPixelHinting) {
        for (SPOINT* p : {&s.anchor1, &s.control, &s.anchor2}) {
            p->x = Snap(p->x);
            p->y = Snap(p->y);
        }
        return;
    }
    if (!s.isLine)
        return;
    const int32_t threshold = aaFactor == 4 ? 13 : 7;
    const int32_t centreWidths[2] = {aaFactor == 4 ? 4 : 2, aaFactor == 4 ? 12 : 6};
    const int32_t edgeWidth = aaFactor == 4 ? 8 : 4;
    auto snapOne = [&](int32_t v) {
        if (width == centreWidths[0] || width == centreWidths[1])
            return (v & ~(aaFactor - 1)) | (aaFactor / 2);
        if (width == edgeWidth)
            return WrapAdd(v, aaFactor / 2) & ~(aaFactor - 1);
        return v;
    };
    if (s.anchor1.x == s.anchor2.x && std::llabs(int64_t(s.anchor1.y) - s.anchor2.y) >= threshold) {
        s.anchor1.x = s.anchor2.x = s.control.x = snapOne(s.anchor1.x);
    } else if (s.anchor1.y == s.anchor2.y && std::llabs(int64_t(s.anchor1.x) - s.anchor2.x) >= threshold) {
        s.anchor1.y = s.anchor2.y = s.control.y = snapOne(s.anchor1.y);
    }
}

void StrokeBuilder::AddSegment(const SCurve& segment)
{
    if (PassThrough()) {
        AddCurve(segment);
        return;
    }
    if (Same(segment.anchor1, segment.control) && Same(segment.control, segment.anchor2))
        return;
    if (!wide && !Hinted()) {
        if (segment.isLine)
            AddThinLine(segment);
        else
            AddThinCurve(segment, 0);
    } else {
        SCurve snapped = segment;
        SnapSegment(snapped);
        AddWideSegment(snapped, 0);
    }
    lastPoint = segment.anchor2;
}

void StrokeBuilder::ThinOffsets(const SPOINT& a, const SPOINT& b, SPOINT& left, SPOINT& right) const
{
    left = right = {0, 0};
    const bool xMajor = std::llabs(int64_t(a.x) - b.x) >= std::llabs(int64_t(b.y) - a.y);
    const int sx = Sign(int64_t(a.x) - b.x), sy = Sign(int64_t(b.y) - a.y);
    int32_t& l = xMajor ? left.y : left.x;
    int32_t& r = xMajor ? right.y : right.x;
    const int s = xMajor ? sx : sy;
    switch (width) {
    case 2: l = s, r = -s; break;
    case 3: l = s, r = -2 * s; break;
    default:
        if (xMajor) {
            if (a.x < b.x)
                r = 1;
            else if (a.x > b.x)
                l = 1;
        } else {
            if (b.y < a.y)
                r = 1;
            else if (b.y > a.y)
                l = 1;
        }
        break;
    }
}

void StrokeBuilder::AddThinPieces(const SPOINT& ls, const SPOINT& le, const SPOINT& rs, const SPOINT& re,
                                  const SPOINT& centreStart, const SPOINT& centreEnd)
{
    if (hasSegments) {
        AddLine(ls, endLeft);
        AddLine(endRight, rs);
    } else {
        startLeft = ls;
        startCentre = centreStart;
        startRight = rs;
        hasSegments = true;
    }
    endLeft = le;
    endCentre = centreEnd;
    endRight = re;
}

void StrokeBuilder::AddThinLine(const SCurve& s)
{
    SPOINT lo, ro;
    ThinOffsets(s.anchor1, s.anchor2, lo, ro);
    const SPOINT ls = Add(s.anchor1, lo), le = Add(s.anchor2, lo);
    const SPOINT rs = Add(s.anchor1, ro), re = Add(s.anchor2, ro);
    AddLine(le, ls);
    AddLine(rs, re);
    AddThinPieces(ls, le, rs, re, s.anchor1, s.anchor2);
}

// Halving stops at the depth bound: a one-subpixel curve such as (0, 0),
// (0, 1), (1, 1) halves by shifts into a copy of itself and would recurse
// without end; what remains is stroked as it is.
void StrokeBuilder::AddThinCurve(const SCurve& s, int depth)
{
    const int64_t ax = s.anchor1.x, ay = s.anchor1.y, cx = s.control.x, cy = s.control.y, bx = s.anchor2.x,
                  by = s.anchor2.y;
    const bool monotonic = (cx - ax) * (bx - cx) >= 0 && (cy - ay) * (by - cy) >= 0;
    const bool firstXMajor = std::llabs(cx - ax) >= std::llabs(cy - ay);
    const bool secondXMajor = std::llabs(bx - cx) >= std::llabs(by - cy);
    if (s.Flatness() >= 3 && (!monotonic || firstXMajor != secondXMajor) && depth < kMaxSplitDepth) {
        SCurve first, second;
        s.Split(first, second);
        AddThinCurve(first, depth + 1);
        AddThinCurve(second, depth + 1);
        return;
    }
    SPOINT lo, ro;
    ThinOffsets(s.anchor1, s.anchor2, lo, ro);
    SCurve left = {Add(s.anchor1, lo), Add(s.control, lo), Add(s.anchor2, lo), 0};
    const SCurve right = {Add(s.anchor1, ro), Add(s.control, ro), Add(s.anchor2, ro), 0};
    const SPOINT ls = left.anchor1, le = left.anchor2;
    left.Reverse();
    AddCurve(left);
    AddCurve(right);
    AddThinPieces(ls, le, right.anchor1, right.anchor2, s.anchor1, s.anchor2);
}

void StrokeBuilder::AddWideSegment(const SCurve& s, int depth)
{
    if (!s.isLine && s.NeedsSubdivision() && depth <= kMaxSplitDepth - 1) {
        SCurve first, second;
        s.Split(first, second);
        AddWideSegment(first, depth + 1);
        AddWideSegment(second, depth + 1);
        return;
    }
    const int32_t half = width / 2;
    const SPOINT n1 = Normal(s.anchor1, Same(s.control, s.anchor1) || s.isLine ? s.anchor2 : s.control, half);
    const SPOINT n2 =
        s.isLine ? n1 : Normal(Same(s.control, s.anchor2) ? s.anchor1 : s.control, s.anchor2, half);
    const SPOINT ls = Add(s.anchor1, n1), le = Add(s.anchor2, n2);
    const SPOINT rs = Sub(s.anchor1, n1), re = Sub(s.anchor2, n2);
    if (s.isLine) {
        AddLine(le, ls);
        AddLine(rs, re);
        curLeft.SetLine(ls, le);
        curRight.SetLine(rs, re);
    } else {
        curLeft = s.Refit(ls, le);
        curRight = s.Refit(rs, re);
        SCurve reversed;
        curLeft.Reversed(reversed);
        AddCurve(reversed);
        AddCurve(curRight);
    }
    if (hasSegments) {
        int join = Join();
        if ((join == kJoinBevel || join == kJoinMiter) && !Same(s.anchor1, endCentre))
            join = kJoinRound;
        switch (join) {
        case kJoinRound:
            AddArc(ls, endLeft, endCentre);
            AddArc(endRight, rs, endCentre);
            break;
        case kJoinBevel:
            AddLine(ls, endLeft);
            AddLine(endRight, rs);
            break;
        case kJoinMiter: {
            SCurve reversedPrev, reversedCur;
            // Left side runs backwards: from the new segment to the old.
            AddMiterJoin(prevRight, curRight, endCentre);
            curLeft.Reversed(reversedCur);
            prevLeft.Reversed(reversedPrev);
            AddMiterJoin(reversedCur, reversedPrev, endCentre);
            break;
        }
        default: break;
        }
    } else {
        startLeft = ls;
        startCentre = s.anchor1;
        startRight = rs;
        hasSegments = true;
        firstLeft = curLeft;
        firstRight = curRight;
    }
    prevLeft = curLeft;
    prevRight = curRight;
    endLeft = le;
    endCentre = s.anchor2;
    endRight = re;
}

void StrokeBuilder::AddArc(const SPOINT& from, const SPOINT& to, const SPOINT& centre)
{
    if (PointApproxDistance(from, to) <= 4) {
        AddLine(from, to);
        return;
    }
    const SPOINT d0 = Sub(from, centre), d1 = Sub(to, centre);
    int64_t a0 = FixedAtan2Degrees(d0.y, d0.x, 16, 16);
    const int64_t a1 = FixedAtan2Degrees(d1.y, d1.x, 16, 16);
    while (a0 < a1)
        a0 += kFullTurn;
    const int64_t sweep = a0 - a1;
    if (sweep <= kDegree || sweep > 180 * int64_t(kDegree)) {
        AddLine(from, to);
        return;
    }
    const int64_t pieces = (sweep + 0x2C0000) / 0x2D0000;
    const int64_t step = (a1 - a0) / pieces;
    const int32_t cosHalf = FixedCosDegrees(int32_t(step / 2), 16, 16);
    const int32_t radius = FixedDiv(width / 2, cosHalf);
    SPOINT previous = from;
    SPOINT control;
    PointPolar(control, radius, int32_t((a0 + step / 2) % kFullTurn), centre);
    for (int64_t i = 0; i < pieces; i++) {
        SPOINT nextControl = control;
        SPOINT end = to;
        if (i + 1 < pieces) {
            PointPolar(nextControl, radius, int32_t((a0 + step / 2 + (i + 1) * step) % kFullTurn), centre);
            end = {HalfSum(control.x, nextControl.x), HalfSum(control.y, nextControl.y)};
        }
        SCurve piece;
        piece.Set(previous, control, end);
        AddCurve(piece);
        previous = end;
        control = nextControl;
    }
}

void StrokeBuilder::AddSquareCap(const SPOINT& from, const SPOINT& to)
{
    const int32_t e = int32_t((int64_t(to.x) - from.x) / 2), f = int32_t((int64_t(to.y) - from.y) / 2);
    const SPOINT a = {WrapSub(from.x, f), WrapAdd(from.y, e)};
    const SPOINT b = {WrapSub(to.x, f), WrapAdd(to.y, e)};
    AddLine(from, a);
    AddLine(a, b);
    AddLine(b, to);
}

// previous ends where the join starts and next starts where it ends, both
// in the outline's direction.
void StrokeBuilder::AddMiterJoin(const SCurve& previous, const SCurve& next, const SPOINT& centre)
{
    SCurve a, b, tail = previous, head = next;
    if (!previous.isLine) {
        previous.SplitAt(61440, a, b);
        tail = b;
    }
    if (!next.isLine) {
        next.SplitAt(4096, a, b);
        head = a;
    }
    const PointD p0 = {double(tail.anchor1.x), double(tail.anchor1.y)};
    const PointD p1 = {double(tail.anchor2.x), double(tail.anchor2.y)};
    const PointD q0 = {double(head.anchor1.x), double(head.anchor1.y)};
    const PointD q1 = {double(head.anchor2.x), double(head.anchor2.y)};
    const SPOINT P1 = tail.anchor2, Q0 = head.anchor1;
    double t, u;
    SPOINT x;
    if (Intersect(p0, p1, q0, q1, t, u) && t > 1 && u < 0 &&
        Rounded(p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y), x)) {
        const double dx = double(x.x) - centre.x, dy = double(x.y) - centre.y;
        const double distance = std::sqrt(dx * dx + dy * dy);
        // The limit times the width in 64 bits.
        const double limit = double(int64_t(miterLimit) * width) / 256.0;
        if (limit >= 2 * distance) {
            AddLine(P1, x);
            AddLine(x, Q0);
            return;
        }
        if (distance > 0) {
            const double k = 1 - limit / (2 * distance);
            const PointD cut = {x.x + (centre.x - x.x) * k, x.y + (centre.y - x.y) * k};
            const PointD along = {cut.x - dy, cut.y + dx}; // perpendicular to X -> centre
            double t1, u1, t2, u2;
            SPOINT m1, m2;
            if (Intersect(p0, p1, cut, along, t1, u1) && Intersect(q0, q1, cut, along, t2, u2) &&
                Rounded(p0.x + t1 * (p1.x - p0.x), p0.y + t1 * (p1.y - p0.y), m1) &&
                Rounded(q0.x + t2 * (q1.x - q0.x), q0.y + t2 * (q1.y - q0.y), m2)) {
                AddLine(P1, m1);
                AddLine(m1, m2);
                AddLine(m2, Q0);
                return;
            }
        }
    }
    AddLine(P1, Q0);
}

void StrokeBuilder::AddCap(int cap, const SPOINT& from, const SPOINT& to, const SPOINT& centre)
{
    switch (cap) {
    case kCapNone: AddLine(from, to); break;
    case kCapSquare: AddSquareCap(from, to); break;
    case kCapRound: {
        // Two quarter arcs: one arc may not sweep a full half turn.
        const SPOINT mid = Sub(from, centre);
        const SPOINT outward = {mid.y, WrapNeg(mid.x)};
        const SPOINT tip = Add(centre, outward);
        AddArc(from, tip, centre);
        AddArc(tip, to, centre);
        break;
    }
    default: break;
    }
}

void StrokeBuilder::Finish()
{
    if (PassThrough())
        return;
    const int startCap = (styleFlags >> kStartCapShift) & 3, endCap = (styleFlags >> kEndCapShift) & 3;
    if (hasSegments) {
        const bool closed = !(styleFlags & kNoClose) && Same(startCentre, endCentre);
        const bool full = wide || Hinted();
        if (!closed && full) {
            AddCap(endCap, endRight, endLeft, endCentre);
            AddCap(startCap, startLeft, startRight, startCentre);
        } else if (!closed) {
            AddLine(startLeft, startRight);
            AddLine(endRight, endLeft);
        } else if (full && Join() == kJoinMiter) {
            SCurve reversedFirst, reversedPrev;
            AddMiterJoin(prevRight, firstRight, endCentre);
            firstLeft.Reversed(reversedFirst);
            prevLeft.Reversed(reversedPrev);
            AddMiterJoin(reversedFirst, reversedPrev, endCentre);
        } else if (full && Join() == kJoinRound) {
            AddArc(startLeft, endLeft, endCentre);
            AddArc(endRight, startRight, endCentre);
        } else if (!full || Join() == kJoinBevel) {
            AddLine(startLeft, endLeft);
            AddLine(endRight, startRight);
        }
        return;
    }
    if (lastPoint.x == INT32_MIN && lastPoint.y == INT32_MIN)
        return;
    // A dot: caps around a vertical diameter.
    const int32_t f = width / 2;
    SPOINT top = {lastPoint.x, WrapSub(lastPoint.y, f)};
    SPOINT bottom = {lastPoint.x, WrapAdd(lastPoint.y, width - f)};
    if (wide || Hinted()) {
        if (Hinted()) {
            top = {Snap(top.x), Snap(top.y)};
            bottom = {Snap(bottom.x), Snap(bottom.y)};
        }
        const SPOINT centre = {top.x, HalfSum(top.y, bottom.y)};
        AddCap(startCap, bottom, top, centre);
        AddCap(endCap == kCapNothing ? kCapNone : endCap, top, bottom, centre);
        return;
    }
    if (endCap == kCapNone)
        return;
    const SPOINT a = {WrapSub(lastPoint.x, f), top.y}, b = {WrapAdd(lastPoint.x, width - f), top.y};
    const SPOINT c = {b.x, bottom.y}, d = {a.x, bottom.y};
    AddLine(a, b);
    AddLine(b, c);
    AddLine(c, d);
    AddLine(d, a);
}
