// The collection cycle: what starts a collection, the sweep that ends it,
// the idle point and the recovery after an abort.

#include "vxgc/GC.h"

#include "vxgc/GCGlue.h"
#include "vxgc/GCHooks.h"
#include "vxgc/GCRoot.h"

namespace VXgc {

void GC::allocationStep()
{
    if (m_nocollect)
        return;
    if (m_incremental) {
        if (m_collecting || zct.reaping())
            return;
        if (m_marking) {
            if (policy.majorBudgetExhausted())
                finishMarkWhenCaughtUp();
            else
                incrementalMark();
        } else {
            startIncrementalMark();
        }
        return;
    }
    collect(true, true);
}

void GC::collect(bool scanStack, bool full)
{
    if (m_nocollect || m_busy != 0 || m_collecting || zct.reaping())
        return;
    zct.reap(scanStack);
    if (!m_marking)
        startIncrementalMark();
    finishIncrementalMark(scanStack, full);
    policy.queueFullCollection = false;
}

void GC::collectIfImminent(double imminence)
{
    if (imminence < 0.25)
        imminence = 0.25;
    if (imminence > 1.0)
        imminence = 1.0;
    if (policy.budgetFractionUsed() > imminence)
        collect(true, false);
}

void GC::idlePoint()
{
    if (m_destroying)
        return;
    if (policy.queueFullCollection)
        collect(false, true);
    else
        zct.reap(false);
    clearDeadStack(false);
}

void GC::clearMarks()
{
    coalesceAllQuickLists();
    forEachSmallAllocator([](SmallObjectAllocator* a) { a->clearMarks(); });
    m_largeAlloc->clearMarks();
    m_markStackOverflow = false;
}

void GC::abandonMarking()
{
    clearRootSentinels();
    markStack.clear();
    barrierStack.clear();
    clearMarks();
    m_marking = false;
}

void GC::sweepAll()
{
    abandonMarking();
    m_marking = true;
    sweep();
    m_marking = false;
}

void GC::resetAfterAbort()
{
    policy.clearCurrentPhase();
    zct.resetAfterAbort();
    if (m_marking || m_collecting) {
        clearRootSentinels();
        markStack.clear();
        barrierStack.clear();
        clearMarks();
        m_markStackOverflow = false;
        m_collecting = false;
        m_marking = false;
        m_busy = 0;
    }
    if (m_enterScope) {
        GCEnterScope* scope = static_cast<GCEnterScope*>(m_enterScope);
        GC* previous = scope->m_previous;
        while (m_enterCount > 0)
            leave(false, previous);
        scope->m_gc = nullptr;
        scope->m_previous = nullptr;
    }
}

void GC::sweep()
{
    const bool stats = gcHeapCollectStats(m_heap);
    if (stats)
        log("[mem] sweep-start\n");
    coalesceAllQuickLists();
    m_collecting = true;
    m_finalizeDone = false;
    m_largeAlloc->sweptInThisSweep = false;
    zct.beginSweep();
    if (m_sampler)
        m_sampler->pushLabel("[sweep]");
    m_sweeps++;
    uint32_t pagesBefore = policy.pagesInUse();

    m_presweep = true;
    for (GCHooks* h = m_hooks; h;) {
        GCHooks* nextHook = h->next;
        h->presweep();
        h = nextHook;
    }
    m_presweep = false;
    if (m_sampler)
        m_sampler->takeSampleIfDue();

    // Hooks may have marked objects or read weak references.
    drainWithOverflowRecovery();

    clearDeadWeakRefs();
    forEachSmallAllocator([](SmallObjectAllocator* a) { a->finalize(); });
    m_largeAlloc->sweep();
    m_finalizeDone = true;
    m_sweepEpoch ^= 1;
    forEachSmallAllocator([](SmallObjectAllocator* a) { a->finalizedInThisSweep = false; });
    if (m_sampler)
        m_sampler->takeSampleIfDue();

    uint32_t released = 0;
    while (GCBlock* b = m_emptiedBlocks) {
        m_emptiedBlocks = static_cast<GCBlock*>(b->next);
        b->next = nullptr;
        static_cast<SmallObjectAllocator*>(b->alloc)->releaseBlock(b, false);
        released++;
    }
    while (LargeBlock* b = m_freedLarge) {
        m_freedLarge = b->nextLarge();
        if (gcHeapProfiling(m_heap))
            gcProfileFree(m_heap, reinterpret_cast<char*>(b) + kLargeHeaderSize, b->size, 0xBA);
        size_t pages = (b->size + kLargeHeaderSize) / kGCPageSize;
        pageMap.clearPages(reinterpret_cast<uintptr_t>(b), pages);
        freePages(b, pages);
        released += uint32_t(pages);
    }

    if (gcHeapSweepEagerly(m_heap)) {
        for (unsigned i = 0; i < kNumSizeClasses; i++) {
            for (int set = 0; set < 3; set++) {
                m_allocSets[set][i]->coalesceQuickList();
                m_allocSets[set][i]->finishLazySweep();
            }
        }
    }
    gcHeapDecommit(m_heap);

    m_collecting = false;
    m_marking = false;
    zct.endSweep();
    for (GCHooks* h = m_hooks; h;) {
        GCHooks* nextHook = h->next;
        h->postsweep();
        h = nextHook;
    }
    if (stats) {
        int64_t now = gcMicroseconds();
        (void)pagesBefore;
        log("[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %.2f millis (%.4f s)\n", int(m_sweeps), int(released),
            int(released * 4), double(now - m_finishStart) / 1000.0, double(now - m_creationTime) / 1e6);
    }
    if (m_sampler)
        m_sampler->popLabel();
}

} // namespace VXgc
