#include "core/EdgeBuilder.h"

#include "core/Matrix.h"
#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cstdlib>

namespace {

FillBoundsGrower g_fillBoundsGrower = nullptr;

constexpr int32_t kSixteenBitLow = -32640;
constexpr int32_t kSixteenBitHigh = 32639;

bool FitsInt16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// (a * 65536) / b rounded half away from zero in 64 bits, saturated; the
// y-extremum parameter of curves whose coordinates exceed 16 bits.
int32_t FixedDiv64(int64_t a, int64_t b)
{
    if (a == 0)
        return 0;
    if (b == 0)
        return a > 0 ? INT32_MAX : INT32_MIN;
    // Both come from sums of three 32-bit coordinates: below 2^34, so the
    // scaled numerator stays below 2^50.
    const bool negative = (a < 0) != (b < 0);
    const int64_t q = (std::llabs(a) * 65536 + std::llabs(b) / 2) / std::llabs(b);
    if (q > INT32_MAX)
        return negative ? INT32_MIN : INT32_MAX;
    return negative ? int32_t(-q) : int32_t(q);
}

} // namespace

// --- EdgeAllocator ------------------------------------------------------------

struct EdgeAllocator::Chunk {
    static constexpr int kEdges = 128;
    Chunk* next;
    REdge edges[kEdges];
};

EdgeAllocator::~EdgeAllocator()
{
    while (m_chunks) {
        Chunk* next = m_chunks->next;
        vxFree(m_chunks);
        m_chunks = next;
    }
}

REdge* EdgeAllocator::Alloc()
{
    if (limit && liveCount >= limit)
        return nullptr;
    if (!m_free) {
        Chunk* chunk = static_cast<Chunk*>(vxAlloc(sizeof(Chunk), 0, VXgc::kAllocCanFail));
        if (!chunk)
            return nullptr;
        chunk->next = m_chunks;
        m_chunks = chunk;
        for (int i = 0; i < Chunk::kEdges; i++) {
            chunk->edges[i].next = m_free;
            m_free = &chunk->edges[i];
        }
    }
    REdge* edge = m_free;
    m_free = edge->next;
    *edge = REdge{};
    liveCount++;
    return edge;
}

void EdgeAllocator::Free(REdge* edge)
{
    if (!edge)
        return;
    edge->next = m_free;
    m_free = edge;
    liveCount--;
}

void EdgeAllocator::FreeList(REdge* head)
{
    while (head) {
        REdge* next = head->next;
        Free(head);
        head = next;
    }
}

void SetFillBoundsGrower(FillBoundsGrower grower) { g_fillBoundsGrower = grower; }

// --- EdgeBuilder --------------------------------------------------------------

void EdgeBuilder::Init(int32_t version, EdgeAllocator* edgeAllocator, REdge** head)
{
    *this = EdgeBuilder{};
    contentVersion = version;
    allocator = edgeAllocator;
    listHead = head;
}

void EdgeBuilder::AddHalves(const SCurve& first, const SCurve& second)
{
    // Depth bounds the recursion: what lies deeper is dropped.
    if (depth + 1 > kMaxDepth)
        return;
    depth++;
    AddCurve(first);
    AddCurve(second);
    depth--;
}

void EdgeBuilder::AddCurve(const SCurve& c)
{
    SPOINT start = c.anchor1, end = c.anchor2, control = c.control;
    int8_t direction = 1;
    const bool isLine = c.isLine != 0;

    if (!printing) {
        if (c.anchor2.y < c.anchor1.y) {
            start = c.anchor2;
            end = c.anchor1;
            direction = -1;
        }
        const int64_t span = int64_t(end.y) - start.y;
        if (!isLine) {
            if (int64_t(control.y) < int64_t(start.y) - 2 || int64_t(control.y) > int64_t(end.y) + 2) {
                // Split at the y extremum, computed on the curve as given.
                const int64_t num = int64_t(c.anchor1.y) - c.control.y;
                const int64_t den = int64_t(c.anchor1.y) + c.anchor2.y - 2 * int64_t(c.control.y);
                SCurve first, second;
                c.SplitAt(FixedDiv64(num, den), first, second);
                AddHalves(first, second);
                return;
            }
            control.y = std::clamp(control.y, start.y, end.y);
            if (span > kMaxPieceSpan ||
                (contentVersion > 7 && std::llabs(int64_t(end.x) - start.x) > kMaxPieceSpan)) {
                SCurve first, second;
                c.Split(first, second);
                AddHalves(first, second);
                return;
            }
        } else if (contentVersion < 13 &&
                   (span > 0x8000 || std::llabs(int64_t(end.x) - start.x) > 0x8000)) {
            SCurve first, second;
            c.Split(first, second);
            AddHalves(first, second);
            return;
        }
        if (start.y == end.y)
            return; // horizontal pieces make no coverage
    }

    if (mode) {
        AccumulateBounds(start, control, end, isLine);
        if (mode & kBoundsOnly)
            return;
    }

    EmitFitted(start, control, end, isLine, direction);
}

