// The display list's side of drawing: the screen target, the background,
// the update pass that reports what changed as dirty rectangles, and the
// render pass that repaints them.

#include "core/DisplayList.h"

#include "core/DisplayContext.h"

#include "core/CorePlayer.h"
#include "core/DisplayObject.h"
#include "core/DrawTransform.h"
#include "core/Matrix.h"
#include "core/Scale9Mapping.h"
#include "render/PixelBuffer.h"
#include "render/ObjectSurface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxUpdateDepth = 512;
constexpr uint32_t kChangeBits = kObjChanged | kObjKeepTextOnModify;
constexpr uint32_t kUnsetBackground = 0xFFFFFFFFu;
constexpr uint32_t kDefaultBackground = 0xFFFFFF;

SRECT EdgeBounds(const REdge* e)
{
    SRECT r;
    RectSetEmpty(r);
    for (; e; e = e->next) {
        const SRECT b = e->curve.GetBounds();
        RectUnion(r, b, r);
    }
    return r;
}

// Recomputes the device bounds of changed objects (their whole subtree
// when they moved) and reports the old and the new bounds of each change.
class UpdatePass {
public:
    UpdatePass(CorePlayer* player, RenderTarget* target) : m_player(player), m_target(target) {}

    SRECT Update(SObject* obj, const DrawTransform& parentCtx, bool ancestorChanged, int depth,
                 const Scale9Mapping* parentGrid)
    {
        const bool changed = ancestorChanged || (obj->m_flags & kChangeBits);
        if (!changed && !(obj->m_flags & kObjSubtreeChanged))
            return obj->m_deviceBounds;
        if (depth >= kMaxUpdateDepth || m_player->CheckScriptStack() != 0)
            return obj->m_deviceBounds;
        DrawTransform ctx;
        DrawTransform::Concat(ctx, parentCtx, obj->m_matrix, obj->Aux()->colorTransform);
        const SRECT old = obj->m_deviceBounds;
        SRECT bounds;
        RectSetEmpty(bounds);
        if (obj->m_parent && obj->GetRenderTarget() != m_target)
            obj->SetRenderRecord(m_target);
        Scale9Mapping gridStorage;
        const Scale9Mapping* grid = obj->GetScale9Mapping(parentCtx.matrix, gridStorage, parentGrid);
        if (DrawsOwnEdges(obj->m_kind) && obj->BuildEdges(ctx, grid, false, false)) {
            // The edges alone miss what lies between an edge kept and one
            // cut away far off the buffer: the definition's stroked
            // bounds cover it.
            bounds = EdgeBounds(obj->m_edges);
            if (obj->m_character) {
                SRECT whole;
                if (grid)
                    grid->MapRect(obj->m_character->m_bounds, whole);
                else
                    whole = TransformRectSaturated(ctx.matrix, obj->m_character->m_bounds);
                RectUnion(bounds, whole, bounds);
            }
        }
        for (SObject* c = obj->m_firstChild; c; c = c->m_nextSibling) {
            const SRECT child = Update(c, ctx, changed, depth + 1, grid);
            RectUnion(bounds, child, bounds);
        }
        obj->m_flags &= ~uint32_t(kChangeBits | kObjSubtreeChanged);
        // A mask's or clip layer's shape shows through what it uncovers.
        if (!(obj->m_flags & kObjVisible) || (obj->m_flags & kObjIsMask))
            RectSetEmpty(bounds);
        if (changed && !ancestorChanged) {
            m_target->InvalidateRect(old, true);
            m_target->InvalidateRect(bounds, true);
            if (obj->m_flags & kObjIsMask) {
                if (SObject* masked = obj->Aux()->maskPartner)
                    m_target->InvalidateRect(masked->m_deviceBounds, true);
            }
        }
        obj->m_deviceBounds = bounds;
        return bounds;
    }

private:
    CorePlayer* m_player;
    RenderTarget* m_target;
};

} // namespace

DisplayList::~DisplayList()
{
    if (m_screenTarget) {
        m_screenTarget->displayList = nullptr;
        m_screenTarget->Release();
        m_screenTarget = nullptr;
    }
}

bool DisplayList::CreateScreenTarget()
{
    if (!m_screenTarget)
        m_screenTarget = new ObjectSurface(this, m_player);
    if (SObject* root = m_root)
        root->SetRenderRecord(m_screenTarget);
    return true;
}

void DisplayList::SetPixelBuffer(PixelBuffer* buffer)
{
    if (m_screenTarget)
        m_screenTarget->SetPixelBuffer(buffer, true);
}

void DisplayList::SetDisplayContext(DisplayContext* context)
{
    m_displayContext = context;
    SetPixelBuffer(context ? context->GetSurface() : nullptr);
}

void DisplayList::SetBackgroundColor(uint32_t argb, int32_t precedence)
{
    if (precedence != -1 && m_backgroundPrecedence >= precedence)
        return;
    if (argb != m_backgroundColor) {
        m_screenTarget->InvalidateAll();
        m_backgroundColor = argb;
    }
    if (precedence != -1)
        m_backgroundPrecedence = precedence;
}

void DisplayList::InvalidateAll()
{
    m_screenTarget->InvalidateAll();
}

void DisplayList::InvalidateRect(const SRECT& r)
{
    m_screenTarget->InvalidateRect(r, true);
}

void DisplayList::InvalidateWindowRect(const SRECT& pixels)
{
    if (!m_screenTarget || RectIsEmpty(pixels))
        return;
    const int64_t a = m_screenTarget->AntiAliasFactor();
    auto scaled = [a](int32_t v) { return int32_t(std::clamp<int64_t>(v * a, INT32_MIN, INT32_MAX)); };
    m_screenTarget->InvalidateRect({scaled(pixels.xmin), scaled(pixels.xmax), scaled(pixels.ymin), scaled(pixels.ymax)},
                                   false);
}

