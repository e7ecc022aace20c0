// The page heap's edges: the lists of collectors and listeners, limits and
// the memory status, external memory, the free-memory signal, the memory
// reports and the heap-profiling hooks.

#include "vxgc/GCHeap.h"

#include "vmpi/VMPI.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCLog.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

namespace VXgc {

namespace {
constexpr size_t kPage = GCHeap::kBlockSize;

class HeapLock {
public:
    explicit HeapLock(GCOwnedSpinLock& lock)
        : m_lock(lock)
        , m_taken(lock.acquireUnlessHeld())
    {
    }
    ~HeapLock()
    {
        if (m_taken)
            m_lock.release();
    }
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

private:
    GCOwnedSpinLock& m_lock;
    bool m_taken;
};

// Runs a listener call with the heap lock set free, when the caller holds it.
template <class F>
void outsideLock(GCOwnedSpinLock& lock, F&& call)
{
    const bool held = lock.heldByCaller();
    if (held)
        lock.release();
    call();
    if (held)
        lock.acquire();
}
}

// ---- Pointer lists ------------------------------------------------------------------

void GCHeapPtrList::add(void* item)
{
    if (!m_iterations && m_holes)
        squeeze();
    if (m_length == m_capacity) {
        // Not a may-fail allocation: a may-fail request would also fail in the
        // soft-limit status, and running out of memory here is the abort anyway.
        const uint32_t capacity = m_capacity + 4;
        void** items = static_cast<void**>(vxAllocArray(capacity, sizeof(void*), kAllocZero, true));
        if (!items)
            GCHeap::abortOutOfMemory();
        if (m_items) {
            memcpy(items, m_items, m_length * sizeof(void*));
            vxFree(m_items);
        }
        m_items = items;
        m_capacity = capacity;
    }
    m_items[m_length++] = item;
}

void GCHeapPtrList::remove(void* item)
{
    if (!m_iterations && m_holes)
        squeeze();
    for (uint32_t i = 0; i < m_length; i++) {
        if (m_items[i] != item)
            continue;
        m_items[i] = nullptr;
        if (m_cursor == i) {
            uint32_t next = i + 1;
            while (next < m_length && !m_items[next])
                next++;
            m_cursor = next < m_length ? next : 0;
        }
        if (i + 1 == m_length) {
            while (m_length && !m_items[m_length - 1])
                m_length--;
        } else {
            m_holes = true;
        }
        return;
    }
}

void GCHeapPtrList::squeeze()
{
    uint32_t to = 0;
    uint32_t cursor = 0;
    for (uint32_t from = 0; from < m_length; from++) {
        if (!m_items[from])
            continue;
        if (from == m_cursor)
            cursor = to;
        m_items[to++] = m_items[from];
    }
    for (uint32_t i = to; i < m_length; i++)
        m_items[i] = nullptr;
    m_length = to;
    m_cursor = cursor;
    m_holes = false;
}

void GCHeapPtrList::endIteration()
{
    if (m_iterations)
        m_iterations--;
    if (!m_iterations && m_holes)
        squeeze();
}

uint32_t GCHeapPtrList::liveCount() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_length; i++)
        n += m_items[i] != nullptr;
    return n;
}

void GCHeapPtrList::destroy()
{
    if (m_items && SizeClassMalloc::instance())
        vxFree(m_items);
    m_items = nullptr;
    m_length = m_capacity = m_iterations = m_cursor = 0;
    m_holes = false;
}

// ---- Collectors and listeners -------------------------------------------------------

template <class Edit> void GCHeap::editListsLocked(Edit&& edit)
{
    HeapLock lock(m_lock);
    const uintptr_t saved = m_notificationThread;
    m_notificationThread = GCOwnedSpinLock::self();
    edit();
    m_notificationThread = saved;
}

void GCHeap::addGC(GC* gc)
{
    editListsLocked([&] { m_gcManagers.add(gc); });
}

void GCHeap::removeGC(GC* gc)
{
    editListsLocked([&] { m_gcManagers.remove(gc); });
    if (GCEntryFrame* frame = currentFrame()) {
        if (frame->getActiveGC() == gc)
            frame->setActiveGC(nullptr);
    }
}

void GCHeap::addStatusListener(MemoryStatusListener* listener)
{
    editListsLocked([&] { m_statusListeners.add(listener); });
}

void GCHeap::removeStatusListener(MemoryStatusListener* listener)
{
    editListsLocked([&] { m_statusListeners.remove(listener); });
}

