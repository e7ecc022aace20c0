// Bounds of display objects: the definition bounds of a subtree, the script
// API's pixel bounds, and stroke widths and allowances in device units.
// Products that overflow 32 bits are taken in 64 bits or doubles and
// saturated.

#include "core/DisplayObject.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DrawTransform.h"
#include "core/Matrix.h"
#include "render/RenderTarget.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxBoundsDepth = 512;
constexpr double kCoordLimit = double(kRectEmptyCoord - 1);

int32_t SaturateCoord(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, -kCoordLimit, kCoordLimit));
}

// The mean scale of m applied to a length, in doubles: |m (l, l)| / sqrt 2,
// at least 1 for a positive length, saturated.
int64_t ScaleLength(const MATRIX& m, int64_t length)
{
    const double l = double(length);
    const double x = (MatrixGetA(m) + MatrixGetC(m)) * l, y = (MatrixGetB(m) + MatrixGetD(m)) * l;
    const double v = std::hypot(x, y) / std::sqrt(2.0);
    const int64_t r = int64_t(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, kCoordLimit));
    return length > 0 && r < 1 ? 1 : r;
}

void TreeBounds(const SObject* obj, const MATRIX& m, SRECT& out, int depth)
{
    if (depth >= kMaxBoundsDepth || obj->m_player->CheckScriptStack() != 0)
        return;
    if (obj->m_character && DrawsOwnEdges(obj->m_kind))
        RectUnion(out, TransformRectSaturated(m, obj->m_character->m_bounds), out);
    for (const SObject* c = obj->m_firstChild; c; c = c->m_nextSibling) {
        MATRIX inner = c->m_matrix, outer = m, concat;
        MatrixConcat(inner, outer, concat);
        TreeBounds(c, concat, out, depth + 1);
    }
}

} // namespace

int32_t SObject::GetAntiAliasFactor() const
{
    if (const RenderTarget* target = GetRenderTarget())
        return target->AntiAliasFactor();
    const DisplayList* list = m_player->GetDisplayList();
    return list ? list->GetAntiAliasFactor() : 4;
}

void SObject::GetDisplayMatrix(MATRIX& out) const
{
    DrawTransform t;
    GetConcatenatedTransform(t);
    out = t.matrix;
}

void SObject::GetTreeBounds(const MATRIX& m, SRECT& out) const
{
    RectSetEmpty(out);
    TreeBounds(this, m, out, 0);
}

void SObject::GetPixelBounds(SRECT& out) const
{
    DrawTransform parent;
    if (m_parent) {
        m_parent->GetConcatenatedTransform(parent);
    } else {
        MatrixIdentity(parent.matrix, false);
    }
    MATRIX own = m_matrix, m;
    MatrixConcat(own, parent.matrix, m);
    // Only the children count: a shape's own outline is not among them.
    SRECT r;
    RectSetEmpty(r);
    for (const SObject* c = m_firstChild; c; c = c->m_nextSibling) {
        MATRIX inner = c->m_matrix, outer = m, concat;
        MatrixConcat(inner, outer, concat);
        TreeBounds(c, concat, r, 1);
    }
    if (RectIsEmpty(r)) {
        r = {0, 0, 0, 0};
        r = TransformRectSaturated(m, r);
    }
    const int64_t d = GetAntiAliasFactor();
    const int64_t x = r.xmin / d, y = r.ymin / d;
    const int64_t w = (int64_t(r.xmax) - r.xmin + d - 1) / d, h = (int64_t(r.ymax) - r.ymin + d - 1) / d;
    out = {int32_t(x), SaturateCoord(double(x + w)), int32_t(y), SaturateCoord(double(y + h))};
}

void SObject::GetStrokeWidth(const Scale9Mapping* grid, int32_t w, uint32_t flags, const MATRIX& m,
                             const SObject* obj, int32_t& width, int32_t& gridWidth)
{
    gridWidth = 0;
    (void)grid; // the grid's own width comes with the scaling grid
    const uint32_t mode = flags & 6;
    if (mode == 0) {
        width = int32_t(ScaleLength(m, w));
        return;
    }
    const double vx = (MatrixGetA(m) + MatrixGetC(m)) * w, vy = (MatrixGetB(m) + MatrixGetD(m)) * w;
    int64_t v;
    if (mode == 6)
        v = int64_t(w) * (obj ? obj->GetAntiAliasFactor() : 4) / 20;
    else
        v = int64_t(std::clamp(mode == 2 ? vx : vy, -kCoordLimit, kCoordLimit));
    width = int32_t(std::max<int64_t>(v, 1));
}

void SObject::InflateBoundsByStroke(const SRECT& edge, const SRECT& stroked, const MATRIX& m, SRECT& out,
                                    uint32_t flags) const
{
    const SRECT& grid = Aux()->scale9Grid;
    const bool parentGrid = m_parent && (m_kind == kCharShape || m_kind == kCharMorph) &&
                            !RectIsEmpty(m_parent->Aux()->scale9Grid) &&
                            m_parent->Aux()->scale9Grid.xmin < m_parent->Aux()->scale9Grid.xmax;
    if ((!RectIsEmpty(grid) && grid.xmin < grid.xmax) || parentGrid)
        flags = 2;
    out = TransformRectSaturated(m, edge);
    if (RectIsEmpty(out))
        return;
    int64_t b = std::max({int64_t(stroked.xmax) - edge.xmax, int64_t(edge.xmin) - stroked.xmin,
                          int64_t(edge.ymin) - stroked.ymin, int64_t(stroked.ymax) - edge.ymax});
    b = std::max<int64_t>(b, 0);
    if (MatrixIsRotatedOrSkewed(m))
        b = b * 142 / 100;
    const int64_t aa = GetAntiAliasFactor();
    int64_t allowance;
    if (flags & 2) {
        const int64_t a0 = m_character && m_character->m_owner ? b * aa / 20 : 0;
        const double vx = (MatrixGetA(m) + MatrixGetC(m)) * double(2 * b);
        const double vy = (MatrixGetB(m) + MatrixGetD(m)) * double(2 * b);
        const int64_t v = int64_t(std::clamp(std::max(vx, vy), -kCoordLimit, kCoordLimit));
        allowance = std::max(a0, (v + 1) / 2);
        if (flags & 1)
            allowance = std::max(allowance, (ScaleLength(m, 2 * b) + 1) / 2);
    } else {
        allowance = (ScaleLength(m, 2 * b) + 1) / 2;
    }
    out = {SaturateCoord(double(out.xmin) - double(allowance)), SaturateCoord(double(out.xmax) + double(allowance)),
           SaturateCoord(double(out.ymin) - double(allowance)), SaturateCoord(double(out.ymax) + double(allowance))};
    if (m_player->GetExecutingSwfVersion() >= 9) {
        out.xmax = SaturateCoord(double(out.xmax) + double((aa + 1) / 2));
        out.ymax = SaturateCoord(double(out.ymax) + double((aa + 1) / 2));
    }
}
