#include "vxgc/GCGlue.h"

#include "vmpi/VMPI.h"
#include "vxgc/GC.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCHeap.h"
#include "vxgc/SizeClassMalloc.h"
#include "vxgc/VXAlloc.h"

#include <pthread.h>

namespace VXgc {

namespace {
GCHeap* heapOf(GCHeap* heap) { return heap ? heap : GCHeap::GetGCHeap(); }
// The current collector of a thread that has no entry frame (tests, tools).
thread_local GC* t_currentGC;
} // namespace

int64_t gcMicroseconds() { return VMPIGetMicroseconds(); }
int64_t gcTicksPerSecond() { return VMPIGetTicksPerSecond(); }

void* gcHeapAllocPages(GCHeap* heap, size_t pages, int flags)
{
    int f = 0;
    if (flags & kPagesGrow)
        f |= GCHeap::kExpand;
    if (flags & kPagesZero)
        f |= GCHeap::kZero;
    if (flags & kPagesCanFail)
        f |= GCHeap::kCanFail;
    if (flags & kPagesNoStatus)
        f |= GCHeap::kNoStatusHandling;
    return heapOf(heap)->alloc(pages, f, 1);
}

void gcHeapFreePages(GCHeap* heap, void* p) { heapOf(heap)->free(p, true); }
size_t gcHeapBlockPages(GCHeap* heap, void* p) { return heapOf(heap)->sizeOf(p); }
void gcHeapDecommit(GCHeap* heap) { heapOf(heap)->decommit(); }

bool gcHeapIsAborted(GCHeap* heap)
{
    GCHeap* h = heapOf(heap);
    return !h || h->status() == kMemAbort;
}

GCPolicyParams gcHeapPolicyParams(GCHeap* heap)
{
    GCPolicyParams p;
    const GCHeapConfig& c = heapOf(heap)->config();
    for (int i = 0; i < 7; i++) {
        p.loadFactors[i] = c.loadFactors[i];
        p.loadBandsMB[i] = c.loadBandsMB[i];
    }
    p.loadCeiling = c.loadCeiling;
    p.workFraction = c.workFraction;
    return p;
}

bool gcHeapCollectStats(GCHeap* heap) { return heapOf(heap)->config().collectStats; }
bool gcHeapSweepEagerly(GCHeap* heap) { return heapOf(heap)->config().sweepEagerly; }
bool gcHeapVerbose(GCHeap* heap) { return heapOf(heap)->config().verbose; }
bool gcHeapProfiling(GCHeap* heap) { return heapOf(heap)->hooksEnabled(); }
void gcNotifyAlloc(GCHeap* heap, const void* item, size_t size) { heapOf(heap)->notifyAlloc(item, size, size); }
void gcNotifyFree(GCHeap* heap, const void* item, size_t size) { heapOf(heap)->notifyFree(item, size); }
void gcProfileFree(GCHeap* heap, const void* item, size_t size, int poison)
{
    heapOf(heap)->profileFree(item, size, poison);
}

namespace {
void hookDumpMemoryInfo(GC* gc) { gc->dumpMemoryInfo(); }
void hookUsageInfo(GC* gc, size_t& requested, size_t& allocated) { gc->getUsageInfo(requested, allocated); }
size_t hookPagesInUse(GC* gc) { return gc->policy.pagesInUse(); }
GCSamplerSink* hookSamplerOf(GC*) { return nullptr; }
const GCCollectorHooks kCollectorHooks = {hookDumpMemoryInfo, hookUsageInfo, hookPagesInUse, hookSamplerOf};

} // namespace

void gcHeapAddCollector(GCHeap* heap, GC* gc)
{
    GCHeap* h = heapOf(heap);
    GCHeap::setCollectorHooks(&kCollectorHooks);
    h->addGC(gc);
    h->addStatusListener(gc);
}

void gcHeapRemoveCollector(GCHeap* heap, GC* gc)
{
    GCHeap* h = heapOf(heap);
    h->removeGC(gc);
    h->removeStatusListener(gc);
    if (t_currentGC == gc)
        t_currentGC = nullptr;
}

void gcHeapLogMemoryReport(GCHeap* heap) { heapOf(heap)->logMemoryReport(); }
bool gcTryBeginReport(GCHeap* heap) { return heapOf(heap)->beginLogReport(); }
void gcEndReport(GCHeap* heap) { heapOf(heap)->endLogReport(); }
void gcLogSizeLine(const char* label, size_t bytes, size_t baseBytes) { GCHeap::logSizeLine(label, bytes, baseBytes); }

void gcAbortTooLarge() { GCHeap::abortTooLarge(); }

void* gcGeneralAlloc(size_t bytes, bool zero) { return vxAlloc(bytes, 0, zero ? kAllocZero : 0); }
void* gcGeneralAllocFlags(size_t bytes, bool zero, bool mayFail)
{
    return vxAlloc(bytes, 0, (zero ? kAllocZero : 0) | (mayFail ? kAllocCanFail : 0));
}
void gcGeneralFree(void* p) { vxFree(p); }

bool gcGeneralFindItem(const void* p, void** start, size_t* size)
{
    SizeClassMalloc* m = SizeClassMalloc::instance();
    if (!m)
        return false;
    void* s = nullptr;
    size_t n = 0;
    if (!m->findItem(p, s, n))
        return false;
    *start = s;
    *size = n;
    return true;
}

GC* gcCurrentCollector()
{
    if (GCEntryFrame* f = GCEntryFrame::current())
        return f->getActiveGC();
    return t_currentGC;
}

void gcSetCurrentCollector(GC* gc)
{
    if (GCEntryFrame* f = GCEntryFrame::current())
        f->setActiveGC(gc);
    else
        t_currentGC = gc;
}

void gcRegisterScope(GCEnterScope* scope)
{
    if (GCEntryFrame* f = GCEntryFrame::current())
        f->addAbortUnwindObject(scope);
}

void gcUnregisterScope(GCEnterScope* scope)
{
    GCEntryFrame* f = GCEntryFrame::current();
    if (f && (scope->next || scope->previous || f->abortUnwindList() == scope))
        f->removeAbortUnwindObject(scope);
}

uintptr_t gcThreadId() { return uintptr_t(pthread_self()); }

void gcPlatformLog(const char* text) { VMPILog(text); }
void* gcThreadStackTop() { return VMPIGetThreadStackTop(); }
void gcRunWithRegistersSaved(void (*fn)(void* sp, void* arg), void* arg) { VMPIRunWithRegistersSaved(fn, arg); }

} // namespace VXgc
