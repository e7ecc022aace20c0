#include "vxgc/PointerHashMap.h"

#include "vxgc/GCGlue.h"

namespace VXgc {

PointerHashMap::Slot* PointerHashMap::find(uintptr_t key) const
{
    if (!slots)
        return nullptr;
    uint32_t mask = capacity - 1;
    uint32_t i = home(key, capacity);
    for (uint32_t n = 1; n <= capacity; n++) {
        Slot* s = &slots[i];
        if (s->key == key)
            return s;
        if (s->key == kEmpty)
            return nullptr;
        i = (i + n) & mask;
    }
    return nullptr;
}

PointerHashMap* PointerHashMap::Rehash(PointerHashMap* t, bool mayShrink)
{
    if (mayShrink && gcHeapIsAborted(nullptr))
        return nullptr;
    uint32_t live = t->entries - t->deleted;
    uint32_t newCap = t->capacity;
    if (uint64_t(t->capacity) < 2 * uint64_t(live))
        newCap = t->capacity * 2;
    else if (uint64_t(live) * 5 < t->capacity && t->capacity > 16 && t->slots)
        newCap = t->capacity / 2;
    Slot* fresh = static_cast<Slot*>(gcGeneralAllocFlags(size_t(newCap) * sizeof(Slot), true, mayShrink));
    if (!fresh)
        return nullptr;
    uint32_t mask = newCap - 1;
    uint32_t count = 0;
    if (t->slots) {
        for (uint32_t k = 0; k < t->capacity; k++) {
            uintptr_t key = t->slots[k].key;
            if (key == kEmpty || key == kDeleted)
                continue;
            uint32_t i = home(key, newCap);
            for (uint32_t n = 1; fresh[i].key != kEmpty; n++)
                i = (i + n) & mask;
            fresh[i] = t->slots[k];
            count++;
        }
        gcGeneralFree(t->slots);
    }
    t->slots = fresh;
    t->capacity = newCap;
    t->entries = count;
    t->deleted = 0;
    return t;
}

void PointerHashMap::destroy()
{
    if (slots)
        gcGeneralFree(slots);
    slots = nullptr;
    entries = deleted = 0;
}

} // namespace VXgc
