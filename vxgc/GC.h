#pragma once

// One garbage-collected heap: mark/sweep with incremental marking in time
// slices, write barriers, deferred reference counting, weak references and
// a conservative view of roots, the stack and objects without tracers. Used
// by one thread at a time (GCEnterScope).

#include "vxgc/Forward.h"
#include "vxgc/GCAlloc.h"
#include "vxgc/GCBlockHeader.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCHeap.h"
#include "vxgc/GCLargeAlloc.h"
#include "vxgc/GCMarkStack.h"
#include "vxgc/GCPageMap.h"
#include "vxgc/GCPolicy.h"
#include "vxgc/PointerHashMap.h"
#include "vxgc/RCObject.h"
#include "vxgc/ZeroCountTable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace VXgc {

struct GCConfig {
    uint32_t minimumBudget = 0; // pages; 0 means 256
    bool referenceCounting = true;
};

// The sampler of the script VM that uses a collector (filled in by the VM):
// the collector takes due samples and labels its phases through it.
class GCSamplerHooks {
public:
    virtual ~GCSamplerHooks() {}
    virtual void takeSampleIfDue() = 0;
    virtual void pushLabel(const char* label) = 0;
    virtual void popLabel() = 0;
};

class GC : public MemoryStatusListener {
public:
    enum Mode { kNoCollection = 1, kGreedy = 2, kIncremental = 3, kNonIncremental = 4 };

