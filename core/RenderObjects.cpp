// Drawing a display-list subtree into a raster: the edges and colours of
// each object by character kind, the traversal in depth order with clip
// layers and masks turned into clip colours.

#include "core/DisplayObject.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DrawTransform.h"
#include "core/Matrix.h"
#include "core/Scale9Mapping.h"
#include "core/ScriptPlayer.h"
#include "core/ShapeEdges.h"
#include "core/SwfTags.h"
#include "render/BlendModes.h"
#include "render/ExpandedPixel.h"
#include "render/PixelBuffer.h"
#include "render/RColor.h"
#include "render/RenderTarget.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Tree walks here recurse once per level; the native stack check guards
// them too, this bounds them whatever the stack's size.
constexpr int kMaxRenderDepth = 512;
int g_renderDepth = 0;

struct DepthGuard {
    DepthGuard() { g_renderDepth++; }
    ~DepthGuard() { g_renderDepth--; }
    static bool TooDeep() { return g_renderDepth >= kMaxRenderDepth; }
};

bool SameMatrix(const MATRIX& a, const MATRIX& b) { return memcmp(&a, &b, sizeof a) == 0; }

bool SameCxform(const CXFORM& a, const CXFORM& b)
{
    return a.flags == b.flags && a.aMult == b.aMult && a.aAdd == b.aAdd && a.rMult == b.rMult && a.rAdd == b.rAdd &&
           a.gMult == b.gMult && a.gAdd == b.gAdd && a.bMult == b.bMult && a.bAdd == b.bAdd;
}

// Nothing shows when alpha ends up 0 whatever the colour.
bool AlphaVisible(const CXFORM& cx)
{
    if (!cx.flags)
        return true;
    return cx.aMult != 0 || cx.aAdd != 0;
}

// Every edge of a clip-shape build names `colour` on the sides it fills.
void RetargetEdges(REdge* e, RColor* colour)
{
    for (; e; e = e->next) {
        e->colour1 = colour;
        if (e->colour2)
            e->colour2 = colour;
    }
}

// Per-object cap on the edges of one build, inside the pass's cap.
class EdgeBudget {
public:
    explicit EdgeBudget(EdgeAllocator& a)
        : m_allocator(a), m_saved(a.limit)
    {
        const size_t objectLimit = a.liveCount + RenderTarget::kMaxObjectEdges;
        a.limit = m_saved ? std::min(m_saved, objectLimit) : objectLimit;
    }
    ~EdgeBudget() { m_allocator.limit = m_saved; }
    bool Exhausted() const { return m_allocator.limit && m_allocator.liveCount >= m_allocator.limit; }

private:
    EdgeAllocator& m_allocator;
    size_t m_saved;
};

// Blend layers nest at most this deep; deeper ones draw into the layer
// that holds them.
constexpr int kMaxLayerNesting = 4;
int g_layerNesting = 0;

// A straight colour transform applied to one premultiplied pixel.
uint32_t TransformPremultiplied(const CXFORM& cx, uint32_t p)
{
    const uint32_t a = p >> 24;
    if (a == 0 && !(cx.flags & kCxformHasAdd))
        return 0;
    uint32_t straight = p & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (p >> shift) & 0xFF;
        straight |= (a ? std::min<uint32_t>(255, c * 255 / a) : 0) << shift;
    }
    const uint32_t t = CxformApply(&cx, straight);
    const uint32_t ta = t >> 24;
    uint32_t out = ta << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((t >> shift) & 0xFF) * (ta + 1)) >> 8) << shift;
    return out;
}

} // namespace

void SObject::SetRenderRecord(RenderTarget* target)
{
    RenderTarget* old = GetRenderTarget();
    if (old == target)
        return;
    // Edges and colours belong to the old target's allocator and raster.
    FreeRenderCache();
    if (target)
        target->AddRef();
    m_renderRecord = target;
    if (old)
        old->Release();
}

RRaster* SObject::GetRaster() const
{
    RenderTarget* target = GetRenderTarget();
    return target ? &target->raster : nullptr;
}

void SObject::FreeRenderCache()
{
    RenderTarget* target = GetRenderTarget();
    if (m_edges && target)
        target->edges.FreeList(m_edges);
    m_edges = nullptr;
    while (m_colors) {
        RColor* next = m_colors->next;
        delete m_colors;
        m_colors = next;
    }
    m_edgeMode = 0;
    m_edgeCharacter = nullptr;
}

