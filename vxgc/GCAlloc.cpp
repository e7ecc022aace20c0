#include "vxgc/GCAlloc.h"

#include "vxgc/GC.h"
#include "vxgc/GCGlue.h"
#include "vxgc/IntrusiveList.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace VXgc {

namespace {
constexpr std::array<ItemDivisor, kLargestSmallObject / 8 + 1> makeDivisors()
{
    std::array<ItemDivisor, kLargestSmallObject / 8 + 1> t {};
    for (uint32_t i = 1; i < t.size(); i++)
        t[i] = makeItemDivisor(i * 8);
    return t;
}
constexpr std::array<ItemDivisor, kLargestSmallObject / 8 + 1> kDivisorTable = makeDivisors();
} // namespace

const ItemDivisor kItemDivisors[kLargestSmallObject / 8 + 1] = {
#define D(i) kDivisorTable[i]
#define D8(i) D(i), D(i + 1), D(i + 2), D(i + 3), D(i + 4), D(i + 5), D(i + 6), D(i + 7)
    D8(0), D8(8), D8(16), D8(24), D8(32), D8(40), D8(48), D8(56), D8(64), D8(72), D8(80), D8(88),
    D8(96), D8(104), D8(112), D8(120), D8(128), D8(136), D8(144), D8(152), D8(160), D8(168), D8(176),
    D8(184), D8(192), D8(200), D8(208), D8(216), D8(224), D8(232), D(240), D(241), D(242), D(243), D(244), D(245), D(246),
#undef D8
#undef D
};

SmallObjectAllocator::SmallObjectAllocator(GC* gc, uint32_t itemSize, bool containsPointers, bool isRC, int sizeClassIndex)
    : finalizedInThisSweep(false)
    , emptiedNext(nullptr)
    , m_gc(gc)
    , m_firstBlock(nullptr)
    , m_lastBlock(nullptr)
    , m_firstFree(nullptr)
    , m_firstLazy(nullptr)
    , m_quickList(nullptr)
    , m_numItems(0)
    , m_numBlocks(0)
    , m_containsPointers(containsPointers)
    , m_rcobject(isRC)
    , m_freeItems(0)
{
    m_itemSize = (itemSize + 7) & ~7u;
    m_itemsPerBlock = kBlockSpace / m_itemSize;
    uint8_t shift = 0;
    while ((2u << shift) <= m_itemSize)
        shift++;
    m_bitsShift = shift;
    // A released bits array holds the free-list link in its first word, so
    // it is never smaller than a pointer (the largest classes need only four
    // bytes of bits, less than a pointer on x86-64).
    m_bitsSize = std::max(uint32_t(kGCPageSize >> shift), uint32_t(sizeof(void*)));
    m_sizeClassIndex = sizeClassIndex;
    m_bitsInline = containsPointers && kBlockSpace - m_itemsPerBlock * m_itemSize >= m_bitsSize;
    ItemDivisor d = makeItemDivisor(m_itemSize);
    m_shift = d.shift;
    m_multiplier = d.multiplier;
    for (uint64_t& w : m_usedBits)
        w = 0;
    for (uint32_t i = 0, offset = d.firstItem; i < m_itemsPerBlock; i++, offset += m_itemSize) {
        uint32_t byte = offset >> shift;
        m_usedBits[byte / 8] |= uint64_t(1) << (byte % 8 * 8);
    }

    int32_t bytes = int32_t(m_itemsPerBlock * m_itemSize);
    m_gc->obtainQuickListBudget(bytes);
    m_quickBudgetRemaining = m_quickBudgetObtained = int32_t(m_itemsPerBlock);
}

SmallObjectAllocator::~SmallObjectAllocator()
{
    coalesceQuickList();
    while (m_firstBlock)
        releaseBlock(m_firstBlock);
}

void SmallObjectAllocator::clearItem(void* item) const { memset(item, 0, m_itemSize); }

// ---- lists (the two block lists share prevList/nextList)

static void checkLinks(GCBlock* b)
{
    if ((b->prevList && b->prevList->nextList != b) || (b->nextList && b->nextList->prevList != b))
        abort();
}

using BlockList = IntrusiveList<GCBlock, &GCBlock::prevList, &GCBlock::nextList>;
// The allocator's blocks in creation order.
using BlockOrder = IntrusiveList<GCBlock, &GCBlock::prev, &GCBlock::next>;