    GC(GCHeap* heap, int mode, const GCConfig* config = nullptr);
    ~GC() override;
    // The heap's notification; status 0 asks for memory back.
    void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) override;

    // -- allocation
    void* alloc(size_t size, int flags = 0)
    {
        if (m_sampler)
            m_sampler->takeSampleIfDue();
        if (size - 1 < kLargestSmallObject) {
            unsigned set = unsigned((flags & kContainsPointers) >> 1) | unsigned((flags & kRCObject) >> 2);
            SmallObjectAllocator* a = m_allocBySet[set][kSizeClassIndex[(size - 1) >> 3]];
            return a->alloc(flags);
        }
        return allocLarge(size, flags);
    }
    void* allocExtra(size_t size, size_t extra, int flags = 0);
    // Explicit free of any collected object.
    static void freeObject(void* item)
    {
        if (item)
            static_cast<SmallObjectAllocatorBase*>(GetBlockHeader(item)->alloc)->free(item);
    }
    static GC* GetGC(const void* item) { return GetBlockHeader(item)->gc; }
    void clearObject(void* object);

    static const uint8_t kSizeClassIndex[246];
    static const uint16_t kSizeClasses[kNumSizeClasses];

    // -- pages
    void* allocPages(size_t pages, PageMap::Kind kind, bool zero, bool mayFail);
    void freePages(void* p, size_t pages);
    uint8_t* allocBits(uint32_t size, int classIndex);
    void freeBits(uint8_t* bits, int classIndex);
    void obtainQuickListBudget(int32_t bytes);
    void relinquishQuickListBudget(int32_t bytes) { m_quickListBudget += bytes; }
    void coalesceAllQuickLists();
    void addEmptiedBlock(GCBlock* b);
    void addFreedLarge(LargeBlock* b);

    // -- the collector's thread
    bool enter(GCEnterScope* scope, bool allowIdleWork, bool tryOnly);
    int leave(bool allowIdleWork, GC* previousGC);
    bool isOwnedByCaller() const;
    void* findObjectStart(const void* p) const;

    // -- the cycle
    void collect(bool scanStack = true, bool full = true);
    void allocationStep();
    void idlePoint();
    void collectIfImminent(double imminence);
    void sweepAll();
    void clearMarks();
    void resetAfterAbort();
    void abandonMarking();
    void startIncrementalMark();
    // rescan: the increment first scans the roots and this thread's stack
    // again and takes over the barriers' work (see finishMarkWhenCaughtUp).
    void incrementalMark(bool rescan = false);
    void finishIncrementalMark(bool scanStack, bool full);
    // The step of an allocation once the cycle's budget is spent: more
    // increments while the marker catches up with roots and stack, then the
    // final stop.
    void finishMarkWhenCaughtUp();
    void addExternalMemory(size_t bytes);
    void removeExternalMemory(size_t bytes);

    // -- marking
    void markExactPointer(const void* p);
    void markExactAtom(uintptr_t atom);
    void markConservativePointer(uintptr_t p, bool allowInterior);
    bool pushMarkItem(MarkStack::Item item);
    void signalMarkStackOverflow(void* object);
    void signalMarkStackOverflow() { m_markStackOverflow = true; }
    void drainMarkStack();
    void markItems(size_t n);
    bool isMarked(const void* p) const { return (*GetBitsByte(p) & kMark) != 0; }
    bool isQueued(const void* p) const { return (*GetBitsByte(p) & kQueued) != 0; }

    // -- barriers
    void writeBarrierTrap(const void* container);
    void markForRescan(const void* address);
    void writeBarrierHit(const void* container);
    void writeBarrierSlow(const void* slot);
    // The collected object holding the slot; null outside collected memory.
    void* containerOf(const void* slot) const { return findObjectStart(slot); }
    void movePointersInObject(void* container, size_t dstOffset, size_t srcOffset, size_t count, bool zero);
    void movePointers(void* container, void** dstArray, size_t dstIndex, void** srcArray, size_t srcIndex, size_t count);
    void reversePointersInObject(void* container, size_t offset, size_t count);
    void flushBarrierWork();

    // -- weak references
    GCWeakRef* getWeakRef(const void* object);
    void clearWeakRef(const void* object, bool mayShrink);

    // -- roots and hooks
    void addRoot(GCRoot* root);
    void removeRoot(GCRoot* root);
    void addHooks(GCHooks* hooks);
    void removeHooks(GCHooks* hooks);
    void addStackSegment(StackSegmentRoot* r);
    void removeStackSegment(StackSegmentRoot* r);
    StackSegmentRoot* stackSegments() const { return m_stackSegments; }

    // -- alloca
    struct AllocaMarker {
        GC* gc;
        void* top;
    };
    void* allocaPush(size_t size, AllocaMarker& marker);
    void allocaPop(void* markerTop);
    void allocaNewSegment(size_t size);
    void allocaReset();

    // -- reference counting
    void* addRCHolder(void* object);
    void removeFromRCList(void* node);

    // -- reports
    void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void dumpMemoryInfo();
    size_t getBytesInUse() const;
    void getUsageInfo(size_t& requested, size_t& allocated) const;

    // -- state (read by the allocators, barriers and tests)
    bool greedy() const { return m_greedy; }
    bool incremental() const { return m_incremental; }
    bool noCollection() const { return m_nocollect; }
    bool referenceCounting() const { return m_rcEnabled; }
    bool marking() const { return m_marking; }
    bool collecting() const { return m_collecting; }
    bool presweeping() const { return m_presweep; }
    bool destroying() const { return m_destroying; }
    uint8_t sweepEpoch() const { return m_sweepEpoch; }
    bool finalizeDone() const { return m_finalizeDone; }
    uint32_t sweeps() const { return m_sweeps; }
    bool markStackOverflow() const { return m_markStackOverflow; }
    GCHeap* heap() const { return m_heap; }
    SmallObjectAllocator* allocator(int set, int classIndex) const { return m_allocSets[set][classIndex]; }
    LargeObjectAllocator* largeAllocator() const { return m_largeAlloc; }
    GCWeakRef* emptyWeakRef() const { return m_emptyWeakRef; }
    const PointerHashMap& weakRefTable() const { return m_weakRefs; }
    void* enterScopeAddress() const { return m_enterScope; }
    void setSampler(GCSamplerHooks* s) { m_sampler = s; }
    // The script VM core that uses this collector (set by the core).
    void setCore(void* core) { m_core = core; }
    void* core() const { return m_core; }

    GCPolicy policy;
    PageMap pageMap;
    ZeroRefTable zct;
    MarkStack markStack;
    MarkStack barrierStack;

    enum AllocSet { kPointerFreeSet = 0, kPointerSet = 1, kRCSet = 2 };