RColor* SObject::NewSolidColor(uint32_t argb, const DrawTransform* ctx, uint32_t& counter)
{
    RRaster* raster = GetRaster();
    if (!raster)
        return nullptr;
    RColor* colour = new RColor(raster);
    const RCxform painter = ctx ? RCxformFrom(&ctx->cxform) : RCxform{};
    colour->SetSolidColour(ctx && ctx->cxform.flags ? &painter : nullptr, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF,
                           argb & 0xFF, argb >> 24);
    colour->order = counter++;
    colour->next = m_colors;
    m_colors = colour;
    return colour;
}

bool SObject::BuildEdges(const DrawTransform& ctx, const Scale9Mapping* grid, bool forHitTest, bool asMaskShape)
{
    const SObjectAuxiliaryData* aux = Aux();
    // Edges drawn through a scaling grid differ from plain ones.
    const uint8_t mode = uint8_t(((asMaskShape || aux->clipDepth) ? 2 : 1) | (grid ? 4 : 0));
    if (m_edgeMode) {
        if (m_edgeMode == mode && m_edgeCharacter == m_character && m_edgeRatio == aux->ratio &&
            SameMatrix(m_edgeMatrix, ctx.matrix) && SameCxform(m_edgeCxform, ctx.cxform)) {
            if (forHitTest || !(m_flags & kObjHitTestEdges))
                return true;
        }
        FreeRenderCache();
    }
    if (forHitTest)
        m_flags |= kObjHitTestEdges;
    else
        m_flags &= ~uint32_t(kObjHitTestEdges);
    RenderTarget* target = GetRenderTarget();
    const CharacterDef* def = m_character;
    if (!target || !def || !def->m_owner || def->m_data < 0 || !DrawsOwnEdges(m_kind))
        return false;
    const int version = GetSwfVersion();
    if (version >= 8) {
        const MATRIX& m = ctx.matrix;
        if ((m.a == 0 && m.b == 0) || (m.c == 0 && m.d == 0))
            return false;
    }
    m_edgeMode = mode;
    m_edgeCharacter = def;
    m_edgeRatio = aux->ratio;
    m_edgeMatrix = ctx.matrix;
    m_edgeCxform = ctx.cxform;

    EdgeBudget budget(target->edges);
    RColor* clipColour = nullptr;
    if (mode & 2) {
        clipColour = new RColor(&target->raster);
        clipColour->SetType(kColorClip);
        clipColour->transparent = 1;
        clipColour->next = m_colors;
        m_colors = clipColour;
    }
    const uint8_t* data = def->m_owner->MovieData();
    const int32_t start = def->m_data;
    const int32_t end = int32_t(std::min<int64_t>(int64_t(start) + def->m_length, INT32_MAX));
    bool ok = true;
    if (m_kind == kCharText) {
        ok = BuildStaticTextEdges(this, ctx, clipColour);
    } else {
        MATRIX local;
        MatrixIdentity(local, false);
        auto builder = std::make_unique<ShapeEdgeBuilder>(data, start, end, grid ? local : ctx.matrix);
        ShapeEdgeBuilder& b = *builder;
        b.grid = grid;
        b.fillMatrix = ctx.matrix;
        b.raster = &target->raster;
        b.allocator = &target->edges;
        b.edgeHead = &m_edges;
        b.colourHead = &m_colors;
        b.cxform = &ctx.cxform;
        b.contentVersion = version;
        b.antiAliasFactor = target->raster.aaFactor;
        b.clipColour = clipColour;
        b.cullRect = target->bounds;
        b.cull = true;
        b.orderCounter = 1;
        b.hasAlpha = def->m_tagCode == stagDefineShape3 || def->m_tagCode == stagDefineShape4 || m_kind == kCharMorph;
        b.lineStyleVersion = (def->m_tagCode == stagDefineShape4 || def->m_tagCode == stagDefineMorphShape2) ? 2 : 0;
        b.windingNonZero = version >= 10 && def->m_tagCode == stagDefineShape4 && (def->m_payload.shape.flags & 4);
        if (m_kind == kCharMorph) {
            b.morphRatio = aux->ratio;
            b.morphBitmapMatrices = version >= 8;
            ok = b.BuildMorph(asMaskShape);
        } else {
            ok = b.Build(true, asMaskShape);
        }
    }
    if (!ok)
        m_player->AbortScriptCorruptData();
    return ok;
}

