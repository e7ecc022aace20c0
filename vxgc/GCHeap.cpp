#include "vxgc/GCHeap.h"

#include "vmpi/VMPI.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCLog.h"
#include "vxgc/VXAlloc.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace VXgc {

GCHeap* GCHeap::s_instance = nullptr;
GCHeap* GCHeap::s_constructing = nullptr;
const GCCollectorHooks* GCHeap::s_collectorHooks = nullptr;

namespace {
alignas(GCHeap) unsigned char g_heapStorage[sizeof(GCHeap)];

constexpr size_t kPage = GCHeap::kBlockSize;

size_t roundUpTo(size_t n, size_t granule)
{
    return (n + granule - 1) / granule * granule;
}

// The free block that follows keep joins it; its record becomes empty.
void absorbNext(BlockRecord* keep, BlockRecord* gone)
{
    keep->size += gone->size;
    gone->baseAddr = nullptr;
    gone->size = 0;
    gone->sizePrevious = 0;
}

// When the block table moves or closes a gap, every free-list link in it and
// in the list heads must follow; records in use (prev null) hold no links.
template <size_t N, class Translate>
void relinkFreeLists(BlockRecord* blocks, size_t len, BlockRecord (&lists)[N], Translate translate)
{
    for (size_t i = 0; i < len; i++) {
        if (blocks[i].prev) {
            translate(blocks[i].prev);
            translate(blocks[i].next);
        }
    }
    for (BlockRecord& list : lists) {
        translate(list.prev);
        translate(list.next);
    }
}
}

MemoryStatusListener::~MemoryStatusListener() = default;
GCSamplerSink::~GCSamplerSink() = default;

// ---- Locking -----------------------------------------------------------------

// The thread that sends notifications runs listeners with the lock released;
// when it comes back into the heap from inside a list operation (which holds
// the lock on its behalf) it must get through, as must the holder itself.
bool GCHeap::lockHeap()
{
    return m_lock.acquireUnlessHeld();
}

void GCHeap::unlockHeap(bool taken)
{
    if (taken)
        m_lock.release();
}

class GCHeapLockScope {
public:
    explicit GCHeapLockScope(GCHeap* heap)
        : m_heap(heap)
        , m_taken(heap->lockHeap())
    {
    }
    ~GCHeapLockScope() { m_heap->unlockHeap(m_taken); }
    GCHeapLockScope(const GCHeapLockScope&) = delete;
    GCHeapLockScope& operator=(const GCHeapLockScope&) = delete;

private:
    GCHeap* m_heap;
    bool m_taken;
};

// ---- Construction and destruction -----------------------------------------------

void GCHeap::init(const GCHeapConfig& config)
{
    if (s_instance)
        return;
    new (g_heapStorage) GCHeap(config);
}

GCHeap::GCHeap(const GCHeapConfig& config)
    : m_systemPageSize(systemPageSize())
    , m_config(config)
{
    for (BlockRecord& list : m_freelists) {
        list.baseAddr = nullptr;
        list.size = 0;
        list.sizePrevious = 0;
        list.prev = &list;
        list.next = &list;
        list.committed = true;
        list.dirty = true;
    }
    m_entryFrameKeyCreated = VMPITlsCreate(&m_entryFrameKey);
    if (m_entryFrameKeyCreated)
        VMPITlsSetValue(m_entryFrameKey, nullptr);
    s_instance = nullptr;
    s_constructing = this;

    // A hard limit below the first expansion would end the process right
    // here; it is raised to that size instead.
    const uint32_t minimum = minimumHardLimitPages(m_config);
    if (m_config.hardLimitPages < minimum) {
        gcLog("warning: heap limit of %u pages is below the heap's minimum; using %u pages\n",
              unsigned(m_config.hardLimitPages), unsigned(minimum));
        m_config.hardLimitPages = minimum;
    }

    {
        GCHeapLockScope lock(this);
        if (!expandHeap(m_config.initialPages ? m_config.initialPages : 1))
            abortOutOfMemory();
        m_maxTotalHeapSize = getTotalHeapSize() * kPage;
    }
    m_sizeClassMalloc.init(this);
    s_constructing = nullptr;
    s_instance = this;
}

uint32_t GCHeap::minimumHardLimitPages(const GCHeapConfig& config)
{
    const uint64_t pages = roundUpTo(config.initialPages ? config.initialPages : 1, kMinHeapIncrement);
    return pages > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(pages);
}

size_t GCHeap::destroy()
{
    acquireEntryLock();
    size_t leaked = 0;
    if (GCHeap* heap = s_instance)
        leaked = heap->destroyInstance();
    releaseEntryLock();
    return leaked;
}

