#include "vxgc/SizeClassMalloc.h"

#include "vmpi/VMPI.h"
#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"

#include <array>
#include <mutex>
#include <pthread.h>
#include <cstring>

namespace VXgc {

SizeClassMalloc* SizeClassMalloc::s_instance = nullptr;
std::atomic<uint32_t> SizeClassMalloc::s_generation{0};

// The calling thread's cached free items, per class, threaded through their
// first words. Plain data (no constructor or destructor), so that reaching
// it is a plain thread-local access; a thread that caches anything registers
// for a flush at its exit through a key destructor.
struct ThreadCache {
    struct Bin {
        void* head;
        uint32_t count;
        // Most items kept (0: the class's starting figure). Doubles, up to
        // the class's ceiling, each time the bin runs dry after it has
        // overflowed, so that a thread that cycles through many items of a
        // class keeps them instead of passing them through the class's lock.
        uint32_t limit;
        bool overflowed;
    };
    uint32_t generation;
    bool registered;
    Bin bins[SizeClassMalloc::kNumSizeClasses];

    // The allocator this cache serves, or null when there is none.
    SizeClassMalloc* current()
    {
        SizeClassMalloc* m = SizeClassMalloc::instance();
        const uint32_t g = SizeClassMalloc::s_generation.load(std::memory_order_acquire);
        if (generation != g) {
            // Items of a heap that is gone: forget them, touch nothing.
            for (Bin& b : bins)
                b = Bin{nullptr, 0, 0, false};
            generation = g;
        }
        return m;
    }

