#pragma once

// A name-keyed table of the classic interpreter: interned name atoms to
// word-sized values, open addressing over a power-of-two capacity. Its
// storage is collected and scanned, so the table keeps its names (and values
// that are collected objects) alive. A lookup that finds nothing answers 0.

#include "core/ScriptAtom.h"
#include "vxgc/GCObject.h"

#include <cstdint>

namespace VXgc {
class GC;
}

class HeapScriptNameHashTable : public VXgc::GCFinalizedObject {
public:
    static HeapScriptNameHashTable* Create(VXgc::GC* gc, int capacity);

    void Init(int capacity);
    // Inserts or replaces.
    void Insert(ScriptAtom name, uintptr_t value);
    uintptr_t Lookup(ScriptAtom name) const;
    bool Remove(ScriptAtom name);
    void RemoveAll();
    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }

private:
    struct Entry {
        uintptr_t key; // 0 empty, 1 deleted
        uintptr_t value;
    };
    int FindSlot(uintptr_t key) const;
    void Grow();

    Entry* m_entries = nullptr;
    int m_capacity = 0;
    int m_count = 0;
    int m_deleted = 0;
};