size_t GCHeap::destroyInstance()
{
    m_gcManagers.destroy();
    m_statusListeners.destroy();
    // What is still allocated now is the leak figure (this thread's cached
    // free items are not).
    size_t requested = 0;
    size_t leaked = 0;
    m_sizeClassMalloc.flushThreadCache();
    m_sizeClassMalloc.usage(requested, leaked);
    m_sizeClassMalloc.destroy();

    if (m_status != kMemAbort && m_numAlloc != m_numRegionBlocks + m_numTablePages && m_config.verbose) {
        for (size_t i = 0; i < m_blocksLen; i++) {
            BlockRecord* b = &m_blocks[i];
            if (b->size && b->inUse() && b->baseAddr != reinterpret_cast<char*>(m_blocks))
                gcLog("Block 0x%x not freed\n", unsigned(uintptr_t(b->baseAddr)));
        }
    }

    // Release every region. The block table and the region records live in
    // the regions themselves, so walk a copy of the list first.
    RegionRecord* region = m_lastRegion;
    while (region) {
        RegionRecord* prev = region->prev;
        char* base = region->baseAddr;
        size_t bytes = size_t(region->reserveTop - base);
        if (region->blockId == -1 || m_config.useReservedRegions)
            VMPIReleaseRegion(base, bytes);
        else
            VMPIFreePageAligned(base);
        region = prev;
    }
    m_lastRegion = nullptr;
    m_blocks = nullptr;

    s_instance = nullptr;
    while (m_lock.isHeld() && !m_lock.heldByCaller())
        spinPause();
    m_lock.reset();
    while (m_logLock.isHeld())
        spinPause();
    m_logLock.reset();
    if (m_entryFrameKeyCreated) {
        if (auto* frame = static_cast<GCEntryFrame*>(VMPITlsGetValue(m_entryFrameKey)))
            frame->m_heap = nullptr;
        VMPITlsSetValue(m_entryFrameKey, nullptr);
        VMPITlsDelete(m_entryFrameKey);
        m_entryFrameKeyCreated = false;
    }
    this->~GCHeap();
    return leaked;
}

// ---- Sizes of the block table ------------------------------------------------------

size_t GCHeap::tablePagesFor(size_t records) const
{
    return (records * sizeof(BlockRecord) + kPage - 1) / kPage;
}

size_t GCHeap::alignmentGap(const BlockRecord* block, size_t alignment)
{
    if (alignment <= 1)
        return 0;
    uintptr_t page = uintptr_t(block->baseAddr) / kPage;
    uintptr_t rem = page % alignment;
    return rem ? alignment - rem : 0;
}

// ---- Allocation ---------------------------------------------------------------------

void* GCHeap::alloc(size_t pages, int flags, size_t alignment)
{
    if (pages == 0)
        pages = 1;
    if (alignment == 0)
        alignment = 1;
    if (pages > kMaxAllocPages || alignment > kMaxAllocPages) {
        if (flags & kCanFail)
            return nullptr;
        abortTooLarge();
    }

    void* item;
    bool zero;
    {
        const bool taken = lockHeap();
        const bool savedStatusHandling = m_statusHandling;
        if (flags & kNoStatusHandling)
            m_statusHandling = false;

        item = allocStep(pages, flags, alignment);
        if (!item) {
            sendFreeMemorySignalLocked(pages);
            item = allocStep(pages, flags, alignment);
        }
        if (!item) {
            if (!(flags & kCanFail)) {
                m_statusHandling = savedStatusHandling;
                abortOutOfMemory();
            }
            m_statusHandling = savedStatusHandling;
            unlockHeap(taken);
            return nullptr;
        }
        m_numAlloc += pages;
        if (m_statusHandling)
            checkLimits();
        m_statusHandling = savedStatusHandling;
        zero = (flags & kZero) != 0;
        unlockHeap(taken);
    }

    if (zero)
        memset(item, 0, pages * kPage);

    if (flags & kCanFail) {
        if (m_status == kMemSoftLimit || softLimitExceeded() || hardLimitExceeded()) {
            free(item);
            return nullptr;
        }
    }
    return item;
}

void* GCHeap::allocStep(size_t pages, int& flags, size_t alignment)
{
    if (BlockRecord* block = allocBlock(pages, flags, alignment))
        return block->baseAddr;
    if (!(flags & kExpand))
        return nullptr;
    if (hardLimitExceeded(pages) || softLimitExceeded(pages)) {
        sendFreeMemorySignalLocked(pages);
        if (hardLimitExceeded(pages))
            return nullptr;
    }
    if (pages >= kLargeAllocThreshold && m_config.useReservedRegions) {
        void* item = largeAlloc(pages, alignment);
        // Fresh pages read as zero on this platform.
        if (item && !VMPICommittedPagesHoldOldData())
            flags &= ~kZero;
        return item;
    }
    // Room for the alignment gap too, so that the aligned block fits.
    if (!expandHeap(pages + (alignment > 1 ? alignment - 1 : 0)))
        return nullptr;
    BlockRecord* block = allocBlock(pages, flags, alignment);
    return block ? block->baseAddr : nullptr;
}

