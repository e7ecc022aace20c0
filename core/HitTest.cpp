// Which display object lies under a point: the hit-test walk over the
// tree, topmost first, with clip layers and masks gating what they cover,
// and the display list's cache of the last answer.

#include "core/DisplayList.h"

#include "core/CorePlayer.h"
#include "core/DisplayObject.h"
#include "core/DrawTransform.h"
#include "render/RenderTarget.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kMaxHitDepth = 512;

// Whether an edge (monotonic in y) crosses the ray from p towards +x; y
// ranges half open. Solved exactly: the curve helpers' crossing count
// stops at pieces four subpixels across.
int32_t EdgeCrossing(const REdge* e, const SPOINT& p)
{
    const SCurve& c = e->curve;
    const double y0 = c.anchor1.y, y1 = c.control.y, y2 = c.anchor2.y;
    const double lo = std::min(y0, y2), hi = std::max(y0, y2);
    if (p.y < lo || p.y >= hi)
        return 0;
    const double x0 = c.anchor1.x, x1 = c.control.x, x2 = c.anchor2.x;
    double t;
    const double qa = y0 - 2 * y1 + y2, qb = 2 * (y1 - y0), qc = y0 - p.y;
    if (e->isLine || std::fabs(qa) < 1e-9) {
        t = std::fabs(y2 - y0) > 0 ? (p.y - y0) / (y2 - y0) : 0;
    } else {
        const double disc = std::max(0.0, qb * qb - 4 * qa * qc);
        const double r = std::sqrt(disc);
        const double t1 = (-qb + r) / (2 * qa), t2 = (-qb - r) / (2 * qa);
        t = (t1 >= -1e-9 && t1 <= 1 + 1e-9) ? t1 : t2;
    }
    t = std::clamp(t, 0.0, 1.0);
    const double x = e->isLine ? x0 + (x2 - x0) * t : (1 - t) * (1 - t) * x0 + 2 * (1 - t) * t * x1 + t * t * x2;
    return x > p.x ? 1 : 0;
}

// Whether the point (subpixels) lies inside the fills of an edge list:
// parity per colour for the even-odd rules, winding for the non-zero one.
bool EdgesContain(const REdge* edges, const SPOINT& p)
{
    struct Count {
        const RColor* colour;
        bool winding;
        int32_t value;
    };
    std::vector<Count> counts;
    auto add = [&](const RColor* colour, bool winding, int32_t by) {
        if (!colour)
            return;
        for (Count& c : counts) {
            if (c.colour == colour && c.winding == winding) {
                c.value += by;
                return;
            }
        }
        counts.push_back({colour, winding, by});
    };
    for (const REdge* e = edges; e; e = e->next) {
        const int32_t n = EdgeCrossing(e, p);
        if (!n)
            continue;
        if (e->rule == kEdgeRuleNonZero) {
            add(e->colour1, true, e->direction * n);
        } else {
            add(e->colour1, false, n);
            if (e->rule == kEdgeRuleTwoColour)
                add(e->colour2, false, n);
        }
    }
    for (const Count& c : counts) {
        if (c.winding ? c.value != 0 : (c.value & 1) != 0)
            return true;
    }
    return false;
}

class HitWalk {
public:
    HitWalk(CorePlayer* player, RenderTarget* target, const SPOINT& p) : m_player(player), m_target(target), m_point(p) {}