void SmallObjectAllocator::pushFreeList(GCBlock* b)
{
    BlockList::pushFront(m_firstFree, b);
}

void SmallObjectAllocator::removeFreeList(GCBlock* b)
{
    checkLinks(b);
    BlockList::unlink(m_firstFree, b);
}

void SmallObjectAllocator::pushLazyList(GCBlock* b)
{
    b->blockFlags |= GCBlock::kOnLazyList;
    BlockList::pushFront(m_firstLazy, b);
}

void SmallObjectAllocator::removeLazyList(GCBlock* b)
{
    checkLinks(b);
    BlockList::unlink(m_firstLazy, b);
    b->blockFlags &= uint8_t(~GCBlock::kOnLazyList);
}

static bool onFreeList(GCBlock* b, GCBlock* head)
{
    return !(b->blockFlags & GCBlock::kOnLazyList) && (b->prevList || b->nextList || head == b);
}

void SmallObjectAllocator::unlinkBlockOrder(GCBlock* b)
{
    BlockOrder::unlink(m_firstBlock, m_lastBlock, b);
    m_numBlocks--;
    m_numItems -= m_itemsPerBlock;
    m_freeItems -= b->numFree;
}

// ---- blocks

GCBlock* SmallObjectAllocator::createBlock(bool mayFail)
{
    uint8_t* bits = nullptr;
    if (!m_bitsInline)
        bits = m_gc->allocBits(m_bitsSize, m_sizeClassIndex);
    GCBlock* b = static_cast<GCBlock*>(m_gc->allocPages(1, PageMap::kSmallBlock, true, mayFail));
    if (!b) {
        if (bits)
            m_gc->freeBits(bits, m_sizeClassIndex);
        return nullptr;
    }
    m_numBlocks++;
    m_numItems += m_itemsPerBlock;
    b->gc = m_gc;
    b->alloc = static_cast<SmallObjectAllocatorBase*>(this);
    b->next = nullptr;
    b->bits = bits ? bits : reinterpret_cast<uint8_t*>(b) + sizeof(GCBlock);
    b->size = m_itemSize;
    b->bitsShift = m_bitsShift;
    b->containsPointers = m_containsPointers;
    b->rcobject = m_rcobject;
    b->blockFlags = 0;
    b->epoch = (m_gc->collecting() && finalizedInThisSweep) ? m_gc->sweepEpoch() : uint8_t(m_gc->sweepEpoch() ^ 1);
    // The items fill the end of the block (the marker finds them by size).
    b->items = reinterpret_cast<char*>(b) + kItemDivisors[m_itemSize >> 3].firstItem;

    BlockOrder::pushBack(m_firstBlock, m_lastBlock, b);
    pushFreeList(b);

    char* item = static_cast<char*>(b->items);
    for (uint32_t i = 0; i + 1 < m_itemsPerBlock; i++, item += m_itemSize)
        *reinterpret_cast<void**>(item) = item + m_itemSize;
    *reinterpret_cast<void**>(item) = nullptr;
    b->firstFree = b->items;
    b->numFree = int16_t(m_itemsPerBlock);
    m_freeItems += m_itemsPerBlock;
    memset(b->bits, kFreeBits, m_bitsSize);
    if (gcHeapProfiling(m_gc->heap())) {
        char* p = static_cast<char*>(b->items);
        for (uint32_t i = 0; i < m_itemsPerBlock; i++, p += m_itemSize)
            gcNotifyAlloc(m_gc->heap(), p, m_itemSize);
    }
    return b;
}

void SmallObjectAllocator::releaseBlock(GCBlock* b, bool linked)
{
    if (linked && (b->prevList || b->nextList || m_firstFree == b || m_firstLazy == b)) {
        if (b->blockFlags & GCBlock::kOnLazyList)
            removeLazyList(b);
        else
            removeFreeList(b);
    }
    if (linked)
        unlinkBlockOrder(b);
    if (!m_bitsInline) {
        memset(b->bits, 0, m_bitsSize);
        m_gc->freeBits(b->bits, m_sizeClassIndex);
    }
    m_gc->pageMap.clearPages(reinterpret_cast<uintptr_t>(b), 1);
    m_gc->freePages(b, 1);
}

