#include "core/LoaderContainers.h"

#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cstring>

namespace {
// A block of count elements, or null when it cannot be had or its size
// would not fit the address space of this word size.
template <typename T>
T* AllocElements(int64_t count)
{
    if (count <= 0 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(T))
        return nullptr;
    return static_cast<T*>(vxAllocFlags(static_cast<size_t>(count) * sizeof(T), VXgc::kAllocCanFail));
}

void FreeElements(void* p)
{
    if (p)
        vxFree(p);
}

// Growth step of the pointer array: (max(n, capacity × 7/4) + 8) rounded
// down to a multiple of 8, in 64 bits so that it cannot wrap.
int64_t GrownCapacity(int64_t needed, int64_t capacity)
{
    return (std::max(needed, capacity * 7 / 4) + 8) & ~int64_t(7);
}
}

// ---------------------------------------------------------------------------
// PointerArray

bool PointerArray::Resize(int32_t newCapacity)
{
    void** fresh = AllocElements<void*>(newCapacity);
    if (!fresh)
        return false;
    if (count > 0)
        memcpy(fresh, items, static_cast<size_t>(count) * sizeof(void*));
    FreeElements(items);
    items = fresh;
    capacity = newCapacity;
    return true;
}

bool PointerArray::Init()
{
    return Resize(24);
}

bool PointerArray::Reserve(int32_t n)
{
    if (n < count || n > INT32_MAX - 8)
        return false;
    return Resize((n + 8) & ~7);
}

bool PointerArray::Grow(int32_t n)
{
    if (capacity >= n)
        return true;
    const int64_t grown = GrownCapacity(n, capacity);
    return grown <= INT32_MAX && Resize(static_cast<int32_t>(grown));
}

bool PointerArray::InsertAt(int32_t index, void* p)
{
    if (index < 0 || index > count)
        return false;
    if (count >= capacity) {
        const int64_t grown = GrownCapacity(int64_t(count) + 1, capacity);
        if (grown > INT32_MAX || !Resize(static_cast<int32_t>(grown)))
            return false;
    }
    memmove(items + index + 1, items + index, static_cast<size_t>(count - index) * sizeof(void*));
    items[index] = p;
    count++;
    return true;
}

int32_t PointerArray::Append(void* p)
{
    if (count < 0)
        return -1;
    return InsertAt(count, p) ? count - 1 : -1;
}

void* PointerArray::At(int32_t index) const
{
    return index >= 0 && index < count ? items[index] : nullptr;
}

int32_t PointerArray::IndexOf(const void* p) const
{
    for (int32_t i = 0; i < count; i++)
        if (items[i] == p)
            return i;
    return -1;
}

void* PointerArray::Set(int32_t index, void* p)
{
    if (index < 0 || index >= count)
        return nullptr;
    void* old = items[index];
    items[index] = p;
    return old;
}

void* PointerArray::RemoveAt(int32_t index)
{
    if (index < 0 || index >= count)
        return nullptr;
    void* item = items[index];
    memmove(items + index, items + index + 1, static_cast<size_t>(count - index - 1) * sizeof(void*));
    count--;
    return item;
}