BlockRecord* GCHeap::freeListFor(size_t pages)
{
    size_t index;
    if (pages <= 16)
        index = pages - 1;
    else if (pages < 128)
        index = (pages - 16) / 8 + 15;
    else
        index = kNumFreeLists - 1;
    return &m_freelists[index];
}

BlockRecord* GCHeap::allocBlock(size_t pages, int& flags, size_t alignment)
{
    BlockRecord* candidate = nullptr;
    for (BlockRecord* list = freeListFor(pages); list < m_freelists + kNumFreeLists; list++) {
        for (BlockRecord* b = list->next; b != list; b = b->next) {
            if (b->committed) {
                if (b->size >= pages + alignmentGap(b, alignment)) {
                    removeFromList(b);
                    return prepareBlock(b, pages, alignment, flags);
                }
                continue;
            }
            if (candidate || !m_config.useReservedRegions)
                continue;
            // An uncommitted block: is there a run of free neighbours around
            // it, committed or not, that is large enough?
            BlockRecord* first = b;
            size_t run = b->size;
            while (first->sizePrevious) {
                BlockRecord* pred = first->before();
                if (pred->inUse())
                    break;
                first = pred;
                run += pred->size;
            }
            size_t needed = pages + alignmentGap(first, alignment);
            for (BlockRecord* succ = b->after(); run < needed && succ->size && !succ->inUse(); succ = succ->after())
                run += succ->size;
            if (run >= needed)
                candidate = first;
        }
    }
    if (!candidate)
        return nullptr;
    BlockRecord* block = commitRun(candidate, pages, alignment);
    return prepareBlock(block, pages, alignment, flags);
}

BlockRecord* GCHeap::commitRun(BlockRecord* block, size_t pages, size_t alignment)
{
    removeFromList(block);
    const size_t size = pages + alignmentGap(block, alignment);

    if (block->size >= size) {
        if (!block->committed) {
            if (block->size > size && block->size > kMinHeapIncrement) {
                BlockRecord* rest = split(block, uint32_t(size));
                addToFreeList(rest, false);
            }
            commitBlock(block);
        }
        return block;
    }

    bool dirty = block->dirty;
    size_t uncommittedPages = 0;
    if (!m_config.lenientCommit) {
        if (!block->committed)
            commitBlock(block);
    } else if (!block->committed) {
        uncommittedPages += block->size;
    }
    while (block->size < size) {
        BlockRecord* succ = block->after();
        removeFromList(succ);
        if (succ->committed) {
            dirty = dirty || succ->dirty;
        } else {
            const size_t want = size - block->size;
            if (block->size + succ->size > size && block->size + succ->size > kMinHeapIncrement && succ->size > want) {
                BlockRecord* rest = split(succ, uint32_t(want));
                addToFreeList(rest, false);
            }
            if (!m_config.lenientCommit)
                commitBlock(succ);
            else
                uncommittedPages += succ->size;
            dirty = dirty || succ->dirty;
        }
        absorbNext(block, succ);
    }
    block->after()->sizePrevious = block->size;
    if (m_config.lenientCommit) {
        if (!VMPICommitPages(block->baseAddr, block->size * kPage))
            abortOutOfMemory();
        if (m_config.verbose) {
            gcLog("recommitted %d pages\n", int(block->size));
            logHeapLayout();
        }
        m_numDecommitted -= uncommittedPages;
        block->committed = true;
    }
    block->dirty = dirty;
    return block;
}

void GCHeap::commitBlock(BlockRecord* block)
{
    // The pages are reserved address space of our own; failing to back them
    // means the system is out of memory.
    if (!VMPICommitPages(block->baseAddr, block->size * kPage))
        abortOutOfMemory();
    if (m_config.verbose) {
        gcLog("recommitted %d pages\n", int(block->size));
        logHeapLayout();
    }
    m_numDecommitted -= block->size;
    block->committed = true;
    block->dirty = VMPICommittedPagesHoldOldData();
}

BlockRecord* GCHeap::prepareBlock(BlockRecord* block, size_t pages, size_t alignment, int& flags)
{
    const size_t gap = alignmentGap(block, alignment);
    if (gap) {
        BlockRecord* rest = split(block, uint32_t(gap));
        addToFreeList(block, false);
        block = rest;
    }
    if (block->size > pages) {
        BlockRecord* rest = split(block, uint32_t(pages));
        addToFreeList(rest, false);
    }
    if (!block->dirty)
        flags &= ~kZero;
    return block;
}

BlockRecord* GCHeap::split(BlockRecord* block, uint32_t n)
{
    BlockRecord* rest = block + n;
    rest->baseAddr = block->baseAddr + kPage * n;
    rest->size = block->size - n;
    rest->sizePrevious = n;
    rest->committed = block->committed;
    rest->dirty = block->dirty;
    rest->prev = nullptr;
    rest->next = nullptr;
    block->size = n;
    rest->after()->sizePrevious = rest->size;
    return rest;
}