void SmallObjectAllocator::obtainBudget()
{
    m_gc->obtainQuickListBudget(int32_t(m_itemsPerBlock * m_itemSize));
    m_quickBudgetRemaining += int32_t(m_itemsPerBlock);
    m_quickBudgetObtained += int32_t(m_itemsPerBlock);
}

void SmallObjectAllocator::takeBlockFreeList(GCBlock* b)
{
    if (m_quickBudgetRemaining < b->numFree)
        obtainBudget();
    m_quickList = b->firstFree;
    m_quickBudgetRemaining -= b->numFree;
    m_freeItems -= b->numFree;
    b->numFree = 0;
    b->firstFree = nullptr;
    removeFreeList(b);
}

void* SmallObjectAllocator::allocSlow(int flags)
{
    while (!m_firstFree) {
        GCBlock* b = m_firstLazy;
        if (!b || m_gc->collecting()) {
            if (!createBlock((flags & kCanFail) != 0))
                return nullptr;
            break;
        }
        removeLazyList(b);
        sweepBlock(b);
        if (uint32_t(b->numFree) == m_itemsPerBlock)
            releaseBlock(b);
        else if (b->numFree > 0)
            pushFreeList(b);
    }
    takeBlockFreeList(m_firstFree);
    void* item = m_quickList;
    m_quickList = *static_cast<void**>(item);
    *static_cast<void**>(item) = nullptr;
    uint8_t* bits = GetBitsByte(item);
    *bits = uint8_t(flags & (kFinalize | kExactlyTraced));
    m_quickBudgetRemaining++;
    if (m_rcobject && (flags & kZero))
        clearItem(item);
    if (m_gc->collecting() || m_gc->greedy()) {
        // The finalize step has not reached this block yet: the item must not
        // look like garbage to it.
        GCBlock* b = static_cast<GCBlock*>(GetBlockHeader(item));
        if (m_gc->collecting() && !m_gc->finalizeDone() && b->epoch != m_gc->sweepEpoch())
            *bits |= kMark;
        coalesceQuickList();
    }
    return item;
}

void SmallObjectAllocator::free(void* item)
{
    uint8_t* bits = GetBitsByte(item);
    if (m_gc->marking() && (m_gc->collecting() || (*bits & kQueued))) {
        m_gc->clearObject(item);
        return;
    }
    GCBlock* b = static_cast<GCBlock*>(GetBlockHeader(item));
    if (gcHeapProfiling(m_gc->heap())) {
        gcNotifyFree(m_gc->heap(), item, m_itemSize);
        gcProfileFree(m_gc->heap(), item, m_itemSize, 0xCA);
    }
    if (b->blockFlags == 0) {
        *bits |= kFreeBits;
        if (!m_rcobject)
            clearItem(item);
        *static_cast<void**>(item) = m_quickList;
        m_quickList = item;
        m_gc->policy.remainingMinorAllocationBudget += int32_t(m_itemSize);
        if (--m_quickBudgetRemaining <= 0)
            obtainBudget();
        return;
    }
    if (*bits & kHasWeakRefBit)
        m_gc->clearWeakRef(item, true);
    *bits |= kFreeBits;
    if (!m_rcobject)
        clearItem(item);
    if (b->blockFlags & GCBlock::kOnLazyList) {
        *static_cast<void**>(item) = b->firstFree;
        b->firstFree = item;
        b->numFree++;
        m_freeItems++;
        lazySweepBlock(b);
    } else {
        *static_cast<void**>(item) = m_quickList;
        m_quickList = item;
        if (--m_quickBudgetRemaining <= 0)
            obtainBudget();
    }
}

// ---- sweeping

void SmallObjectAllocator::sweepBlock(GCBlock* b)
{
    char* item = static_cast<char*>(b->items);
    const uint8_t shift = b->bitsShift;
    const bool profiling = gcHeapProfiling(m_gc->heap());
    for (uint32_t i = 0; i < m_itemsPerBlock; i++, item += m_itemSize) {
        uint8_t& bits = b->bits[(reinterpret_cast<uintptr_t>(item) & (kGCPageSize - 1)) >> shift];
        switch (bits & kFreeBits) {
        case kMark:
        case kQueued:
            bits &= uint8_t(~kFreeBits);
            break;
        case 0:
            if (profiling)
                gcNotifyFree(m_gc->heap(), item, m_itemSize);
            bits = kFreeBits;
            if (!m_rcobject)
                clearItem(item);
            *reinterpret_cast<void**>(item) = b->firstFree;
            b->firstFree = item;
            b->numFree++;
            m_freeItems++;
            break;
        default:
            break;
        }
    }
}