void EdgeBuilder::AccumulateBounds(const SPOINT& start, const SPOINT& control, const SPOINT& end, bool isLine)
{
    if (!g_fillBoundsGrower || !(mode & (kFillBounds | kAnyFillBounds | kSecondBounds)))
        return;
    SCurve piece = {start, control, end, uint8_t(isLine)};
    if (useBoundsMatrix) {
        MatrixTransformPoint(boundsMatrix, piece.anchor1, piece.anchor1);
        MatrixTransformPoint(boundsMatrix, piece.control, piece.control);
        MatrixTransformPoint(boundsMatrix, piece.anchor2, piece.anchor2);
    }
    const SRECT bounds = piece.GetTightBounds();
    RColor* fills[2] = {fill0, fill1};
    for (RColor* fill : fills) {
        if (!fill)
            continue;
        if (mode & kFillBounds)
            g_fillBoundsGrower(fill, bounds, 0, false);
        else if (mode & kAnyFillBounds)
            g_fillBoundsGrower(fill, bounds, 0, true);
        if (mode & kSecondBounds)
            g_fillBoundsGrower(fill, bounds, 1, false);
    }
}

// Older content keeps 16-bit coordinates. Geometry wholly above or below the
// range is dropped; far left or right geometry collapses to a vertical edge
// at the range's side, which keeps the winding inside the range right; what
// straddles the range horizontally is halved until it fits or the depth
// bound is reached.
void EdgeBuilder::EmitFitted(SPOINT start, SPOINT control, SPOINT end, bool isLine, int8_t direction)
{
    if (contentVersion >= 13 || (FitsInt16(start.x) && FitsInt16(start.y) && FitsInt16(control.x) &&
                                 FitsInt16(control.y) && FitsInt16(end.x) && FitsInt16(end.y))) {
        Emit(start, control, end, isLine, direction);
        return;
    }
    const SCurve piece = {start, control, end, 0};
    const SRECT bounds = piece.GetBounds(); // the hull of all three points
    if (bounds.ymax < kSixteenBitLow || bounds.ymin > kSixteenBitHigh)
        return;
    int32_t x;
    if (bounds.xmax < kSixteenBitLow) {
        x = kSixteenBitLow;
    } else if (bounds.xmin < kSixteenBitHigh + 1) {
        if (depth >= kMaxDepth)
            return;
        SCurve first, second;
        piece.Split(first, second);
        depth++;
        for (const SCurve* half : {&first, &second}) {
            if (half->anchor1.y != half->anchor2.y)
                EmitFitted(half->anchor1, half->control, half->anchor2, isLine, direction);
        }
        depth--;
        return;
    } else {
        x = kSixteenBitHigh;
    }
    start.x = control.x = end.x = x;
    start.y = std::max(start.y, kSixteenBitLow);
    end.y = std::min(end.y, kSixteenBitHigh);
    control.y = int32_t((int64_t(start.y) + end.y) / 2);
    if (start.y < end.y)
        Emit(start, control, end, true, direction);
}

void EdgeBuilder::Emit(const SPOINT& start, const SPOINT& control, const SPOINT& end, bool isLine, int8_t direction)
{
    REdge* edge = allocator ? allocator->Alloc() : nullptr;
    if (!edge)
        return;
    edge->curve = {start, control, end, uint8_t(isLine)};
    if (!isLine) {
        const int64_t dx = std::llabs(int64_t(HalfSum(end.x, start.x)) - control.x);
        const int64_t dy = std::llabs(int64_t(HalfSum(end.y, start.y)) - control.y);
        isLine = dx + dy - (std::min(dx, dy) >> 1) < 2;
    }
    edge->isLine = uint8_t(isLine);
    edge->curve.isLine = uint8_t(isLine);
    edge->rule = rule;
    edge->direction = direction;
    edge->tag = tag;
    edge->colour1 = fill0;
    edge->colour2 = fill1;
    edge->next = *listHead;
    *listHead = edge;
}