void GCHeap::removeFromList(BlockRecord* block)
{
    block->prev->next = block->next;
    block->next->prev = block->prev;
    block->prev = nullptr;
    block->next = nullptr;
}

void GCHeap::insertInFreeList(BlockRecord* block, BlockRecord* pointToInsert)
{
    // Insert before pointToInsert.
    block->next = pointToInsert;
    block->prev = pointToInsert->prev;
    block->prev->next = block;
    pointToInsert->prev = block;
}

void GCHeap::addToFreeList(BlockRecord* block, bool makeDirty)
{
    if (block->committed) {
        if (block->sizePrevious) {
            BlockRecord* pred = block->before();
            if (!pred->inUse() && pred->committed) {
                removeFromList(pred);
                pred->dirty = pred->dirty || block->dirty;
                absorbNext(pred, block);
                block = pred;
            }
        }
        BlockRecord* succ = block->after();
        if (succ->size && !succ->inUse() && succ->committed) {
            removeFromList(succ);
            block->dirty = block->dirty || succ->dirty;
            absorbNext(block, succ);
        }
    }
    block->after()->sizePrevious = block->size;
    block->dirty = block->dirty || makeDirty;

    BlockRecord* list = freeListFor(block->size);
    BlockRecord* point = list;
    if (block->size >= 16) {
        for (BlockRecord* b = list->next; b != list; b = b->next) {
            if (b->size >= block->size) {
                point = b;
                break;
            }
        }
    }
    insertInFreeList(block, point);
}

// ---- Freeing ---------------------------------------------------------------------

void GCHeap::free(void* item, bool statusHandling)
{
    if (!item)
        return;
    GCHeapLockScope lock(this);
    const bool saved = m_statusHandling;
    m_statusHandling = saved && statusHandling;
    freeLocked(item);
    m_statusHandling = saved;
}

RegionRecord* GCHeap::regionOfFreed(const void* item)
{
    const char* p = static_cast<const char*>(item);
    RegionRecord* r = m_lastFreedRegion;
    if (!r || p < r->baseAddr || p >= r->reserveTop)
        r = m_lastFreedRegion = regionOf(item);
    return r;
}

void GCHeap::freeLocked(void* item)
{
    RegionRecord* region = regionOfFreed(item);
    if (!region)
        return;
    if (region->blockId == -1) {
        const size_t pages = size_t(region->commitTop - static_cast<char*>(item)) / kPage;
        m_numAlloc -= pages;
        m_largePages -= pages;
        if (m_config.verbose)
            gcLog("unreserved region 0x%p - 0x%p (commitTop: %p)\n", region->baseAddr, region->reserveTop,
                  region->commitTop);
        releaseRegion(region);
        if (m_config.verbose)
            logHeapLayout();
        return;
    }
    BlockRecord* block = blockIn(region, item);
    if (!block || block->baseAddr != item || !block->inUse() || !block->size)
        return;
    m_numAlloc -= block->size;
    addToFreeList(block, true);
}

// ---- Address lookups -------------------------------------------------------------

RegionRecord* GCHeap::regionOf(const void* item)
{
    const char* p = static_cast<const char*>(item);
    for (RegionRecord* r = m_lastRegion; r; r = r->prev) {
        if (p >= r->baseAddr && p < r->reserveTop)
            return r;
    }
    return nullptr;
}

BlockRecord* GCHeap::blockOf(const void* item)
{
    return blockIn(regionOf(item), item);
}

BlockRecord* GCHeap::blockIn(RegionRecord* r, const void* item)
{
    if (!r || r->blockId == -1 || static_cast<const char*>(item) >= r->commitTop)
        return nullptr;
    size_t index = size_t(r->blockId) + size_t(static_cast<const char*>(item) - r->baseAddr) / kPage;
    return index < m_blocksLen ? &m_blocks[index] : nullptr;
}

BlockRecord* GCHeap::startBlockOf(const void* item)
{
    BlockRecord* b = blockOf(item);
    if (!b)
        return nullptr;
    while (b > m_blocks && b->size == 0)
        b--;
    return b->size ? b : nullptr;
}

size_t GCHeap::sizeOf(const void* item)
{
    GCHeapLockScope lock(this);
    RegionRecord* r = regionOf(item);
    if (!r)
        return 0;
    if (r->blockId == -1)
        return size_t(r->commitTop - static_cast<const char*>(item)) / kPage;
    BlockRecord* b = blockOf(item);
    return b ? b->size : 0;
}

intptr_t GCHeap::safeSizeOf(const void* item)
{
    GCHeapLockScope lock(this);
    RegionRecord* r = regionOf(item);
    if (!r)
        return -1;
    if (r->blockId == -1)
        return intptr_t(size_t(r->commitTop - r->baseAddr) / kPage);
    BlockRecord* b = startBlockOf(item);
    return b ? intptr_t(b->size) : -1;
}

