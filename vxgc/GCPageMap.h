#pragma once

// Two bits per 4096-byte page telling what a page is to one collector:
// 0 not its memory, 1 a small-object block, 3 the first page of a large
// object, 2 a further page of a large object. One map page covers 64 MB.
// On 32-bit a flat table of 64 map pages covers the address space; on 64-bit
// a directory level above it covers 128 GB per directory table.

#include "vxgc/Forward.h"
#include "vxgc/GCBlockHeader.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {

class PageMap {
public:
    enum Kind : uint8_t { kNone = 0, kSmallBlock = 1, kLargeContinuation = 2, kLargeFirst = 3 };

    void init(GCHeap* heap);
    void destroy();

    // Addresses outside [lowest, highest) are never this collector's.
    bool inRange(uintptr_t p) const { return p >= lowest && p < highest; }

    Kind kind(uintptr_t p) const
    {
        const uint8_t* m = mapFor(p);
        if (!m)
            return kNone;
        return kindIn(m, p);
    }

    // The map page of the 64 MB region that holds p (null when none), and
    // p's kind in it: for callers that look up many nearby addresses.
    static uintptr_t region(uintptr_t p) { return p >> 26; }
    const uint8_t* regionMap(uintptr_t p) const { return mapFor(p); }
    static Kind kindIn(const uint8_t* m, uintptr_t p) { return Kind((m[(p >> 14) & 4095] >> (((p >> 12) & 3) * 2)) & 3); }

    void setPages(uintptr_t a, size_t n, Kind k);
    void clearPages(uintptr_t a, size_t n);

    uintptr_t lowest;
    uintptr_t highest;

private:
    uint8_t* mapFor(uintptr_t p) const
    {
#if UINTPTR_MAX == 0xFFFFFFFFu
        return maps[p >> 26];
#else
        uint8_t** table = maps[(p >> 37) & (kDirEntries - 1)];
        return table ? table[(p >> 26) & (kTableEntries - 1)] : nullptr;
#endif
    }
    uint8_t* mapForCreate(uintptr_t p);

    GCHeap* m_heap;
#if UINTPTR_MAX == 0xFFFFFFFFu
    uint8_t* maps[64];
#else
    // 47-bit user addresses: 1024 directory slots of 2048 map pages each.
    static constexpr size_t kDirEntries = 1024;
    static constexpr size_t kTableEntries = 2048;
    uint8_t** maps[kDirEntries];
#endif
};

} // namespace VXgc
