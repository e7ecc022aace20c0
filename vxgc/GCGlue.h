#pragma once

// The collector's calls down into the page heap, the entry frames, the
// general allocator and the VM platform layer, gathered in one place so the
// collector's own files read the same whichever of them they use.

#include "vxgc/Forward.h"
#include "vxgc/GCPolicy.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {

int64_t gcMicroseconds();
int64_t gcTicksPerSecond();

enum GCPageFlags : int {
    kPagesGrow = 1,
    kPagesZero = 2,
    kPagesCanFail = 8,
    kPagesNoStatus = 16,
};

// Whole pages from the page heap; null only with kPagesCanFail.
void* gcHeapAllocPages(GCHeap* heap, size_t pages, int flags);
void gcHeapFreePages(GCHeap* heap, void* p);
// Pages of the block that begins at p (0 when p begins none).
size_t gcHeapBlockPages(GCHeap* heap, void* p);
void gcHeapDecommit(GCHeap* heap);
bool gcHeapIsAborted(GCHeap* heap);
GCPolicyParams gcHeapPolicyParams(GCHeap* heap);
bool gcHeapCollectStats(GCHeap* heap);
bool gcHeapSweepEagerly(GCHeap* heap);
bool gcHeapVerbose(GCHeap* heap);
bool gcHeapProfiling(GCHeap* heap);
// The heap-profiling reports (only while profiling is on).
void gcNotifyAlloc(GCHeap* heap, const void* item, size_t size);
void gcNotifyFree(GCHeap* heap, const void* item, size_t size);
void gcProfileFree(GCHeap* heap, const void* item, size_t size, int poison);
// Registers the collector with the heap, also as a memory-status listener.
void gcHeapAddCollector(GCHeap* heap, GC* gc);
void gcHeapRemoveCollector(GCHeap* heap, GC* gc);
void gcLogSizeLine(const char* label, size_t bytes, size_t baseBytes);
void gcHeapLogMemoryReport(GCHeap* heap);
// The process-wide "a memory report is being written" mark of GC::log.
bool gcTryBeginReport(GCHeap* heap);
void gcEndReport(GCHeap* heap);
[[noreturn]] void gcAbortTooLarge();

// General (non-collected) memory.
void* gcGeneralAlloc(size_t bytes, bool zero);
void* gcGeneralAllocFlags(size_t bytes, bool zero, bool mayFail);
void gcGeneralFree(void* p);
// Start and usable size of the general-memory block holding p.
bool gcGeneralFindItem(const void* p, void** start, size_t* size);

// The calling thread's current collector, kept in its entry frame.
GC* gcCurrentCollector();
void gcSetCurrentCollector(GC* gc);
void gcRegisterScope(GCEnterScope* scope);
void gcUnregisterScope(GCEnterScope* scope);
uintptr_t gcThreadId();

void gcPlatformLog(const char* text);
void* gcThreadStackTop();
// Calls fn(sp, arg) with the callee-saved registers spilled above sp.
void gcRunWithRegistersSaved(void (*fn)(void* sp, void* arg), void* arg);

} // namespace VXgc
