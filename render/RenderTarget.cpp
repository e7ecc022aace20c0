#include "render/RenderTarget.h"

#include "render/PixelBuffer.h"
#include "render/RColor.h"

#include <algorithm>

int64_t RectArea(const SRECT& r)
{
    if (RectIsEmpty(r) || r.xmax <= r.xmin || r.ymax <= r.ymin)
        return 0;
    return (int64_t(r.xmax) - r.xmin) * (int64_t(r.ymax) - r.ymin);
}

namespace {

SRECT Union(const SRECT& a, const SRECT& b)
{
    SRECT u;
    RectUnion(a, b, u);
    return u;
}

int32_t Saturate32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, kRectEmptyCoord - 1)); }

} // namespace

bool MergeDirtyRects(bool force, int32_t& count, SRECT* rects, int64_t* areas)
{
    if (count < 2)
        return false;
    int64_t threshold = force ? INT64_MAX : 0;
    int bestI = 0, bestJ = 0;
    for (int i = 0; i < count; i++) {
        for (int j = i + 1; j < count; j++) {
            const int64_t cost = RectArea(Union(rects[i], rects[j])) - areas[i] - areas[j];
            if (cost < threshold) {
                bestI = i;
                bestJ = j;
                threshold = cost;
            }
        }
    }
    if (bestI == 0 && bestJ == 0)
        return false;
    rects[bestI] = Union(rects[bestI], rects[bestJ]);
    areas[bestI] = RectArea(rects[bestI]);
    for (int k = bestJ; k + 1 < count; k++) {
        rects[k] = rects[k + 1];
        areas[k] = areas[k + 1];
    }
    count--;
    return true;
}

void SplitOverlappingRects(SRECT& a, SRECT& b)
{
    const SRECT& upper = a.ymin < b.ymin ? a : b;
    const SRECT& lowerOther = a.ymin < b.ymin ? b : a;
    const SRECT top = {upper.xmin, upper.xmax, upper.ymin, lowerOther.ymin};
    const SRECT& lower = a.ymax < b.ymax ? b : a;
    const SRECT& upperOther = a.ymax < b.ymax ? a : b;
    const SRECT bottom = {lower.xmin, lower.xmax, upperOther.ymax, lower.ymax};
    const SRECT middle = {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), top.ymax, bottom.ymin};
    auto area = [](const SRECT& r) {
        return r.xmax > r.xmin && r.ymax > r.ymin ? (int64_t(r.xmax) - r.xmin) * (int64_t(r.ymax) - r.ymin) : 0;
    };
    auto join = [](const SRECT& p, const SRECT& q) {
        return SRECT{std::min(p.xmin, q.xmin), std::max(p.xmax, q.xmax), std::min(p.ymin, q.ymin),
                     std::max(p.ymax, q.ymax)};
    };
    const int64_t upperGain = area(top) - area(join(top, middle));
    const int64_t lowerGain = area(bottom) - area(join(middle, bottom));
    if (upperGain > lowerGain) {
        a = join(top, middle);
        b = bottom;
    } else {
        a = top;
        b = join(middle, bottom);
    }
}

void CoalesceDirtyRects(int32_t& count, SRECT* rects, int64_t* areas)
{
    while (MergeDirtyRects(false, count, rects, areas)) {
    }
    for (int i = 0; i + 1 < count; i++) {
        for (int j = i + 1; j < count; j++) {
            SRECT& a = rects[i];
            SRECT& b = rects[j];
            if (a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax)
                SplitOverlappingRects(a, b);
        }
    }
}

SRECT SubpixelsToPixels(const SRECT& r, int32_t factor)
{
    if (RectIsEmpty(r) || factor <= 1)
        return r;
    const int shift = factor == 2 ? 1 : 2;
    return {r.xmin >> shift, r.xmax >> shift, r.ymin >> shift, r.ymax >> shift};
}

RenderTarget::RenderTarget(DisplayList* list, CorePlayer* owner)
    : displayList(list), player(owner)
{
    RectSetEmpty(totalDirty);
    edges.limit = kMaxPassEdges;
    ResetBoundsOnly();
}

RenderTarget::~RenderTarget()
{
    FreePassColours();
    if (!borrowedBuffer)
        delete pixelBuffer;
}

void RenderTarget::Release()
{
    if (--refCount == 0)
        delete this;
}

void RenderTarget::ResetBoundsOnly()
{
    const int32_t a = raster.aaFactor;
    int32_t w = 2000, h = 2000;
    if (pixelBuffer && pixelBuffer->width > 0 && pixelBuffer->height > 0) {
        w = pixelBuffer->width;
        h = pixelBuffer->height;
    }
    bounds = {0, Saturate32(int64_t(w) * a), 0, Saturate32(int64_t(h) * a)};
}

void RenderTarget::ResetBounds()
{
    ResetBoundsOnly();
    InvalidateAll();
}

void RenderTarget::InvalidateRect(const SRECT& r, bool grow)
{
    if (!active || drawingBitmap || RectIsEmpty(r))
        return;
    SRECT copy = r;
    if (grow) {
        const int64_t g = 2 * int64_t(raster.aaFactor);
        copy = {Saturate32(copy.xmin - g), Saturate32(copy.xmax + g), Saturate32(copy.ymin - g),
                Saturate32(copy.ymax + g)};
    }
    if (!(copy.xmin < bounds.xmax && bounds.xmin < copy.xmax && copy.ymin < bounds.ymax && bounds.ymin < copy.ymax))
        return;
    SRECT& slot = dirty.rects[dirty.count];
    slot = {std::max(copy.xmin, bounds.xmin), std::min(copy.xmax, bounds.xmax), std::max(copy.ymin, bounds.ymin),
            std::min(copy.ymax, bounds.ymax)};
    RectUnion(totalDirty, slot, totalDirty);
    dirty.areas[dirty.count] = RectArea(slot);
    dirty.count++;
    MergeDirtyRects(dirty.count == DirtyRectList::kMaxRects, dirty.count, dirty.rects, dirty.areas);
}

void RenderTarget::InvalidateAll()
{
    dirty.count = 0;
    InvalidateRect(bounds, true);
}

void RenderTarget::SetPixelBuffer(PixelBuffer* buffer, bool borrowed)
{
    if (pixelBuffer != buffer && !borrowedBuffer)
        delete pixelBuffer;
    pixelBuffer = buffer;
    pixelFormat = buffer ? buffer->format : 4;
    borrowedBuffer = borrowed;
    active = true;
    ResetBounds();
}

void RenderTarget::ClearDirty()
{
    RectSetEmpty(totalDirty);
    dirty.count = 0;
}

RColor* RenderTarget::NewPassClipColour()
{
    RColor* colour = new RColor(&raster);
    colour->SetType(kColorClip);
    colour->transparent = 1;
    m_passColours.push_back(colour);
    return colour;
}

void RenderTarget::FreePassColours()
{
    for (RColor* c : m_passColours)
        delete c;
    m_passColours.clear();
}