GCEntryFrame* GCHeap::currentFrame() const
{
    return m_entryFrameKeyCreated ? static_cast<GCEntryFrame*>(VMPITlsGetValue(m_entryFrameKey)) : nullptr;
}

// ---- Limits and status ----------------------------------------------------------------

bool GCHeap::hardLimitExceeded(size_t additionalPages) const
{
    return uint64_t(additionalPages) + getTotalHeapSize() + externalPages() > m_config.hardLimitPages;
}

bool GCHeap::softLimitExceeded(size_t additionalPages) const
{
    return m_config.softLimitPages != 0
        && uint64_t(additionalPages) + getTotalHeapSize() + externalPages() > m_config.softLimitPages;
}

void GCHeap::checkLimits()
{
    if (m_status == kMemAbort || notificationsRunning())
        return;
    const uint64_t total = uint64_t(getTotalHeapSize()) + externalPages();
    uint64_t overage;
    if (softLimitExceeded())
        overage = total - m_config.softLimitPages;
    else if (hardLimitExceeded())
        overage = total - m_config.hardLimitPages + m_config.hardLimitPages / 10;
    else
        return;
    sendFreeMemorySignalLocked(size_t(overage));
    if (hardLimitExceeded())
        abortOutOfMemory();
    if (m_config.softLimitPages && m_status == kMemNormal && softLimitExceeded()) {
        VMPIDebugLog(0,
                     "*** Alloc exceeded softlimit: ask for %u, usedheapsize =%u, totalHeap =%u, of which external =%u\n",
                     unsigned(overage), unsigned(m_numAlloc + externalPages()),
                     unsigned(getTotalHeapSize() + externalPages()), unsigned(externalPages()));
        if (!notificationsRunning())
            notifyStatusChange(kMemSoftLimit);
    }
}

void GCHeap::checkForStatusReturnToNormal()
{
    if (notificationsRunning() || m_status == kMemNormal || m_status == kMemAbort)
        return;
    const uint64_t total = uint64_t(getTotalHeapSize()) + externalPages();
    if (m_config.softLimitPages) {
        if (m_status == kMemSoftLimit && !softLimitExceeded()) {
            VMPIDebugLog(0, "### Alloc dropped below softlimit: usedheapsize =%u, totalHeap =%u, of which external =%u\n",
                         unsigned(m_numAlloc + externalPages()), unsigned(total), unsigned(externalPages()));
            notifyStatusChange(kMemNormal);
        }
    } else if (total * 10 < (uint64_t(m_maxTotalHeapSize / kPage) + externalPages()) * 9) {
        notifyStatusChange(kMemNormal);
    }
}

void GCHeap::notifyStatusChange(MemoryStatus to)
{
    if (!m_statusHandling)
        return;
    if (notificationsRunning() && to == m_status)
        return;
    // Listeners hear of the abort once, after the fact, with the status that
    // was in force when it struck.
    const MemoryStatus from = (to == kMemAbort && m_status == kMemAbort) ? m_statusBeforeAbort : m_status;
    m_notificationThread = GCOwnedSpinLock::self();
    m_status = to;
    m_statusListeners.beginIteration();
    for (uint32_t i = 0; i < m_statusListeners.length(); i++) {
        auto* listener = static_cast<MemoryStatusListener*>(m_statusListeners.at(i));
        if (listener)
            outsideLock(m_lock, [&] { listener->memoryStatusChange(from, to); });
    }
    m_statusListeners.endIteration();
    m_notificationThread = 0;
    checkForStatusReturnToNormal();
}

void GCHeap::sendFreeMemorySignal(size_t pages)
{
    HeapLock lock(m_lock);
    sendFreeMemorySignalLocked(pages);
}

void GCHeap::sendFreeMemorySignalLocked(size_t pages)
{
    if (notificationsRunning() || m_status != kMemNormal || !m_statusHandling)
        return;
    m_notificationThread = GCOwnedSpinLock::self();
    const uint64_t startTotal = uint64_t(getTotalHeapSize()) + externalPages();
    GCHeapPtrList& list = m_statusListeners;
    list.beginIteration();
    const uint32_t n = list.length();
    if (n) {
        const uint32_t start = list.cursor() < n ? list.cursor() : 0;
        uint32_t lastVisited = start;
        bool visited = false;
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t i = (start + k) % n;
            auto* listener = static_cast<MemoryStatusListener*>(list.at(i));
            if (!listener)
                continue;
            outsideLock(m_lock, [&] { listener->memoryStatusChange(kFreeMemoryIfPossible, kFreeMemoryIfPossible); });
            decommitLocked();
            lastVisited = i;
            visited = true;
            const uint64_t now = uint64_t(getTotalHeapSize()) + externalPages();
            if (startTotal > now && startTotal - now > pages)
                break;
        }
        if (visited)
            list.setCursor((lastVisited + 1) % n);
    }
    list.endIteration();
    m_notificationThread = 0;
}

