#include "core/ScriptNameTable.h"

#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

namespace {
constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kDeleted = 1;
} // namespace

HeapScriptNameHashTable* HeapScriptNameHashTable::Create(VXgc::GC* gc, int capacity)
{
    HeapScriptNameHashTable* table = new (gc, VXgc::kContainsPointers | VXgc::kZero) HeapScriptNameHashTable();
    table->Init(capacity);
    return table;
}

void HeapScriptNameHashTable::Init(int capacity)
{
    int c = 4;
    while (c < capacity)
        c *= 2;
    VXgc::GC* gc = VXgc::GC::GetGC(this);
    Entry* entries = static_cast<Entry*>(gc->alloc(sizeof(Entry) * size_t(c), VXgc::kContainsPointers | VXgc::kZero));
    VXgc::writeBarrier(&m_entries, entries);
    m_capacity = c;
    m_count = 0;
    m_deleted = 0;
}

int HeapScriptNameHashTable::FindSlot(uintptr_t key) const
{
    const unsigned mask = unsigned(m_capacity) - 1;
    unsigned i = unsigned(key >> 3) & mask;
    int firstDeleted = -1;
    for (unsigned step = 1;; step++) {
        const uintptr_t k = m_entries[i].key;
        if (k == key)
            return int(i);
        if (k == kEmpty)
            return firstDeleted >= 0 ? firstDeleted : int(i);
        if (k == kDeleted && firstDeleted < 0)
            firstDeleted = int(i);
        i = (i + step) & mask;
    }
}

void HeapScriptNameHashTable::Grow()
{
    Entry* old = m_entries;
    const int oldCapacity = m_capacity;
    Init(oldCapacity * 2);
    for (int i = 0; i < oldCapacity; i++) {
        if (old[i].key > kDeleted)
            Insert(ScriptAtom::FromWord(old[i].key), old[i].value);
    }
}

void HeapScriptNameHashTable::Insert(ScriptAtom name, uintptr_t value)
{
    if (name.word <= kDeleted)
        return;
    // Kept below four fifths full, deleted slots included.
    if ((m_count + m_deleted) * 5 + 5 >= m_capacity * 4)
        Grow();
    const int slot = FindSlot(name.word);
    Entry& e = m_entries[slot];
    if (e.key != name.word) {
        if (e.key == kDeleted)
            m_deleted--;
        m_count++;
    }
    // Values may be plain integers: the barrier works on the container.
    VXgc::GC* gc = VXgc::GC::GetGC(this);
    VXgc::privateWriteBarrier(gc, m_entries, &e.key, reinterpret_cast<void*>(name.word));
    VXgc::privateWriteBarrier(gc, m_entries, &e.value, reinterpret_cast<void*>(value));
}

uintptr_t HeapScriptNameHashTable::Lookup(ScriptAtom name) const
{
    if (!m_entries || name.word <= kDeleted)
        return 0;
    const Entry& e = m_entries[FindSlot(name.word)];
    return e.key == name.word ? e.value : 0;
}

bool HeapScriptNameHashTable::Remove(ScriptAtom name)
{
    if (!m_entries || name.word <= kDeleted)
        return false;
    Entry& e = m_entries[FindSlot(name.word)];
    if (e.key != name.word)
        return false;
    e.key = kDeleted;
    e.value = 0;
    m_count--;
    m_deleted++;
    return true;
}

void HeapScriptNameHashTable::RemoveAll()
{
    for (int i = 0; i < m_capacity; i++)
        m_entries[i] = Entry{kEmpty, 0};
    m_count = m_deleted = 0;
}