bool SmallObjectAllocator::lazySweepBlock(GCBlock* b)
{
    removeLazyList(b);
    sweepBlock(b);
    if (uint32_t(b->numFree) == m_itemsPerBlock) {
        releaseBlock(b);
        return true;
    }
    if (b->numFree > 0)
        pushFreeList(b);
    return false;
}

void SmallObjectAllocator::finishLazySweep()
{
    while (m_firstLazy)
        lazySweepBlock(m_firstLazy);
}

void SmallObjectAllocator::clearBlockMarks(GCBlock* b)
{
    uint32_t* w = reinterpret_cast<uint32_t*>(b->bits);
    for (uint32_t i = 0; i < m_bitsSize / 4; i++)
        w[i] &= 0xFCFCFCFCu;
    for (void* f = b->firstFree; f; f = *static_cast<void**>(f))
        *GetBitsByte(f) = kFreeBits;
}

void SmallObjectAllocator::clearMarks()
{
    finishLazySweep();
    for (GCBlock* b = m_firstBlock; b; b = static_cast<GCBlock*>(b->next))
        clearBlockMarks(b);
}

namespace {
// Sixteen bits bytes at once (plain vector code on either word size).
typedef uint8_t BitsLanes __attribute__((vector_size(16)));

inline uint32_t sumLanes(BitsLanes v)
{
    uint64_t w[2];
    memcpy(w, &v, 16);
    uint32_t sum = 0;
    for (uint64_t x : w) {
        x = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
        x += x >> 16;
        x += x >> 32;
        sum += uint32_t(x & 0xFFFF);
    }
    return sum;
}
} // namespace

// A block's bits array sixteen bytes at a time (arrays are a power of two
// long; the shorter ones, 4 and 8 bytes, are one short group). f(x, used)
// gets the bytes and, per byte, 1 when it belongs to an item and 0 when
// not; it may change the bytes, which are then stored back.
template <class F> inline void SmallObjectAllocator::forEachBitsGroup(uint8_t* bits, F f) const
{
    const uint8_t* usedBytes = reinterpret_cast<const uint8_t*>(m_usedBits);
    BitsLanes used;
    if (m_bitsSize < 16) {
        BitsLanes x = {};
        memcpy(&x, bits, m_bitsSize);
        memcpy(&used, usedBytes, 16);
        if (f(x, used))
            memcpy(bits, &x, m_bitsSize);
        return;
    }
    for (uint32_t i = 0; i < m_bitsSize; i += 16) {
        BitsLanes x;
        memcpy(&x, bits + i, 16);
        memcpy(&used, usedBytes + i, 16);
        if (f(x, used))
            memcpy(bits + i, &x, 16);
    }
}

SmallObjectAllocator::BlockCensus SmallObjectAllocator::census(const GCBlock* b) const
{
    // The lanes of the sums count at most kMaxBitsWords / 2 groups, so
    // never carry. A comparison gives all ones per true lane: masked by
    // used, 1.
    BitsLanes marked = {};
    BitsLanes free = {};
    BitsLanes work = {};
    forEachBitsGroup(b->bits, [&](BitsLanes& x, BitsLanes used) {
        const BitsLanes low = x & uint8_t(kFreeBits);
        marked += BitsLanes(low == uint8_t(kMark)) & used;
        free += BitsLanes(low == uint8_t(kFreeBits)) & used;
        // Garbage (mark bit clear) that is finalizable or weakly referenced.
        work |= ~x & ((x >> 2) | (x >> 3)) & used;
        return false;
    });
    uint64_t w[2];
    memcpy(w, &work, 16);
    return BlockCensus {sumLanes(marked), m_itemsPerBlock - sumLanes(free), (w[0] | w[1]) != 0};
}

