#pragma once

// Turns the quadratic curves and lines of a shape, a glyph or a drawing (each
// an SCurve already in raster subpixels) into the edges the rasterizer
// paints: monotonic in y (anchor1.y <= anchor2.y), at most 256 subpixels
// tall, 16-bit coordinates for content of version 12 and below, nearly
// straight curves marked as lines. A bounds-only mode grows the fill bounds
// of bitmap and gradient fills instead.

#include "core/Geometry.h"
#include "core/SCurve.h"

#include <cstddef>
#include <cstdint>

class RColor;

// How an edge switches its colours.
enum : uint8_t {
    kEdgeRuleTwoColour = 0, // toggles colour1 and colour2, each even-odd
    kEdgeRuleEvenOdd = 1,   // colour1 only, even-odd
    kEdgeRuleNonZero = 2,   // colour1 only, non-zero winding by direction
};

// The record the rasterizer reads. Owned by the list it is linked into and
// returned to the EdgeAllocator it came from.
struct REdge {
    REdge* next;
    REdge* bucketNext; // the rasterizer's; edge building leaves it null
    RColor* colour1;
    RColor* colour2;
    SCurve curve;
    uint8_t isLine; // flatness below 2: stepped as a straight line
    uint8_t rule;
    int8_t direction; // +1 when the source ran downward, -1 upward
    uint16_t tag;     // the builder's 16-bit value, carried along
};

// Fixed-size blocks, one per REdge, kept on a free list. Allocation may fail
// (the heap is out, or a limit set for tests is reached): callers then drop
// the edge.
class EdgeAllocator {
public:
    EdgeAllocator() = default;
    ~EdgeAllocator();
    EdgeAllocator(const EdgeAllocator&) = delete;
    EdgeAllocator& operator=(const EdgeAllocator&) = delete;

    REdge* Alloc();
    void Free(REdge* edge);
    // Frees a whole list linked through next.
    void FreeList(REdge* head);

    size_t liveCount = 0;
    // 0: no limit.
    size_t limit = 0;

private:
    struct Chunk;
    Chunk* m_chunks = nullptr;
    REdge* m_free = nullptr;
};

// The bounds growth of a fill, supplied by the rasterizer (which owns the
// fill records): which = 0 the first bounds, 1 the second; anyKind grows
// fills of every kind, otherwise only bitmap and gradient fills.
using FillBoundsGrower = void (*)(RColor* colour, const SRECT& bounds, int which, bool anyKind);
void SetFillBoundsGrower(FillBoundsGrower grower);

class EdgeBuilder {
public:
    // Mode flags.
    static constexpr uint32_t kBoundsOnly = 1u << 0;
    static constexpr uint32_t kSecondBounds = 1u << 1;
    static constexpr uint32_t kFillBounds = 1u << 2;
    static constexpr uint32_t kAnyFillBounds = 1u << 3;
    static constexpr int kMaxDepth = 16;
    // Pieces this tall or taller are halved.
    static constexpr int32_t kMaxPieceSpan = 256;

    // Takes the content version the player runs now (14 without a player).
    void Init(int32_t contentVersion, EdgeAllocator* allocator, REdge** listHead);

    void AddCurve(const SCurve& curve);

    int32_t contentVersion = 0;
    uint32_t mode = 0;
    MATRIX boundsMatrix = {};
    bool useBoundsMatrix = false;
    // Set while a print job renders: edges are kept as given.
    bool printing = false;
    EdgeAllocator* allocator = nullptr;
    RColor* fill0 = nullptr;
    RColor* fill1 = nullptr;
    uint8_t rule = kEdgeRuleTwoColour;
    uint16_t tag = 0;
    REdge** listHead = nullptr;
    int32_t depth = 0;

private:
    void AddHalves(const SCurve& first, const SCurve& second);
    void AccumulateBounds(const SPOINT& start, const SPOINT& control, const SPOINT& end, bool isLine);
    void EmitFitted(SPOINT start, SPOINT control, SPOINT end, bool isLine, int8_t direction);
    void Emit(const SPOINT& start, const SPOINT& control, const SPOINT& end, bool isLine, int8_t direction);
};