void SObject::GetConcatenatedTransform(DrawTransform& out) const
{
    const SObject* chain[kMaxRenderDepth];
    int n = 0;
    for (const SObject* o = this; o && n < kMaxRenderDepth; o = o->m_parent)
        chain[n++] = o;
    const RenderTarget* target = GetRenderTarget();
    const DisplayList* list = target && target->displayList ? target->displayList : m_player->GetDisplayList();
    if (list) {
        out.matrix = list->m_matrix;
        out.cxform = list->m_colorTransform;
    } else {
        MatrixIdentity(out.matrix, m_player);
        out.cxform = CxformIdentity();
    }
    out.layers.Release();
    out.layers.count = 0;
    // The root's own matrix is the display list's business.
    for (int i = n - 2; i >= 0; i--)
        out.ConcatInPlace(chain[i]->m_matrix, chain[i]->Aux()->colorTransform);
}

namespace {

// The coverage of a subtree as clip-colour edges.
void AddMaskEdges(SObject* obj, RRaster* raster, const DrawTransform& parentCtx, RColor* colour, RColor* outerClip)
{
    DepthGuard guard;
    if (DepthGuard::TooDeep() || obj->m_player->CheckScriptStack() != 0)
        return;
    DrawTransform ctx;
    DrawTransform::Concat(ctx, parentCtx, obj->m_matrix, obj->Aux()->colorTransform);
    if (obj->m_character && DrawsOwnEdges(obj->m_kind) && obj->BuildEdges(ctx, nullptr, false, true) && obj->m_edges) {
        RetargetEdges(obj->m_edges, colour);
        raster->AddEdges(obj->m_edges, colour, outerClip);
    }
    for (SObject* child = obj->m_firstChild; child; child = child->m_nextSibling)
        AddMaskEdges(child, raster, ctx, colour, outerClip);
}

} // namespace

void SObject::BuildMaskClip(RRaster* raster, SObject* mask, RColor*& clip, const DrawTransform* ctxOrNull)
{
    RenderTarget* target = GetRenderTarget();
    if (!target || !mask)
        return;
    DrawTransform parentCtx;
    if (ctxOrNull) {
        parentCtx.matrix = ctxOrNull->matrix;
        parentCtx.cxform = ctxOrNull->cxform;
    } else if (mask->m_parent) {
        mask->m_parent->GetConcatenatedTransform(parentCtx);
    } else {
        GetConcatenatedTransform(parentCtx);
        MatrixIdentity(parentCtx.matrix, m_player);
    }
    if (mask->GetRenderTarget() != target)
        mask->SetRenderRecord(target);
    RColor* colour = target->NewPassClipColour();
    AddMaskEdges(mask, raster, parentCtx, colour, clip);
    // Registered even without edges: then it covers nothing.
    raster->AddEdges(nullptr, colour, clip);
    clip = colour;
}

void SObject::RenderObject(RRaster* raster, const DrawTransform& ctx, RColor* clip, void* textTarget,
                           const Scale9Mapping* parentGrid)
{
    if (m_parent && m_parent->m_renderRecord && m_parent->m_renderRecord != m_renderRecord)
        SetRenderRecord(m_parent->GetRenderTarget());
    if (!(m_flags & kObjVisible) || (m_flags & kObjIsMask) || m_player->m_dead)
        return;
    DepthGuard guard;
    if (DepthGuard::TooDeep())
        return;
    RColor* clipInForce = clip;
    SObject* mask = Aux()->maskPartner;
    if (mask && !(m_flags & kObjIsMask))
        BuildMaskClip(raster, mask, clipInForce, nullptr);
    DrawTransform child;
    DrawTransform::Concat(child, ctx, m_matrix, Aux()->colorTransform);
    child.layers.Copy(ctx.layers);
    Scale9Mapping gridStorage;
    const Scale9Mapping* grid = GetScale9Mapping(ctx.matrix, gridStorage, parentGrid);
    const uint8_t mode = Aux()->blendMode;
    if (mode > kBlendNormal && child.layers.Push(mode, nullptr) &&
        RenderBlendLayer(raster, child, clipInForce, textTarget, grid))
        return;
    Render(raster, child, clipInForce, textTarget, grid);
}

