#include "vxgc/GCPageMap.h"

#include "vxgc/GCGlue.h"

#include <cstring>

namespace VXgc {

void PageMap::init(GCHeap* heap)
{
    m_heap = heap;
    lowest = ~uintptr_t(0);
    highest = 0;
    memset(maps, 0, sizeof(maps));
}

uint8_t* PageMap::mapForCreate(uintptr_t p)
{
#if UINTPTR_MAX == 0xFFFFFFFFu
    uint8_t*& m = maps[p >> 26];
#else
    uint8_t**& table = maps[(p >> 37) & (kDirEntries - 1)];
    if (!table)
        table = static_cast<uint8_t**>(
            gcHeapAllocPages(m_heap, kTableEntries * sizeof(void*) / kGCPageSize, kPagesGrow | kPagesZero));
    uint8_t*& m = table[(p >> 26) & (kTableEntries - 1)];
#endif
    if (!m)
        m = static_cast<uint8_t*>(gcHeapAllocPages(m_heap, 1, kPagesGrow | kPagesZero));
    return m;
}

void PageMap::setPages(uintptr_t a, size_t n, Kind k)
{
    if (a < lowest)
        lowest = a;
    uintptr_t end = a + n * kGCPageSize + kGCPageSize;
    if (end > highest)
        highest = end;
    for (size_t i = 0; i < n; i++) {
        uintptr_t p = a + i * kGCPageSize;
        uint8_t* m = mapForCreate(p);
        Kind kk = (i == 0 || k != kLargeFirst) ? k : kLargeContinuation;
        m[(p >> 14) & 4095] |= uint8_t(kk << (((p >> 12) & 3) * 2));
    }
}

void PageMap::clearPages(uintptr_t a, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        uintptr_t p = a + i * kGCPageSize;
        uint8_t* m = mapFor(p);
        if (m)
            m[(p >> 14) & 4095] &= uint8_t(~(3u << (((p >> 12) & 3) * 2)));
    }
}

void PageMap::destroy()
{
#if UINTPTR_MAX == 0xFFFFFFFFu
    for (auto& m : maps) {
        if (m)
            gcHeapFreePages(m_heap, m);
        m = nullptr;
    }
#else
    for (auto& table : maps) {
        if (!table)
            continue;
        for (size_t i = 0; i < kTableEntries; i++) {
            if (table[i])
                gcHeapFreePages(m_heap, table[i]);
        }
        gcHeapFreePages(m_heap, table);
        table = nullptr;
    }
#endif
}

} // namespace VXgc