    void registerForExit();
};

namespace {
thread_local ThreadCache t_cache;

pthread_key_t g_exitKey;
std::once_flag g_exitKeyOnce;

void flushAtThreadExit(void*)
{
    if (SizeClassMalloc* m = t_cache.current())
        m->flushThreadCache();
}
}

void ThreadCache::registerForExit()
{
    std::call_once(g_exitKeyOnce, [] { pthread_key_create(&g_exitKey, flushAtThreadExit); });
    pthread_setspecific(g_exitKey, this);
    registered = true;
}

namespace {
// Class of a request of n bytes (5 to 2032), indexed by (n + 7) / 8: every
// class above the first is a multiple of 8, so the smallest class that holds
// 8 × index bytes is the smallest that holds n.
constexpr std::array<uint8_t, 255> makeClassIndex()
{
    std::array<uint8_t, 255> table{};
    for (int i = 0; i < 255; i++) {
        int c = 0;
        while (c < SizeClassMalloc::kNumSizeClasses - 1 && SizeClassMalloc::kSizeClasses[c] < i * 8)
            c++;
        table[size_t(i)] = uint8_t(c);
    }
    return table;
}
constexpr std::array<uint8_t, 255> kClassIndex = makeClassIndex();

// Items a thread keeps per class: about 16 KB, between 8 and 1024 items.
constexpr std::array<uint16_t, SizeClassMalloc::kNumSizeClasses> makeCacheLimits()
{
    std::array<uint16_t, SizeClassMalloc::kNumSizeClasses> limits{};
    for (size_t i = 0; i < limits.size(); i++) {
        const uint32_t n = 16384u / SizeClassMalloc::kSizeClasses[i];
        limits[i] = uint16_t(n < 8 ? 8 : n > 1024 ? 1024 : n);
    }
    return limits;
}
constexpr std::array<uint16_t, SizeClassMalloc::kNumSizeClasses> kCacheLimit = makeCacheLimits();

// The ceiling a bin's limit grows to: about 256 KB, at most 1024 items,
// and at least 256 items, so that a thread that keeps a few hundred of the
// largest items live at a time (decoders, render bands) cycles them
// through its own cache rather than through the class's lock.
constexpr std::array<uint16_t, SizeClassMalloc::kNumSizeClasses> makeCacheCeilings()
{
    std::array<uint16_t, SizeClassMalloc::kNumSizeClasses> ceilings{};
    for (size_t i = 0; i < ceilings.size(); i++) {
        const uint32_t n = 262144u / SizeClassMalloc::kSizeClasses[i];
        ceilings[i] = uint16_t(n > 1024 ? 1024 : n < 256 ? 256 : n);
    }
    return ceilings;
}
constexpr std::array<uint16_t, SizeClassMalloc::kNumSizeClasses> kCacheCeiling = makeCacheCeilings();

uint32_t binLimit(const ThreadCache::Bin& bin, int c)
{
    return bin.limit ? bin.limit : kCacheLimit[size_t(c)];
}

constexpr size_t kPage = GCHeap::kBlockSize;
// Rounding anything at or above this up to pages would pass 32 bits.
constexpr uint64_t kTooLargeAlloc = 0x100000000ull - kPage;
}

int SizeClassMalloc::sizeClassIndex(size_t size)
{
    return size <= 4 ? 0 : kClassIndex[(size + 7) / 8];
}

void SizeClassMalloc::init(GCHeap* heap)
{
    m_heap = heap;
    m_largeAllocs = 0;
    m_largeLock.reset();
    for (int i = 0; i < kNumSizeClasses; i++) {
        m_allocs[i].init(kSizeClasses[i], heap);
        m_allocs[i].setKeepsSpareBlocks(true);
        m_allocs[i].resetLock();
    }
    s_instance = this;
    s_generation.fetch_add(1, std::memory_order_acq_rel);
}

void SizeClassMalloc::destroy()
{
    // Only the calling thread's cache can be given back; the caches of other
    // threads are dropped unseen when they next look (new generation).
    flushThreadCache();
    s_instance = nullptr;
    s_generation.fetch_add(1, std::memory_order_acq_rel);
    for (LockedFixedAlloc& a : m_allocs) {
        a.destroy();
        a.resetLock();
    }
    m_largeLock.reset();
    VMPIFree(m_largeSet);
    m_largeSet = nullptr;
    m_largeSetCapacity = 0;
    m_largeSetUsed = 0;
}

uint32_t SizeClassMalloc::threadCacheLimit(int sizeClass)
{
    return kCacheLimit[size_t(sizeClass)];
}

void* SizeClassMalloc::alloc(size_t size, int flags)
{
    if (size > kLargestAlloc)
        return largeAlloc(size, flags);
    const int c = sizeClassIndex(size);
    LockedFixedAlloc& a = m_allocs[c];
    ThreadCache& cache = t_cache;
    void* item;
    if (cache.current() == this && cache.bins[c].head) {
        ThreadCache::Bin& bin = cache.bins[c];
        item = bin.head;
        bin.head = *static_cast<void**>(item);
        bin.count--;
    } else {
        item = refill(c, flags);
        if (!item)
            return nullptr;
    }
    if (flags & kZero)
        memset(item, 0, a.itemSize());
    if (m_heap->hooksEnabled())
        m_heap->notifyAlloc(item, size, a.itemSize());
    return item;
}

// One item for the caller and, for the calling thread's cache, every free
// item of whole blocks that already have room, up to about half a cache: the
// lock covers one step per block, and the items are threaded into the cache
// after it is let go. A block taken whole serves this thread alone until
// items of it come back, so threads that keep many items live each work in
// blocks of their own instead of sharing them item by item.
void* SizeClassMalloc::refill(int c, int flags)
{
    LockedFixedAlloc& a = m_allocs[c];
    ThreadCache& cache = t_cache;
    const bool cached = cache.current() == this;
    if (cached && !cache.registered)
        cache.registerForExit();
    uint32_t want = 0;
    if (cached) {
        ThreadCache::Bin& bin = cache.bins[c];
        uint32_t limit = binLimit(bin, c);
        if (bin.overflowed) {
            limit = limit * 2 > kCacheCeiling[size_t(c)] ? kCacheCeiling[size_t(c)] : limit * 2;
            bin.limit = limit;
            bin.overflowed = false;
        }
        want = limit / 2u;
    }
    constexpr int kMaxBlocks = 16;
    FixedAlloc::BlockItems taken[kMaxBlocks];
    int blocks = 0;
    uint32_t count = 0;
    a.lock();
    void* item = a.allocItem(flags & kCanFail);
    if (item) {
        while (count < want && blocks < kMaxBlocks && a.m_firstFree) {
            taken[blocks] = a.takeFreeBlock();
            count += taken[blocks].numFreed + taken[blocks].numFresh;
            blocks++;
        }
    }
    a.unlock();
    if (!blocks)
        return item;
    ThreadCache::Bin& bin = cache.bins[c];
    const size_t size = a.itemSize();
    for (int i = 0; i < blocks; i++) {
        const FixedAlloc::BlockItems& t = taken[i];
        if (t.numFreed) {
            void* tail = t.freed;
            for (uint32_t j = 1; j < t.numFreed; j++)
                tail = *static_cast<void**>(tail);
            *static_cast<void**>(tail) = bin.head;
            bin.head = t.freed;
        }
        // Lowest address first out.
        for (uint32_t j = t.numFresh; j-- > 0;) {
            void* fresh = t.fresh + j * size;
            *static_cast<void**>(fresh) = bin.head;
            bin.head = fresh;
        }
    }
    bin.count += count;
    return item;
}

void SizeClassMalloc::free(void* item)
{
    if (!item)
        return;
    if ((uintptr_t(item) & (kPage - 1)) == 0) {
        largeFree(item);
        return;
    }
    FixedBlock* b = FixedAlloc::blockOf(item);
    auto* a = static_cast<LockedFixedAlloc*>(b->alloc);
    // A pointer this allocator never handed out would corrupt a class's
    // lists; its block header cannot name one of our classes.
    if (a < m_allocs || a >= m_allocs + kNumSizeClasses)
        GCHeap::abortInconsistent("free of an address the allocator does not own");
    if (m_heap->hooksEnabled()) {
        m_heap->notifyFree(item, a->itemSize());
        m_heap->profileFree(item, a->itemSize(), 237);
    }
    const int c = int(a - m_allocs);
    ThreadCache& cache = t_cache;
    if (cache.current() == this) {
        if (!cache.registered)
            cache.registerForExit();
        ThreadCache::Bin& bin = cache.bins[c];
        const uint32_t limit = binLimit(bin, c);
        if (bin.count >= limit) {
            flushBin(c, limit / 2);
            bin.overflowed = true;
        }
        *static_cast<void**>(item) = bin.head;
        bin.head = item;
        bin.count++;
        return;
    }
    a->lock();
    a->freeItem(b, item);
    a->unlock();
}

// Keeps the first (most recently freed) items of the calling thread's bin
// and gives the rest back under one lock.
void SizeClassMalloc::flushBin(int c, uint32_t keep)
{
    ThreadCache::Bin& bin = t_cache.bins[c];
    if (bin.count <= keep)
        return;
    void* rest;
    if (keep == 0) {
        rest = bin.head;
        bin.head = nullptr;
    } else {
        void* last = bin.head;
        for (uint32_t i = 1; i < keep; i++)
            last = *static_cast<void**>(last);
        rest = *static_cast<void**>(last);
        *static_cast<void**>(last) = nullptr;
    }
    bin.count = keep;
    // Runs of items of one block, found before the lock is taken, so that
    // the lock covers one splice per run rather than one step per item.
    struct Run {
        FixedBlock* block;
        void* head;
        void* tail;
        uint32_t count;
    };
    constexpr int kMaxRuns = 32;
    Run runs[kMaxRuns];
    LockedFixedAlloc& a = m_allocs[c];
    while (rest) {
        int n = 0;
        while (rest && n < kMaxRuns) {
            FixedBlock* b = FixedAlloc::blockOf(rest);
            Run& run = runs[n++];
            run = Run{b, rest, rest, 1};
            rest = *static_cast<void**>(rest);
            while (rest && FixedAlloc::blockOf(rest) == b) {
                run.tail = rest;
                run.count++;
                rest = *static_cast<void**>(rest);
            }
        }
        a.lock();
        for (int i = 0; i < n; i++)
            a.freeRun(runs[i].block, runs[i].head, runs[i].tail, runs[i].count);
        a.unlock();
    }
}

void SizeClassMalloc::flushThreadCache()
{
    if (t_cache.current() != this)
        return;
    for (int c = 0; c < kNumSizeClasses; c++)
        flushBin(c, 0);
}

void* SizeClassMalloc::largeAlloc(size_t size, int flags)
{
    if (uint64_t(size) >= kTooLargeAlloc) {
        if (flags & kCanFail)
            return nullptr;
        GCHeap::abortTooLarge();
    }
    const size_t pages = (size + kPage - 1) / kPage;
    int heapFlags = GCHeap::kExpand;
    if (flags & kZero)
        heapFlags |= GCHeap::kZero;
    if (flags & kCanFail)
        heapFlags |= GCHeap::kCanFail;
    void* item = m_heap->alloc(pages, heapFlags, 1);
    if (!item)
        return nullptr;
    if (m_heap->hooksEnabled())
        m_heap->notifyAlloc(item, size, pages * kPage);
    m_largeLock.acquire();
    const bool recorded = largeSetInsert(uintptr_t(item));
    if (recorded)
        m_largeAllocs += pages;
    m_largeLock.release();
    if (!recorded) {
        m_heap->free(item);
        if (flags & kCanFail)
            return nullptr;
        GCHeap::abortOutOfMemory();
    }
    return item;
}

void SizeClassMalloc::largeFree(void* item)
{
    const size_t pages = m_heap->sizeOf(item);
    m_largeLock.acquire();
    const bool ours = largeSetErase(uintptr_t(item));
    if (ours)
        m_largeAllocs = pages > m_largeAllocs ? 0 : m_largeAllocs - pages;
    m_largeLock.release();
    // Page-aligned but not a large block of ours (a collector's page, a
    // second free): giving it to the heap would corrupt it.
    if (!ours)
        GCHeap::abortInconsistent("free of an address the allocator does not own");
    if (m_heap->hooksEnabled()) {
        m_heap->notifyFree(item, pages * kPage);
        m_heap->profileFree(item, pages * kPage, 237);
    }
    m_heap->free(item, true);
}

size_t SizeClassMalloc::blockSize(const void* item)
{
    return m_heap->sizeOf(item) * kPage;
}

size_t SizeClassMalloc::usableSize(const void* item)
{
    if (!item)
        return 0;
    if ((uintptr_t(item) & (kPage - 1)) == 0)
        return blockSize(item);
    return FixedAlloc::blockOf(item)->size;
}

bool SizeClassMalloc::findItem(const void* item, void*& start, size_t& size)
{
    for (LockedFixedAlloc& a : m_allocs) {
        a.lock();
        const bool owns = a.ownsItem(item);
        if (owns) {
            start = a.itemStart(item);
            size = a.itemSize();
        }
        a.unlock();
        if (owns)
            return true;
    }
    // A large block of ours: the page-heap block (or large region) holding
    // the address, when its base is one we handed out.
    GCOwnedSpinLock& lock = m_heap->heapLock();
    const bool taken = lock.acquireUnlessHeld();
    char* base = nullptr;
    size_t bytes = 0;
    if (RegionRecord* region = m_heap->regionOf(item)) {
        if (region->blockId == -1) {
            if (static_cast<const char*>(item) < region->commitTop) {
                base = region->baseAddr;
                bytes = size_t(region->commitTop - region->baseAddr);
            }
        } else if (BlockRecord* b = m_heap->startBlockOf(item)) {
            if (b->inUse() && b->size) {
                base = b->baseAddr;
                bytes = size_t(b->size) * kPage;
            }
        }
    }
    if (taken)
        lock.release();
    if (!base)
        return false;
    m_largeLock.acquire();
    const bool found = largeSetContains(uintptr_t(base));
    m_largeLock.release();
    if (found) {
        start = base;
        size = bytes;
    }
    return found;
}

bool SizeClassMalloc::largeSetContains(uintptr_t page) const
{
    if (!m_largeSetCapacity)
        return false;
    const uint32_t mask = m_largeSetCapacity - 1;
    for (uint32_t i = uint32_t(page >> 12) & mask;; i = (i + 1) & mask) {
        if (m_largeSet[i] == page)
            return true;
        if (m_largeSet[i] == 0)
            return false;
    }
}

bool SizeClassMalloc::largeSetInsert(uintptr_t page)
{
    if ((m_largeSetUsed + 1) * 2 > m_largeSetCapacity) {
        // Rehash into a table at most half full of live entries.
        uint32_t live = 0;
        for (uint32_t i = 0; i < m_largeSetCapacity; i++)
            live += m_largeSet[i] > 1;
        uint32_t capacity = 64;
        while ((live + 1) * 4 > capacity)
            capacity *= 2;
        auto* slots = static_cast<uintptr_t*>(VMPIAlloc(capacity * sizeof(uintptr_t)));
        if (!slots)
            return false;
        memset(slots, 0, capacity * sizeof(uintptr_t));
        for (uint32_t i = 0; i < m_largeSetCapacity; i++) {
            if (m_largeSet[i] <= 1)
                continue;
            uint32_t j = uint32_t(m_largeSet[i] >> 12) & (capacity - 1);
            while (slots[j])
                j = (j + 1) & (capacity - 1);
            slots[j] = m_largeSet[i];
        }
        VMPIFree(m_largeSet);
        m_largeSet = slots;
        m_largeSetCapacity = capacity;
        m_largeSetUsed = live;
    }
    const uint32_t mask = m_largeSetCapacity - 1;
    uint32_t i = uint32_t(page >> 12) & mask;
    while (m_largeSet[i] > 1)
        i = (i + 1) & mask;
    if (m_largeSet[i] == 0)
        m_largeSetUsed++;
    m_largeSet[i] = page;
    return true;
}

bool SizeClassMalloc::largeSetErase(uintptr_t page)
{
    if (!m_largeSetCapacity)
        return false;
    const uint32_t mask = m_largeSetCapacity - 1;
    for (uint32_t i = uint32_t(page >> 12) & mask;; i = (i + 1) & mask) {
        if (m_largeSet[i] == page) {
            m_largeSet[i] = 1;
            return true;
        }
        if (m_largeSet[i] == 0)
            return false;
    }
}

void SizeClassMalloc::releaseSpareBlocks()
{
    for (LockedFixedAlloc& a : m_allocs) {
        a.lock();
        a.releaseSpareBlocks();
        a.unlock();
    }
}

size_t SizeClassMalloc::largePages()
{
    GCAcquireSpinlock lock(m_largeLock);
    return m_largeAllocs;
}

size_t SizeClassMalloc::totalPages()
{
    size_t pages = largePages();
    for (LockedFixedAlloc& a : m_allocs)
        pages += a.numBlocks();
    return pages;
}

void SizeClassMalloc::usage(size_t& requested, size_t& allocated)
{
    requested = 0;
    allocated = largePages() * kPage;
    for (LockedFixedAlloc& a : m_allocs) {
        size_t r = 0;
        size_t used = 0;
        a.lock();
        a.usage(r, used);
        a.unlock();
        allocated += used;
    }
}

} // namespace VXgc

