#pragma once

// Layout shared by every page of collected memory: the header at the start
// of a small-object block or of a large object's first page. Code that only
// needs the owning collector, the allocator, the bits byte, the size or the
// flags reads both kinds through GCBlockHeader.

#include "vxgc/Forward.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {

constexpr size_t kGCPageSize = 4096;
constexpr uintptr_t kGCPageMask = ~uintptr_t(kGCPageSize - 1);
constexpr uint32_t kLargestSmallObject = 1968; // also the piece size of scanning
constexpr unsigned kNumSizeClasses = 40;

// Flags of GC::alloc.
enum GCAllocFlags : int {
    kZero = 0x01,
    kContainsPointers = 0x02,
    kFinalize = 0x04,
    kRCObject = 0x08,
    kExactlyTraced = 0x10,
    kCanFail = 0x20,
};

// The per-object bits byte. The low two bits give the object's colour for
// the marker: white (neither: not reached yet), gray (kQueued: reached, on a
// mark stack, its pointers not yet scanned), black (kMark: reached and
// scanned); both bits (kFreeBits) mark a free item.
//
// The marking invariant: while marking runs, no black object points to a
// white one. Every store of a pointer into a collected object passes the
// write barrier, which turns a black container gray again so the marker
// scans it anew (GCBarrier.cpp checks this under VIREO_ASSERTS); roots and
// stacks are scanned again at the end. No pointer is ever stored into a free
// item.
enum GCObjectBits : uint8_t {
    kMark = 0x01,
    kQueued = 0x02,
    kFreeBits = 0x03,
    kFinalizableBit = 0x04,
    kHasWeakRefBit = 0x08,
    kExactlyTracedBit = 0x10,
};

struct GCBlockHeader {
    GC* gc;               // first word of every collector page
    void* alloc;          // the SmallObjectAllocatorBase that frees it
    void* next;
    uint8_t* bits;
    uint32_t size;        // item size, or a large object's usable size
    uint8_t bitsShift;
    uint8_t containsPointers;
    uint8_t rcobject;
    uint8_t spare;
};

static_assert(offsetof(GCBlockHeader, size) == 4 * sizeof(void*));
static_assert(offsetof(GCBlockHeader, bitsShift) == 4 * sizeof(void*) + 4);
static_assert(offsetof(GCBlockHeader, rcobject) == 4 * sizeof(void*) + 6);
static_assert(sizeof(void*) != 4 || sizeof(GCBlockHeader) == 24);
static_assert(sizeof(void*) != 8 || sizeof(GCBlockHeader) == 40);

inline GCBlockHeader* GetBlockHeader(const void* p)
{
    return reinterpret_cast<GCBlockHeader*>(reinterpret_cast<uintptr_t>(p) & kGCPageMask);
}

inline uint8_t* GetBitsByte(const void* p)
{
    GCBlockHeader* b = GetBlockHeader(p);
    return b->bits + ((reinterpret_cast<uintptr_t>(p) & (kGCPageSize - 1)) >> b->bitsShift);
}

} // namespace VXgc
