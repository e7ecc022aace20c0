#include "vxgc/GC.h"

#include "vxgc/GCGlue.h"
#include "vxgc/GCHooks.h"
#include "vxgc/GCLog.h"
#include "vxgc/GCMember.h"
#include "vxgc/GCRoot.h"
#include "vxgc/GCWeakRef.h"
#include "vxgc/IntrusiveList.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace VXgc {

const uint16_t GC::kSizeClasses[kNumSizeClasses] = {
    8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120, 128, 144, 160, 168, 176,
    184, 192, 200, 216, 224, 240, 256, 280, 296, 328, 352, 392, 432, 488, 560, 656, 784, 984, 1312, 1968,
};

namespace {
constexpr std::array<uint8_t, 246> makeSizeClassIndex()
{
    constexpr uint16_t sizes[kNumSizeClasses] = {
        8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120, 128, 144, 160, 168, 176,
        184, 192, 200, 216, 224, 240, 256, 280, 296, 328, 352, 392, 432, 488, 560, 656, 784, 984, 1312, 1968,
    };
    std::array<uint8_t, 246> t {};
    unsigned c = 0;
    for (unsigned i = 0; i < 246; i++) {
        // Entry i serves requests of 8i+1 to 8i+8 bytes.
        while (sizes[c] < (i + 1) * 8)
            c++;
        t[i] = uint8_t(c);
    }
    return t;
}
constexpr std::array<uint8_t, 246> kIndexTable = makeSizeClassIndex();

class RCHolderNode : public GCTraceableObject {
public:
    bool gcTrace(GC* gc, size_t) override
    {
        gc->markExactPointer(object);
        gc->markExactPointer(next);
        gc->markExactPointer(prev);
        return false;
    }
    void* object;
    RCHolderNode* next;
    RCHolderNode* prev;
};
} // namespace

const uint8_t GC::kSizeClassIndex[246] = {
#define E(i) kIndexTable[i]
#define E8(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7)
    E8(0), E8(8), E8(16), E8(24), E8(32), E8(40), E8(48), E8(56), E8(64), E8(72), E8(80), E8(88),
    E8(96), E8(104), E8(112), E8(120), E8(128), E8(136), E8(144), E8(152), E8(160), E8(168), E8(176),
    E8(184), E8(192), E8(200), E8(208), E8(216), E8(224), E8(232), E(240), E(241), E(242), E(243), E(244), E(245),
#undef E8
#undef E
};