private:
    friend class GCEnterScope;
    friend class ZeroRefTable;

    // Every small-object allocator, size class by size class, and within a
    // class the reference-counted, then the pointer, then the pointer-free one.
    template <class F> void forEachSmallAllocator(F f) const
    {
        for (unsigned i = 0; i < kNumSizeClasses; i++) {
            for (int set : {kRCSet, kPointerSet, kPointerFreeSet})
                f(m_allocSets[set][i]);
        }
    }
    friend void runWithRegistersOnStack(GC*, void (*)(void*), void*);

    void* allocLarge(size_t size, int flags);
    void newBitsPage();
    void sweep();
    void clearRootSentinels();
    void markRoots(bool drainAfterEach, bool stackPass);
    void recoverFromOverflow();
    void clearDeadWeakRefs();
    void markItem(void* object);
    // markItems bounded also by the bytes scanned (m_markWork).
    void markItemsWithin(size_t n, uint64_t bytes);
    void markConservativeLarge(uintptr_t p, int kind, bool allowInterior);
    void scanConservatively(uintptr_t p, uintptr_t end, bool allowInterior);
    void processSentinel();
    void scanRange(uintptr_t start, size_t size, int kind, void* object, bool allowInterior);
    void splitRange(uintptr_t start, size_t& size, int kind, void* object);
    void traceInPieces(void* object);
    void traceContinuation(void* object, size_t cursor);
    void rescanBlackObject(void* object, bool large);
    void drainWithOverflowRecovery();
    void moveBarrierWork();
    static void stackScanCallback(void* sp, void* gc);
    static void stackRescanCallback(void* sp, void* gc);
    bool stackBounds(uintptr_t sp, uintptr_t& lo, uintptr_t& top) const;
    void clearDeadStack(bool force);
    static void clearDeadStackCallback(void* sp, void* gc);
    void lockRoots();
    void unlockRoots();
    void freeAllocaSegments();
    void popAllocaSegment();

    // mode flags
    bool m_greedy;
    bool m_nocollect;
    bool m_incremental;
    bool m_rcEnabled;

    StackSegmentRoot* m_stackSegments;
    int64_t m_creationTime;
    uint64_t m_markIncrementsAtStart;
    uint32_t m_sweeps;
    int64_t m_finishStart;
    GCWeakRef* m_emptyWeakRef;

    std::atomic<uint32_t> m_enterLock;
    std::atomic<uintptr_t> m_owner;

    uint8_t* m_bitsFreeLists[kNumSizeClasses];
    uint8_t* m_bitsPageCursor; // null when no page is being carved
    uint8_t** m_bitsPages;     // every bits page, returned by the destructor
    uint32_t m_numBitsPages;
    uint32_t m_bitsPagesCapacity;

    PointerHashMap m_weakRefs;

    bool m_destroying;
    bool m_marking;
    bool m_collecting;
    bool m_presweep;
    bool m_finalizeDone;
    uint32_t m_busy;
    bool m_stackCleared;
    uintptr_t m_stackClearMark;
    void* m_enterScope;
    uint32_t m_enterCount;

    bool m_markStackOverflow;
    int m_conservativeNesting;
    int m_inlineScans; // objects one popped item may still scan at once
    // At most 61 objects of at most 1968 bytes per item (about 120 KB), well
    // within what the margin of an increment's time slice absorbs.
    static constexpr int kInlineScansPerItem = 60;
    // Bytes scanned or traced so far (wraps harmlessly): what bounds a batch
    // of the mark increment between two readings of the clock.
    uint64_t m_markWork;
    static constexpr size_t kItemsPerBatch = 100;
    static constexpr uint64_t kBytesPerBatch = 16384;
    static constexpr int64_t kSliceMarginMicros = 250;
    // Increments run after the cycle's budget is spent, before the final
    // stop (finishMarkWhenCaughtUp), and the rescans among them; both
    // bounded, so a program that outruns the marker still gets its stop.
    uint32_t m_catchUpSteps;
    uint32_t m_catchUpRescans;
    bool m_caughtUp;
    static constexpr uint32_t kMaxCatchUpSteps = 64;
    static constexpr uint32_t kMaxCatchUpRescans = 8;
    // Small objects found by a scan and waiting to be scanned in turn (at
    // most kInlineScansPerItem at a time, so the room never runs out).
    static constexpr unsigned kPendingScans = 64;
    static_assert(kInlineScansPerItem < int(kPendingScans));

    GCSamplerHooks* m_sampler;
    void* m_core;
    GCHeap* m_heap;
    SmallObjectAllocator* m_allocSets[3][kNumSizeClasses];
    SmallObjectAllocator** m_allocBySet[4]; // by kContainsPointers and kRCObject
    LargeObjectAllocator* m_largeAlloc;
    uint8_t m_sweepEpoch;
    GCBlock* m_emptiedBlocks;
    LargeBlock* m_freedLarge;
    int32_t m_quickListBudget;
    unsigned m_quickListVictim;

    std::atomic<uint32_t> m_rootLock;
    GCRoot* m_roots;
    GCHooks* m_hooks;
    void* m_rcHolderTail;

    struct AllocaSegment {
        uintptr_t start;
        uintptr_t limit;
        uintptr_t savedTop;
        AllocaSegment* next;
        StackSegmentRoot* root;
        void* memory;
    };
    AllocaSegment* m_allocaSegment;
    uintptr_t m_allocaTop;
};

