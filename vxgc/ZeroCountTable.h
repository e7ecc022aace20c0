#pragma once

// The zero-count table: reference-counted objects whose count has dropped to
// zero wait here until a reap frees those still at zero that no word on the
// stack points at. An object's count word holds its index in the table.
// Indexes are 20 bits wide; the table is a directory of one-page segments.

#include "vxgc/Forward.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {

class ZeroRefTable {
public:
    static constexpr uint32_t kEntriesPerSegment = uint32_t(4096 / sizeof(void*));
    static constexpr uint32_t kMaxEntries = 1u << 20;
    static constexpr uint32_t kDirSlots = kMaxEntries / kEntriesPerSegment;
    static constexpr size_t kDirPages = kDirSlots * sizeof(void*) / 4096;
    static_assert(kDirPages >= 1);

    void init(GC* gc);
    void destroy();

    inline void add(RCObject* obj);
    void addSlow(RCObject* obj);
    void remove(uint32_t index) { entryAt(index) = nullptr; }
    RCObject*& entryAt(uint32_t index) { return m_dir[index / kEntriesPerSegment][index % kEntriesPerSegment]; }

    void reap(bool scanStack);
    bool reaping() const { return m_reaping; }

    void beginSweep();
    void endSweep();
    void resetAfterAbort();
    void releaseSpareSegments();

    uint32_t count() const { return m_count; }
    // Objects pinned by the last reap's stack scan.
    uint32_t pinnedCount() const { return m_lastPinned; }

private:
    friend class GC;
    bool grow();
    RCObject** takeSegment(bool mayFail);
    void pushSpare(RCObject** seg);
    void pinRange(uintptr_t start, uintptr_t end);
    static void pinStackCallback(void* sp, void* arg);
    bool pin(RCObject* obj);
    void append(RCObject*** top, uint32_t* count, RCObject* obj);

    // The reap's phases (ZeroCountTable.cpp).
    struct ReapCounts {
        uint32_t freedObjects = 0;
        uint64_t freedBytes = 0;
        uint32_t pinned = 0;
    };
    void pinReferencedObjects(bool scanStack);
    void freeUnpinnedObjects(GCSamplerHooks* sampler, ReapCounts& counts);
    bool keepPinned(RCObject* obj);
    void keepPinnedObjectsAsTable();
    void logReap(const ReapCounts& counts, int64_t t0, uint32_t pagesBefore);

    GC* m_gc;
    RCObject*** m_dir;
    uint32_t m_nextDirSlot;
    bool m_reaping;
    uint32_t m_growthAllowance;
    RCObject** m_start;
    RCObject** m_top;
    RCObject** m_limit;
    uint32_t m_count;

    bool m_sweepMode;
    RCObject** m_sweepStart;
    RCObject** m_sweepTop;
    RCObject** m_sweepLimit;
    uint32_t m_sweepCount;

    RCObject** m_pinTop;
    RCObject** m_pinLimit;
    uint32_t m_pinCount;
    RCObject** m_pinHead;
    RCObject** m_pinTail;

    RCObject** m_spare; // linked through word 0
    uint32_t m_lastPinned;
};

} // namespace VXgc