GC::GC(GCHeap* heap, int mode, const GCConfig* config)
    : policy(this, gcHeapPolicyParams(heap), config, mode == kIncremental, mode == kGreedy)
{
    m_greedy = mode == kGreedy;
    m_nocollect = mode == kNoCollection;
    m_incremental = mode == kIncremental;
    m_rcEnabled = m_nocollect ? false : (config ? config->referenceCounting : true);
    m_stackSegments = nullptr;

    m_creationTime = gcMicroseconds();
    m_markIncrementsAtStart = 0;
    m_sweeps = 0;
    m_finishStart = 0;
    m_emptyWeakRef = nullptr;
    m_enterLock = 0;
    m_owner = 0;

    m_weakRefs.slots = nullptr;
    m_weakRefs.capacity = 16;
    m_weakRefs.entries = 0;
    m_weakRefs.deleted = 0;
    PointerHashMap::Rehash(&m_weakRefs, false);

    m_destroying = m_marking = m_collecting = m_presweep = m_finalizeDone = false;
    m_busy = 0;
    m_stackCleared = true;
    m_stackClearMark = 0;
    m_enterScope = nullptr;
    m_enterCount = 0;

    markStack.init(heap);
    barrierStack.init(heap);
    m_markStackOverflow = false;
    m_conservativeNesting = 20;
    m_catchUpSteps = m_catchUpRescans = 0;
    m_caughtUp = false;
    m_inlineScans = kInlineScansPerItem;
    m_markWork = 0;
    m_sampler = nullptr;
    m_core = nullptr;

    pageMap.init(heap);
    m_heap = heap;
    m_sweepEpoch = 1;
    m_emptiedBlocks = nullptr;
    m_freedLarge = nullptr;
    m_quickListVictim = 0;
    m_rootLock = 0;
    m_roots = nullptr;
    m_hooks = nullptr;
    m_quickListBudget = 0x1E0000;

    zct.init(this);
    m_rcHolderTail = nullptr;
    m_allocaSegment = nullptr;
    m_allocaTop = 0;

    for (unsigned i = 0; i < kNumSizeClasses; i++) {
        void* m;
        m = gcGeneralAlloc(sizeof(SmallObjectAllocator), false);
        m_allocSets[kPointerSet][i] = new (m) SmallObjectAllocator(this, kSizeClasses[i], true, false, int(i));
        m = gcGeneralAlloc(sizeof(SmallObjectAllocator), false);
        m_allocSets[kRCSet][i] = new (m) SmallObjectAllocator(this, kSizeClasses[i], true, true, int(i));
        m = gcGeneralAlloc(sizeof(SmallObjectAllocator), false);
        m_allocSets[kPointerFreeSet][i] = new (m) SmallObjectAllocator(this, kSizeClasses[i], false, false, int(i));
    }
    m_largeAlloc = new (gcGeneralAlloc(sizeof(LargeObjectAllocator), false)) LargeObjectAllocator(this);
    m_allocBySet[0] = m_allocSets[kPointerFreeSet];
    m_allocBySet[1] = m_allocSets[kPointerSet];
    m_allocBySet[2] = m_allocSets[kRCSet];
    m_allocBySet[3] = m_allocSets[kRCSet];

    for (auto& l : m_bitsFreeLists)
        l = nullptr;
    m_bitsPages = nullptr;
    m_numBitsPages = m_bitsPagesCapacity = 0;
    m_bitsPageCursor = nullptr;
    newBitsPage();

    allocaNewSegment(1000);

    {
        GCEnterScope scope(this);
        void* mem = alloc(sizeof(GCWeakRef), kFinalize);
        m_emptyWeakRef = ::new (mem) GCWeakRef(nullptr);
        markStack.filler = reinterpret_cast<MarkStack::Item>(m_emptyWeakRef);
        barrierStack.filler = markStack.filler;
        gcHeapAddCollector(heap, this);
    }
}

GC::~GC()
{
    freeAllocaSegments();
    if (m_enterScope) {
        GCEnterScope* scope = static_cast<GCEnterScope*>(m_enterScope);
        gcUnregisterScope(scope);
        if (gcCurrentCollector() == this)
            gcSetCurrentCollector(scope->m_previous);
        m_enterCount = 0;
        m_enterScope = nullptr;
        m_owner = 0;
        m_enterLock = 0;
        scope->m_gc = nullptr;
        scope->m_previous = nullptr;
    }
    gcHeapRemoveCollector(m_heap, this);
    m_destroying = true;
    {
        GCEnterScope scope(this);
        sweepAll();
    }
    for (unsigned i = 0; i < kNumSizeClasses; i++) {
        for (int set : {kPointerSet, kRCSet, kPointerFreeSet}) {
            m_allocSets[set][i]->~SmallObjectAllocator();
            gcGeneralFree(m_allocSets[set][i]);
            m_allocSets[set][i] = nullptr;
        }
    }
    m_largeAlloc->~LargeObjectAllocator();
    gcGeneralFree(m_largeAlloc);
    m_largeAlloc = nullptr;

    for (uint32_t i = 0; i < m_numBitsPages; i++)
        freePages(m_bitsPages[i], 1);
    gcGeneralFree(m_bitsPages);
    m_bitsPages = nullptr;
    m_numBitsPages = 0;
    for (auto& l : m_bitsFreeLists)
        l = nullptr;
    pageMap.destroy();

    lockRoots();
    while (m_roots) {
        GCRoot* r = m_roots;
        if (r->markStackSentinel)
            r->markStackSentinel = nullptr;
        r->size &= 3;
        r->object = nullptr;
        m_roots = r->next;
        r->next = r->prev = nullptr;
        r->gc = nullptr;
    }
    unlockRoots();
    while (m_hooks) {
        GCHooks* h = m_hooks;
        m_hooks = h->next;
        h->gc = nullptr;
        h->next = h->previous = nullptr;
    }
    zct.destroy();
    m_enterLock = 0;
    markStack.destroy();
    barrierStack.destroy();
    m_weakRefs.destroy();
}