bool GCHeap::containsAddress(const void* item)
{
    GCHeapLockScope lock(this);
    return regionOf(item) != nullptr;
}

bool GCHeap::regionsAdjoin(const void* a, const void* b)
{
    RegionRecord* ra = regionOf(a);
    RegionRecord* rb = regionOf(b);
    if (!ra || !rb)
        return false;
    return ra == rb || ra->reserveTop == rb->baseAddr;
}

size_t GCHeap::totalHeapSize()
{
    const size_t bytes = getTotalHeapSize() * kPage;
    if (bytes > m_maxTotalHeapSize)
        m_maxTotalHeapSize = bytes;
    return bytes;
}

// ---- Regions ---------------------------------------------------------------------

RegionRecord* GCHeap::newestBlockRegion() const
{
    for (RegionRecord* r = m_lastRegion; r; r = r->prev) {
        if (r->blockId != -1)
            return r;
    }
    return nullptr;
}

RegionRecord* GCHeap::newRegion(char* base, char* reserveTop, char* commitTop, intptr_t blockId)
{
    RegionRecord* r;
    if (m_freeRegion) {
        r = m_freeRegion;
        m_freeRegion = r->prev;
    } else {
        r = m_nextRegion;
        char* pageEnd = reinterpret_cast<char*>((uintptr_t(r) & ~uintptr_t(kPage - 1)) + kPage);
        m_nextRegion = r + 1;
        if (reinterpret_cast<char*>(m_nextRegion + 1) > pageEnd)
            m_nextRegion = nullptr;
    }
    r->prev = m_lastRegion;
    r->baseAddr = base;
    r->reserveTop = reserveTop;
    r->commitTop = commitTop;
    r->blockId = blockId;
    m_lastRegion = r;
    return r;
}

void GCHeap::freeRegionRecord(RegionRecord* region)
{
    region->prev = m_freeRegion;
    m_freeRegion = region;
}

void GCHeap::releaseRegion(RegionRecord* region)
{
    if (m_lastFreedRegion == region)
        m_lastFreedRegion = nullptr;
    // Unlink.
    if (m_lastRegion == region) {
        m_lastRegion = region->prev;
    } else {
        for (RegionRecord* r = m_lastRegion; r; r = r->prev) {
            if (r->prev == region) {
                r->prev = region->prev;
                break;
            }
        }
    }
    if (region->blockId == -1 || m_config.useReservedRegions)
        VMPIReleaseRegion(region->baseAddr, size_t(region->reserveTop - region->baseAddr));
    else
        VMPIFreePageAligned(region->baseAddr);
    freeRegionRecord(region);
}

bool GCHeap::ensureRegionRecord()
{
    if (regionRecordAvailable())
        return true;
    int flags = 0;
    if (BlockRecord* b = allocBlock(1, flags, 1)) {
        m_numAlloc += 1;
        m_numRegionBlocks += 1;
        m_nextRegion = reinterpret_cast<RegionRecord*>(b->baseAddr);
        return true;
    }
    expandHeap(1);
    return regionRecordAvailable();
}

void* GCHeap::largeAlloc(size_t pages, size_t alignment)
{
    if (!ensureRegionRecord())
        return nullptr;
    const size_t bytes = pages * kPage;
    char* base = static_cast<char*>(VMPIReserveRegion(nullptr, bytes));
    if (!base)
        return nullptr;
    size_t reserved = pages;
    char* start = base;
    if (alignment > 1 && (uintptr_t(base) / kPage) % alignment) {
        VMPIReleaseRegion(base, bytes);
        reserved = pages + alignment - 1;
        if (reserved > kMaxAllocPages)
            return nullptr;
        base = static_cast<char*>(VMPIReserveRegion(nullptr, reserved * kPage));
        if (!base)
            return nullptr;
        const uintptr_t page = uintptr_t(base) / kPage;
        const uintptr_t rem = page % alignment;
        start = base + (rem ? (alignment - rem) * kPage : 0);
    }
    if (!VMPICommitPages(start, bytes)) {
        VMPIReleaseRegion(base, reserved * kPage);
        return nullptr;
    }
    newRegion(base, base + reserved * kPage, start + bytes, -1);
    m_largePages += pages;
    totalHeapSize();
    return start;
}

// ---- Expansion ---------------------------------------------------------------------

// ---- Expansion: a short driver over named phases ----------------------------------------

// How many pages to add: the request rounded up to the increment and, when
// the block table must move into the new memory, grown until it holds both
// the pages asked for and the table describing them.
size_t GCHeap::expansionSize(size_t askSize, bool* moveTable) const
{
    size_t size = roundUpTo(askSize, kMinHeapIncrement);
    *moveTable = false;
    const bool firstWithInitial = !m_firstExpansionDone && m_config.initialPages != 0;
    const size_t extra = 1 + (regionRecordAvailable() ? 0 : 1);
    if (!firstWithInitial) {
        size_t needed = tablePagesFor(m_blocksLen + size + extra);
        if (needed > m_numTablePages) {
            *moveTable = true;
            do {
                size = roundUpTo(askSize + needed + extra, kMinHeapIncrement);
                needed = tablePagesFor(m_blocksLen + size + extra);
            } while (size < askSize + needed + extra);
        }
    }
    return size;
}

