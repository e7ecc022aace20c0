// Executable memory for the JIT, taken from the page heap.

#include "vxgc/GCCodeMemory.h"

#include "vmpi/VMPI.h"
#include "vxgc/GCHeap.h"

#include <cstdlib>

using VXgc::GCHeap;

void* VMPIAllocateCodeMemory(size_t size)
{
    const size_t page = systemPageSize();
    if (size == 0 || size % page != 0)
        VMPIAbortMisuse("code memory of a size that is not whole pages");
    GCHeap* heap = GCHeap::GetGCHeap();
    if (!heap)
        VMPIAbortMisuse("code memory without a page heap");
    const size_t pages = size / GCHeap::kBlockSize;
    heap->addCodePages(pages, true);
    const size_t alignment = page > GCHeap::kBlockSize ? page / GCHeap::kBlockSize : 1;
    return heap->alloc(pages, GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile, alignment);
}

void VMPIFreeCodeMemory(void* address, size_t size)
{
    const size_t page = systemPageSize();
    if (uintptr_t(address) % page != 0 || size % page != 0)
        VMPIAbortMisuse("code memory freed at an address or size that is not whole pages");
    GCHeap* heap = GCHeap::GetGCHeap();
    if (!heap)
        VMPIAbortMisuse("code memory without a page heap");
    size_t blockBytes = 0;
    {
        const bool taken = heap->heapLock().acquireUnlessHeld();
        if (VXgc::RegionRecord* region = heap->regionOf(address)) {
            if (region->blockId == -1) {
                blockBytes = size_t(region->commitTop - static_cast<char*>(address)) / GCHeap::kBlockSize
                    * GCHeap::kBlockSize;
            } else if (VXgc::BlockRecord* block = heap->blockOf(address)) {
                // Only a block in use that starts at the address is ours to free.
                if (block->baseAddr == address && block->inUse())
                    blockBytes = size_t(block->size) * GCHeap::kBlockSize;
            }
        }
        if (taken)
            heap->heapLock().release();
    }
    if (blockBytes == 0 || size != blockBytes)
        VMPIAbortMisuse("code memory freed that is not one whole block of the heap");
    heap->free(address);
    heap->subtractCodePages(size / GCHeap::kBlockSize, true);
}