bool SObject::RenderBlendLayer(RRaster* raster, DrawTransform& child, RColor* clip, void* textTarget,
                               const Scale9Mapping* grid)
{
    // Software layers composite into a 32-bit target; a clip in force is
    // held by the raster drawing below, so such a layer draws in place.
    PixelBuffer* below = raster->target;
    if (!below || !Is32BitFormat(below->format) || clip || g_layerNesting >= kMaxLayerNesting)
        return false;
    const SRECT area = raster->targetRect;
    if (area.xmin >= area.xmax || area.ymin >= area.ymax)
        return false;
    MemoryPixelBuffer layer(below->width, below->height, pixBGRA8888);
    if (!layer.IsValid())
        return false;
    const PixelRect locked = {area.xmin, area.xmax, area.ymin, area.ymax};
    if (!layer.Lock(&locked, 0))
        return false;
    // What lies below is painted first: the layer blends onto it.
    raster->Paint();
    raster->AllocEdgeBuckets();
    // A layer with children takes the colour transform as a whole.
    CXFORM layerCx = CxformIdentity();
    if (child.cxform.flags && m_firstChild) {
        layerCx = child.cxform;
        child.cxform = CxformIdentity();
    }
    {
        RRaster layerRaster;
        layerRaster.host = raster->host;
        layerRaster.SetTarget(&layer, &area, raster->aaFactor);
        layerRaster.AllocEdgeBuckets();
        g_layerNesting++;
        Render(&layerRaster, child, nullptr, textTarget, grid);
        g_layerNesting--;
        layerRaster.Paint();
    }
    layer.Unlock(false);
    const int mode = child.layers.count ? int(child.layers.blendModes[child.layers.count - 1]) : int(kBlendNormal);
    for (int32_t y = area.ymin; y < area.ymax; y++) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(layer.Row(y));
        uint32_t* dst = reinterpret_cast<uint32_t*>(PixelBuffer::PixelAddress(below, {0, 1, y, y + 1}, nullptr));
        if (!src || !dst)
            continue;
        for (int32_t x = area.xmin; x < area.xmax; x++) {
            const uint32_t s = layerCx.flags ? TransformPremultiplied(layerCx, src[x]) : src[x];
            if (!s && mode != kBlendAlpha)
                continue;
            ExpandedPixel d = ExpandArgb(below->format == pixBGRX8888 ? dst[x] | 0xFF000000u : dst[x]);
            BlendPixel(ExpandArgb(s), d, mode);
            dst[x] = PackExpanded(d);
        }
    }
    m_flags |= kObjDrawn;
    return true;
}

void SObject::Render(RRaster* raster, DrawTransform& ctx, RColor* clip, void* textTarget, const Scale9Mapping* grid)
{
    if (DrawsOwnEdges(m_kind) && AlphaVisible(ctx.cxform)) {
        if (BuildEdges(ctx, grid, false, false) && m_edges)
            raster->AddEdges(m_edges, m_colors, clip);
        m_flags |= kObjDrawn;
    }
    for (SObject* c = m_firstChild; c && !m_player->m_dead;) {
        if (c->Aux()->clipDepth) {
            c = c->RenderClipLayer(raster, ctx, clip);
            continue;
        }
        if (m_player->CheckScriptStack() != 0)
            break;
        c->RenderObject(raster, ctx, clip, textTarget, grid);
        c = c->m_nextSibling;
    }
}

SObject* SObject::RenderClipLayer(RRaster* raster, const DrawTransform& ctx, RColor* clip)
{
    if (m_player->CheckScriptStack() != 0)
        return nullptr;
    DepthGuard guard;
    if (DepthGuard::TooDeep())
        return nullptr;
    if (m_parent && m_parent->m_renderRecord && m_parent->m_renderRecord != m_renderRecord)
        SetRenderRecord(m_parent->GetRenderTarget());
    RenderTarget* target = GetRenderTarget();
    const int32_t lastClipped = Aux()->clipDepth;
    RColor* layerClip = clip;
    if (m_firstChild) {
        BuildMaskClip(raster, this, layerClip, &ctx);
    } else if (target) {
        DrawTransform child;
        DrawTransform::Concat(child, ctx, m_matrix, Aux()->colorTransform);
        if (BuildEdges(child, nullptr, false, false) && m_colors && m_colors->kind == kColorClip) {
            m_flags |= kObjDrawn;
            RetargetEdges(m_edges, m_colors);
            raster->AddEdges(m_edges, m_colors, clip);
            layerClip = m_colors;
        } else {
            // A clip shape that draws nothing hides what it clips.
            layerClip = target->NewPassClipColour();
            raster->AddEdges(nullptr, layerClip, clip);
        }
    }
    SObject* s = m_nextSibling;
    while (s && s->m_depth <= lastClipped && !m_player->m_dead) {
        if (s->Aux()->clipDepth) {
            s = s->RenderClipLayer(raster, ctx, layerClip);
            continue;
        }
        if (m_player->CheckScriptStack() != 0)
            return nullptr;
        s->RenderObject(raster, ctx, layerClip, nullptr, nullptr);
        s = s->m_nextSibling;
    }
    return s;
}