// Committed pages from reserved regions: the newest region's uncommitted
// rest first, then a new reservation (next to it when the system allows).
bool GCHeap::commitFromReservedRegions(size_t size, NewPages& got)
{
    RegionRecord* last = newestBlockRegion();
    BlockRecord* lastBlock = lastBlockBeforeSentinel();
    auto endsAt = [&](char* top) {
        return lastBlock && lastBlock->size && lastBlock->baseAddr + lastBlock->size * kPage == top;
    };
    const size_t uncommitted = last ? size_t(last->reserveTop - last->commitTop) / kPage : 0;
    if (last && uncommitted >= size) {
        if (!VMPICommitPages(last->commitTop, size * kPage))
            return false;
        got.pages = last->commitTop;
        got.contiguous = endsAt(last->commitTop);
        last->commitTop += size * kPage;
        return true;
    }
    if (last) {
        const size_t missing = size - uncommitted;
        char* hint = last->reserveTop;
        size_t reserve = 0;
        char* region = nullptr;
        if (size < kDefaultReserve && kDefaultReserve >= missing) {
            region = static_cast<char*>(VMPIReserveRegion(hint, kDefaultReserve * kPage));
            reserve = kDefaultReserve;
        }
        if (!region) {
            region = static_cast<char*>(VMPIReserveRegion(hint, missing * kPage));
            reserve = missing;
        }
        if (region) {
            bool ok = true;
            if (uncommitted && !VMPICommitPages(last->commitTop, uncommitted * kPage))
                ok = false;
            if (ok && !VMPICommitPages(region, missing * kPage)) {
                if (uncommitted)
                    VMPIDecommitPages(last->commitTop, uncommitted * kPage);
                ok = false;
            }
            if (!ok) {
                VMPIReleaseRegion(region, reserve * kPage);
                return false;
            }
            got.pages = last->commitTop;
            got.contiguous = endsAt(last->commitTop);
            last->commitTop = last->reserveTop;
            got.regionBase = region;
            got.regionReserved = reserve;
            got.regionCommitted = missing;
            got.pagesFromPrevious = uncommitted;
            return true;
        }
    }
    size_t reserve = size < kDefaultReserve ? kDefaultReserve : size;
    char* region = static_cast<char*>(VMPIReserveRegion(nullptr, reserve * kPage));
    if (!region && reserve != size) {
        reserve = size;
        region = static_cast<char*>(VMPIReserveRegion(nullptr, reserve * kPage));
    }
    if (!region)
        return false;
    if (!VMPICommitPages(region, size * kPage)) {
        VMPIReleaseRegion(region, reserve * kPage);
        return false;
    }
    got.pages = region;
    got.regionBase = region;
    got.regionReserved = reserve;
    got.regionCommitted = size;
    return true;
}

bool GCHeap::obtainPages(size_t size, NewPages& got)
{
    if (m_config.useReservedRegions)
        return commitFromReservedRegions(size, got);
    char* region = static_cast<char*>(VMPIAllocPageAligned(size * kPage));
    if (!region)
        return false;
    got.pages = region;
    got.regionBase = region;
    got.regionReserved = size;
    got.regionCommitted = size;
    return true;
}

BlockRecord* GCHeap::lastBlockBeforeSentinel() const
{
    return m_blocksLen ? m_blocks[m_blocksLen - 1].before() : nullptr;
}