// ---- pages and bits

void* GC::allocPages(size_t pages, PageMap::Kind kind, bool zero, bool mayFail)
{
    int flags = kPagesGrow | (zero ? kPagesZero : 0) | (mayFail ? kPagesCanFail : 0);
    void* p = gcHeapAllocPages(m_heap, pages, flags);
    if (!p)
        return nullptr;
    policy.addPages(uint32_t(pages));
    if (kind != PageMap::kNone)
        pageMap.setPages(reinterpret_cast<uintptr_t>(p), pages, kind);
    return p;
}

void GC::freePages(void* p, size_t pages)
{
    if (pages == 0)
        pages = gcHeapBlockPages(m_heap, p);
    policy.removePages(uint32_t(pages));
    gcHeapFreePages(m_heap, p);
}

void GC::newBitsPage()
{
    if (m_numBitsPages == m_bitsPagesCapacity) {
        uint32_t cap = m_bitsPagesCapacity ? m_bitsPagesCapacity * 2 : 16;
        uint8_t** a = static_cast<uint8_t**>(gcGeneralAlloc(cap * sizeof(uint8_t*), false));
        if (m_bitsPages) {
            memcpy(a, m_bitsPages, m_numBitsPages * sizeof(uint8_t*));
            gcGeneralFree(m_bitsPages);
        }
        m_bitsPages = a;
        m_bitsPagesCapacity = cap;
    }
    m_bitsPageCursor = static_cast<uint8_t*>(allocPages(1, PageMap::kNone, true, false));
    m_bitsPages[m_numBitsPages++] = m_bitsPageCursor;
}

uint8_t* GC::allocBits(uint32_t size, int classIndex)
{
    for (;;) {
        if (uint8_t* b = m_bitsFreeLists[classIndex]) {
            m_bitsFreeLists[classIndex] = *reinterpret_cast<uint8_t**>(b);
            *reinterpret_cast<uint8_t**>(b) = nullptr;
            return b;
        }
        if (!m_bitsPageCursor)
            newBitsPage();
        uint32_t rest = uint32_t(kGCPageSize - (reinterpret_cast<uintptr_t>(m_bitsPageCursor) & (kGCPageSize - 1)));
        if (rest >= size) {
            uint8_t* b = m_bitsPageCursor;
            m_bitsPageCursor = rest == size ? nullptr : b + size;
            return b;
        }
        // Hand the tail to the first class whose arrays fit in it.
        if (rest >= sizeof(void*)) {
            for (unsigned i = 0; i < kNumSizeClasses; i++) {
                SmallObjectAllocator* a = m_allocSets[kPointerFreeSet][i];
                uint32_t bitsSize = a->bitsSize();
                if (bitsSize <= rest) {
                    freeBits(m_bitsPageCursor, int(i));
                    break;
                }
            }
        }
        m_bitsPageCursor = nullptr;
    }
}

void GC::freeBits(uint8_t* bits, int classIndex)
{
    *reinterpret_cast<uint8_t**>(bits) = m_bitsFreeLists[classIndex];
    m_bitsFreeLists[classIndex] = bits;
}

