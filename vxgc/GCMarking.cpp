// Roots, the mark loop, overflow recovery and the incremental mark phases.

#include "vxgc/GC.h"

#include "vxgc/AtomTags.h"
#include "vxgc/GCGlue.h"
#include "vxgc/GCObject.h"
#include "vxgc/GCRoot.h"
#include "vxgc/GCWeakRef.h"
#include "vmpi/VMPIAssert.h"

#include <alloca.h>
#include <cstring>

namespace VXgc {

typedef MarkStack::Item Item;

enum RangeKind { kRangeObject = 0, kRangeStack = 2, kRangeObjectRest = 3, kRangeRoot = 4 };

// ---- marking one pointer

void GC::markExactPointer(const void* p)
{
    if (!p)
        return;
    uint8_t* bits = GetBitsByte(p);
    if (*bits & kFreeBits)
        return;
    GCBlockHeader* h = GetBlockHeader(p);
    VIREO_ASSERT(h->gc == this); // an exact pointer stays inside its collector's heap
    if (h->containsPointers) {
        *bits |= kQueued;
        if (!markStack.push(reinterpret_cast<Item>(p))) {
            *bits &= uint8_t(~kQueued);
            m_markStackOverflow = true;
        }
    } else {
        *bits |= kMark;
        policy.signalPointerfreeMark(h->size);
    }
}

void GC::markExactAtom(uintptr_t atom)
{
    if (kAtomTagHoldsPointer[atom & kAtomTagBits])
        markExactPointer(reinterpret_cast<void*>(atom & ~kAtomTagBits));
}

namespace {
// Conservative scans read the stack and other memory word by word, including
// words the sanitizer considers not ours (other frames' redzones).
__attribute__((no_sanitize("address"))) inline uintptr_t loadWord(const uintptr_t* p)
{
    return *p;
}
} // namespace

// A word that falls in a large object's pages.
void GC::markConservativeLarge(uintptr_t p, int kind, bool allowInterior)
{
    void* item;
    if (kind == PageMap::kLargeFirst) {
        uintptr_t start = (p & kGCPageMask) + kLargeHeaderSize;
        if (allowInterior ? p < start : (p & ~uintptr_t(7)) != start)
            return;
        item = reinterpret_cast<void*>(start);
    } else {
        if (!allowInterior)
            return;
        item = findObjectStart(reinterpret_cast<void*>(p));
    }
    markExactPointer(item);
}

void GC::markConservativePointer(uintptr_t p, bool allowInterior)
{
    if (!pageMap.inRange(p))
        return;
    const uintptr_t word = p;
    scanConservatively(reinterpret_cast<uintptr_t>(&word), reinterpret_cast<uintptr_t>(&word + 1), allowInterior);
}

// ---- scanning

// Every aligned word of [p, end) as a conservative pointer (allowInterior
// for this range only), and then the small objects that are scanned at
// once because of it.
//
// Those objects wait in a small local stack instead of a recursion: the
// last found is scanned first (depth first, the order in which trees are
// usually allocated), and its memory is requested as soon as it is found.
// An object turns black when it is taken in, so it is taken only once, and
// the stack is empty when this returns. The work per call stays bounded by
// the inline allowance (m_inlineScans), as with scanning each object the
// moment it is found.
//
// The marker's state lives in locals here: stores to bits bytes may alias
// any memory, and members would be read again after each of them. It is
// written back around the calls that use it (exactly traced objects).
void GC::scanConservatively(uintptr_t p, uintptr_t end, bool allowInterior)
{
    // The bounds of the collector's pages: marking allocates no pages.
    const uintptr_t lowest = pageMap.lowest;
    const uintptr_t highest = pageMap.highest;
    // Neighbouring words mostly point into the same 64 MB region.
    uintptr_t region = ~uintptr_t(0);
    const uint8_t* map = nullptr;
    uintptr_t pending[kPendingScans];
    unsigned queued = 0;
    int allowance = m_inlineScans;
    uint64_t scannedObjects = 0, scannedBytes = 0, plainObjects = 0, plainBytes = 0;

    for (;;) {
        for (; p + sizeof(uintptr_t) <= end; p += sizeof(uintptr_t)) {
            const uintptr_t c = loadWord(reinterpret_cast<const uintptr_t*>(p));
            if (c < lowest || c >= highest)
                continue;
            if (PageMap::region(c) != region) {
                region = PageMap::region(c);
                map = pageMap.regionMap(c);
            }
            if (!map)
                continue;
            const PageMap::Kind kind = PageMap::kindIn(map, c);
            if (__builtin_expect(kind != PageMap::kSmallBlock, 0)) {
                if (kind != PageMap::kNone)
                    markConservativeLarge(c, kind, allowInterior);
                continue;
            }
            GCBlock* b = static_cast<GCBlock*>(GetBlockHeader(reinterpret_cast<void*>(c)));
            const uint32_t size = b->size;
            const ItemDivisor d = kItemDivisors[size >> 3];
            // The items fill the block's end, so their start follows from
            // the size alone (the header's second cache line is not read).
            const uintptr_t first = (c & kGCPageMask) + d.firstItem;
            if (c < first)
                continue;
            const uintptr_t item = first + uintptr_t(uint32_t(((c - first) * d.multiplier) >> d.shift)) * size;
            if (!allowInterior && (c & ~uintptr_t(7)) != item)
                continue;
            uint8_t* bits = b->bits + ((item & (kGCPageSize - 1)) >> b->bitsShift);
            const uint8_t v = *bits;
            if (v & kFreeBits)
                continue;
            if (!b->containsPointers) {
                *bits = uint8_t(v | kMark);
                plainObjects++;
                plainBytes += size;
                continue;
            }
            // Scanning small objects at once saves pushes, but the work
            // done for one popped item stays bounded (in count as well as
            // depth), so that the time slices of incremental marking hold.
            if (m_conservativeNesting > 0 && allowance > 0 && queued < kPendingScans) {
                allowance--;
                if (v & kExactlyTracedBit) {
                    m_inlineScans = allowance;
                    m_conservativeNesting--;
                    markItem(reinterpret_cast<void*>(item));
                    m_conservativeNesting++;
                    allowance = m_inlineScans;
                    continue;
                }
                *bits = uint8_t((v & ~kFreeBits) | kMark);
                __builtin_prefetch(reinterpret_cast<const void*>(item));
                pending[queued++] = item;
                continue;
            }
            *bits = uint8_t(v | kQueued);
            __builtin_prefetch(reinterpret_cast<const void*>(item));
            if (!markStack.push(reinterpret_cast<Item>(item))) {
                *bits = v;
                m_markStackOverflow = true;
            }
        }
        if (!queued)
            break;
        // markItem's conservative path for an object below the piece size.
        // The one found last was asked for just now: take the one before
        // it when there is one, its memory has had longer to arrive.
        if (queued >= 2) {
            p = pending[queued - 2];
            pending[queued - 2] = pending[queued - 1];
            queued--;
        } else {
            p = pending[--queued];
        }
        const uint32_t size = GetBlockHeader(reinterpret_cast<void*>(p))->size;
        scannedObjects++;
        scannedBytes += size;
        end = p + size;
        allowInterior = false;
    }
    m_inlineScans = allowance;
    policy.signalConservativeMarks(scannedObjects, scannedBytes);
    policy.signalPointerfreeMarks(plainObjects, plainBytes);
    m_markWork += scannedBytes;
}

void GC::scanRange(uintptr_t start, size_t size, int kind, void* object, bool allowInterior)
{
    if (size > kLargestSmallObject)
        splitRange(start, size, kind, object);
    if (kind == kRangeObject) {
        uint8_t* bits = GetBitsByte(object);
        *bits = uint8_t((*bits & ~kFreeBits) | kMark);
    }
    policy.signalConservativeMark(uint32_t(size));
    m_markWork += size;
    uintptr_t p = (start + sizeof(uintptr_t) - 1) & ~uintptr_t(sizeof(uintptr_t) - 1);
    scanConservatively(p, start + size, allowInterior);
}

void GC::splitRange(uintptr_t start, size_t& size, int kind, void* object)
{
    if (kind == kRangeObject) {
        GetLargeBlock(object)->flags |= LargeBlock::kProtected;
        Item g[2] = {reinterpret_cast<Item>(object) | 1, MarkStack::kLargeProtector};
        if (!markStack.pushGroup(g, 2))
            m_markStackOverflow = true;
    }
    Item top;
    switch (kind) {
    case kRangeObject:
    case kRangeObjectRest: top = MarkStack::kObjectRange; break;
    case kRangeStack: top = MarkStack::kStackRange; break;
    case kRangeRoot: top = MarkStack::kRootRange; break;
    default: size = kLargestSmallObject; return;
    }
    Item rest = Item(size - kLargestSmallObject);
    Item g[4] = {reinterpret_cast<Item>(object) | 1, rest | 3, Item(start + kLargestSmallObject) | 3, top};
    if (!markStack.pushGroup(g, 4))
        m_markStackOverflow = true;
    size = kLargestSmallObject;
}

void GC::markItem(void* object)
{
    GCBlockHeader* h = GetBlockHeader(object);
    uint8_t* bits = GetBitsByte(object);
    uint32_t size = h->size;
    // An object whose constructor has not run yet has no tracer to call.
    if ((*bits & kExactlyTracedBit) && *static_cast<void**>(object)) {
        *bits = uint8_t((*bits & ~kFreeBits) | kMark);
        if (static_cast<GCTraceableObject*>(object)->gcTrace(this, 0))
            traceInPieces(object);
        policy.signalExactMark(size);
        m_markWork += size;
        return;
    }
    scanRange(reinterpret_cast<uintptr_t>(object), size, kRangeObject, object, false);
}

void GC::traceInPieces(void* object)
{
    GCTraceableObject* t = static_cast<GCTraceableObject*>(object);
    if (IsLargeObject(object)) {
        GetLargeBlock(object)->flags |= LargeBlock::kProtected;
        Item p[2] = {reinterpret_cast<Item>(object) | 1, MarkStack::kLargeProtector};
        if (!markStack.pushGroup(p, 2))
            m_markStackOverflow = true;
        Item c[3] = {Item(1) * 4 + 1, reinterpret_cast<Item>(object) | 3, MarkStack::kContinuation};
        if (!markStack.pushGroup(c, 3))
            m_markStackOverflow = true;
        return;
    }
    for (size_t cursor = 1; t->gcTrace(this, cursor); cursor++) {
    }
}

void GC::traceContinuation(void* object, size_t cursor)
{
    Item c[3] = {Item(cursor + 1) * 4 + 1, reinterpret_cast<Item>(object) | 3, MarkStack::kContinuation};
    Item* pos = nullptr;
    if (markStack.pushGroup(c, 3))
        pos = markStack.topAddress();
    else
        m_markStackOverflow = true;
    if (static_cast<GCTraceableObject*>(object)->gcTrace(this, cursor))
        return;
    if (pos)
        markStack.removeSentinel(pos, nullptr);
}

void GC::processSentinel()
{
    Item top = markStack.peek();
    Item g[4];
    switch (top) {
    case MarkStack::kContinuation:
        markStack.popGroup(g, 3);
        traceContinuation(reinterpret_cast<void*>(g[1] & ~Item(3)), size_t(g[0] >> 2));
        break;
    case MarkStack::kStackRange:
    case MarkStack::kObjectRange:
    case MarkStack::kRootRange: {
        markStack.popGroup(g, 4);
        void* owner = reinterpret_cast<void*>(g[0] & ~Item(3));
        size_t length = size_t(g[1] & ~Item(3));
        uintptr_t start = uintptr_t(g[2] & ~Item(3));
        int kind = top == MarkStack::kStackRange ? kRangeStack : top == MarkStack::kObjectRange ? kRangeObjectRest : kRangeRoot;
        scanRange(start, length, kind, owner, kind == kRangeStack);
        break;
    }
    case MarkStack::kRootProtector:
        markStack.popGroup(g, 2);
        reinterpret_cast<GCRoot*>(g[0] & ~Item(3))->markStackSentinel = nullptr;
        break;
    case MarkStack::kLargeProtector:
        markStack.popGroup(g, 2);
        GetLargeBlock(reinterpret_cast<void*>(g[0] & ~Item(3)))->flags &= uint8_t(~LargeBlock::kProtected);
        break;
    default:
        // Not a group top: never pushed by us; drop it rather than spin.
        markStack.pop();
        break;
    }
}

void GC::markItemsWithin(size_t n, uint64_t bytes)
{
    const uint64_t begin = m_markWork;
    for (size_t i = 0; i < n && m_markWork - begin < bytes && !markStack.isEmpty(); i++) {
        m_inlineScans = kInlineScansPerItem;
        markStack.normalize();
        Item w = markStack.peek();
        if ((w & 3) == 0) {
            markStack.pop();
            if (w && w != markStack.filler)
                markItem(reinterpret_cast<void*>(w));
        } else {
            processSentinel();
        }
    }
}

void GC::markItems(size_t n) { markItemsWithin(n, ~uint64_t(0)); }

void GC::drainMarkStack()
{
    m_busy++;
    while (!markStack.isEmpty())
        markItems(~size_t(0));
    m_busy--;
}

bool GC::pushMarkItem(Item item)
{
    if (markStack.push(item))
        return true;
    if (item && (item & 3) == 0) {
        // No segment to queue it on: mark it now rather than lose it. Its
        // own referents that cannot be queued are found again from it by the
        // overflow recovery, since it is black.
        markItem(reinterpret_cast<void*>(item));
    }
    m_markStackOverflow = true;
    return false;
}

void GC::signalMarkStackOverflow(void* object)
{
    if (object)
        *GetBitsByte(object) &= uint8_t(~kQueued);
    m_markStackOverflow = true;
}

// ---- roots

void GC::markRoots(bool drainAfterEach, bool stackPass)
{
    lockRoots();
    m_busy++;
    if (!stackPass) {
        markExactPointer(m_emptyWeakRef);
        markExactPointer(m_rcHolderTail);
    }
    for (GCRoot* r = m_roots; r; r = r->next) {
        m_inlineScans = kInlineScansPerItem;
        if (r->isExactlyTraced()) {
            r->gcTrace(this, 0);
        } else if (r->object && r->isStackMemory() == stackPass) {
            size_t len = r->isStackMemory() ? static_cast<StackMemory*>(r)->Size() : r->registeredLength();
            len &= ~size_t(3);
            if (len > kLargestSmallObject) {
                Item g[2] = {reinterpret_cast<Item>(r) | 1, MarkStack::kRootProtector};
                if (markStack.pushGroup(g, 2)) {
                    if (r->markStackSentinel)
                        markStack.removeSentinel(r->markStackSentinel, r);
                    r->markStackSentinel = markStack.topAddress();
                } else {
                    m_markStackOverflow = true;
                }
            }
            scanRange(reinterpret_cast<uintptr_t>(r->object), len, kRangeRoot, r, false);
        }
        if (drainAfterEach)
            drainMarkStack();
    }
    m_busy--;
    unlockRoots();
}

void GC::rescanBlackObject(void* object, bool)
{
    markItem(object);
    drainMarkStack();
}

void GC::recoverFromOverflow()
{
    markRoots(true, false);
    m_busy++;
    for (unsigned i = 0; i < kNumSizeClasses; i++) {
        for (int set : {kRCSet, kPointerSet}) {
            m_allocSets[set][i]->forEachItem([this](GCBlock* b, char* item) {
                uint8_t bits = b->bits[(reinterpret_cast<uintptr_t>(item) & (kGCPageSize - 1)) >> b->bitsShift];
                if ((bits & kFreeBits) == kMark)
                    rescanBlackObject(item, false);
            });
        }
    }
    m_largeAlloc->forEach([this](LargeBlock* b) {
        if ((b->bitsByte & kFreeBits) == kMark && b->containsPointers)
            rescanBlackObject(reinterpret_cast<char*>(b) + kLargeHeaderSize, true);
    });
    m_busy--;
}

void GC::moveBarrierWork()
{
    bool had = !barrierStack.isEmpty();
    size_t before = markStack.count();
    if (!markStack.transferAll(barrierStack))
        m_markStackOverflow = true;
    if (had && markStack.count() == before)
        markStack.transferOne(barrierStack);
}

void GC::drainWithOverflowRecovery()
{
    drainMarkStack();
    while (m_markStackOverflow) {
        m_markStackOverflow = false;
        recoverFromOverflow();
        moveBarrierWork();
        drainMarkStack();
    }
}

// ---- the native stack

static bool onThisStack(uintptr_t sp, uintptr_t p, uintptr_t stackTop)
{
    return p > sp && (stackTop == 0 || p <= stackTop);
}

// The part of this thread's stack above sp that may hold collected
// pointers; false when there is none.
bool GC::stackBounds(uintptr_t sp, uintptr_t& lo, uintptr_t& top) const
{
    lo = sp;
    uintptr_t threadTop = reinterpret_cast<uintptr_t>(gcThreadStackTop());
    top = reinterpret_cast<uintptr_t>(m_enterScope);
    // The scope must lie on this thread's stack above us to bound the scan.
    if (!top || !onThisStack(lo, top, threadTop))
        top = threadTop;
    return top > lo;
}

void GC::stackScanCallback(void* sp, void* arg)
{
    GC* gc = static_cast<GC*>(arg);
    uintptr_t lo, top;
    const bool any = gc->stackBounds(reinterpret_cast<uintptr_t>(sp), lo, top);
    if (lo > gc->m_stackClearMark)
        gc->m_stackClearMark = lo;
    if (any) {
        size_t len = size_t(top - lo) & ~size_t(3);
        Item g[4] = {1, Item(len) | 3, Item(lo) | 3, MarkStack::kStackRange};
        if (!gc->markStack.pushGroup(g, 4))
            gc->m_markStackOverflow = true;
    }
    gc->drainMarkStack();
}

// The stack as an increment sees it: scanned through at once (what it
// leads to waits on the mark stack), so that no range of it stays queued
// after the frames return.
void GC::stackRescanCallback(void* sp, void* arg)
{
    GC* gc = static_cast<GC*>(arg);
    uintptr_t lo, top;
    if (!gc->stackBounds(reinterpret_cast<uintptr_t>(sp), lo, top))
        return;
    gc->m_inlineScans = kInlineScansPerItem;
    gc->policy.signalConservativeMark(uint32_t(top - lo));
    gc->m_markWork += top - lo;
    gc->scanConservatively(lo, top, true);
}

void GC::clearDeadStackCallback(void* sp, void* arg)
{
    GC* gc = static_cast<GC*>(arg);
    uintptr_t s = reinterpret_cast<uintptr_t>(sp);
    uintptr_t mark = gc->m_stackClearMark;
    uintptr_t scope = reinterpret_cast<uintptr_t>(gc->m_enterScope);
    if (mark < s && s < scope) {
        size_t n = s - mark;
        if (n > (size_t(1) << 20))
            n = size_t(1) << 20;
        void* dead = alloca(n);
        memset(dead, 0, n);
        asm volatile("" : : "r"(dead) : "memory");
    }
}

void GC::clearDeadStack(bool force)
{
    if (force || (!m_stackCleared && m_stackClearMark)) {
        m_stackCleared = true;
        gcRunWithRegistersSaved(clearDeadStackCallback, this);
    }
}

// ---- phases

void GC::startIncrementalMark()
{
    policy.signal(GCPolicy::kStartIncrementalMark);
    m_stackCleared = false;
    m_marking = true;
    m_markIncrementsAtStart = policy.incrementCount();
    m_catchUpSteps = m_catchUpRescans = 0;
    m_caughtUp = false;
    coalesceAllQuickLists();
    forEachSmallAllocator([](SmallObjectAllocator* a) { a->finishLazySweep(); });
    if (m_incremental)
        markRoots(false, false);
    policy.signal(GCPolicy::kEndStartIncrementalMark);
    if (m_incremental)
        incrementalMark();
}

void GC::incrementalMark(bool rescan)
{
    if (m_sampler)
        m_sampler->pushLabel("[mark]");
    if (markStack.isEmpty() && barrierStack.hiddenSegments() > 8)
        markStack.transferSegment(barrierStack);
    if (markStack.isEmpty() && !rescan) {
        policy.signal(GCPolicy::kStartIncrementalMarkStep);
        policy.signal(GCPolicy::kEndIncrementalMarkStep);
        if (m_sampler)
            m_sampler->popLabel();
        return;
    }
    m_busy++;
    policy.signal(GCPolicy::kStartIncrementalMarkStep);
    int64_t t0 = gcMicroseconds();
    uint64_t objects0 = policy.totalObjectsMarked();
    uint64_t bytes0 = policy.totalBytesMarked();
    // The slice is timed on the policy's clock, the one that measures the
    // increment. The clock is read after every batch; a batch is bounded in
    // items and in bytes scanned, and the increment ends early when one more
    // batch as long as the last, plus a margin for a longer one, would
    // overrun the slice.
    const int64_t start = policy.now();
    const int64_t deadline = start + policy.incrementSliceMicros() - kSliceMarginMicros;
    if (rescan) {
        moveBarrierWork();
        markRoots(false, false);
        markRoots(false, true);
        gcRunWithRegistersSaved(stackRescanCallback, this);
    }
    int64_t last = policy.now();
    for (;;) {
        if (markStack.isEmpty()) {
            if (barrierStack.hiddenSegments() > 8) {
                markStack.transferSegment(barrierStack);
                continue;
            }
            break;
        }
        markItemsWithin(kItemsPerBatch, kBytesPerBatch);
        if (m_sampler)
            m_sampler->takeSampleIfDue();
        int64_t t = policy.now();
        if (t >= deadline || t + (t - last) > deadline)
            break;
        last = t;
    }
    policy.signal(GCPolicy::kEndIncrementalMarkStep);
    m_busy--;
    if (gcHeapCollectStats(m_heap)) {
        int64_t t1 = gcMicroseconds();
        double ms = double(t1 - t0) / 1000.0;
        uint64_t kb = (policy.totalBytesMarked() - bytes0) >> 10;
        log("[mem] mark(%d) %d objects (%d kb %d mb/s) in %.2f millis (%.4f s)\n",
            int(policy.incrementCount() - m_markIncrementsAtStart), int(policy.totalObjectsMarked() - objects0),
            int(kb), ms > 0 ? int(double(kb) / ms) : 0, ms, double(t1 - m_creationTime) / 1e6);
    }
    if (m_sampler)
        m_sampler->popLabel();
}

// The cycle's budget is spent, and the marking ends with a stop that scans
// the roots, the stacks and the barriers' work again and marks all they
// lead to that is still white. Objects allocated while marking start white,
// so that is everything the program built since the marking began and holds
// only from roots or the stack: a stop as long as the marking of all of it.
// Instead the increments go on, each rescan taking roots, stack and barrier
// work as the final stop would, until the work one rescan finds fits in its
// own increment; the stop is then left with what changed during one
// increment.
void GC::finishMarkWhenCaughtUp()
{
    if (m_caughtUp || m_catchUpSteps >= kMaxCatchUpSteps) {
        finishIncrementalMark(true, true);
        return;
    }
    m_catchUpSteps++;
    if (!markStack.isEmpty()) {
        incrementalMark();
        return;
    }
    m_catchUpRescans++;
    incrementalMark(true);
    m_caughtUp = markStack.isEmpty() || m_catchUpRescans >= kMaxCatchUpRescans;
}

void GC::finishIncrementalMark(bool scanStack, bool full)
{
    if (zct.reaping())
        return;
    drainWithOverflowRecovery();

    m_finishStart = gcMicroseconds();
    policy.signal(GCPolicy::kStartFinalRootAndStackScan);
    flushBarrierWork();
    markRoots(false, false);
    // Stack-memory roots hold stacks of other threads blocked outside the
    // collector (and alloca memory): they are roots whoever collects, so
    // they are scanned even when this thread's own stack is not.
    for (;;) {
        markRoots(false, true);
        if (scanStack)
            gcRunWithRegistersSaved(stackScanCallback, this);
        else
            drainMarkStack();
        if (!m_markStackOverflow)
            break;
        m_markStackOverflow = false;
        recoverFromOverflow();
        moveBarrierWork();
        drainMarkStack();
    }
    clearRootSentinels();
    markStack.clear();
    barrierStack.clear();
    zct.releaseSpareSegments();
    policy.signal(GCPolicy::kEndFinalRootAndStackScan);
    policy.signal(GCPolicy::kStartFinalizeAndSweep);
    sweep();
    policy.signal(full ? GCPolicy::kEndFinalizeAndSweep : GCPolicy::kEndFinalizeAndSweepImminent);
}

} // namespace VXgc
