#include "render/RRaster.h"

#include "render/BitmapFill.h"
#include "render/BlendModes.h"
#include "render/CxformTable.h"
#include "render/Gradient.h"
#include "render/PixelBuffer.h"
#include "render/RColor.h"

#include "render/RasterHost.h"
#include "core/RenderJobQueue.h"
#include "platform/PlatformSystemInfo.h"
#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// --- TempAllocator --------------------------------------------------------------

struct TempAllocator::Chunk {
    Chunk* next;
    size_t size;
    // Payload follows, aligned for any record.
    alignas(16) unsigned char data[1];
};

TempAllocator::~TempAllocator() { FreeAll(); }

void* TempAllocator::Alloc(size_t size)
{
    size = (size + 15) & ~size_t(15);
    if (!m_chunks || m_used + size > m_chunks->size) {
        const size_t payload = size > kChunkSize ? size : kChunkSize;
        Chunk* chunk = static_cast<Chunk*>(vxAlloc(offsetof(Chunk, data) + payload, 0, VXgc::kAllocCanFail));
        if (!chunk)
            return nullptr;
        chunk->next = m_chunks;
        chunk->size = payload;
        m_chunks = chunk;
        m_used = 0;
        chunkCount++;
    }
    void* p = m_chunks->data + m_used;
    m_used += size;
    return p;
}

void TempAllocator::FreeAll()
{
    while (m_chunks) {
        Chunk* next = m_chunks->next;
        vxFree(m_chunks);
        m_chunks = next;
    }
    m_used = 0;
    chunkCount = 0;
}

// --- helpers --------------------------------------------------------------------