void SmallObjectAllocator::clearFullBlockMarks(GCBlock* b)
{
    // Every item not free is black: clearing its mark bit is all that
    // clearBlockMarks changes in the bytes of items (free items keep their 3).
    forEachBitsGroup(b->bits, [](BitsLanes& x, BitsLanes used) {
        x &= ~(BitsLanes((x & uint8_t(kFreeBits)) == uint8_t(kMark)) & used);
        return true;
    });
}

void SmallObjectAllocator::finalize()
{
    finalizedInThisSweep = true;
    GCBlock* b = m_firstBlock;
    while (b) {
        GCBlock* nextBlock = static_cast<GCBlock*>(b->next);
        // The headers are a page apart: ask for the next one early.
        if (nextBlock)
            __builtin_prefetch(nextBlock);
        bool wasFree = onFreeList(b, m_firstFree);
        if (wasFree)
            removeFreeList(b);
        // A branch-free pass over the bits counts the items; only blocks with
        // garbage that needs a finalizer or a weak-reference clearing get a
        // second pass.
        const BlockCensus c = census(b);
        const uint32_t marked = c.marked;
        const uint32_t live = c.live;
        const bool work = c.work;
        const uint8_t shift = b->bitsShift;
        const bool profiling = gcHeapProfiling(m_gc->heap());
        if (work || (profiling && live != marked)) {
            char* item = static_cast<char*>(b->items);
            for (uint32_t i = 0; i < m_itemsPerBlock; i++, item += m_itemSize) {
                uint8_t& bits = b->bits[(reinterpret_cast<uintptr_t>(item) & (kGCPageSize - 1)) >> shift];
                uint8_t low = bits & kFreeBits;
                if (low == kFreeBits || low == kMark)
                    continue;
                if (profiling)
                    gcNotifyFree(m_gc->heap(), item, m_itemSize);
                if (bits & kFinalizableBit) {
                    bits &= uint8_t(~kFinalizableBit);
                    if (*reinterpret_cast<void**>(item))
                        reinterpret_cast<GCFinalizedObject*>(item)->~GCFinalizedObject();
                }
                if (bits & kHasWeakRefBit)
                    m_gc->clearWeakRef(item, false);
            }
        }
        if (marked == 0) {
            unlinkBlockOrder(b);
            b->epoch = m_gc->sweepEpoch();
            m_gc->addEmptiedBlock(b);
        } else if (marked == live) {
            clearFullBlockMarks(b);
            b->epoch = m_gc->sweepEpoch();
            if (wasFree)
                pushFreeList(b);
        } else {
            b->epoch = m_gc->sweepEpoch();
            pushLazyList(b);
        }
        b = nextBlock;
    }
}

void SmallObjectAllocator::coalesceQuickList()
{
    void* item = m_quickList;
    m_quickList = nullptr;
    while (item) {
        void* nextItem = *static_cast<void**>(item);
        GCBlock* b = static_cast<GCBlock*>(GetBlockHeader(item));
        if (b->numFree == 0 && !(b->blockFlags & GCBlock::kOnLazyList))
            pushFreeList(b);
        *static_cast<void**>(item) = b->firstFree;
        b->firstFree = item;
        b->numFree++;
        m_freeItems++;
        item = nextItem;
    }
    if (m_quickBudgetObtained > int32_t(m_itemsPerBlock)) {
        m_gc->relinquishQuickListBudget((m_quickBudgetObtained - int32_t(m_itemsPerBlock)) * int32_t(m_itemSize));
        m_quickBudgetObtained = int32_t(m_itemsPerBlock);
    }
    m_quickBudgetRemaining = m_quickBudgetObtained;
    for (GCBlock* b = m_firstFree; b;) {
        GCBlock* nextBlock = b->nextList;
        if (uint32_t(b->numFree) == m_itemsPerBlock)
            releaseBlock(b);
        b = nextBlock;
    }
}

size_t SmallObjectAllocator::bytesInUse() const
{
    int64_t inUse = int64_t(m_numItems) - m_freeItems;
    inUse -= int64_t(m_quickBudgetObtained - m_quickBudgetRemaining);
    return inUse > 0 ? size_t(inUse) * m_itemSize : 0;
}

void SmallObjectAllocator::getUsage(size_t& requested, size_t& allocated) const
{
    requested = 0;
    allocated = bytesInUse();
}

} // namespace VXgc
