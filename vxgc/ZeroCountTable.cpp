#include "vxgc/ZeroCountTable.h"

#include "vxgc/GC.h"
#include "vxgc/GCGlue.h"
#include "vxgc/GCHooks.h"
#include "vxgc/GCRoot.h"
#include "vxgc/RCObject.h"

#include <cstring>

namespace VXgc {

namespace {
constexpr uint32_t kEPS = ZeroRefTable::kEntriesPerSegment;
}

void ZeroRefTable::init(GC* gc)
{
    m_gc = gc;
    m_dir = static_cast<RCObject***>(gcHeapAllocPages(gc->heap(), kDirPages, kPagesGrow | kPagesZero));
    m_spare = nullptr;
    RCObject** seg = takeSegment(false);
    m_dir[0] = seg;
    m_nextDirSlot = 1;
    m_reaping = false;
    m_growthAllowance = 0;
    m_start = m_top = seg;
    m_limit = gc->referenceCounting() ? seg + kEPS : seg;
    m_count = 0;
    m_sweepMode = false;
    m_sweepStart = m_sweepTop = m_sweepLimit = nullptr;
    m_sweepCount = 0;
    m_pinTop = m_pinLimit = nullptr;
    m_pinCount = 0;
    m_pinHead = m_pinTail = nullptr;
    m_lastPinned = 0;
}

RCObject** ZeroRefTable::takeSegment(bool mayFail)
{
    if (m_spare) {
        RCObject** s = m_spare;
        m_spare = reinterpret_cast<RCObject**>(s[0]);
        s[0] = nullptr;
        return s;
    }
    int flags = kPagesGrow | (mayFail ? kPagesCanFail : 0);
    return static_cast<RCObject**>(gcHeapAllocPages(m_gc->heap(), 1, flags));
}

void ZeroRefTable::pushSpare(RCObject** seg)
{
    seg[0] = reinterpret_cast<RCObject*>(m_spare);
    m_spare = seg;
}

bool ZeroRefTable::grow()
{
    if (m_nextDirSlot >= kDirSlots)
        return false;
    RCObject** seg = takeSegment(true);
    if (!seg)
        return false;
    m_dir[m_nextDirSlot++] = seg;
    if (m_sweepMode) {
        m_sweepStart = m_sweepTop = seg;
        m_sweepLimit = seg + kEPS;
    } else {
        m_start = m_top = seg;
        m_limit = seg + kEPS;
    }
    return true;
}

void ZeroRefTable::append(RCObject*** top, uint32_t* count, RCObject* obj)
{
    uint32_t index = (*count)++;
    *(*top)++ = obj;
    obj->enterTable(index, m_reaping);
}

void ZeroRefTable::addSlow(RCObject* obj)
{
    if (!m_gc->referenceCounting())
        return;
    if (m_gc->collecting() && !m_gc->isMarked(obj))
        return;
    for (;;) {
        if (m_sweepMode && m_sweepTop < m_sweepLimit) {
            append(&m_sweepTop, &m_sweepCount, obj);
            return;
        }
        uint32_t activeCount = m_sweepMode ? m_sweepCount : m_count;
        if (!m_reaping && (m_growthAllowance == 0 || activeCount + kEPS > kMaxEntries)) {
            reap(true);
            m_growthAllowance = m_gc->policy.zctGrowthAllowance();
            if (!m_sweepMode && m_top < m_limit) {
                append(&m_top, &m_count, obj);
                return;
            }
            activeCount = m_sweepMode ? m_sweepCount : m_count;
        }
        if (activeCount + kEPS > kMaxEntries)
            return;
        if (!grow())
            return;
        if (m_growthAllowance)
            m_growthAllowance--;
        if (!m_sweepMode && m_top < m_limit) {
            append(&m_top, &m_count, obj);
            return;
        }
    }
}

void ZeroRefTable::beginSweep()
{
    m_sweepMode = true;
    m_sweepStart = m_start;
    m_sweepTop = m_top;
    m_sweepLimit = m_limit;
    m_sweepCount = m_count;
    m_top = m_limit;
}

void ZeroRefTable::endSweep()
{
    if (!m_sweepMode)
        return;
    m_sweepMode = false;
    m_start = m_sweepStart;
    m_top = m_sweepTop;
    m_limit = m_sweepLimit;
    m_count = m_sweepCount;
}

void ZeroRefTable::resetAfterAbort()
{
    if (m_sweepMode) {
        endSweep();
        while (m_pinHead) {
            RCObject** s = m_pinHead;
            m_pinHead = reinterpret_cast<RCObject**>(s[0]);
            pushSpare(s);
        }
        m_pinTail = nullptr;
        m_pinTop = m_pinLimit = nullptr;
        m_pinCount = 0;
    }
    m_reaping = false;
}

void ZeroRefTable::releaseSpareSegments()
{
    while (m_spare) {
        RCObject** s = m_spare;
        m_spare = reinterpret_cast<RCObject**>(s[0]);
        gcHeapFreePages(m_gc->heap(), s);
    }
}

void ZeroRefTable::destroy()
{
    for (uint32_t i = 0; i < m_nextDirSlot; i++) {
        if (m_dir[i])
            pushSpare(m_dir[i]);
        m_dir[i] = nullptr;
    }
    releaseSpareSegments();
    gcHeapFreePages(m_gc->heap(), m_dir);
    m_dir = nullptr;
}

// ---- pinning

bool ZeroRefTable::pin(RCObject* obj)
{
    if (obj->composite == 0)
        return false;
    obj->composite |= RCObject::kPinned;
    return true;
}

namespace {
__attribute__((no_sanitize("address"))) uintptr_t loadStackWord(const uintptr_t* p)
{
    return *p;
}
} // namespace

void ZeroRefTable::pinRange(uintptr_t start, uintptr_t end)
{
    GC* gc = m_gc;
    start = (start + sizeof(uintptr_t) - 1) & ~uintptr_t(sizeof(uintptr_t) - 1);
    for (uintptr_t p = start; p + sizeof(uintptr_t) <= end; p += sizeof(uintptr_t)) {
        uintptr_t w = loadStackWord(reinterpret_cast<const uintptr_t*>(p)) & ~uintptr_t(7);
        if (!gc->pageMap.inRange(w))
            continue;
        void* obj = gc->findObjectStart(reinterpret_cast<void*>(w));
        if (!obj || !GetBlockHeader(obj)->rcobject)
            continue;
        if ((*GetBitsByte(obj) & kFreeBits) == kFreeBits)
            continue;
        pin(static_cast<RCObject*>(obj));
    }
}

void ZeroRefTable::pinStackCallback(void* sp, void* arg)
{
    ZeroRefTable* t = static_cast<ZeroRefTable*>(arg);
    uintptr_t lo = reinterpret_cast<uintptr_t>(sp);
    uintptr_t threadTop = reinterpret_cast<uintptr_t>(gcThreadStackTop());
    uintptr_t top = reinterpret_cast<uintptr_t>(t->m_gc->enterScopeAddress());
    if (!top || top <= lo || (threadTop && top > threadTop))
        top = threadTop;
    if (top > lo)
        t->pinRange(lo, top);
}

// ---- the reap

// ---- The reap: a short driver over named phases

void ZeroRefTable::reap(bool scanStack)
{
    if (m_gc->collecting() || m_reaping || m_count == 0)
        return;
    m_reaping = true;
    m_gc->policy.signal(GCPolicy::kReapStart);
    GCSamplerHooks* sampler = m_gc->m_sampler;
    if (sampler)
        sampler->pushLabel("[reap]");
    const int64_t t0 = gcMicroseconds();
    const uint32_t pagesBefore = m_gc->policy.pagesInUse();

    pinReferencedObjects(scanStack);
    ReapCounts counts;
    freeUnpinnedObjects(sampler, counts);
    keepPinnedObjectsAsTable();
    m_lastPinned = counts.pinned;

    for (GCHooks* h = m_gc->m_hooks; h; h = h->next)
        h->postreap();
    if (counts.freedObjects && gcHeapCollectStats(m_gc->heap()))
        logReap(counts, t0, pagesBefore);
    m_reaping = false;
    m_gc->policy.signal(GCPolicy::kReapEnd);
    if (sampler)
        sampler->popLabel();
}

// Pins every object that a word on the stack (when asked) or in a stack
// segment root may point at; the hooks see the reap begin.
void ZeroRefTable::pinReferencedObjects(bool scanStack)
{
    if (scanStack)
        gcRunWithRegistersSaved(pinStackCallback, this);
    for (StackSegmentRoot* r = m_gc->stackSegments(); r; r = r->nextSegment) {
        uintptr_t s = reinterpret_cast<uintptr_t>(r->start);
        pinRange(s, s + (r->length & ~size_t(3)));
    }
    for (GCHooks* h = m_gc->m_hooks; h; h = h->next)
        h->prereap();
}

// Empties the table from the top: a pinned object moves to the pin list (a
// fresh table of segments), any other is destroyed and freed.
void ZeroRefTable::freeUnpinnedObjects(GCSamplerHooks* sampler, ReapCounts& counts)
{
    m_pinTop = m_pinLimit = nullptr;
    m_pinCount = 0;
    m_pinHead = m_pinTail = nullptr;
    for (;;) {
        if (sampler)
            sampler->takeSampleIfDue();
        if (m_top == m_start) {
            if (m_count == 0)
                break;
            RCObject** seg = m_start;
            m_dir[m_nextDirSlot - 1] = nullptr;
            m_nextDirSlot--;
            pushSpare(seg);
            m_start = m_dir[m_nextDirSlot - 1];
            m_limit = m_start + kEPS;
            m_top = m_limit;
        }
        RCObject* obj = *--m_top;
        m_count--;
        if (!obj)
            continue;
        if (obj->composite & RCObject::kPinned) {
            if (keepPinned(obj))
                counts.pinned++;
            continue;
        }
        obj->composite &= RCObject::kKeepOutsideTable;
        for (GCHooks* h = m_gc->m_hooks; h; h = h->next)
            h->prereapObject(obj);
        counts.freedObjects++;
        counts.freedBytes += GetBlockHeader(obj)->size;
        obj->~RCObject();
        GC::freeObject(obj);
    }
}

// Appends a pinned object to the pin list; without a segment for it the
// object leaves the table unpinned (it is found again at its next zero).
bool ZeroRefTable::keepPinned(RCObject* obj)
{
    if (m_pinTop == m_pinLimit) {
        RCObject** seg = takeSegment(true);
        if (!seg) {
            obj->composite &= RCObject::kKeepOutsideTable;
            obj->composite &= ~uint32_t(RCObject::kPinned);
            return false;
        }
        seg[0] = nullptr;
        if (m_pinTail)
            m_pinTail[0] = reinterpret_cast<RCObject*>(seg);
        else
            m_pinHead = seg;
        m_pinTail = seg;
        m_pinTop = seg + 1;
        m_pinLimit = seg + kEPS;
        m_pinCount++; // the link word keeps its position
    }
    uint32_t index = m_pinCount++;
    *m_pinTop++ = obj;
    obj->enterTable(index, false);
    return true;
}

// The pinned objects become the table, in the order of their indexes.
void ZeroRefTable::keepPinnedObjectsAsTable()
{
    if (!m_pinHead)
        return;
    for (uint32_t i = 0; i < m_nextDirSlot; i++) {
        if (m_dir[i])
            pushSpare(m_dir[i]);
        m_dir[i] = nullptr;
    }
    m_nextDirSlot = 0;
    for (RCObject** s = m_pinHead; s;) {
        RCObject** nextSeg = reinterpret_cast<RCObject**>(s[0]);
        s[0] = nullptr;
        m_dir[m_nextDirSlot++] = s;
        s = nextSeg;
    }
    m_start = m_dir[m_nextDirSlot - 1];
    m_top = m_pinTop;
    m_limit = m_gc->referenceCounting() ? m_pinLimit : m_start;
    m_count = m_pinCount;
    m_pinHead = m_pinTail = nullptr;
    m_pinTop = m_pinLimit = nullptr;
    m_pinCount = 0;
}

void ZeroRefTable::logReap(const ReapCounts& counts, int64_t t0, uint32_t pagesBefore)
{
    const int64_t t1 = gcMicroseconds();
    const uint32_t pagesAfter = m_gc->policy.pagesInUse();
    const uint32_t pages = pagesBefore > pagesAfter ? pagesBefore - pagesAfter : 0;
    m_gc->log("[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb) in %.2f millis (%.4f s)\n",
        counts.freedObjects, unsigned(counts.freedBytes / 1024), pages, pages * 4, double(t1 - t0) / 1000.0,
        double(t1 - m_gc->m_creationTime) / 1e6);
}

} // namespace VXgc
