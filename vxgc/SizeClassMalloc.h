#pragma once

// The general-purpose allocator of the whole system: 41 size classes up to
// 2032 bytes, each a locked fixed-size allocator, and whole pages from the
// page heap above that. One instance per process, embedded in the GCHeap.
// Items are aligned to 8 bytes (class 0 to the pointer size); large blocks
// are page-aligned, and only they start on a page boundary.
//
// Each thread keeps freed items of each class (a LIFO per class) and takes
// and gives them back to the class in batches under one lock, so that
// threads allocating at once do not queue on a class lock for every item. It
// takes whole blocks' free items at a time and gives runs of one block's
// items back in one step, and a class's bin grows (to about 256 KB) while
// the thread keeps cycling through more items than it holds. Cached items
// still count as in use in their blocks.

#include "vxgc/Forward.h"
#include "vxgc/FixedAlloc.h"
#include "vxgc/GCSpinLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace VXgc {

class SizeClassMalloc {
public:
    static constexpr int kNumSizeClasses = 41;
    static constexpr size_t kLargestAlloc = 2032;
    static constexpr uint16_t kSizeClasses[kNumSizeClasses] = {
        4,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112, 120, 128, 144, 160, 176, 184,
        192, 200, 208, 224, 232, 248, 264, 288, 312, 336, 368, 400, 448, 504, 576, 672, 808, 1016, 1352, 2032,
    };

    enum { kZero = 1, kCanFail = 2 };

    void init(GCHeap* heap);
    void destroy();

    void* alloc(size_t size, int flags);
    void free(void* item);
    void* largeAlloc(size_t size, int flags);
    void largeFree(void* item);

    // Pages × 4096 of a large block.
    size_t blockSize(const void* item);
    // Usable size of any block of this allocator (0 for null).
    size_t usableSize(const void* item);
    bool findItem(const void* item, void*& start, size_t& size);
    size_t totalPages();
    void usage(size_t& requested, size_t& allocated);
    size_t largePages();

    static int sizeClassIndex(size_t size);
    // Most items a thread keeps of a class at first (see the thread caches
    // below); a bin that keeps overflowing and running dry grows from it.
    static uint32_t threadCacheLimit(int sizeClass);
    // Gives the calling thread's cached items back to their classes.
    void flushThreadCache();
    // Gives the classes' kept empty blocks back to the page heap.
    void releaseSpareBlocks();
    LockedFixedAlloc& sizeClass(int i) { return m_allocs[i]; }
    static SizeClassMalloc* instance() { return s_instance; }

private:
    friend struct ThreadCache;
    void* refill(int sizeClass, int flags);
    void flushBin(int sizeClass, uint32_t keep);

    GCHeap* m_heap = nullptr;
    LockedFixedAlloc m_allocs[kNumSizeClasses];
    // Under m_largeLock: the large blocks handed out, so that a free or a
    // lookup can tell them from other page-heap blocks. Open addressing over
    // page addresses (0 empty, 1 deleted), in system memory.
    bool largeSetInsert(uintptr_t page);
    bool largeSetErase(uintptr_t page);
    bool largeSetContains(uintptr_t page) const;

    GCSpinLock m_largeLock;
    size_t m_largeAllocs = 0; // pages held by large blocks
    uintptr_t* m_largeSet = nullptr;
    uint32_t m_largeSetCapacity = 0;
    uint32_t m_largeSetUsed = 0; // live entries and deleted marks

    static SizeClassMalloc* s_instance;
    // Changes whenever an instance is made or destroyed: a thread cache of
    // another generation belongs to a heap that is gone and is dropped.
    static std::atomic<uint32_t> s_generation;
};

} // namespace VXgc