void GC::obtainQuickListBudget(int32_t bytes)
{
    // Each allocator keeps at most one block's worth after coalescing, far
    // below the shared budget, so this ends within one round.
    for (unsigned n = 0; bytes >= m_quickListBudget && n < 3 * kNumSizeClasses; n++) {
        unsigned v = m_quickListVictim;
        static const int kVictimSet[3] = {kPointerSet, kRCSet, kPointerFreeSet};
        m_allocSets[kVictimSet[v % 3]][v / 3]->coalesceQuickList();
        m_quickListVictim = (v + 1) % (3 * kNumSizeClasses);
    }
    m_quickListBudget -= bytes;
}

void GC::coalesceAllQuickLists()
{
    forEachSmallAllocator([](SmallObjectAllocator* a) { a->coalesceQuickList(); });
}

void GC::addEmptiedBlock(GCBlock* b)
{
    b->next = m_emptiedBlocks;
    m_emptiedBlocks = b;
}

void GC::addFreedLarge(LargeBlock* b)
{
    b->next = m_freedLarge;
    m_freedLarge = b;
}

// ---- allocation

void* GC::allocExtra(size_t size, size_t extra, int flags)
{
    if (size + extra < size) {
        if (flags & kCanFail)
            return nullptr;
        gcAbortTooLarge();
    }
    return alloc(size + extra, flags);
}

void* GC::allocLarge(size_t size, int flags)
{
    if (size == 0)
        return alloc(1, flags);
    if (size > size_t(0xFFFFFFF8u)) {
        if (flags & kCanFail)
            return nullptr;
        gcAbortTooLarge();
    }
    size = (size + 7) & ~size_t(7);
    return m_largeAlloc->alloc(size, flags);
}

void GC::clearObject(void* object)
{
    uint8_t* bits = GetBitsByte(object);
    size_t size = GetBlockHeader(object)->size;
    if (*bits & (kFinalizableBit | kExactlyTracedBit))
        memset(static_cast<char*>(object) + sizeof(void*), 0, size - sizeof(void*));
    else
        memset(static_cast<char*>(object) + 1, 0, size - 1);
    *bits &= uint8_t(~kFinalizableBit);
    if (*bits & kHasWeakRefBit)
        clearWeakRef(object, true);
}

// ---- entering

bool GC::isOwnedByCaller() const { return m_enterCount > 0 && m_owner.load() == gcThreadId(); }

bool GC::enter(GCEnterScope* scope, bool allowIdleWork, bool tryOnly)
{
    uintptr_t me = gcThreadId();
    if (m_enterLock.exchange(1, std::memory_order_acquire) == 1) {
        if (m_owner.load(std::memory_order_relaxed) != me) {
            if (tryOnly)
                return false;
            while (m_enterLock.exchange(1, std::memory_order_acquire) == 1)
                __builtin_ia32_pause();
        }
    }
    gcSetCurrentCollector(this);
    if (m_enterCount++ != 0)
        return true;
    gcRegisterScope(scope);
    m_enterScope = scope;
    m_owner.store(me, std::memory_order_relaxed);
    if (allowIdleWork)
        idlePoint();
    return true;
}

int GC::leave(bool allowIdleWork, GC* previousGC)
{
    if (m_enterCount == 1) {
        if (allowIdleWork)
            idlePoint();
        if (m_enterScope)
            gcUnregisterScope(static_cast<GCEnterScope*>(m_enterScope));
    }
    gcSetCurrentCollector(previousGC);
    if (m_enterCount == 0)
        return 0;
    if (--m_enterCount == 0) {
        m_enterScope = nullptr;
        m_stackClearMark = 0;
        m_owner.store(0, std::memory_order_relaxed);
        m_enterLock.store(0, std::memory_order_release);
    }
    return int(m_enterCount);
}

