#pragma once

// The page heap: the process-wide source of memory for everything that does
// not come straight from the system allocator. It deals in pages of 4096
// bytes and hands out runs of pages ("blocks"). Address space is reserved in
// regions and committed as the heap grows; every page of the ordinary regions
// has a record in one block table; free blocks sit in 30 size-ordered free
// lists; requests of 256 pages or more get a region of their own.
//
// One spin lock guards all heap state. The thread that is sending memory-
// status notifications (and the thread that holds the lock) may re-enter.

#include "vxgc/Forward.h"
#include "vxgc/GCHeapConfig.h"
#include "vxgc/GCSpinLock.h"
#include "vxgc/SizeClassMalloc.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {

// 0 is never a status: it is the heap's request to free memory.
enum MemoryStatus {
    kFreeMemoryIfPossible = 0,
    kMemNormal = 1,
    kMemSoftLimit = 2,
    kMemAbort = 3,
};

// Anything that hears of memory-status changes and of the heap's requests to
// free memory (called with (0, 0)). Every collector is one.
class MemoryStatusListener {
public:
    virtual ~MemoryStatusListener();
    virtual void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) = 0;
};

// Where the heap-profiling hooks deliver: the sampler of the collector that is
// active on the calling thread. The collector supplies it (see
// GCCollectorHooks); nothing here depends on the sampler itself.
class GCSamplerSink {
public:
    virtual ~GCSamplerSink();
    virtual bool isSampling() const = 0;
    virtual void recordAllocation(const void* item, size_t size) = 0;
    virtual void recordDeallocation(const void* item, size_t size) = 0;
};

// What the heap asks of a collector, installed once by the collector's code
// (GCHeap::setCollectorHooks). Any member may be null; the heap then treats
// collectors as opaque (no per-collector report, no sampler).
struct GCCollectorHooks {
    void (*dumpMemoryInfo)(GC* gc);
    void (*getUsageInfo)(GC* gc, size_t& requestedBytes, size_t& allocatedBytes);
    size_t (*pagesInUse)(GC* gc);
    GCSamplerSink* (*samplerOf)(GC* gc);
};

// One record per page of every ordinary region, plus one sentinel ending each
// contiguous run. Only the first record of a block describes it.
struct BlockRecord {
    char* baseAddr;        // null in records that do not start a block
    uint32_t size;         // pages; 0 inside a block and in sentinels
    uint32_t sizePrevious; // pages of the block before it in its run; 0 for the first
    BlockRecord* prev;     // free-list links; prev is null exactly while in use
    BlockRecord* next;
    bool committed;
    bool dirty; // the pages may hold non-zero data

    bool inUse() const { return prev == nullptr; }
    BlockRecord* after() { return this + size; }
    BlockRecord* before() { return this - sizePrevious; }
};
// The block table's size arithmetic uses sizeof; these are the two layouts.
static_assert(sizeof(BlockRecord) == (sizeof(void*) == 4 ? 24 : 40), "block record layout");

struct RegionRecord {
    RegionRecord* prev; // the region list runs from the newest
    char* baseAddr;
    char* reserveTop;
    char* commitTop;
    intptr_t blockId; // first record in the block table; -1 for a large allocation
};

// An array of pointers that tolerates removal while it is being walked: a
// removal leaves a hole, squeezed out once no walk is running.
class GCHeapPtrList {
public:
    void add(void* item); // aborts out of memory when the array cannot grow
    void remove(void* item);
    uint32_t length() const { return m_length; }
    void* at(uint32_t i) const { return i < m_length ? m_items[i] : nullptr; }
    uint32_t liveCount() const;
    void beginIteration() { m_iterations++; }
    void endIteration();
    uint32_t cursor() const { return m_cursor; }
    void setCursor(uint32_t c) { m_cursor = c; }
    void destroy();

private:
    void squeeze();

    uint32_t m_length = 0; // one past the last occupied slot
    uint32_t m_capacity = 0;
    void** m_items = nullptr;
    uint32_t m_iterations = 0;
    bool m_holes = false;
    uint32_t m_cursor = 0;
};

class GCHeap {
public:
    static constexpr size_t kBlockSize = 4096;
    static constexpr uint32_t kNumFreeLists = 30;
    static constexpr uint32_t kMinHeapIncrement = 32;
    static constexpr uint32_t kDefaultReserve = 512;
    static constexpr uint32_t kLargeAllocThreshold = 256;
    // Largest request in pages: its byte size stays below 2^32 in both builds.
    static constexpr uint32_t kMaxAllocPages = 0xFFFFF;

    // Flags of alloc.
    enum {
        kExpand = 1,           // the heap may grow to satisfy the request
        kZero = 2,             // the block must read as zeros
        kProfile = 4,          // accepted, no effect
        kCanFail = 8,          // null instead of the abort; also fail beyond the limits
        kNoStatusHandling = 16 // no listener calls and no memory return during the call
    };

