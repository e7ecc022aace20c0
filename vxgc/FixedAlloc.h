#pragma once

// Items of one fixed size from one-page blocks taken from the page heap. The
// block of any item is found by clearing the low 12 bits of its address; its
// header names the owning allocator. Empty blocks go back to the heap at once.

#include "vxgc/Forward.h"
#include "vxgc/GCSpinLock.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {

// The header at the start of every block's page (32 bytes on i386, 64 on
// x86-64); the items follow it.
struct FixedBlock {
    void* firstFree;        // freed items, threaded through their first word
    char* nextItem;         // first never-used item; null once all were used
    FixedBlock* next;       // the allocator's block list, in creation order
    FixedBlock* prev;
    uint16_t numAlloc;      // items in use
    uint16_t size;          // item size in bytes
    FixedBlock* nextFree;   // the allocator's list of blocks with free items
    FixedBlock* prevFree;
    FixedAlloc* alloc;      // the owner

    char* items() { return reinterpret_cast<char*>(this) + sizeof(FixedBlock); }
};
static_assert(sizeof(FixedBlock) == 8 * sizeof(void*), "block header: 32 bytes on i386, 64 on x86-64");

class FixedAlloc {
public:
    static constexpr size_t kBlockSize = 4096;
    static constexpr size_t kBlockHeaderSize = sizeof(FixedBlock);
    static constexpr size_t kMaxItemSize = kBlockSize - kBlockHeaderSize;

    enum { kZero = 1, kCanFail = 2 };

    // Default construction leaves the rest to init (item size, heap).
    FixedAlloc();
    FixedAlloc(size_t itemSize, GCHeap* heap, bool isFixedAllocSafe = false);
    ~FixedAlloc();
    FixedAlloc(const FixedAlloc&) = delete;
    FixedAlloc& operator=(const FixedAlloc&) = delete;

    // Item sizes are rounded up to a multiple of the pointer size (a freed
    // item holds a link); a size that leaves no room in a block aborts.
    void init(size_t itemSize, GCHeap* heap);

    // size is the caller's request (it only reaches the profiling hook).
    void* alloc(size_t size, int flags = 0);
    static void free(void* item);

    void destroy();
    bool ownsItem(const void* item) const;
    void* itemStart(const void* item) const;
    void usage(size_t& requested, size_t& allocated) const;

    // Keep some emptied blocks (one, plus one in eight of the allocator's
    // blocks) instead of giving each back at once, so that items that come
    // and go do not take and return a page every time. The size classes of
    // SizeClassMalloc use this; releaseSpareBlocks gives the kept ones back
    // (the heap asks for it when it returns memory). Call with the lock held.
    void setKeepsSpareBlocks(bool keep) { m_keepsSpareBlocks = keep; }
    void releaseSpareBlocks();
    size_t spareBlocks() const { return m_emptyBlocks; }

    size_t itemSize() const { return m_itemSize; }
    size_t itemsPerBlock() const { return m_itemsPerBlock; }
    size_t numBlocks() const { return m_numBlocks; }

    static FixedBlock* blockOf(const void* item)
    {
        return reinterpret_cast<FixedBlock*>(uintptr_t(item) & ~uintptr_t(kBlockSize - 1));
    }

protected:
    friend class SizeClassMalloc;

    // The allocation and free steps without hooks or locking.
    void* allocItem(int flags);
    void freeItem(FixedBlock* block, void* item) { freeRun(block, item, item, 1); }
    // Frees n items of one block at once, already linked from head to tail.
    void freeRun(FixedBlock* block, void* head, void* tail, uint32_t n);
    // Every item still free in the block at the head of the free-block list
    // (there must be one), which leaves that list full: the freed items as
    // a list and the never-used ones as a range. The caller threads them
    // without the lock, touching none of the block's header.
    struct BlockItems {
        void* freed;
        uint32_t numFreed;
        char* fresh;
        uint32_t numFresh;
    };
    BlockItems takeFreeBlock();
    void createChunk(bool canFail);
    void freeChunk(FixedBlock* block);
    void unlockAroundHeap();
    void relockAfterHeap();
    static void checkFreeLinks(FixedBlock* b);

    GCHeap* m_heap = nullptr;
    uint32_t m_itemsPerBlock = 0;
    uint32_t m_itemSize = 0;
    FixedBlock* m_firstBlock = nullptr;
    FixedBlock* m_lastBlock = nullptr;
    FixedBlock* m_firstFree = nullptr;
    size_t m_numBlocks = 0;
    bool m_isFixedAllocSafe;
    bool m_keepsSpareBlocks = false;
    size_t m_emptyBlocks = 0; // blocks with no item in use (new or kept)
};

// A FixedAlloc with a spin lock that its owner (SizeClassMalloc) holds around
// each allocation and free. The allocator only lets go of it while it calls
// the page heap, so no allocator lock is ever held across a heap call.
// Each instance starts on its own cache line, its lock next to the fields it
// guards, so threads working in different size classes do not contend.
class alignas(64) LockedFixedAlloc : public FixedAlloc {
public:
    LockedFixedAlloc() { m_isFixedAllocSafe = true; }
    LockedFixedAlloc(size_t itemSize, GCHeap* heap)
        : FixedAlloc(itemSize, heap, true)
    {
    }

    void lock() { m_lock.acquire(); }
    void unlock() { m_lock.release(); }
    void resetLock() { m_lock.reset(); }

private:
    GCSpinLock m_lock;
};

} // namespace VXgc
