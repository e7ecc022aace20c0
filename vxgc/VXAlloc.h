#pragma once

// The system's general-purpose allocation functions. Every non-collected
// allocation of the player, the VM and the platform goes through these (or a
// FixedAlloc). Without kAllocCanFail they never return null: running out of
// memory is the heap's abort, which unwinds to the thread's entry frame.

#include <cstddef>

namespace VXgc {
enum AllocFlags : int {
    kAllocZero = 1,    // the memory reads as zeros
    kAllocCanFail = 2, // return null instead of aborting
};
}

void* vxAlloc(size_t size, int tag = 0, int flags = 0);
void* vxAllocPlain(size_t size);
void* vxAllocFlags(size_t size, int flags);
void* vxAllocOptional(size_t size, bool mayFail);

// count × elementSize bytes. For non-primitive element types the block starts
// with an 8-byte header whose first 32-bit word is the count; the caller gets
// the address just after it and frees the block from the header's address.
// A size that does not fit 32 bits aborts as too large, in both word sizes.
void* vxAllocArray(size_t count, size_t elementSize, int flags, bool primitive);

void vxFree(void* p);

// Straight from the system allocator (for the sampler's own records); freed
// with VMPIFree.
void* vxSystemAlloc(size_t size, bool mayFail);