GCEnterScope::GCEnterScope(GC* gc, int mode)
    : m_gc(nullptr)
    , m_previous(nullptr)
{
    GC* current = gcCurrentCollector();
    if (gc && gc != current) {
        if (gc->enter(this, true, mode == 1)) {
            m_gc = gc;
            m_previous = current;
        }
    }
}

GCEnterScope::~GCEnterScope()
{
    if (m_gc)
        m_gc->leave(true, m_previous);
}

void GCEnterScope::Unwind()
{
    if (m_gc) {
        GC* gc = m_gc;
        gc->resetAfterAbort();
        m_gc = nullptr;
    }
}

namespace {
struct RunWithRegistersArgs {
    GC* gc;
    void (*function)(void*);
    void* argument;
};
} // namespace

static void runWithRegistersCallback(void* sp, void* arg);

void runWithRegistersOnStack(GC* gc, void (*function)(void*), void* argument)
{
    RunWithRegistersArgs args {gc, function, argument};
    gcRunWithRegistersSaved(runWithRegistersCallback, &args);
}

static void runWithRegistersCallback(void* sp, void* arg)
{
    RunWithRegistersArgs* a = static_cast<RunWithRegistersArgs*>(arg);
    GC* gc = a->gc;
    void* top = gc->enterScopeAddress() ? gc->enterScopeAddress() : gcThreadStackTop();
    uintptr_t lo = reinterpret_cast<uintptr_t>(sp);
    uintptr_t hi = reinterpret_cast<uintptr_t>(top);
    StackSegmentRoot root(gc, sp, hi > lo ? hi - lo : 0);
    GCEnterScope* scope = static_cast<GCEnterScope*>(gc->enterScopeAddress());
    uint32_t count = 0;
    // Leave completely (nested entries included), keeping the collector as
    // this thread's current one.
    GC* current = gcCurrentCollector();
    while (gc->isOwnedByCaller()) {
        gc->leave(false, current);
        count++;
    }
    a->function(a->argument);
    for (uint32_t i = 0; i < count; i++)
        gc->enter(scope, false, false);
}

void* GC::findObjectStart(const void* ptr) const
{
    uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    if (!pageMap.inRange(p))
        return nullptr;
    switch (pageMap.kind(p)) {
    case PageMap::kLargeContinuation: {
        uintptr_t page = p & kGCPageMask;
        while (pageMap.kind(page) == PageMap::kLargeContinuation)
            page -= kGCPageSize;
        return reinterpret_cast<void*>(page + kLargeHeaderSize);
    }
    case PageMap::kLargeFirst: {
        uintptr_t start = (p & kGCPageMask) + kLargeHeaderSize;
        return p >= start ? reinterpret_cast<void*>(start) : nullptr;
    }
    case PageMap::kSmallBlock: {
        GCBlock* b = static_cast<GCBlock*>(GetBlockHeader(ptr));
        if (p < reinterpret_cast<uintptr_t>(b->items))
            return nullptr;
        return GetItemStart(b, p);
    }
    default:
        return nullptr;
    }
}

void GC::memoryStatusChange(MemoryStatus, MemoryStatus newStatus)
{
    if (newStatus != kFreeMemoryIfPossible)
        return;
    if (isOwnedByCaller()) {
        collect(true, true);
    } else {
        GCEnterScope scope(this, 1);
        if (scope.entered())
            collect(false, true);
    }
}

void GC::addExternalMemory(size_t bytes)
{
    policy.addExternal(bytes);
    int64_t b = int64_t(policy.remainingMinorAllocationBudget) - int64_t(bytes);
    policy.remainingMinorAllocationBudget = b < INT32_MIN ? INT32_MIN : int32_t(b);
    if (policy.remainingMinorAllocationBudget < 0)
        allocationStep();
}

void GC::removeExternalMemory(size_t bytes)
{
    policy.removeExternal(bytes);
    int64_t b = int64_t(policy.remainingMinorAllocationBudget) + int64_t(bytes);
    policy.remainingMinorAllocationBudget = b > INT32_MAX ? INT32_MAX : int32_t(b);
}