namespace {

constexpr int kMaxClipChainDepth = 64;

int32_t FloorTo(int32_t v, int32_t f) { return int32_t(int64_t(std::floor(double(v) / f)) * f); }
int32_t CeilTo(int32_t v, int32_t f)
{
    const int64_t r = int64_t(std::ceil(double(v) / f)) * f;
    return int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

bool Covered(const RColor* c) { return (c->coverCount & 1) || c->winding != 0; }

bool Visible(const RColor* c)
{
    if (!Covered(c))
        return false;
    const RColor* clip = c->clipChain;
    for (int depth = 0; clip && depth < kMaxClipChainDepth; depth++, clip = clip->clipChain) {
        if (!Covered(clip))
            return false;
    }
    return !clip;
}

struct Premultiplied {
    uint32_t a, r, g, b;
};

Premultiplied SolidOf(const RColor* c)
{
    return {c->lanesHi >> 16, c->lanesHi & 0xFF, (c->lanesLo >> 16) & 0xFF, c->lanesLo & 0xFF};
}

Premultiplied FromArgb(uint32_t c) { return {c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}; }

// Whether the stack's colour is the same at every pixel.
bool UniformStack(const std::vector<RColor*>& stack)
{
    for (const RColor* c : stack) {
        if ((c->kind == kColorGradient || c->kind == kColorBitmap) && (c->flags & RColor::kCacheBuilt))
            return false;
        if (c->kind == kColorSolid && (c->lanesHi >> 16) == 255 && !c->blendStack)
            return true; // nothing beneath shows
    }
    return true;
}

// A colour's premultiplied value at pixel (x, y); false for kinds that
// cannot paint yet (they paint nothing).
bool ColourAt(RColor* c, int32_t x, int32_t y, Premultiplied& s)
{
    if (c->kind == kColorSolid || (c->kind == kColorGradient && !(c->flags & RColor::kCacheBuilt))) {
        s = SolidOf(c);
        return true;
    }
    const bool gradient = c->kind == kColorGradient;
    if (!gradient && !(c->kind == kColorBitmap && (c->flags & RColor::kCacheBuilt)))
        return false;
    const uint64_t pixel = (uint64_t(uint32_t(y)) << 32) | uint32_t(x);
    if (c->samplePixel != pixel) {
        c->sampleArgb = gradient ? GradientColourAt(*c->Record<GradientFillRecord>(), x, y)
                                 : BitmapColourAt(*c->Record<BitmapFillRecord>(), x, y);
        c->samplePixel = pixel;
    }
    s = FromArgb(c->sampleArgb);
    return true;
}

bool NormalMode(int mode) { return mode < kBlendMultiply || mode > kBlendHardLight || mode == kBlendShader; }

// Composites the colours bottomUp[i..) that lie in the layer group of
// `level` (all of them at level -1) onto dst, bottom to top, and returns the
// index of the first colour outside the group. A colour whose layer stack
// goes deeper opens the next level's group: its members are composited
// into a transparent pixel, which gets the level's colour transform and is
// blended onto dst with the level's mode. Normal levels without a
// transform composite straight onto dst (over is associative).
size_t CompositeLayers(RColor* const* bottomUp, size_t i, size_t n, int level, ExpandedPixel& dst, int32_t x,
                       int32_t y)
{
    const BlendStackRecord* group = level >= 0 ? bottomUp[i]->blendStack : nullptr;
    const int16_t id = group ? group->layerIds[level] : 0;
    while (i < n) {
        RColor* c = bottomUp[i];
        const BlendStackRecord* layers = c->blendStack;
        if (level >= 0 && (!layers || layers->count <= level || layers->layerIds[level] != id))
            break;
        const int next = level + 1;
        if (layers && layers->count > next) {
            const int mode = layers->blendModes[next];
            const LayerCxformBlock* block = layers->cxforms[next];
            const CxformTable* table = block ? static_cast<const CxformTable*>(block->table) : nullptr;
            if (NormalMode(mode) && !table) {
                i = CompositeLayers(bottomUp, i, n, next, dst, x, y);
            } else {
                ExpandedPixel layer = kTransparentPixel;
                i = CompositeLayers(bottomUp, i, n, next, layer, x, y);
                if (table)
                    ApplyCxformTable(*table, &layer, 1);
                BlendPixel(layer, dst, mode);
            }
            continue;
        }
        Premultiplied s;
        if (ColourAt(c, x, y, s))
            BlendPixel(ExpandArgb((s.a << 24) | (s.r << 16) | (s.g << 8) | s.b), dst, kBlendNormal);
        i++;
    }
    return i;
}

// The colours of a stack at pixel (x, y), composited top down with the
// normal blend mode, or bottom up through their blend layers.
Premultiplied StackColour(const std::vector<RColor*>& stack, int32_t x, int32_t y, bool layered)
{
    if (layered) {
        RColor* bottomUp[BlendStackRecord::kMaxLayers * 4];
        size_t n = 0;
        for (auto it = stack.rbegin(); it != stack.rend() && n < std::size(bottomUp); ++it) {
            if ((*it)->kind == kColorZeroAlpha)
                n = 0; // an erase: nothing beneath shows
            else
                bottomUp[n++] = *it;
        }
        ExpandedPixel p = kTransparentPixel;
        CompositeLayers(bottomUp, 0, n, -1, p, x, y);
        const uint32_t argb = PackExpanded(p);
        return FromArgb(argb);
    }
    Premultiplied acc = {0, 0, 0, 0};
    for (RColor* c : stack) {
        if (acc.a >= 255)
            break;
        if (c->kind == kColorZeroAlpha)
            break; // an erase: nothing beneath shows
        Premultiplied s;
        if (!ColourAt(c, x, y, s))
            continue;
        const uint32_t k = 256 - acc.a;
        acc.a += (s.a * k) >> 8;
        acc.r += (s.r * k) >> 8;
        acc.g += (s.g * k) >> 8;
        acc.b += (s.b * k) >> 8;
    }
    return acc;
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Coordinates the fixed steppers hold in 16.16 within 32 bits.
constexpr int64_t kFixedCoordinateLimit = 32767;

bool FitsFixedCoordinate(int64_t v) { return v >= -kFixedCoordinateLimit && v <= kFixedCoordinateLimit; }

// Nearest integer of a float stepper's x, clamped before the conversion:
// NaN, infinities and far values become a far integer that the crossing
// clamps to the clip's side.
int32_t NearestInt(float v)
{
    constexpr float kFar = 1.0e9f;
    if (!(v > -kFar))
        return -int32_t(kFar);
    if (v > kFar)
        return int32_t(kFar);
    return int32_t(std::floor(v + 0.5f));
}

int32_t RoundFixed(int64_t acc) { return int32_t((acc + 0x8000) >> 16); }

struct ReciprocalTables {
    int32_t fixed[513];
    float real[513];
    ReciprocalTables()
    {
        fixed[0] = 0;
        real[0] = 0;
        for (int k = 1; k <= 512; k++) {
            fixed[k] = 0x1000000 / k;
            real[k] = 1.0f / float(k);
        }
    }
};

const ReciprocalTables& Reciprocals()
{
    static const ReciprocalTables tables;
    return tables;
}

} // namespace

const int32_t* RRaster::FixedReciprocals() { return Reciprocals().fixed; }
const float* RRaster::FloatReciprocals() { return Reciprocals().real; }

// --- steppers -------------------------------------------------------------------

void RRaster::ActiveEdge::Init(const REdge* e, int32_t y, bool forceFloat)
{
    edge = e;
    rule = e->rule;
    direction = e->direction;
    const SCurve& c = e->curve;
    const int64_t x1 = c.anchor1.x, y1 = c.anchor1.y, cx = c.control.x, cy = c.control.y;
    const int64_t x2 = c.anchor2.x, y2 = c.anchor2.y;
    yEnd = c.anchor2.y;
    stepsLeft = 0;
    if (e->isLine || c.isLine) {
        if (x1 == x2) {
            stepper = kVertical;
            x = c.anchor1.x;
            return;
        }
        const int64_t height = y2 - y1;
        if (!forceFloat && height > 0 && FitsFixedCoordinate(x1) && FitsFixedCoordinate(x2) &&
            FitsFixedCoordinate(y1) && FitsFixedCoordinate(y2)) {
            const int64_t slope = (x2 - x1) * 65536 / height;
            const int64_t acc = x1 * 65536 + (int64_t(y) - y1) * slope + slope / 2;
            if (FitsInt32(slope) && FitsInt32(acc)) {
                stepper = slope ? kFixedLine : kVertical;
                dx = int32_t(slope);
                xAcc = int32_t(acc);
                x = RoundFixed(acc);
                return;
            }
        }
        stepper = kFloatLine;
        fx = float(x1);
        fy = float(y1);
        fdx = height > 0 ? float(x2 - x1) / float(height) : float(x2 - x1);
        x = NearestInt(fx + fdx * (float(y) + 0.5f - fy));
        if (fdx == 0)
            stepper = kVertical;
        return;
    }

    // A curve: n steps of forward differences, t advancing by 1 / n. Two
    // steps per subpixel of height alone leave flat curves a few steps
    // across their whole width, pixels off between them: the width counts
    // too, up to the tables' end.
    const int64_t width = std::max({x1, cx, x2}) - std::min({x1, cx, x2});
    const int64_t n = std::min<int64_t>(2 * std::max(y2 - y1, width), 2 * kMaxCurveHeight);
    stepsLeft = int32_t(n);
    bool fixed = !forceFloat && n > 0;
    if (fixed) {
        const int64_t v = FixedReciprocals()[n];
        const int64_t w = (v * v + 0x800000) >> 24;
        // The first forward difference of B(t) over a step h = 1 / n is
        // 2 (c - p1) h + (p1 + p2 - 2 c) h^2; without its second term the
        // steps drift by (p1 + p2 - 2 c) / n and the curve misses its end.
        const int64_t ax = 2 * (x1 + x2 - 2 * cx) * w, ay = 2 * (y1 + y2 - 2 * cy) * w;
        const int64_t sx = 2 * (cx - x1) * v + ax / 2, sy = 2 * (cy - y1) * v + ay / 2;
        // The steps change linearly, so checking the first and one past the
        // last bounds them all; the accumulators stay within one step of
        // the curve's hull.
        fixed = FitsInt32(ax) && FitsInt32(ay) && FitsInt32(sx) && FitsInt32(sy) &&
                FitsInt32(sx + (n + 1) * ax) && FitsInt32(sy + (n + 1) * ay);
        if (fixed) {
            const int64_t stepX = std::max(std::llabs(sx), std::llabs(sx + (n + 1) * ax)) >> 24;
            const int64_t stepY = std::max(std::llabs(sy), std::llabs(sy + (n + 1) * ay)) >> 24;
            const int64_t reachX = std::max({std::llabs(x1), std::llabs(cx), std::llabs(x2)}) + stepX + 1;
            const int64_t reachY = std::max({std::llabs(y1), std::llabs(cy), std::llabs(y2)}) + stepY + 1;
            fixed = FitsFixedCoordinate(reachX) && FitsFixedCoordinate(reachY);
        }
        if (fixed) {
            stepper = kFixedCurve;
            dx = int32_t(sx);
            dy = int32_t(sy);
            ddx = int32_t(ax);
            ddy = int32_t(ay);
            xAcc = int32_t(x1 << 16);
            yAcc = int32_t(y1 << 16);
        }
    }
    if (!fixed) {
        stepper = kFloatCurve;
        const float v = FloatReciprocals()[n];
        const float w = v * v;
        fddx = 2 * float(x1 + x2 - 2 * cx) * w;
        fddy = 2 * float(y1 + y2 - 2 * cy) * w;
        fdx = 2 * float(cx - x1) * v + fddx / 2;
        fdy = 2 * float(cy - y1) * v + fddy / 2;
        fx = float(x1);
        fy = float(y1);
    }
    x = c.anchor1.x;
    StepTo(c.anchor1.y);
    // Advanced one scan line at a time, as painting would: a band that
    // starts inside the curve reaches the same state as the pass above it.
    for (int64_t line = y1 + 1; line <= y; line++)
        StepTo(int32_t(line));
}

bool RRaster::ActiveEdge::StepTo(int32_t line)
{
    switch (stepper) {
    case kVertical:
        return false;
    case kFixedLine: {
        const int32_t old = x;
        xAcc += dx;
        x = RoundFixed(xAcc);
        return x != old;
    }
    case kFloatLine: {
        const int32_t old = x;
        x = NearestInt(fx + fdx * (float(line) + 0.5f - fy));
        return x != old;
    }
    case kFixedCurve: {
        const int64_t target = (int64_t(line) << 16) + 0x8000;
        int32_t oldX = xAcc, oldY = yAcc;
        bool stepped = false;
        while (yAcc < target && stepsLeft >= 0) {
            oldX = xAcc;
            oldY = yAcc;
            xAcc += dx >> 8;
            yAcc += dy >> 8;
            dx += ddx;
            dy += ddy;
            stepsLeft--;
            stepped = true;
        }
        if (stepped && yAcc != oldY) {
            // x where the chord of the last step meets the scan line: a
            // step may move x by several subpixels on flat stretches.
            const int64_t q = (int64_t(xAcc) - oldX) * (target - yAcc) / (int64_t(yAcc) - oldY);
            x = RoundFixed(int64_t(xAcc) + std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
        } else {
            x = RoundFixed(xAcc);
        }
        return true;
    }
    case kFloatCurve: {
        const float target = float(line) + 0.5f;
        float oldX = fx, oldY = fy;
        while (fy < target && stepsLeft >= 0) {
            oldX = fx;
            oldY = fy;
            fx += fdx;
            fy += fdy;
            fdx += fddx;
            fdy += fddy;
            stepsLeft--;
        }
        if (fy != oldY)
            x = NearestInt(fx + (target - fy) * (fx - oldX) / (fy - oldY));
        else
            x = NearestInt(fx);
        return true;
    }
    }
    return false;
}

// The coverage of the pixel row being built and the scan's colour state.
struct RRaster::RowState {
    // One word per pixel of the row, four 16-bit lanes: channel 0, 1, 2
    // and alpha, summed over the row's subpixel samples (at most 255 x 16
    // per lane).
    std::vector<uint64_t> lanes;
    int32_t lo = INT32_MAX, hi = INT32_MIN; // columns touched
    // Colours whose inside the scan is in, topmost (highest order) first.
    std::vector<RColor*> covered;
    std::vector<RColor*> clips; // clip colours entered on this scan line
    std::vector<RColor*> stack, next; // visible stacks of the pending and the new stretch
};

// --- RRaster --------------------------------------------------------------------

RRaster::RRaster()
{
    InitRowProcs();
    SetGradientRampBuilder(BuildGradientRamp);
}

RRaster::~RRaster()
{
    delete m_background;
    delete m_eraseColour;
    for (RRaster*& band : m_bands) {
        delete band;
        band = nullptr;
    }
}

void RRaster::SetTarget(PixelBuffer* buffer, const SRECT* clipPixels, int32_t factor)
{
    if (factor == 1 || factor == 2 || factor == 4)
        aaFactor = factor;
    target = buffer;
    if (buffer) {
        targetFormat = buffer->format;
        targetHeight = buffer->height;
        xOffset = buffer->GetXOffset();
        targetRect = {0, buffer->width, 0, buffer->height};
    } else {
        targetFormat = -1;
        targetHeight = 0;
        targetRect = {0, 0, 0, 0};
    }
    if (clipPixels) {
        targetRect.xmin = std::max(targetRect.xmin, clipPixels->xmin);
        targetRect.xmax = std::min(targetRect.xmax, clipPixels->xmax);
        targetRect.ymin = std::max(targetRect.ymin, clipPixels->ymin);
        targetRect.ymax = std::min(targetRect.ymax, clipPixels->ymax);
    }
    if (targetRect.xmin >= targetRect.xmax || targetRect.ymin >= targetRect.ymax)
        targetRect = {0, 0, 0, 0};
    clip = {targetRect.xmin * aaFactor, targetRect.xmax * aaFactor, targetRect.ymin * aaFactor,
            targetRect.ymax * aaFactor};
}

void RRaster::AllocEdgeBuckets()
{
    m_eraseEdges.clear();
    m_splitEdges.clear();
    m_backgroundAdded = false;
    buckets.assign(size_t(std::max(0, clip.ymax - clip.ymin)), nullptr);
    hasEdges = false;
    layerCounter = 0;
    minY = minX = INT32_MAX;
    maxY = maxX = INT32_MIN;
}

void RRaster::AddEdges(REdge* edges, RColor* colours, RColor* clipColour)
{
    AddEdges(edges, colours, clipColour, nullptr);
}

namespace {

// A colour's own copy of a layer stack, with private transform blocks whose
// lookup tables are built here, on the adding thread: band painters only
// read them.
BlendStackRecord* CopyLayerStack(const BlendStackRecord& source, int32_t swfVersion)
{
    auto* copy = static_cast<BlendStackRecord*>(vxAlloc(sizeof(BlendStackRecord), 0, VXgc::kAllocZero | VXgc::kAllocCanFail));
    if (!copy)
        return nullptr;
    copy->count = std::min<uint8_t>(source.count, BlendStackRecord::kMaxLayers);
    copy->cursor = source.cursor;
    for (int i = 0; i < copy->count; i++) {
        copy->layerIds[i] = source.layerIds[i];
        copy->blendModes[i] = source.blendModes[i];
        copy->layerShaders[i] = source.layerShaders[i];
        const LayerCxformBlock* block = source.cxforms[i];
        if (!block)
            continue;
        auto* own = static_cast<LayerCxformBlock*>(vxAlloc(sizeof(LayerCxformBlock), 0, VXgc::kAllocZero | VXgc::kAllocCanFail));
        if (!own)
            continue;
        own->cxform = block->cxform;
        own->table = BuildCxformTable(swfVersion, block->cxform, true);
        copy->cxforms[i] = own;
    }
    return copy;
}

bool UnderMaskLayer(const RColor* c)
{
    const BlendStackRecord* layers = c->blendStack;
    for (int i = 0; layers && i < layers->count; i++) {
        if (layers->blendModes[i] == kBlendAlpha || layers->blendModes[i] == kBlendErase)
            return true;
    }
    return false;
}

} // namespace

void RRaster::AddEdges(REdge* edges, RColor* colours, RColor* clipColour, BlendStackRecord* layerStack)
{
    bool anyPaints = false;
    for (RColor* c = colours; c && !anyPaints; c = c->next)
        anyPaints = !(c->kind == kColorSolid && (c->lanesHi >> 16) == 0);
    if (!anyPaints)
        return;
    for (REdge* e = edges; e; e = e->next) {
        if (!e->colour1) {
            if (host)
                host->RasterAbortCorruptData();
            break;
        }
        BucketEdge(e, 0);
    }
    if (layerStack && layerStack->count > BlendStackRecord::kMaxLayers)
        layerStack->count = BlendStackRecord::kMaxLayers;
    if (layerStack && layerStack->count > 0) {
        const int top = layerStack->count - 1;
        layerStack->layerIds[top] = int16_t(layerCounter >> 16);
        if (layerStack->blendModes[top] != kBlendNormal && layerStack->count < BlendStackRecord::kMaxLayers) {
            const int pushed = layerStack->count++;
            layerStack->layerIds[pushed] = int16_t(layerCounter >> 16);
            layerStack->blendModes[pushed] = kBlendNormal;
            layerStack->cxforms[pushed] = nullptr;
            layerStack->layerShaders[pushed] = nullptr;
        }
    } else {
        layerStack = nullptr;
    }
    const int32_t swfVersion = host ? host->RasterSwfVersion() : 14;
    for (RColor* c = colours; c; c = c->next) {
        c->order = (c->order & 0xFFFF) | (layerCounter & 0xFFFF0000u);
        c->activeSaved = nullptr;
        c->clipChain = clipColour;
        c->samplePixel = RColor::kNoSample;
        c->FreeBlendStack();
        if (layerStack) {
            c->blendStack = CopyLayerStack(*layerStack, swfVersion);
            // Under a layer a colour is always composited.
            c->transparent = 1;
        }
        if (c->bandCopies)
            std::fill(c->bandCopies, c->bandCopies + RenderThreadCount(), nullptr);
    }
    layerCounter += 0x10000;
}

void RRaster::BucketEdge(REdge* e, int depth)
{
    // Deep enough to bring any 32-bit curve down to kMaxCurveHeight; only
    // the halves that reach the clip are kept at each level.
    constexpr int kMaxSplitDepth = 32;
    const SCurve& c = e->curve;
    if (c.anchor1.y >= clip.ymax || c.anchor2.y <= clip.ymin || buckets.empty())
        return;
    if (!(e->isLine || c.isLine) && int64_t(c.anchor2.y) - c.anchor1.y > kMaxCurveHeight) {
        // Curves from paths other than the edge builder may be taller than
        // the steppers' reciprocal tables reach: halve them.
        if (depth >= kMaxSplitDepth)
            return;
        SCurve halves[2];
        c.Split(halves[0], halves[1]);
        for (const SCurve& half : halves) {
            m_splitEdges.push_back(*e);
            REdge& piece = m_splitEdges.back();
            piece.curve = half;
            piece.next = nullptr;
            piece.bucketNext = nullptr;
            BucketEdge(&piece, depth + 1);
        }
        return;
    }
    const int64_t index = std::max<int64_t>(0, int64_t(c.anchor1.y) - clip.ymin);
    e->bucketNext = buckets[size_t(index)];
    buckets[size_t(index)] = e;
    for (const SPOINT* p : {&c.anchor1, &c.control, &c.anchor2}) {
        minX = std::min(minX, p->x);
        maxX = std::max(maxX, p->x);
        minY = std::min(minY, p->y);
        maxY = std::max(maxY, p->y);
    }
    hasEdges = true;
}

namespace {
// A vertical edge of a rectangle side, x in subpixels.
void VerticalEdge(REdge& e, RColor* colour, int64_t x, int64_t top, int64_t bottom, uint8_t rule, int8_t direction)
{
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    e = REdge{};
    e.colour1 = colour;
    e.curve.SetLine({clamp32(x), clamp32(top)}, {clamp32(x), clamp32(bottom)});
    e.isLine = 1;
    e.rule = rule;
    e.direction = direction;
}
} // namespace

void RRaster::SetBackground(uint32_t rgb, bool transparent, const SRECT* holes, int32_t holeCount)
{
    if (!m_background)
        m_background = new RColor(this);
    if (transparent) {
        m_background->SetType(kColorZeroAlpha);
    } else {
        m_background->SetType(kColorSolid);
        m_background->SetSolidColour(nullptr, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
    }
    // A transparent background adds nothing; an opaque one is bucketed once
    // per set of edges: its edges are in the buckets then, and bucketing an
    // edge twice would link it to itself.
    if (!transparent && !m_backgroundAdded) {
        VerticalEdge(m_backgroundEdges[0], m_background, clip.xmin, clip.ymin, clip.ymax, kEdgeRuleEvenOdd, 0);
        VerticalEdge(m_backgroundEdges[1], m_background, clip.xmax, clip.ymin, clip.ymax, kEdgeRuleEvenOdd, 0);
        m_backgroundEdges[0].next = &m_backgroundEdges[1];
        m_backgroundEdges[1].next = nullptr;
        AddEdges(&m_backgroundEdges[0], m_background, nullptr);
        m_backgroundAdded = true;
    }
    if (!transparent && holes && holeCount > 0)
        AddEraseRects(holes, holeCount);
}

void RRaster::AddEraseRects(const SRECT* rects, int32_t count)
{
    if (!rects || count <= 0)
        return;
    if (!m_eraseColour) {
        m_eraseColour = new RColor(this);
        m_eraseColour->SetType(kColorZeroAlpha);
    }
    const size_t first = m_eraseEdges.size();
    for (int32_t i = 0; i < count; i++) {
        const SRECT& r = rects[i];
        if (int64_t(r.xmax) <= r.xmin || int64_t(r.ymax) <= r.ymin)
            continue;
        // Pixel rectangles times the factor, in 64 bits.
        const int64_t f = aaFactor;
        m_eraseEdges.emplace_back();
        VerticalEdge(m_eraseEdges.back(), m_eraseColour, r.xmin * f, r.ymin * f, r.ymax * f, kEdgeRuleNonZero, 1);
        m_eraseEdges.emplace_back();
        VerticalEdge(m_eraseEdges.back(), m_eraseColour, r.xmax * f, r.ymin * f, r.ymax * f, kEdgeRuleNonZero, -1);
    }
    if (m_eraseEdges.size() == first)
        return;
    for (size_t i = first; i + 1 < m_eraseEdges.size(); i++)
        m_eraseEdges[i].next = &m_eraseEdges[i + 1];
    AddEdges(&m_eraseEdges[first], m_eraseColour, nullptr);
}

RRaster* RRaster::BandRaster(int index)
{
    if (!m_bands[index]) {
        m_bands[index] = new RRaster();
        m_bands[index]->bandIndex = index;
        m_bands[index]->m_main = this;
    }
    RRaster* band = m_bands[index];
    band->host = host;
    band->aaFactor = aaFactor;
    band->target = target;
    band->targetFormat = targetFormat;
    band->baseAddress = baseAddress;
    band->rowBytes = rowBytes;
    band->targetHeight = targetHeight;
    band->xOffset = xOffset;
    band->targetRect = targetRect;
    band->clip = clip;
    band->blendWithTarget = blendWithTarget;
    band->hasEdges = hasEdges;
    band->minX = minX;
    band->maxX = maxX;
    return band;
}

void RRaster::RunBand(void* payload)
{
    RRaster* band = static_cast<RRaster*>(payload);
    band->PaintRows(band->passTop, band->bandStart, band->bandEnd);
}

void RRaster::Paint()
{
    if (!target || !hasEdges)
        return;
    int32_t stride = 0;
    baseAddress = PixelBuffer::PixelAddress(target, {0, 1, 0, 1}, &stride);
    rowBytes = stride;
    if (!baseAddress)
        return;
    target->BeforePaint();
    const int32_t f = aaFactor;
    const int32_t top = std::max(FloorTo(minY, f), clip.ymin);
    const int32_t bottom = std::min(CeilTo(maxY, f), clip.ymax);
    if (bottom <= top)
        return;
    const int64_t height = int64_t(bottom) - top;
    const int64_t width = int64_t(std::min(CeilTo(maxX, f), clip.xmax)) - std::max(FloorTo(minX, f), clip.xmin);
    const int processors = PlatformGetProcessorCount();

    RenderJob* workers[kMaxBands] = {};
    int n = 0;
    if (forcedBands > 0) {
        n = std::min(forcedBands, kMaxBands);
    } else if (jobQueue && height >= 8 * int64_t(processors) && (height / f) * (width / f) > kBandingMinPixels) {
        n = jobQueue->CollectFinished(kMaxBands, workers, false);
    }
    const int32_t bandHeight = n > 0 ? int32_t(f * (height / (int64_t(f) * (n + 1)))) : 0;
    if (bandHeight <= 0)
        n = 0;
    static const bool handlerInstalled = (SetRenderJobHandler(kRenderJobBand, RunBand), true);
    (void)handlerInstalled;
    for (int i = 0; i < n; i++) {
        RRaster* band = BandRaster(i);
        band->passTop = top;
        band->bandStart = top + i * bandHeight;
        band->bandEnd = top + (i + 1) * bandHeight;
        if (workers[i])
            workers[i]->Post(kRenderJobBand, band);
        else
            RunBand(band); // forced bands without workers run here, in turn
    }
    PaintRows(top, top + n * bandHeight, bottom);
    for (int i = 0; i < n; i++) {
        if (workers[i])
            workers[i]->Wait();
    }
    for (int i = 0; i < n; i++) {
        RRaster* band = m_bands[i];
        const int slot = band->bandIndex;
        for (RColor* c : band->copiedColours) {
            if (c->bandCopies && slot < RenderThreadCount())
                c->bandCopies[slot] = nullptr;
        }
        band->copiedColours.clear();
        band->temp.FreeAll();
    }
}

void RRaster::PaintRows(int32_t top, int32_t start, int32_t end)
{
    const std::vector<REdge*>& shared = m_main ? m_main->buckets : buckets;
    if (shared.empty() || start >= end)
        return;
    std::vector<ActiveEdge> active;
    auto activate = [&](int64_t index, int32_t y) {
        for (const REdge* e = shared[size_t(index)]; e; e = e->bucketNext) {
            if (e->curve.anchor2.y <= y)
                continue; // horizontal, or ended above the band
            active.emplace_back();
            ActiveEdge& a = active.back();
            a.Init(e, y, floatStepping);
            a.colour1 = e->colour1 ? e->colour1->ForBand(this) : nullptr;
            a.colour2 = e->rule == kEdgeRuleTwoColour && e->colour2 ? e->colour2->ForBand(this) : nullptr;
        }
    };
    // Edges that began between the pass's top and this band's start are
    // activated at the start.
    const int64_t first = std::max<int64_t>(0, int64_t(top) - clip.ymin);
    const int64_t startIndex = int64_t(start) - clip.ymin;
    for (int64_t i = first; i <= startIndex && i < int64_t(shared.size()); i++)
        activate(i, start);
    RowState row;
    const int32_t pixelsWide = targetRect.xmax - targetRect.xmin;
    row.lanes.assign(size_t(std::max(0, pixelsWide)), 0);
    for (int32_t y = start; y < end; y++) {
        if (y > start) {
            const int64_t index = int64_t(y) - clip.ymin;
            if (index >= 0 && index < int64_t(shared.size()))
                activate(index, y);
        }
        // Insertion sort by x: the order changes little between scan lines.
        for (size_t i = 1; i < active.size(); i++) {
            if (active[i].x >= active[i - 1].x)
                continue;
            const ActiveEdge moving = active[i];
            size_t j = i;
            for (; j > 0 && active[j - 1].x > moving.x; j--)
                active[j] = active[j - 1];
            active[j] = moving;
        }
        PaintScanLine(y, active, row);
        // Step to the next scan line; edges that end there retire.
        size_t kept = 0;
        for (ActiveEdge& a : active) {
            if (int64_t(y) + 1 >= a.yEnd)
                continue;
            a.StepTo(y + 1);
            if (&active[kept] != &a)
                active[kept] = a;
            kept++;
        }
        active.resize(kept);
        if ((y + 1) % aaFactor == 0 || y + 1 == end)
            FlushRow(FloorTo(y, aaFactor) / aaFactor, row);
    }
}

void RRaster::PaintScanLine(int32_t y, const std::vector<ActiveEdge>& active, RowState& row)
{
    if (active.empty())
        return;
    row.covered.clear();
    row.clips.clear();
    // The visible stack changes only when a colour at or above its opaque
    // bottom (or a clip colour) changes: boundaries hidden under an opaque
    // colour are not looked at.
    uint32_t hiddenBelow = 0;
    bool stackChanged = true;
    auto toggle = [&row, &hiddenBelow, &stackChanged](RColor* c, bool nonZero, int8_t direction) {
        const bool was = Covered(c);
        if (nonZero)
            c->winding += direction;
        else
            c->coverCount ^= 1;
        const bool is = Covered(c);
        if (was == is)
            return;
        if (c->kind == kColorClip || c->order >= hiddenBelow)
            stackChanged = true;
        if (c->kind == kColorClip) {
            // Clip colours only gate others, through their state; they are
            // listed to be cleared at the end of the scan line.
            if (is)
                row.clips.push_back(c);
            return;
        }
        std::vector<RColor*>& list = row.covered;
        if (is) {
            auto at = list.begin();
            while (at != list.end() && (*at)->order >= c->order)
                ++at;
            list.insert(at, c);
        } else {
            list.erase(std::find(list.begin(), list.end(), c));
        }
    };
    const int32_t pixelY = FloorTo(y, aaFactor) / aaFactor;
    row.stack.clear();
    int32_t spanStart = 0, spanEnd = 0;
    for (size_t i = 0; i < active.size(); i++) {
        const ActiveEdge& a = active[i];
        if (a.colour1)
            toggle(a.colour1, a.rule == kEdgeRuleNonZero, a.direction);
        if (a.colour2)
            toggle(a.colour2, false, 0);
        const int32_t x0 = std::clamp(a.x, clip.xmin, clip.xmax);
        const int32_t x1 = i + 1 < active.size() ? std::clamp(active[i + 1].x, clip.xmin, clip.xmax) : x0;
        if (x1 <= x0)
            continue;
        if (!stackChanged && x0 == spanEnd) {
            spanEnd = x1;
            continue;
        }
        stackChanged = false;
        // The visible stack, topmost first, down to the first colour
        // nothing shows through.
        row.next.clear();
        hiddenBelow = 0;
        for (RColor* c : row.covered) {
            // Content under an alpha or erase layer needs the target's
            // pixels, which the stack does not see: it is not painted.
            if (!Visible(c) || (c->blendStack && UnderMaskLayer(c)))
                continue;
            row.next.push_back(c);
            if (c->kind == kColorZeroAlpha ||
                (c->kind == kColorSolid && (c->lanesHi >> 16) == 255 && !c->blendStack)) {
                hiddenBelow = c->order;
                break;
            }
        }
        // Stretches that show the same stack are painted as one.
        if (x0 == spanEnd && row.next.size() == row.stack.size() &&
            std::equal(row.next.begin(), row.next.end(), row.stack.begin())) {
            spanEnd = x1;
            continue;
        }
        PaintStretch(spanStart, spanEnd, row.stack, pixelY, row);
        row.stack.swap(row.next);
        spanStart = x0;
        spanEnd = x1;
    }
    PaintStretch(spanStart, spanEnd, row.stack, pixelY, row);
    // Each scan line starts from nothing covered: open outlines cannot leak
    // coverage into the next line. Only listed colours can hold coverage.
    for (std::vector<RColor*>* list : {&row.covered, &row.clips}) {
        for (RColor* c : *list) {
            c->coverCount = 0;
            c->winding = 0;
        }
    }
}

void RRaster::PaintStretch(int32_t x0, int32_t x1, const std::vector<RColor*>& stack, int32_t pixelY, RowState& row)
{
    if (stack.empty() || x1 <= x0)
        return;
    // Crossings are clamped to the clip, which lies at x >= 0.
    const int32_t f = aaFactor;
    const bool uniform = UniformStack(stack);
    bool layered = false;
    for (const RColor* c : stack)
        layered |= c->blendStack != nullptr;
    Premultiplied colour = StackColour(stack, x0 / f, pixelY, layered);
    if (uniform && colour.a == 0 && colour.r == 0 && colour.g == 0 && colour.b == 0)
        return;
    const int32_t first = x0 / f - targetRect.xmin, last = (x1 - 1) / f - targetRect.xmin;
    if (first < 0 || last >= targetRect.xmax - targetRect.xmin)
        return; // outside the row: clamping makes this impossible
    row.lo = std::min(row.lo, first);
    row.hi = std::max(row.hi, last + 1);
    uint64_t* lanes = row.lanes.data();
    for (int32_t x = x0; x < x1;) {
        const int32_t px = x / f;
        if (!uniform)
            colour = StackColour(stack, px, pixelY, layered);
        const uint64_t value = colour.b | (colour.g << 16) | (uint64_t(colour.r) << 32) | (uint64_t(colour.a) << 48);
        const int32_t pixelEnd = std::min(x1, (px + 1) * f);
        const size_t column = size_t(px - targetRect.xmin);
        if (uniform && pixelEnd - x == f) {
            // Whole pixels: f samples each.
            const int32_t wholeEnd = x1 / f;
            const uint64_t whole = value * uint64_t(f);
            for (size_t c = column, end = size_t(wholeEnd - targetRect.xmin); c < end; c++)
                lanes[c] += whole;
            x = wholeEnd * f;
            continue;
        }
        lanes[column] += value * uint64_t(pixelEnd - x);
        x = pixelEnd;
    }
}

void RRaster::FlushRow(int32_t pixelY, RowState& row)
{
    const int32_t accLo = row.lo, accHi = row.hi;
    row.lo = INT32_MAX;
    row.hi = INT32_MIN;
    if (accLo >= accHi)
        return;
    uint64_t* lanes = row.lanes.data();
    if (pixelY < targetRect.ymin || pixelY >= targetRect.ymax) {
        std::fill(lanes + accLo, lanes + accHi, uint64_t(0));
        return;
    }
    // The mean of f x f samples, rounded, on all four lanes at once.
    const int shift = aaFactor == 4 ? 4 : aaFactor == 2 ? 2 : 0;
    const uint64_t half = shift ? (uint64_t(1) << (shift - 1)) * 0x0001000100010001u : 0;
    uint8_t* rowAddress = baseAddress + int64_t(pixelY) * rowBytes;
    const bool opaqueStore = targetFormat == pixBGRA8888 || targetFormat == pixBGRX8888;
    for (int32_t column = accLo; column < accHi; column++) {
        uint64_t sum = lanes[column];
        lanes[column] = 0;
        if (!sum)
            continue;
        sum = ((sum + half) >> shift) & 0x00FF00FF00FF00FFu;
        const uint32_t argb = uint32_t(((sum >> 24) & 0xFF000000u) | ((sum >> 16) & 0xFF0000u) |
                                       ((sum >> 8) & 0xFF00u) | (sum & 0xFFu));
        const int32_t x = column + targetRect.xmin + xOffset;
        if (argb >= 0xFF000000u && opaqueStore) // covered: the word as it is
            std::memcpy(rowAddress + int64_t(x) * 4, &argb, 4);
        else if (argb != 0)
            WritePixel(rowAddress, x, pixelY, argb);
    }
}

void RRaster::WritePixel(uint8_t* row, int32_t x, int32_t pixelY, uint32_t src) const
{
    const uint32_t a = src >> 24;
    if (targetFormat == pixRGB565) {
        uint16_t p;
        std::memcpy(&p, row + int64_t(x) * 2, 2);
        const uint32_t out = a == 255 ? src : CompositeOver(src, blendWithTarget ? Widen565(p) : 0xFF000000u);
        p = Narrow565(out, x, pixelY);
        std::memcpy(row + int64_t(x) * 2, &p, 2);
        return;
    }
    uint32_t d;
    std::memcpy(&d, row + int64_t(x) * 4, 4);
    if (!blendWithTarget)
        d = 0;
    uint32_t out;
    switch (targetFormat) {
    case pixBGRX8888: out = a == 255 ? src : CompositeOver(src, d | 0xFF000000u); break;
    case pixRGBA8888: out = SwapRedBlue(a == 255 ? src : CompositeOver(src, SwapRedBlue(d))); break;
    default: out = a == 255 ? src : CompositeOver(src, d); break;
    }
    std::memcpy(row + int64_t(x) * 4, &out, 4);
}