    // ---- Lifecycle (one heap per process) ----
    static void init(const GCHeapConfig& config);
    // The least hard limit a heap of this configuration can start under (its
    // first expansion); a lower one is raised to it, with a warning.
    static uint32_t minimumHardLimitPages(const GCHeapConfig& config);
    // Destroys the heap at shut-down; answers the bytes still allocated from
    // SizeClassMalloc (the leak figure). 0 when there is no heap.
    static size_t destroy();
    static GCHeap* GetGCHeap() { return s_instance; }

    static void initEntryLock();
    static void clearEntryLock();
    static void acquireEntryLock();
    static void releaseEntryLock();
    // No heap, or the heap has aborted and the calling thread is not inside
    // an active entry frame (or its frame runs a nested loop).
    static bool isEntryBlocked();

    // ---- The abort (final for the process) ----
    [[noreturn]] static void abortOutOfMemory();
    [[noreturn]] static void abortTooLarge();
    [[noreturn]] static void abortInconsistent(const char* what);

    // ---- Pages ----
    void* alloc(size_t pages, int flags = kExpand, size_t alignment = 1);
    void free(void* item, bool statusHandling = true);
    size_t sizeOf(const void* item);
    intptr_t safeSizeOf(const void* item);
    bool containsAddress(const void* item);
    BlockRecord* blockOf(const void* item);
    // The block record of item in region r (null outside its committed part).
    BlockRecord* blockIn(RegionRecord* r, const void* item);
    RegionRecord* regionOf(const void* item);
    BlockRecord* startBlockOf(const void* item);
    bool regionsAdjoin(const void* a, const void* b);
    void decommit();

    // ---- Collectors and listeners ----
    void addGC(GC* gc);
    void removeGC(GC* gc);
    void addStatusListener(MemoryStatusListener* listener);
    void removeStatusListener(MemoryStatusListener* listener);
    static void setCollectorHooks(const GCCollectorHooks* hooks) { s_collectorHooks = hooks; }
    static const GCCollectorHooks* collectorHooks() { return s_collectorHooks; }

    // ---- Sizes (pages unless stated) ----
    size_t totalHeapSize(); // bytes; raises the recorded maximum
    size_t getTotalHeapSize() const { return m_blocksLen + m_largePages - m_numDecommitted; }
    size_t getFreeHeapSize() const { return getTotalHeapSize() - m_numAlloc; }
    size_t getUsedHeapSize() const { return m_numAlloc; }
    size_t getLargePages() const { return m_largePages; }
    size_t getDecommittedPages() const { return m_numDecommitted; }
    size_t getMaxTotalHeapSize() const { return m_maxTotalHeapSize; }
    size_t externalPages() const { return m_externalPressure / kBlockSize; }
    size_t codePages() const { return m_codePagesFromHeap; }
    // Pages the heap uses for itself: the block table and the region records.
    size_t overheadPages() const { return m_numTablePages + m_numRegionBlocks; }

    // ---- Configuration, limits, status ----
    GCHeapConfig& config() { return m_config; }
    MemoryStatus status() const { return m_status; }
    bool hardLimitExceeded(size_t additionalPages = 0) const;
    bool softLimitExceeded(size_t additionalPages = 0) const;
    void addExternalBytes(size_t bytes);
    void subtractExternalBytes(size_t bytes);
    void addCodePages(size_t pages, bool fromHeap);
    void subtractCodePages(size_t pages, bool fromHeap);
    void sendFreeMemorySignal(size_t pages);
    // Other subsystems keep an aborted heap alive past its last entry frame.
    void addKeepAlive();
    void releaseKeepAlive();

    // ---- Reports (through gcLog) ----
    void logMemoryReport();
    void logHeapLayout();
    static void logSizeLine(const char* label, size_t bytes, size_t baseBytes);
    // The process-wide mark that a memory report is being written, tested and
    // set under the log lock: false when one is already running.
    bool beginLogReport();
    void endLogReport();

    // ---- Heap-profiling hooks ----
    bool hooksEnabled() const { return m_hooksEnabled.load(std::memory_order_relaxed); }
    void enableHooks() { m_hooksEnabled.store(true, std::memory_order_relaxed); }
    void notifyAlloc(const void* item, size_t requestedSize, size_t allocatedSize);
    void notifyFree(const void* item, size_t size);
    void profileFree(const void* item, size_t size, int poison);

    SizeClassMalloc* sizeClassMalloc() { return &m_sizeClassMalloc; }
    // Thread-local key of the entry frames.
    unsigned entryFrameKey() const { return m_entryFrameKey; }
    bool entryFrameKeyCreated() const { return m_entryFrameKeyCreated; }
    bool heapLockHeldByCaller() const { return m_lock.heldByCaller(); }
    GCOwnedSpinLock& heapLock() { return m_lock; }

private:
    friend class GCEntryFrame;
    friend class GCHeapLockScope;

    explicit GCHeap(const GCHeapConfig& config);
    size_t destroyInstance(); // the destructor's work; answers the leak figure
    [[noreturn]] void abortInternal();

    // Locking: the notification thread and the holder may re-enter.
    bool lockHeap();
    void unlockHeap(bool taken);

