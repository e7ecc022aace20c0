#pragma once

// The small containers of the loader: a growable pointer array, an
// open-addressing table keyed by name strings (case-sensitive or not) and a
// sorted integer map. Their growth rules and probe order are observable
// (iteration order, when a table grows), so they are kept exactly.
//
// Storage comes from the may-fail allocator: sizes follow counts taken from
// movie files, and a failed growth leaves the container as it was and
// reports false instead of ending the process.

#include <cstddef>
#include <cstdint>

// A name as the loader and the classic names share it: its text and a link
// to its case-folded twin (the same record for names that differ only in
// case; a name that is already folded links to itself).
struct NameString {
    const NameString* folded;
    const char* text;

    const NameString* GetFoldedLink() const { return folded ? folded : this; }
    void ClearFoldedLink() { folded = nullptr; }
};

class PointerArray {
public:
    PointerArray() = default;
    ~PointerArray() { Clear(); }
    PointerArray(const PointerArray&) = delete;
    PointerArray& operator=(const PointerArray&) = delete;

    bool Init();              // capacity 24, items kept
    bool Reserve(int32_t n);  // capacity (n + 8) rounded down to a multiple of 8
    bool Grow(int32_t n);     // at least n, by 7/4 steps
    int32_t Append(void* p);  // the new index, -1 on failure
    bool InsertAt(int32_t index, void* p);
    void* At(int32_t index) const;
    int32_t IndexOf(const void* p) const;
    void* Set(int32_t index, void* p);
    void* RemoveAt(int32_t index);
    void Clear();

    int32_t Count() const { return count; }
    int32_t Capacity() const { return capacity; }

private:
    bool Resize(int32_t newCapacity);

    int32_t count = 0;
    int32_t capacity = 0;
    void** items = nullptr;
};

// Open addressing over name keys. A key slot holds 0 (empty), 1 (removed) or
// a name. Matching is exact (the very same name) or through the case-folded
// link, so that names differing only in case are one name.
class AtomHashTable {
public:
    using Value = uintptr_t;
    static constexpr int32_t kMaxCapacity = 0x20000000;

    AtomHashTable() = default;
    ~AtomHashTable();
    AtomHashTable(const AtomHashTable&) = delete;
    AtomHashTable& operator=(const AtomHashTable&) = delete;

    bool Init(int32_t size);
    bool Find(const NameString* name, bool exact, Value* valueOut) const;
    bool Remove(const NameString* name, bool exact);
    // False (and the table unchanged) when a needed rebuild cannot allocate.
    bool Insert(const NameString* name, Value value, bool exact);
    bool Rehash();
    void Free();

    int32_t Capacity() const { return capacity; }
    int32_t Count() const { return count; }
    int32_t Deleted() const { return deleted; }

    // Live values in slot order.
    template <typename F>
    void ForEachValue(F f) const
    {
        for (int32_t i = 0; i < capacity; i++)
            if (IsLive(slots[i].key))
                f(slots[i].value);
    }

private:
    struct Slot {
        uintptr_t key;
        Value value;
    };
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kRemoved = 1;
    static bool IsLive(uintptr_t key) { return key != kEmpty && key != kRemoved; }

    // The slot of name, or with `forInsert` the first empty slot reached
    // when there is none; -1 when neither is found.
    int32_t Probe(const NameString* name, bool exact, bool forInsert) const;
    bool RebuildAt(int32_t newCapacity);

    Slot* slots = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;   // used slots (live and removed)
    int32_t deleted = 0; // removed slots
};

// Ascending int keys with parallel values.
class SortedIntMap {
public:
    static constexpr int32_t kDefaultCapacity = 1024;

    SortedIntMap() = default;
    ~SortedIntMap() { Free(); }
    SortedIntMap(const SortedIntMap&) = delete;
    SortedIntMap& operator=(const SortedIntMap&) = delete;

    bool Init(int32_t initialCapacity); // 0 allocates nothing
    int32_t Find(int32_t key) const;    // value or 0
    bool Contains(int32_t key) const;
    int32_t IndexOf(int32_t key) const; // the key's index or the insertion point
    int32_t FloorIndex(int32_t key) const;
    // The previous value or 0. `ok` (when given) is false when growing failed
    // and nothing was stored.
    int32_t Put(int32_t key, int32_t value, bool* ok = nullptr);
    int32_t Remove(int32_t key);
    int32_t KeyAt(int32_t index) const;   // -1 outside the range
    int32_t ValueAt(int32_t index) const; // 0 outside the range
    void Clear() { count = 0; }
    void Free();

    int32_t Count() const { return count; }

private:
    bool GrowTo(int32_t newCapacity);

    int32_t* keys = nullptr;
    int32_t* values = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};