// The new pages' records in the block table (moved into the new pages when
// it must grow), the table's and a region record's pages taken from the
// front, and the rest on the free lists. Answers the new block's index.
size_t GCHeap::installNewBlocks(size_t size, bool moveTable, const NewPages& got)
{
    size_t lastBlockSize = 0;
    if (got.contiguous) {
        lastBlockSize = lastBlockBeforeSentinel()->size;
        m_blocksLen -= 1; // the old top sentinel gives way to the new block
    }
    const size_t newBlocksLen = m_blocksLen + size + 1;
    BlockRecord* oldBlocks = m_blocks;
    BlockRecord* newBlocks = m_blocks;
    size_t oldTablePages = m_numTablePages;
    const bool placeTable = !m_blocks || moveTable;
    if (placeTable) {
        newBlocks = reinterpret_cast<BlockRecord*>(got.pages);
        if (oldBlocks) {
            memcpy(static_cast<void*>(newBlocks), oldBlocks, m_blocksLen * sizeof(BlockRecord));
            // Translate every free-list link into the new table.
            auto translate = [&](BlockRecord*& p) {
                if (p >= oldBlocks && p < oldBlocks + m_blocksLen + 1)
                    p = newBlocks + (p - oldBlocks);
            };
            relinkFreeLists(newBlocks, m_blocksLen, m_freelists, translate);
        }
    }
    const size_t newIndex = m_blocksLen;
    memset(static_cast<void*>(newBlocks + newIndex), 0, (newBlocksLen - newIndex) * sizeof(BlockRecord));
    m_blocks = newBlocks;

    BlockRecord* block = &newBlocks[newIndex];
    block->baseAddr = got.pages;
    block->size = uint32_t(size);
    block->sizePrevious = uint32_t(lastBlockSize);
    block->committed = true;
    block->dirty = m_config.useReservedRegions ? VMPICommittedPagesHoldOldData() : true;
    BlockRecord* sentinel = &newBlocks[newBlocksLen - 1];
    sentinel->sizePrevious = uint32_t(size);
    m_blocksLen = newBlocksLen;

    if (placeTable) {
        const size_t tablePages = tablePagesFor(newBlocksLen);
        BlockRecord* rest = split(block, uint32_t(tablePages));
        m_numAlloc += tablePages;
        m_numTablePages = tablePages;
        block = rest;
    }
    if (!regionRecordAvailable()) {
        BlockRecord* rest = split(block, 1);
        m_numAlloc += 1;
        m_numRegionBlocks += 1;
        m_nextRegion = reinterpret_cast<RegionRecord*>(block->baseAddr);
        block = rest;
    }
    addToFreeList(block, false);

    if (placeTable && oldBlocks) {
        // The old table's block is now an ordinary free block.
        BlockRecord* oldTable = blockOf(oldBlocks);
        if (oldTable && oldTable->baseAddr == reinterpret_cast<char*>(oldBlocks)) {
            m_numAlloc -= oldTablePages;
            addToFreeList(oldTable, true);
        }
    }
    return newIndex;
}

bool GCHeap::expandHeap(size_t askSize)
{
    bool moveTable = false;
    const size_t size = expansionSize(askSize, &moveTable);
    if (size > kMaxAllocPages || hardLimitExceeded(size))
        return false;
    NewPages got;
    if (!obtainPages(size, got))
        return false;
    const size_t newIndex = installNewBlocks(size, moveTable, got);
    if (got.regionBase) {
        const intptr_t blockId = intptr_t(newIndex + got.pagesFromPrevious);
        newRegion(got.regionBase, got.regionBase + got.regionReserved * kPage,
                  got.regionBase + got.regionCommitted * kPage, blockId);
        if (m_config.verbose)
            gcLog("reserved new region, %p - %p %s\n", got.regionBase, got.regionBase + got.regionReserved * kPage,
                  got.contiguous ? "contiguous" : "non-contiguous");
    }
    m_firstExpansionDone = true;
    if (m_config.verbose) {
        gcLog("heap expanded by %d pages\n", int(size));
        logHeapLayout();
    }
    totalHeapSize();
    return true;
}

// ---- Decommit -----------------------------------------------------------------------

void GCHeap::decommit()
{
    GCHeapLockScope lock(this);
    decommitLocked();
}