// Binds a collector to the calling thread for the scope's life.
class GCEnterScope : public AbortUnwindObject {
public:
    // mode 1: give up at once when another thread is inside.
    explicit GCEnterScope(GC* gc, int mode = 0);
    ~GCEnterScope() override;
    void Unwind() override;
    bool entered() const { return m_gc != nullptr; }

private:
    friend class GC;
    GC* m_gc;
    GC* m_previous;
};

// Runs function(argument) with the collector left, so that another thread
// may enter and collect meanwhile; this thread's stack stays a root.
void runWithRegistersOnStack(GC* gc, void (*function)(void*), void* argument);

// ---- inline parts that need the collector's definition

inline void* SmallObjectAllocator::alloc(int flags)
{
    m_gc->policy.remainingMinorAllocationBudget -= int32_t(m_itemSize);
    if (m_gc->policy.remainingMinorAllocationBudget < 0)
        m_gc->allocationStep();
    void* item = m_quickList;
    if (!item)
        return allocSlow(flags);
    m_quickList = *static_cast<void**>(item);
    *static_cast<void**>(item) = nullptr;
    *GetBitsByte(item) = uint8_t(flags & (kFinalize | kExactlyTraced));
    m_quickBudgetRemaining++;
    if (m_rcobject && (flags & kZero))
        clearItem(item);
    return item;
}

template <class F> void SmallObjectAllocator::forEachItem(F f) const
{
    for (GCBlock* b = m_firstBlock; b; b = static_cast<GCBlock*>(b->next)) {
        char* p = static_cast<char*>(b->items);
        for (uint32_t i = 0; i < m_itemsPerBlock; i++, p += m_itemSize)
            f(b, p);
    }
}

inline ZeroRefTable* RCObject::zct() const { return &GetBlockHeader(this)->gc->zct; }

inline void ZeroRefTable::add(RCObject* obj)
{
    if (m_top < m_limit) {
        uint32_t index = m_count++;
        *m_top++ = obj;
        obj->enterTable(index, m_reaping);
    } else {
        addSlow(obj);
    }
}

} // namespace VXgc