    // Page heap internals (all under the heap lock).
    void* allocLocked(size_t pages, int& flags, size_t alignment);
    void* allocStep(size_t pages, int& flags, size_t alignment);
    void freeLocked(void* item);
    // The region of item, trying the one of the previous free first: a
    // sweep frees blocks that lie next to each other. Under the heap lock.
    RegionRecord* regionOfFreed(const void* item);
    BlockRecord* allocBlock(size_t pages, int& flags, size_t alignment);
    BlockRecord* commitRun(BlockRecord* candidate, size_t pages, size_t alignment);
    BlockRecord* prepareBlock(BlockRecord* block, size_t pages, size_t alignment, int& flags);
    void commitBlock(BlockRecord* block);
    BlockRecord* split(BlockRecord* block, uint32_t n);
    void addToFreeList(BlockRecord* block, bool makeDirty);
    void insertInFreeList(BlockRecord* block, BlockRecord* list);
    static void removeFromList(BlockRecord* block);
    BlockRecord* freeListFor(size_t pages);
    // Expansion: a driver and its phases (GCHeap.cpp).
    struct NewPages {
        char* pages = nullptr;       // the first of the pages added
        bool contiguous = false;     // they follow the last block directly
        char* regionBase = nullptr;  // a new reservation, if any
        size_t regionReserved = 0;   // its size and committed part, in pages
        size_t regionCommitted = 0;
        size_t pagesFromPrevious = 0; // pages committed in the previous region
    };
    bool expandHeap(size_t askPages);
    size_t expansionSize(size_t askPages, bool* moveTable) const;
    bool obtainPages(size_t size, NewPages& got);
    bool commitFromReservedRegions(size_t size, NewPages& got);
    size_t installNewBlocks(size_t size, bool moveTable, const NewPages& got);
    BlockRecord* lastBlockBeforeSentinel() const;
    void* largeAlloc(size_t pages, size_t alignment);
    bool ensureRegionRecord();
    RegionRecord* newRegion(char* base, char* reserveTop, char* commitTop, intptr_t blockId);
    void freeRegionRecord(RegionRecord* region);
    void releaseRegion(RegionRecord* region); // unlink, release memory, recycle record
    void removeRegionRecords(RegionRecord* region);
    void decommitLocked();
    RegionRecord* newestBlockRegion() const;
    bool regionRecordAvailable() const { return m_freeRegion || m_nextRegion; }
    static size_t alignmentGap(const BlockRecord* block, size_t alignment);
    size_t tablePagesFor(size_t records) const;

    // Limits and status (GCHeapReports.cpp).
    void checkLimits();
    void checkForStatusReturnToNormal();
    void notifyStatusChange(MemoryStatus to);
    void sendFreeMemorySignalLocked(size_t pages);
    bool notificationsRunning() const { return m_notificationThread != 0; }
    // Runs edit under the heap lock with the calling thread marked as the
    // notification thread, so that growing a list's array may re-enter the
    // heap.
    template <class Edit> void editListsLocked(Edit&& edit);
    GCEntryFrame* currentFrame() const;

    // Field order follows the heap's description; see GCHeap.cpp.
    size_t m_systemPageSize;
    RegionRecord* m_lastRegion = nullptr;
    RegionRecord* m_lastFreedRegion = nullptr; // see regionOfFreed; cleared when released
    SizeClassMalloc m_sizeClassMalloc;
    RegionRecord* m_freeRegion = nullptr;
    RegionRecord* m_nextRegion = nullptr;
    BlockRecord* m_blocks = nullptr;
    size_t m_blocksLen = 0;
    size_t m_numDecommitted = 0;
    size_t m_numRegionBlocks = 0;
    BlockRecord m_freelists[kNumFreeLists];
    size_t m_numAlloc = 0;
    size_t m_codePagesFromHeap = 0;
    size_t m_codePagesElsewhere = 0;
    size_t m_externalPressure = 0; // bytes
    GCOwnedSpinLock m_lock;
    uintptr_t m_notificationThread = 0;
    GCHeapConfig m_config;
    GCHeapPtrList m_gcManagers;
    GCHeapPtrList m_statusListeners;
    bool m_entryFrameKeyCreated = false;
    unsigned m_entryFrameKey = 0;
    MemoryStatus m_status = kMemNormal;
    MemoryStatus m_statusBeforeAbort = kMemNormal;
    uint32_t m_enterCount = 0;
    uint32_t m_keepAlive = 0;
    bool m_statusHandling = true;
    GCSpinLock m_logLock;
    bool m_logReportRunning = false;
    size_t m_maxTotalHeapSize = 0; // bytes
    size_t m_largePages = 0;
    std::atomic<bool> m_hooksEnabled{false};
    bool m_abortNotificationSent = false;
    size_t m_numTablePages = 0;
    bool m_firstExpansionDone = false;

    static GCHeap* s_instance;
    static GCHeap* s_constructing;
    static const GCCollectorHooks* s_collectorHooks;
};

} // namespace VXgc