// ---- weak references

GCWeakRef* GC::getWeakRef(const void* object)
{
    uintptr_t key = reinterpret_cast<uintptr_t>(object);
    if (PointerHashMap::Slot* s = m_weakRefs.find(key)) {
        if (s->value)
            return reinterpret_cast<GCWeakRef*>(s->value);
    }
    GCWeakRef* ref = ::new (alloc(sizeof(GCWeakRef), kFinalize)) GCWeakRef(object);
    // Insert (the allocation above may have changed the table).
    for (;;) {
        uint32_t mask = m_weakRefs.capacity - 1;
        uint32_t i = PointerHashMap::home(key, m_weakRefs.capacity);
        PointerHashMap::Slot* firstDeleted = nullptr;
        PointerHashMap::Slot* target = nullptr;
        for (uint32_t n = 1;; n++) {
            PointerHashMap::Slot* s = &m_weakRefs.slots[i];
            if (s->key == key) {
                target = s;
                break;
            }
            if (s->key == PointerHashMap::kDeleted && !firstDeleted)
                firstDeleted = s;
            if (s->key == PointerHashMap::kEmpty || n > m_weakRefs.capacity)
                break;
            i = (i + n) & mask;
        }
        if (!target && firstDeleted) {
            target = firstDeleted;
            m_weakRefs.deleted--;
        } else if (!target) {
            if (4 * uint64_t(m_weakRefs.entries) >= 3 * uint64_t(m_weakRefs.capacity)) {
                PointerHashMap::Rehash(&m_weakRefs, false);
                continue;
            }
            target = &m_weakRefs.slots[i];
            m_weakRefs.entries++;
        }
        target->key = key;
        target->value = reinterpret_cast<uintptr_t>(ref);
        break;
    }
    *GetBitsByte(object) |= kHasWeakRefBit;
    if (!IsLargeObject(object))
        static_cast<GCBlock*>(GetBlockHeader(object))->blockFlags |= GCBlock::kHadWeakRef;
    return ref;
}

void GC::clearWeakRef(const void* object, bool mayShrink)
{
    uintptr_t key = reinterpret_cast<uintptr_t>(object);
    PointerHashMap::Slot* s = m_weakRefs.find(key);
    if (!s)
        return;
    GCWeakRef* ref = reinterpret_cast<GCWeakRef*>(s->value);
    s->key = PointerHashMap::kDeleted;
    s->value = 0;
    m_weakRefs.deleted++;
    if (mayShrink && uint64_t(m_weakRefs.entries - m_weakRefs.deleted) * 5 < m_weakRefs.capacity)
        PointerHashMap::Rehash(&m_weakRefs, true);
    if (ref) {
        ref->m_obj = nullptr;
        *GetBitsByte(object) &= uint8_t(~kHasWeakRefBit);
    }
}

void GC::clearDeadWeakRefs()
{
    for (uint32_t i = 0; i < m_weakRefs.capacity && m_weakRefs.slots; i++) {
        PointerHashMap::Slot& s = m_weakRefs.slots[i];
        if (s.key == PointerHashMap::kEmpty || s.key == PointerHashMap::kDeleted || !s.value)
            continue;
        if (!isMarked(reinterpret_cast<void*>(s.key)))
            clearWeakRef(reinterpret_cast<void*>(s.key), false);
    }
    if (uint64_t(m_weakRefs.entries - m_weakRefs.deleted) * 5 < m_weakRefs.capacity)
        PointerHashMap::Rehash(&m_weakRefs, true);
}

// ---- roots and hooks

void GC::lockRoots()
{
    while (m_rootLock.exchange(1, std::memory_order_acquire) == 1)
        __builtin_ia32_pause();
}

void GC::unlockRoots() { m_rootLock.store(0, std::memory_order_release); }

using RootList = IntrusiveList<GCRoot, &GCRoot::prev, &GCRoot::next>;