void GCHeap::decommitLocked()
{
    if (!m_config.returnMemory || !m_statusHandling)
        return;
    // The allocator's kept empty blocks first, so they can be returned too.
    if (SizeClassMalloc::instance() == &m_sizeClassMalloc)
        m_sizeClassMalloc.releaseSpareBlocks();
    const size_t total = getTotalHeapSize();
    const size_t free = getFreeHeapSize();
    const size_t used = m_numAlloc;
    size_t decommitSize;
    if (free * 100 > total * 25)
        decommitSize = (free * 100 - total * 25) / 100;
    else if (total > m_config.hardLimitPages && used < m_config.hardLimitPages)
        decommitSize = total - m_config.hardLimitPages + 1;
    else if (m_config.softLimitPages && total > m_config.softLimitPages && used < m_config.softLimitPages)
        decommitSize = total - m_config.softLimitPages + 1;
    else
        return;
    if (decommitSize < kMinHeapIncrement && free > kMinHeapIncrement)
        decommitSize = kMinHeapIncrement;
    if (total < m_config.initialPages + decommitSize)
        decommitSize = total > m_config.initialPages ? total - m_config.initialPages : 0;
    const bool trim = m_config.trimRegions && free * 100 > total * 50;

restart:
    for (int i = int(kNumFreeLists) - 1; i >= 0 && decommitSize > 0; i--) {
        BlockRecord* list = &m_freelists[i];
        BlockRecord* block = list->prev;
        while (block != list && decommitSize > 0) {
            if (!block->committed) {
                block = block->prev;
                continue;
            }
            if (!m_config.useReservedRegions) {
                RegionRecord* r = regionOf(block->baseAddr);
                if (r && block->baseAddr == r->baseAddr && block->baseAddr + block->size * kPage == r->commitTop) {
                    removeFromList(block);
                    decommitSize = decommitSize > block->size ? decommitSize - block->size : 0;
                    removeRegionRecords(r);
                    goto restart;
                }
                block = block->prev;
                continue;
            }
            removeFromList(block);
            if (block->size > decommitSize) {
                BlockRecord* rest = split(block, uint32_t(decommitSize));
                addToFreeList(rest, false);
            }
            RegionRecord* r = regionOf(block->baseAddr);
            if (trim && r && block->baseAddr <= r->baseAddr
                && block->baseAddr + block->size * kPage >= r->commitTop) {
                // The block covers its whole region: trim it to the region and
                // give the region back.
                if (block->baseAddr < r->baseAddr) {
                    BlockRecord* inside = split(block, uint32_t(size_t(r->baseAddr - block->baseAddr) / kPage));
                    addToFreeList(block, false);
                    block = inside;
                }
                if (block->baseAddr + block->size * kPage > r->commitTop) {
                    BlockRecord* outside = split(block, uint32_t(size_t(r->commitTop - block->baseAddr) / kPage));
                    addToFreeList(outside, false);
                }
                decommitSize = decommitSize > block->size ? decommitSize - block->size : 0;
                removeRegionRecords(r);
                goto restart;
            }
            if (!VMPIDecommitPages(block->baseAddr, block->size * kPage))
                abort();
            block->committed = false;
            block->dirty = false;
            decommitSize = decommitSize > block->size ? decommitSize - block->size : 0;
            m_numDecommitted += block->size;
            if (m_config.verbose)
                gcLog("decommitted %d page block from %p\n", int(block->size), block->baseAddr);
            // Merge with free uncommitted neighbours.
            if (block->sizePrevious) {
                BlockRecord* pred = block->before();
                if (!pred->inUse() && !pred->committed) {
                    removeFromList(pred);
                    absorbNext(pred, block);
                    block = pred;
                }
            }
            BlockRecord* succ = block->after();
            if (succ->size && !succ->inUse() && !succ->committed) {
                removeFromList(succ);
                absorbNext(block, succ);
            }
            block->after()->sizePrevious = block->size;
            // Into the last list, before its first uncommitted block of equal
            // or greater size: committed memory is always found first.
            BlockRecord* last = &m_freelists[kNumFreeLists - 1];
            BlockRecord* point = last->next;
            while (point != last && (point->committed || point->size < block->size))
                point = point->next;
            insertInFreeList(block, point);
            block = list->prev;
        }
    }
    if (m_config.verbose)
        logHeapLayout();
    checkForStatusReturnToNormal();
}

void GCHeap::removeRegionRecords(RegionRecord* region)
{
    const size_t first = size_t(region->blockId);
    const size_t n = size_t(region->commitTop - region->baseAddr) / kPage;
    BlockRecord* firstRec = &m_blocks[first];
    BlockRecord* nextRec = &m_blocks[first + n];
    const bool hasPred = firstRec->sizePrevious != 0;
    const bool hasSucc = nextRec->size != 0;

    size_t removeFrom = first;
    size_t removeCount = n;
    if (!hasPred && !hasSucc) {
        removeCount = n + 1; // the run's sentinel goes too
    } else if (!hasPred && hasSucc) {
        nextRec->sizePrevious = 0;
    } else if (hasPred && hasSucc) {
        // The preceding blocks keep one record as the sentinel ending their run.
        const uint32_t predSize = firstRec->sizePrevious;
        memset(static_cast<void*>(firstRec), 0, sizeof(BlockRecord));
        firstRec->sizePrevious = predSize;
        nextRec->sizePrevious = 0;
        removeFrom = first + 1;
        removeCount = n - 1;
    }

    if (removeCount) {
        BlockRecord* movedStart = &m_blocks[removeFrom + removeCount];
        BlockRecord* movedEnd = &m_blocks[m_blocksLen];
        memmove(static_cast<void*>(&m_blocks[removeFrom]), movedStart, size_t(movedEnd - movedStart) * sizeof(BlockRecord));
        auto translate = [&](BlockRecord*& p) {
            if (p >= movedStart && p < movedEnd)
                p -= removeCount;
        };
        const size_t newLen = m_blocksLen - removeCount;
        relinkFreeLists(m_blocks, newLen, m_freelists, translate);
        for (RegionRecord* r = m_lastRegion; r; r = r->prev) {
            if (r != region && r->blockId != -1 && size_t(r->blockId) > first)
                r->blockId -= intptr_t(removeCount);
        }
        m_blocksLen = newLen;
    }
    if (m_config.verbose)
        gcLog("unreserved region 0x%p - 0x%p (commitTop: %p)\n", region->baseAddr, region->reserveTop,
              region->commitTop);
    releaseRegion(region);
    if (m_config.verbose)
        logHeapLayout();
}

} // namespace VXgc