void DisplayList::ClearViewDirtyRects()
{
    m_viewDirtyCount = 0;
    if (m_screenTarget)
        m_screenTarget->ClearDirty();
}

void DisplayList::RunUpdatePass()
{
    SObject* root = m_root;
    if (!root)
        return;
    if (!m_updatePending && !(root->m_flags & (kChangeBits | kObjSubtreeChanged)))
        return;
    if (m_player->CheckScriptStack() != 0)
        return;
    DrawTransform ctx;
    ctx.matrix = m_matrix;
    ctx.cxform = m_colorTransform;
    UpdatePass pass(m_player, m_screenTarget);
    pass.Update(root, ctx, false, 0, nullptr);
    m_updatePending = 0;
}

void DisplayList::FreeRenderCaches()
{
    // Iterative: a tree of any depth.
    for (SObject* obj = m_root; obj;) {
        obj->FreeRenderCache();
        if (obj->m_firstChild) {
            obj = obj->m_firstChild;
            continue;
        }
        while (obj && obj != m_root && !obj->m_nextSibling)
            obj = obj->m_parent;
        obj = (obj && obj != m_root) ? obj->m_nextSibling.value() : nullptr;
    }
}

namespace {

// Appends a device-pixel rectangle to a view list of four.
void AddViewRect(DisplayList* list, const SRECT& pixels)
{
    if (list->m_viewDirtyCount == 4)
        MergeDirtyRects(true, list->m_viewDirtyCount, list->m_viewDirtyRects, list->m_viewDirtyAreas);
    if (list->m_viewDirtyCount > 3)
        return;
    SRECT r = pixels;
    const SRECT& clip = list->m_viewClip;
    if (clip.xmin < clip.xmax && clip.ymin < clip.ymax) {
        r = {std::max(r.xmin, clip.xmin), std::min(r.xmax, clip.xmax), std::max(r.ymin, clip.ymin),
             std::min(r.ymax, clip.ymax)};
        if (r.xmin >= r.xmax || r.ymin >= r.ymax)
            return;
    }
    list->m_viewDirtyRects[list->m_viewDirtyCount] = r;
    list->m_viewDirtyAreas[list->m_viewDirtyCount] = RectArea(r);
    list->m_viewDirtyCount++;
}

} // namespace

int32_t DisplayList::GetDirtyRects(SRECT* out)
{
    RunUpdatePass();
    const RenderTarget* t = m_screenTarget;
    for (int i = 0; i < t->dirty.count; i++)
        AddViewRect(this, SubpixelsToPixels(t->dirty.rects[i], t->AntiAliasFactor()));
    CoalesceDirtyRects(m_viewDirtyCount, m_viewDirtyRects, m_viewDirtyAreas);
    for (int i = 0; i < m_viewDirtyCount; i++)
        out[i] = m_viewDirtyRects[i];
    return m_viewDirtyCount;
}

void DisplayList::GetDirtyBounds(SRECT& out)
{
    RunUpdatePass();
    out = SubpixelsToPixels(m_screenTarget->totalDirty, m_screenTarget->AntiAliasFactor());
}

void DisplayList::ClearTotalDirty()
{
    m_screenTarget->ClearDirty();
}

void DisplayList::RenderDirty()
{
    RunUpdatePass();
    RenderTarget* t = m_screenTarget;
    if (t->dirty.count > 0 && t->pixelBuffer) {
        CoalesceDirtyRects(t->dirty.count, t->dirty.rects, t->dirty.areas);
        SRECT rects[DirtyRectList::kMaxRects];
        int n = 0;
        for (int i = 0; i < t->dirty.count; i++) {
            const SRECT r = SubpixelsToPixels(t->dirty.rects[i], t->AntiAliasFactor());
            if (r.xmax > r.xmin && r.ymax > r.ymin)
                rects[n++] = r;
        }
        for (int i = 0; i < n; i++) {
            RenderRect(rects[i]);
            AddViewRect(this, rects[i]);
            if (m_player->m_abortScript)
                break;
        }
    }
    t->ClearDirty();
}

void DisplayList::RenderRect(const SRECT& r)
{
    RenderTarget* t = m_screenTarget;
    PixelBuffer* buffer = t->pixelBuffer;
    SObject* root = m_root;
    if (!buffer || !root)
        return;
    PixelRect locked = {r.xmin, r.xmax, r.ymin, r.ymax};
    if (!buffer->Lock(&locked, 0))
        return;
    RRaster& raster = t->raster;
    raster.SetTarget(buffer, &r, 0);
    raster.AllocEdgeBuckets();
    if (m_backgroundColor == 0) {
        PixelBuffer::FillRectLocked(buffer, locked, 0);
        raster.SetBackground(0, true, nullptr, 0);
    } else {
        const uint32_t rgb = m_backgroundColor == kUnsetBackground ? kDefaultBackground : m_backgroundColor & 0xFFFFFF;
        raster.SetBackground(rgb, false, nullptr, 0);
    }
    DrawTransform ctx;
    ctx.matrix = m_matrix;
    ctx.cxform = m_colorTransform;
    root->RenderObject(&raster, ctx, nullptr, nullptr, nullptr);
    if (!m_player->m_abortScript)
        raster.Paint();
    raster.AllocEdgeBuckets();
    buffer->Unlock(false);
    t->FreePassColours();
}
