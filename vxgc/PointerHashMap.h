#pragma once

// Open-addressing table from a pointer-sized key to a pointer-sized value.
// Key 0 marks an empty slot and key 1 a deleted one. The collector keeps its
// weak references in one.

#include <cstddef>
#include <cstdint>

namespace VXgc {

struct PointerHashMap {
    struct Slot {
        uintptr_t value;
        uintptr_t key;
    };
    Slot* slots;
    uint32_t capacity; // a power of two
    uint32_t entries;  // live and deleted slots
    uint32_t deleted;

    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kDeleted = 1;

    static uint32_t home(uintptr_t key, uint32_t capacity)
    {
        uintptr_t r = (key >> 3) | (key << (sizeof(uintptr_t) * 8 - 3));
        return uint32_t(r) & (capacity - 1);
    }

    // Slot holding key, or null.
    Slot* find(uintptr_t key) const;

    // Grows, keeps or shrinks the slot array for the live entries and
    // re-inserts them. With mayShrink the allocation may fail (and nothing is
    // done while the heap is aborting): the table is then left as it was and
    // null is returned.
    static PointerHashMap* Rehash(PointerHashMap* table, bool mayShrink);

    void destroy();
};

} // namespace VXgc