    // The topmost object of the subtree whose own shape holds the point.
    SObject* Hit(SObject* obj, const DrawTransform& parentCtx, int depth, bool asShape)
    {
        if (depth >= kMaxHitDepth || m_player->CheckScriptStack() != 0)
            return nullptr;
        if (!asShape && (!(obj->m_flags & kObjVisible) || (obj->m_flags & kObjIsMask)))
            return nullptr;
        DrawTransform ctx;
        DrawTransform::Concat(ctx, parentCtx, obj->m_matrix, obj->Aux()->colorTransform);
        if (!asShape) {
            SObject* mask = obj->Aux()->maskPartner;
            if (mask && !(obj->m_flags & kObjIsMask) && !InsideMask(mask, depth))
                return nullptr;
        }
        // Children, topmost first.
        std::vector<SObject*> children;
        for (SObject* c = obj->m_firstChild; c; c = c->m_nextSibling)
            children.push_back(c);
        for (size_t i = children.size(); i-- > 0;) {
            SObject* c = children[i];
            if (c->Aux()->clipDepth)
                continue;
            SObject* hit = Hit(c, ctx, depth + 1, asShape);
            if (hit && ClipsAllow(children, i, ctx, depth))
                return hit;
        }
        if (DrawsOwnEdges(obj->m_kind)) {
            if (obj->GetRenderTarget() != m_target)
                obj->SetRenderRecord(m_target);
            if (obj->BuildEdges(ctx, nullptr, true, false) && EdgesContain(obj->m_edges, m_point))
                return obj;
        }
        return nullptr;
    }

private:
    // Every clip layer below child i whose clip depth reaches it must hold
    // the point.
    bool ClipsAllow(const std::vector<SObject*>& siblings, size_t i, const DrawTransform& ctx, int depth)
    {
        const int32_t d = siblings[i]->m_depth;
        for (size_t k = 0; k < i; k++) {
            SObject* layer = siblings[k];
            if (layer->Aux()->clipDepth && layer->m_depth < d && d <= layer->Aux()->clipDepth &&
                !Hit(layer, ctx, depth + 1, true))
                return false;
        }
        return true;
    }

    bool InsideMask(SObject* mask, int depth)
    {
        DrawTransform ctx;
        if (mask->m_parent)
            mask->m_parent->GetConcatenatedTransform(ctx);
        else
            ctx.matrix = m_target->displayList ? m_target->displayList->m_matrix : ctx.matrix;
        return Hit(mask, ctx, depth + 1, true) != nullptr;
    }

    CorePlayer* m_player;
    RenderTarget* m_target;
    SPOINT m_point;
};

} // namespace

SObject* DisplayList::HitTest(SPOINT point)
{
    SObject* root = m_root;
    if (!root || !m_screenTarget)
        return nullptr;
    const int32_t a = GetAntiAliasFactor();
    const SPOINT p = {int32_t(int64_t(point.x) * a), int32_t(int64_t(point.y) * a)};
    DrawTransform ctx;
    ctx.matrix = m_matrix;
    ctx.cxform = m_colorTransform;
    HitWalk walk(m_player, m_screenTarget, p);
    return walk.Hit(root, ctx, 0, false);
}

SObject* DisplayList::HitTestCached(SPOINT point, uint8_t flags)
{
    const int32_t a = GetAntiAliasFactor();
    const int64_t x = int64_t(point.x) * a, y = int64_t(point.y) * a;
    const SRECT& b = m_screenTarget->bounds;
    if (x < b.xmin || x > b.xmax || y < b.ymin || y > b.ymax)
        return nullptr;
    const SPOINT p = {int32_t(x), int32_t(y)};
    if (!m_hitCacheValid || flags != m_hitCacheFlags || p.x != m_hitCachePoint.x || p.y != m_hitCachePoint.y) {
        m_hitCacheResult = nullptr;
        m_hitCachePoint = p;
        m_hitCacheFlags = flags;
        if (!m_updatePending)
            m_hitCacheValid = 1;
        m_hitCacheResult = HitTest(point);
        m_hitTestRuns++;
    }
    return m_hitCacheResult;
}

void DisplayList::ClearMouseTarget()
{
    m_hitCacheValid = 0;
    m_hitCacheFlags = 0;
    m_hitCachePoint = {0, 0};
    m_hitCacheResult = nullptr;
}

void DisplayList::ForgetObject(SObject* obj)
{
    if (obj && obj == m_hitCacheResult)
        ClearMouseTarget();
}