void GCHeap::addExternalBytes(size_t bytes)
{
    HeapLock lock(m_lock);
    m_externalPressure = bytes > SIZE_MAX - m_externalPressure ? SIZE_MAX : m_externalPressure + bytes;
    checkLimits();
}

void GCHeap::subtractExternalBytes(size_t bytes)
{
    HeapLock lock(m_lock);
    m_externalPressure = bytes > m_externalPressure ? 0 : m_externalPressure - bytes;
    checkForStatusReturnToNormal();
}

void GCHeap::addCodePages(size_t pages, bool fromHeap)
{
    HeapLock lock(m_lock);
    (fromHeap ? m_codePagesFromHeap : m_codePagesElsewhere) += pages;
    checkLimits();
}

void GCHeap::subtractCodePages(size_t pages, bool fromHeap)
{
    HeapLock lock(m_lock);
    size_t& count = fromHeap ? m_codePagesFromHeap : m_codePagesElsewhere;
    count = pages > count ? 0 : count - pages;
}

void GCHeap::addKeepAlive()
{
    acquireEntryLock();
    m_keepAlive++;
    releaseEntryLock();
}

void GCHeap::releaseKeepAlive()
{
    acquireEntryLock();
    if (m_keepAlive)
        m_keepAlive--;
    releaseEntryLock();
}

// ---- Reports ---------------------------------------------------------------------------

bool GCHeap::beginLogReport()
{
    GCAcquireSpinlock lock(m_logLock);
    if (m_logReportRunning)
        return false;
    m_logReportRunning = true;
    return true;
}

void GCHeap::endLogReport()
{
    GCAcquireSpinlock lock(m_logLock);
    m_logReportRunning = false;
}

void GCHeap::logSizeLine(const char* label, size_t bytes, size_t baseBytes)
{
    const double ratio = baseBytes ? double(bytes) * 100.0 / double(baseBytes) : 0.0;
    const unsigned percent = ratio >= 0 && ratio < 4294967295.0 ? unsigned(ratio) : 0;
    if (bytes > 1048576)
        gcLog("%s %u (%.1fM) %u%%\n", label, unsigned(bytes / kPage), double(bytes) / 1048576.0, percent);
    else
        gcLog("%s %u (%uK) %u%%\n", label, unsigned(bytes / kPage), unsigned(bytes / 1024), percent);
}

void GCHeap::logMemoryReport()
{
    HeapLock lock(m_lock);
    const GCCollectorHooks* hooks = s_collectorHooks;
    size_t gcRequested = 0;
    size_t gcAllocated = 0;
    size_t gcPages = 0;
    m_gcManagers.beginIteration();
    for (uint32_t i = 0; i < m_gcManagers.length(); i++) {
        GC* gc = static_cast<GC*>(m_gcManagers.at(i));
        if (!gc)
            continue;
        gcLog("[mem] GC 0x%p\n", static_cast<void*>(gc));
        if (!hooks)
            continue;
        if (hooks->dumpMemoryInfo)
            hooks->dumpMemoryInfo(gc);
        if (hooks->getUsageInfo) {
            size_t requested = 0;
            size_t allocated = 0;
            hooks->getUsageInfo(gc, requested, allocated);
            gcRequested += requested;
            gcAllocated += allocated;
        }
        if (hooks->pagesInUse)
            gcPages += hooks->pagesInUse(gc);
    }
    m_gcManagers.endIteration();

    const size_t privateBytes = size_t(VMPIGetPrivateMemoryPages()) * m_systemPageSize;
    const size_t total = getTotalHeapSize();
    const size_t totalBytes = total * kPage;
    const size_t unmanaged = m_sizeClassMalloc.totalPages() * kPage;
    const size_t managed = gcPages * kPage;
    size_t mallocRequested = 0;
    size_t mallocAllocated = 0;
    m_sizeClassMalloc.usage(mallocRequested, mallocAllocated);
    auto difference = [](size_t a, size_t b) { return a > b ? a - b : 0; };

    gcLog("[mem] ------- gross stats -----\n");
    logSizeLine("[mem] private", privateBytes, privateBytes);
    logSizeLine("[mem]\t vxgc", totalBytes, privateBytes);
    logSizeLine("[mem]\t\t unmanaged", unmanaged, privateBytes);
    logSizeLine("[mem]\t\t managed", managed, privateBytes);
    logSizeLine("[mem]\t\t free", difference(total, m_numAlloc) * kPage, privateBytes);
    logSizeLine("[mem]\t other", difference(privateBytes, totalBytes), privateBytes);
    logSizeLine("[mem] \tunmanaged overhead ", difference(unmanaged, mallocAllocated), unmanaged);
    logSizeLine("[mem] \tmanaged overhead ", difference(managed, gcAllocated), managed);
    gcLog("[mem] number of collectors %u\n", m_gcManagers.liveCount());
    gcLog("[mem] -------- gross stats end -----\n");
    (void)gcRequested;
    if (m_config.verbose)
        logHeapLayout();
}