void GC::addRoot(GCRoot* root)
{
    lockRoots();
    RootList::pushFront(m_roots, root);
    unlockRoots();
}

void GC::removeRoot(GCRoot* root)
{
    lockRoots();
    RootList::unlink(m_roots, root);
    unlockRoots();
}

void GC::clearRootSentinels()
{
    lockRoots();
    for (GCRoot* r = m_roots; r; r = r->next)
        r->markStackSentinel = nullptr;
    unlockRoots();
}

using HooksList = IntrusiveList<GCHooks, &GCHooks::previous, &GCHooks::next>;
using StackSegmentList = IntrusiveList<StackSegmentRoot, &StackSegmentRoot::previousSegment, &StackSegmentRoot::nextSegment>;

void GC::addHooks(GCHooks* hooks)
{
    hooks->gc = this;
    HooksList::pushFront(m_hooks, hooks);
}

void GC::removeHooks(GCHooks* hooks)
{
    HooksList::unlink(m_hooks, hooks);
    hooks->gc = nullptr;
}

void GC::addStackSegment(StackSegmentRoot* r)
{
    StackSegmentList::pushFront(m_stackSegments, r);
}

void GC::removeStackSegment(StackSegmentRoot* r)
{
    StackSegmentList::unlink(m_stackSegments, r);
}

// ---- alloca

void GC::allocaNewSegment(size_t size)
{
    void* memory = gcGeneralAlloc(size + 8, true);
    AllocaSegment* seg = static_cast<AllocaSegment*>(gcGeneralAlloc(sizeof(AllocaSegment), true));
    seg->start = reinterpret_cast<uintptr_t>(memory) + 8;
    seg->limit = seg->start + size;
    seg->memory = memory;
    seg->root = new (gcGeneralAlloc(sizeof(StackSegmentRoot), false))
        StackSegmentRoot(this, reinterpret_cast<void*>(seg->start), size);
    *static_cast<void**>(memory) = seg->root;
    if (m_allocaSegment)
        m_allocaSegment->savedTop = m_allocaTop;
    seg->savedTop = seg->start;
    seg->next = m_allocaSegment;
    m_allocaSegment = seg;
    m_allocaTop = seg->start;
}

void* GC::allocaPush(size_t size, AllocaMarker& marker)
{
    marker.gc = this;
    marker.top = reinterpret_cast<void*>(m_allocaTop);
    if (size >= 0xFFFFFFF9u)
        gcAbortTooLarge();
    size = (size + 7) & ~size_t(7);
    if (m_allocaTop + size > m_allocaSegment->limit)
        allocaNewSegment(size > 1000 ? size : 1000);
    void* p = reinterpret_cast<void*>(m_allocaTop);
    m_allocaTop += size;
    return p;
}

void GC::popAllocaSegment()
{
    AllocaSegment* seg = m_allocaSegment;
    m_allocaSegment = seg->next;
    seg->root->~StackSegmentRoot();
    gcGeneralFree(seg->root);
    gcGeneralFree(seg->memory);
    gcGeneralFree(seg);
}

void GC::allocaPop(void* markerTop)
{
    uintptr_t m = reinterpret_cast<uintptr_t>(markerTop);
    while (m_allocaSegment->next && !(m >= m_allocaSegment->start && m <= m_allocaSegment->limit)) {
        popAllocaSegment();
        m_allocaTop = m_allocaSegment->savedTop;
    }
    m_allocaTop = m;
}

void GC::freeAllocaSegments()
{
    while (m_allocaSegment)
        popAllocaSegment();
    m_allocaTop = 0;
}

void GC::allocaReset()
{
    freeAllocaSegments();
    allocaNewSegment(1000);
}

// ---- counted holders

