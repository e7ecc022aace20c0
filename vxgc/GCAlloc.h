#pragma once

// Small collected objects (8 to 1968 bytes) carved from one-page blocks of a
// single item size. Items go out through a private quick list, come back
// through explicit frees, and dead items are swept block by block when the
// allocator needs the block again (lazy sweeping).

#include "vxgc/Forward.h"
#include "vxgc/GCBlockHeader.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {

// Base of the small- and large-object allocators: the page header's
// allocator word points at one, and an explicit free goes through it.
class SmallObjectAllocatorBase {
public:
    virtual ~SmallObjectAllocatorBase() {}
    virtual void free(void* item) = 0;
};

struct GCBlock : GCBlockHeader {
    GCBlock* prev;          // block order
    void* firstFree;        // the block's own free list
    GCBlock* prevList;      // free-block list or lazy-sweep list
    GCBlock* nextList;
    int16_t numFree;
    uint8_t blockFlags;     // kOnLazyList, kHadWeakRef
    uint8_t epoch;
    void* items;            // the first item

    enum : uint8_t { kOnLazyList = 1, kHadWeakRef = 2 };
};
static_assert(sizeof(void*) != 4 || sizeof(GCBlock) == 48);
static_assert(sizeof(void*) != 8 || sizeof(GCBlock) == 88);

// Division by an item size as a multiply and a shift: shift is the largest
// s >= 1 with floor(2^s / size) + 1 <= 8191, multiplier floor(2^s / size) + 1.
// firstItem: the offset in its block of the first item of that size (the
// items fill the end of the block, see SmallObjectAllocator).
struct ItemDivisor {
    uint16_t multiplier;
    uint16_t shift;
    uint16_t firstItem;
};
constexpr ItemDivisor makeItemDivisor(uint32_t size)
{
    uint32_t s = 1;
    while (((1u << (s + 1)) / size) + 1 <= 8191)
        s++;
    const uint32_t blockSpace = uint32_t(kGCPageSize - sizeof(GCBlock));
    return ItemDivisor {uint16_t((1u << s) / size + 1), uint16_t(s), uint16_t(kGCPageSize - blockSpace / size * size)};
}
// By item size / 8, so the marker need not touch the allocator.
extern const ItemDivisor kItemDivisors[kLargestSmallObject / 8 + 1];

// The item of block b that holds address p (p at or after the first item).
inline void* GetItemStart(const GCBlock* b, uintptr_t p)
{
    uintptr_t f = reinterpret_cast<uintptr_t>(b->items);
    ItemDivisor d = kItemDivisors[b->size >> 3];
    uint32_t index = uint32_t(((p - f) * d.multiplier) >> d.shift);
    return reinterpret_cast<void*>(f + uintptr_t(index) * b->size);
}

class SmallObjectAllocator : public SmallObjectAllocatorBase {
public:
    SmallObjectAllocator(GC* gc, uint32_t itemSize, bool containsPointers, bool isRC, int sizeClassIndex);
    ~SmallObjectAllocator() override;

    static constexpr uint32_t kBlockSpace = uint32_t(kGCPageSize - sizeof(GCBlock));

    inline void* alloc(int flags);
    void free(void* item) override;

    void finalize();
    void sweepBlock(GCBlock* b);
    bool lazySweepBlock(GCBlock* b);
    void finishLazySweep();
    void clearMarks();
    void coalesceQuickList();
    // linked: the block is still on this allocator's block-order list.
    void releaseBlock(GCBlock* b, bool linked = true);
    void getUsage(size_t& requested, size_t& allocated) const;
    size_t bytesInUse() const;
    // Every item of every block (for the overflow recovery).
    template <class F> void forEachItem(F f) const;

    // Item start of an address inside the block's item area.
    void* itemStart(GCBlock* b, uintptr_t p) const
    {
        uintptr_t f = reinterpret_cast<uintptr_t>(b->items);
        uint32_t index = uint32_t(((p - f) * m_multiplier) >> m_shift);
        return reinterpret_cast<void*>(f + uintptr_t(index) * m_itemSize);
    }

    uint32_t itemSize() const { return m_itemSize; }
    uint32_t itemsPerBlock() const { return m_itemsPerBlock; }
    uint32_t numBlocks() const { return m_numBlocks; }
    bool bitsInline() const { return m_bitsInline; }
    uint32_t bitsSize() const { return m_bitsSize; }
    bool containsPointers() const { return m_containsPointers; }
    bool isRC() const { return m_rcobject; }
    uint16_t multiplier() const { return m_multiplier; }
    uint16_t shift() const { return m_shift; }
    bool finalizedInThisSweep;

    // Blocks finalized whole, waiting for the end of the sweep (linked
    // through their next word).
    GCBlock* emptiedNext;

private:
    void* allocSlow(int flags);
    GCBlock* createBlock(bool mayFail);
    void takeBlockFreeList(GCBlock* b);
    void obtainBudget();
    void pushFreeList(GCBlock* b);
    void removeFreeList(GCBlock* b);
    void pushLazyList(GCBlock* b);
    void removeLazyList(GCBlock* b);
    void unlinkBlockOrder(GCBlock* b);
    void clearItem(void* item) const;
    void clearBlockMarks(GCBlock* b);
    // clearBlockMarks for a block whose every item is free or black.
    void clearFullBlockMarks(GCBlock* b);
    template <class F> void forEachBitsGroup(uint8_t* bits, F f) const;
    struct BlockCensus {
        uint32_t marked; // items marked (black)
        uint32_t live;   // items not free
        bool work;       // an unmarked item to finalize or with a weak reference
    };
    BlockCensus census(const GCBlock* b) const;

    GC* const m_gc;
    GCBlock* m_firstBlock;
    GCBlock* m_lastBlock;
    GCBlock* m_firstFree;
    GCBlock* m_firstLazy;
    void* m_quickList;
    int32_t m_quickBudgetRemaining;
    int32_t m_quickBudgetObtained;
    uint32_t m_itemSize;
    uint32_t m_itemsPerBlock;
    uint8_t m_bitsShift;
    uint32_t m_bitsSize;
    int m_sizeClassIndex;
    bool m_bitsInline;
    uint32_t m_numItems;
    uint32_t m_numBlocks;
    uint16_t m_multiplier;
    uint16_t m_shift;
    bool m_containsPointers;
    bool m_rcobject;
    // Free items of the blocks in block order (their numFree summed), kept
    // so that the bytes in use need no walk over the blocks.
    int64_t m_freeItems;
    // Which bytes of a block's bits array belong to an item: byte i of the
    // array is used when byte i % 8 of word i / 8 is 1 (bits arrays are at
    // most 512 bytes long).
    static constexpr uint32_t kMaxBitsWords = 64;
    uint64_t m_usedBits[kMaxBitsWords];
};

} // namespace VXgc