void GCHeap::logHeapLayout()
{
    HeapLock lock(m_lock);
    gcLog("Heap representation format: \n");
    gcLog("region base address - commitTop/reserveTop\n");
    gcLog("[0 == free, 1 == committed, - = uncommitted]*\n");

    size_t count = 0;
    for (RegionRecord* r = m_lastRegion; r; r = r->prev)
        count++;
    auto** regions = static_cast<RegionRecord**>(VMPIAlloc(count * sizeof(RegionRecord*) + 1));
    if (!regions)
        return;
    size_t n = 0;
    for (RegionRecord* r = m_lastRegion; r; r = r->prev)
        regions[n++] = r;
    // Ascending base addresses (few regions: insertion sort).
    for (size_t i = 1; i < n; i++) {
        RegionRecord* r = regions[i];
        size_t j = i;
        for (; j > 0 && regions[j - 1]->baseAddr > r->baseAddr; j--)
            regions[j] = regions[j - 1];
        regions[j] = r;
    }

    char chunk[1001];
    for (size_t i = 0; i < n; i++) {
        RegionRecord* r = regions[i];
        gcLog("0x%p -  0x%p/0x%p\n", r->baseAddr, r->commitTop, r->reserveTop);
        const size_t committedPages = size_t(r->commitTop - r->baseAddr) / kPage;
        const size_t reservedPages = size_t(r->reserveTop - r->baseAddr) / kPage;
        size_t used = 0;
        auto put = [&](char c) {
            chunk[used++] = c;
            if (used == sizeof chunk - 1) {
                chunk[used] = '\0';
                gcLog("%s", chunk);
                used = 0;
            }
        };
        BlockRecord* current = nullptr;
        for (size_t k = 0; k < committedPages; k++) {
            if (r->blockId == -1) {
                put('1');
                continue;
            }
            BlockRecord* rec = &m_blocks[size_t(r->blockId) + k];
            if (rec->size)
                current = rec;
            else if (!current)
                current = startBlockOf(r->baseAddr + k * kPage);
            if (!current)
                put('-');
            else
                put(current->inUse() ? '1' : (current->committed ? '0' : '-'));
        }
        for (size_t k = committedPages; k < reservedPages; k++)
            put('-');
        chunk[used] = '\0';
        gcLog("%s\n", chunk);
    }
    VMPIFree(regions);
}

// ---- Heap-profiling hooks ---------------------------------------------------------------

void GCHeap::notifyAlloc(const void* item, size_t, size_t allocatedSize)
{
    GCEntryFrame* frame = currentFrame();
    const GCCollectorHooks* hooks = s_collectorHooks;
    if (!frame || !frame->getActiveGC() || !hooks || !hooks->samplerOf)
        return;
    GCSamplerSink* sampler = hooks->samplerOf(frame->getActiveGC());
    if (sampler && sampler->isSampling())
        sampler->recordAllocation(item, allocatedSize);
}

void GCHeap::notifyFree(const void* item, size_t size)
{
    GCEntryFrame* frame = currentFrame();
    const GCCollectorHooks* hooks = s_collectorHooks;
    if (!frame || !frame->getActiveGC() || !hooks || !hooks->samplerOf)
        return;
    if (GCSamplerSink* sampler = hooks->samplerOf(frame->getActiveGC()))
        sampler->recordDeallocation(item, size);
}

void GCHeap::profileFree(const void*, size_t, int)
{
}

} // namespace VXgc