void* GC::addRCHolder(void* object)
{
    RCHolderNode* node = ::new (alloc(sizeof(RCHolderNode), kZero | kContainsPointers | kExactlyTraced)) RCHolderNode();
    node->object = object;
    if (object && GetBlockHeader(object)->rcobject)
        rcRetain(object);
    RCHolderNode* tail = static_cast<RCHolderNode*>(m_rcHolderTail);
    if (tail)
        writeBarrier(&tail->next, node);
    writeBarrier(&node->prev, tail);
    m_rcHolderTail = node;
    return node;
}

void GC::removeFromRCList(void* n)
{
    RCHolderNode* node = static_cast<RCHolderNode*>(n);
    if (!node || !node->object)
        return;
    if (GetBlockHeader(node->object)->rcobject)
        rcRelease(node->object);
    if (node->next)
        writeBarrier(&node->next->prev, node->prev);
    else
        m_rcHolderTail = node->prev;
    if (node->prev)
        writeBarrier(&node->prev->next, node->next);
    writeBarrier(&node->next, nullptr);
    writeBarrier(&node->prev, nullptr);
    node->object = nullptr;
}

// ---- reports

void GC::log(const char* format, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    gcPlatformLog(buf);
    if (!m_destroying && gcTryBeginReport(m_heap)) {
        gcHeapLogMemoryReport(m_heap);
        gcEndReport(m_heap);
    }
}

size_t GC::getBytesInUse() const
{
    size_t total = m_largeAlloc->usage();
    forEachSmallAllocator([&total](SmallObjectAllocator* a) { total += a->bytesInUse(); });
    return total;
}

void GC::getUsageInfo(size_t& requested, size_t& allocated) const
{
    requested = 0;
    allocated = getBytesInUse();
}

void GC::dumpMemoryInfo()
{
    size_t inUse = getBytesInUse();
    double pageBytes = double(policy.pagesInUse()) * 4096.0;
    gcLogSizeLine("[mem] \tmanaged overhead ", size_t(pageBytes) > inUse ? size_t(pageBytes) - inUse : 0, size_t(pageBytes));
    uint64_t ms = policy.totalMarkMicros() / 1000;
    uint64_t marked = policy.totalBytesMarked();
    if (ms && marked)
        gcLog("[mem] \tmark rate %u mb/s\n", unsigned(marked / (ms * 1024)));
    gcLog("[mem] \tmark increments %d\n", int(policy.incrementCount()));
    gcLog("[mem] \tsweeps %d \n", int(m_sweeps));
    static const char* const kSetNames[3] = {"opaque", "gc", "rc"};
    size_t overhead = 0;
    for (unsigned i = 0; i < kNumSizeClasses; i++) {
        for (int set = 0; set < 3; set++) {
            SmallObjectAllocator* a = m_allocSets[set][i];
            size_t used = a->bytesInUse();
            size_t total = size_t(a->itemSize()) * a->itemsPerBlock() * a->numBlocks();
            overhead += total > used ? total - used : 0;
            if (used && gcHeapVerbose(m_heap)) {
                unsigned eff = total ? unsigned(used * 100 / total) : 100;
                gcLog("[mem] gc[%d] %s allocator:   %d%% efficiency %d bytes (%d kb) in use out of %d bytes (%d kb)\n",
                    int(a->itemSize()), kSetNames[set], int(eff), int(used), int(used / 1024), int(total),
                    int(total / 1024));
            }
        }
    }
    gcLog("Overhead %u bytes (%u kb)\n", unsigned(overhead), unsigned(overhead / 1024));
}

// ---- collected-object bases

void* GCObject::operator new(size_t size, GC* gc, int flags) noexcept { return gc->alloc(size, flags); }
void GCObject::operator delete(void* p) { GC::freeObject(p); }
void* GCFinalizedObject::operator new(size_t size, GC* gc, int flags) noexcept
{
    return gc->alloc(size, flags | kFinalize);
}
void GCFinalizedObject::operator delete(void* p) { GC::freeObject(p); }

} // namespace VXgc