void PointerArray::Clear()
{
    FreeElements(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

// ---------------------------------------------------------------------------
// AtomHashTable

namespace {
// The smallest power of two at least n, and at least 2; 0 above the limit.
int32_t TableCapacity(int32_t n, int32_t limit)
{
    int32_t c = 2;
    while (c < n) {
        if (c >= limit)
            return 0;
        c <<= 1;
    }
    return c > limit ? 0 : c;
}

// Names below 8 are null values and are their own hash and match.
uintptr_t FoldedKey(const NameString* name)
{
    const uintptr_t raw = reinterpret_cast<uintptr_t>(name);
    return raw < 8 ? raw : reinterpret_cast<uintptr_t>(name->GetFoldedLink());
}
}

AtomHashTable::~AtomHashTable()
{
    Free();
}

void AtomHashTable::Free()
{
    FreeElements(slots);
    slots = nullptr;
    capacity = count = deleted = 0;
}

bool AtomHashTable::Init(int32_t size)
{
    const int32_t c = TableCapacity(size, kMaxCapacity);
    Slot* fresh = c ? AllocElements<Slot>(c) : nullptr;
    if (!fresh)
        return false;
    memset(fresh, 0, static_cast<size_t>(c) * sizeof(Slot));
    Free();
    slots = fresh;
    capacity = c;
    return true;
}

int32_t AtomHashTable::Probe(const NameString* name, bool exact, bool forInsert) const
{
    if (!capacity)
        return -1;
    const uintptr_t raw = reinterpret_cast<uintptr_t>(name);
    const uintptr_t folded = FoldedKey(name);
    const uint32_t mask = static_cast<uint32_t>(capacity - 1);
    uint32_t i = static_cast<uint32_t>(folded >> 3) & mask;
    // Steps of 7, 8, 9 ... visit every slot of a power-of-two table; one
    // round of capacity probes is the bound.
    for (uint32_t step = 7, n = 0; n < static_cast<uint32_t>(capacity); n++, step++) {
        const uintptr_t key = slots[i].key;
        if (key == kEmpty)
            return forInsert ? static_cast<int32_t>(i) : -1;
        if (key != kRemoved) {
            const bool match = key == raw
                || (!exact && raw >= 8 && key >= 8 && FoldedKey(reinterpret_cast<const NameString*>(key)) == folded);
            if (match)
                return static_cast<int32_t>(i);
        }
        i = (i + step) & mask;
    }
    return -1;
}

bool AtomHashTable::Find(const NameString* name, bool exact, Value* valueOut) const
{
    const int32_t i = Probe(name, exact, false);
    if (i < 0)
        return false;
    if (valueOut)
        *valueOut = slots[i].value;
    return true;
}

bool AtomHashTable::Remove(const NameString* name, bool exact)
{
    const int32_t i = Probe(name, exact, false);
    if (i < 0)
        return false;
    slots[i].key = kRemoved;
    slots[i].value = 0;
    deleted++;
    return true;
}

bool AtomHashTable::RebuildAt(int32_t newCapacity)
{
    Slot* fresh = AllocElements<Slot>(newCapacity);
    if (!fresh)
        return false;
    memset(fresh, 0, static_cast<size_t>(newCapacity) * sizeof(Slot));
    Slot* old = slots;
    const int32_t oldCapacity = capacity;
    slots = fresh;
    capacity = newCapacity;
    count = deleted = 0;
    for (int32_t i = 0; i < oldCapacity; i++) {
        if (!IsLive(old[i].key))
            continue;
        const int32_t j = Probe(reinterpret_cast<const NameString*>(old[i].key), true, true);
        slots[j] = old[i];
        count++;
    }
    FreeElements(old);
    return true;
}

bool AtomHashTable::Rehash()
{
    const int32_t c = deleted < 5 ? capacity * 2 : capacity;
    return c > 0 && c <= kMaxCapacity && RebuildAt(c);
}

bool AtomHashTable::Insert(const NameString* name, Value value, bool exact)
{
    if (!capacity && !Init(2))
        return false;
    // The 4/5 load limit; count includes removed slots, which insertion
    // never reuses.
    if (int64_t(count) * 5 + 5 >= int64_t(capacity) * 4 && !Rehash())
        return false;
    const int32_t i = Probe(name, exact, true);
    if (i < 0)
        return false;
    if (slots[i].key == kEmpty)
        count++;
    slots[i].key = reinterpret_cast<uintptr_t>(name);
    slots[i].value = value;
    return true;
}

// ---------------------------------------------------------------------------
// SortedIntMap

bool SortedIntMap::Init(int32_t initialCapacity)
{
    Free();
    return initialCapacity <= 0 || GrowTo(initialCapacity);
}

void SortedIntMap::Free()
{
    FreeElements(keys);
    FreeElements(values);
    keys = values = nullptr;
    capacity = count = 0;
}

bool SortedIntMap::GrowTo(int32_t newCapacity)
{
    int32_t* k = AllocElements<int32_t>(newCapacity);
    int32_t* v = AllocElements<int32_t>(newCapacity);
    if (!k || !v) {
        FreeElements(k);
        FreeElements(v);
        return false;
    }
    if (count) {
        memcpy(k, keys, static_cast<size_t>(count) * sizeof(int32_t));
        memcpy(v, values, static_cast<size_t>(count) * sizeof(int32_t));
    }
    FreeElements(keys);
    FreeElements(values);
    keys = k;
    values = v;
    capacity = newCapacity;
    return true;
}

int32_t SortedIntMap::IndexOf(int32_t key) const
{
    return static_cast<int32_t>(std::lower_bound(keys, keys + count, key) - keys);
}

int32_t SortedIntMap::FloorIndex(int32_t key) const
{
    return static_cast<int32_t>(std::upper_bound(keys, keys + count, key) - keys) - 1;
}

bool SortedIntMap::Contains(int32_t key) const
{
    const int32_t i = IndexOf(key);
    return i < count && keys[i] == key;
}

int32_t SortedIntMap::Find(int32_t key) const
{
    const int32_t i = IndexOf(key);
    return i < count && keys[i] == key ? values[i] : 0;
}

int32_t SortedIntMap::Put(int32_t key, int32_t value, bool* ok)
{
    if (ok)
        *ok = true;
    // Keys arriving in order (frame numbers, positions) append without a search.
    const int32_t i = count == 0 || key > keys[count - 1] ? count : IndexOf(key);
    if (i < count && keys[i] == key) {
        const int32_t old = values[i];
        values[i] = value;
        return old;
    }
    if (count == capacity) {
        const bool grown = capacity == 0 ? GrowTo(4) : capacity <= INT32_MAX / 2 && GrowTo(capacity * 2);
        if (!grown) {
            if (ok)
                *ok = false;
            return 0;
        }
    }
    memmove(keys + i + 1, keys + i, static_cast<size_t>(count - i) * sizeof(int32_t));
    memmove(values + i + 1, values + i, static_cast<size_t>(count - i) * sizeof(int32_t));
    keys[i] = key;
    values[i] = value;
    count++;
    return 0;
}

int32_t SortedIntMap::Remove(int32_t key)
{
    const int32_t i = IndexOf(key);
    if (i >= count || keys[i] != key)
        return 0;
    const int32_t old = values[i];
    memmove(keys + i, keys + i + 1, static_cast<size_t>(count - i - 1) * sizeof(int32_t));
    memmove(values + i, values + i + 1, static_cast<size_t>(count - i - 1) * sizeof(int32_t));
    count--;
    return old;
}

int32_t SortedIntMap::KeyAt(int32_t index) const
{
    return index >= 0 && index < count ? keys[index] : -1;
}

int32_t SortedIntMap::ValueAt(int32_t index) const
{
    return index >= 0 && index < count ? values[index] : 0;
}