// ---- The global allocation functions ------------------------------------------------

using VXgc::GCHeap;
using VXgc::SizeClassMalloc;

namespace {
// A function, so the i386 build (where size_t never passes 32 bits) sees no
// always-false comparison.
bool beyond32Bits(uint64_t n)
{
    return n > 0xFFFFFFFFull;
}
}

void* vxAlloc(size_t size, int, int flags)
{
    SizeClassMalloc* m = SizeClassMalloc::instance();
    if (!m) {
        if (flags & VXgc::kAllocCanFail)
            return nullptr;
        GCHeap::abortOutOfMemory();
    }
    return m->alloc(size, flags);
}

void* vxAllocPlain(size_t size)
{
    return vxAlloc(size, 0, 0);
}

void* vxAllocFlags(size_t size, int flags)
{
    return vxAlloc(size, 0, flags);
}

void* vxAllocOptional(size_t size, bool mayFail)
{
    return vxAlloc(size, 0, mayFail ? VXgc::kAllocCanFail : 0);
}

void* vxAllocArray(size_t count, size_t elementSize, int flags, bool primitive)
{
    // Sizes are 32-bit quantities in both word sizes; the count word must
    // hold the count too. A may-fail request of any size gets null.
    const uint64_t bytes = uint64_t(count) * uint64_t(elementSize);
    if (beyond32Bits(count) || beyond32Bits(elementSize) || bytes + (primitive ? 0 : 8) > 0xFFFFFFFFull) {
        if (flags & VXgc::kAllocCanFail)
            return nullptr;
        GCHeap::abortTooLarge();
    }
    if (primitive)
        return vxAlloc(size_t(bytes), 0, flags);
    char* block = static_cast<char*>(vxAlloc(size_t(bytes + 8), 0, flags));
    if (!block)
        return nullptr;
    *reinterpret_cast<uint32_t*>(block) = uint32_t(count);
    return block + 8;
}

void vxFree(void* p)
{
    if (!p)
        return;
    if (SizeClassMalloc* m = SizeClassMalloc::instance())
        m->free(p);
}

void* vxSystemAlloc(size_t size, bool mayFail)
{
    void* p = VMPIAlloc(size);
    if (!p && !mayFail)
        GCHeap::abortOutOfMemory();
    return p;
}
