#pragma once

// Growable lists whose items the collector knows about. A list is one word
// in its owner (on the stack, in general memory or inside a collected
// object) pointing to a collected data block {vptr, length, items}; the
// block is replaced when it must grow or shrink and is never shared.
//
//   GCList<T>      traced pointers, stored with the write barrier
//   RCList<T>      reference-counted pointers; each stored item holds a count
//   WeakRefList<T> objects held through their one GCWeakRef, so a listed
//                  object can still be collected (it then reads as null)
//   AtomList       atoms, stored with the atom barrier (which counts strings,
//                  namespaces and objects); cleared items read as the null
//                  object (1)
//
// The capacity is not stored: it follows from the block's size class, so a
// block often has a few items more than were asked for. Indexes are not
// checked (reads, removeAt, set need index < length); insert alone clamps.

#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/base/ScriptLimits.h"
#include "vmpi/VMPIAssert.h"
#include "vxgc/GC.h"
#include "vxgc/GCWeakRef.h"
#include "vxgc/WriteBarrier.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace tervinx {

// Most items any list may need; beyond it the heap's too-large abort.
constexpr uint32_t kListMaxItems = 0x7FFFFFF;
// Every block has room for at least this many items.
constexpr uint32_t kListMinCapacity = 4;

// The data block of the traced kinds: one class per kind (the Helper), so
// that its trace knows what an item is.
template <class Helper> class TracedListData : public VXgc::GCTraceableObject {
public:
    using Stored = typename Helper::Stored;
    static constexpr size_t kHeader = (sizeof(void*) + sizeof(uint32_t) + alignof(Stored) - 1) & ~(alignof(Stored) - 1);

    TracedListData() {} // leaves the zeroed length and items alone

    bool gcTrace(VXgc::GC* gc, size_t cursor) override
    {
        return VXgc::traceSlice(cursor, len, [&](size_t i) {
            if (entries[i])
                Helper::mark(gc, entries[i]);
        });
    }

    // Items the block has room for, from its allocated size.
    uint32_t capacity() const
    {
        return uint32_t((VXgc::GetBlockHeader(this)->size - kHeader) / sizeof(Stored));
    }

    uint32_t len;
    Stored entries[1];
};

// The common algorithms over one kind's store, release and trace rules.
template <class Helper> class ListImpl {
public:
    using Item = typename Helper::Item;
    using Stored = typename Helper::Stored;
    using Data = TracedListData<Helper>;

    ListImpl()
        : m_data(nullptr)
    {
    }
    // A list with room for max(count, 4) items; with items, the first count
    // of them are stored and the length is count.
    ListImpl(VXgc::GC* gc, uint32_t count, const Item* items = nullptr)
        : m_data(nullptr)
    {
        create(gc, count, items);
    }
    ListImpl(const ListImpl&) = delete;
    ListImpl& operator=(const ListImpl&) = delete;

    void create(VXgc::GC* gc, uint32_t count, const Item* items = nullptr)
    {
        if (count > kListMaxItems)
            VXgc::GCHeap::abortTooLarge();
        Data* d = allocBlock(gc, count);
        if (items) {
            for (uint32_t i = 0; i < count; i++)
                Helper::storeEmpty(gc, d, &d->entries[i], items[i]);
            d->len = count;
        }
        setData(gc, d);
    }

    bool hasNoBlock() const { return m_data == nullptr; }
    uint32_t length() const { return m_data ? m_data->len : 0; }
    bool isEmpty() const { return length() == 0; }
    uint32_t capacity() const { return m_data ? m_data->capacity() : 0; }

    Item get(uint32_t index) const
    {
        VIREO_ASSERT(index < m_data->len);
        return Helper::load(m_data->entries[index]);
    }
    Item operator[](uint32_t index) const { return get(index); }
    Item first() const { return get(0); }
    Item last() const { return get(m_data->len - 1); }
    void set(uint32_t index, Item item)
    {
        VIREO_ASSERT(index < m_data->len);
        Helper::storeOver(gc(), m_data, &m_data->entries[index], item);
    }

    void add(Item item)
    {
        const uint32_t len = m_data->len;
        if (len >= kListMaxItems)
            VXgc::GCHeap::abortTooLarge();
        ensureCapacity(len + 1);
        m_data->len = len + 1;
        Helper::storeEmpty(gc(), m_data, &m_data->entries[len], item);
    }

    // Inserts count copies of item at index (an index beyond the length
    // appends). A count beyond the list limit is the script error of the
    // toplevel that asked; without one the list is left as it was (false).
    bool insert(uint32_t index, Item item, uint32_t count = 1, Toplevel* toplevel = nullptr)
    {
        const uint32_t len = m_data->len;
        if (!scriptSizeFits(uint64_t(len) + count, toplevel))
            return false;
        ensureCapacity(len + count);
        VXgc::GC* g = gc();
        if (index < len)
            g->movePointersInObject(m_data, Data::kHeader + (size_t(index) + count) * sizeof(Stored),
                                    Data::kHeader + size_t(index) * sizeof(Stored), len - index, true);
        else
            index = len;
        for (uint32_t i = 0; i < count; i++)
            Helper::storeEmpty(g, m_data, &m_data->entries[index + i], item);
        m_data->len = len + count;
        return true;
    }

    Item removeAt(uint32_t index)
    {
        Item item = Helper::load(m_data->entries[index]);
        Helper::clear(&m_data->entries[index]);
        const uint32_t len = m_data->len;
        gc()->movePointersInObject(m_data, Data::kHeader + size_t(index) * sizeof(Stored),
                                   Data::kHeader + (size_t(index) + 1) * sizeof(Stored), len - index - 1, true);
        m_data->len = len - 1;
        return item;
    }

    Item removeLast()
    {
        const uint32_t last = m_data->len - 1;
        Item item = Helper::load(m_data->entries[last]);
        Helper::clear(&m_data->entries[last]);
        m_data->len = last;
        return item;
    }

    // First index holding item, or -1.
    int32_t indexOf(Item item) const
    {
        const uint32_t len = length();
        for (uint32_t i = 0; i < len; i++)
            if (Helper::matches(m_data->entries[i], item))
                return int32_t(i);
        return -1;
    }

    // Last index holding item, or -1. The index itself, like indexOf: an
    // answer of index + 1 would make a hit at 0 read as a hit at 1 to every
    // caller that uses the value as more than a found/absent test.
    int32_t lastIndexOf(Item item) const
    {
        for (uint32_t i = length(); i > 0; i--)
            if (Helper::matches(m_data->entries[i - 1], item))
                return int32_t(i - 1);
        return -1;
    }

    // Empties the list; a block of more than 4 items becomes one of 4.
    void clear()
    {
        if (!m_data)
            return;
        clearItems(0, m_data->len);
        m_data->len = 0;
        if (m_data->capacity() > kListMinCapacity) {
            VXgc::GC* g = gc();
            Data* old = m_data;
            setData(g, allocBlock(g, kListMinCapacity));
            VXgc::GC::freeObject(old);
        }
    }

    // Empties the list, frees its block and leaves the list word null. From
    // an owner's destructor run by the sweep, the block and unmarked items
    // are the sweep's to take: only surviving referents are released.
    void destroy()
    {
        if (!m_data)
            return;
        VXgc::GC* g = gc();
        if (g->collecting() || g->destroying()) {
            for (uint32_t i = 0; i < m_data->len; i++)
                Helper::releaseInSweep(g, &m_data->entries[i]);
            m_data = nullptr;
            return;
        }
        clearItems(0, m_data->len);
        Data* old = m_data;
        m_data = nullptr;
        VXgc::GC::freeObject(old);
    }

    // The owner's tracer calls this: marks the data block.
    void gcTrace(VXgc::GC* gc) const
    {
        if (m_data)
            gc->markExactPointer(m_data);
    }

    Data* data() const { return m_data; }

protected:
    VXgc::GC* gc() const { return VXgc::GetBlockHeader(m_data)->gc; }

    // Sizes chosen by script content: beyond the limit, the script error of
    // the toplevel that asked (which does not return); without a toplevel,
    // false and the caller leaves the list as it was.
    static bool scriptSizeFits(uint64_t n, Toplevel* toplevel)
    {
        if (n <= kListMaxItems)
            return true;
        raiseScriptLimit(ScriptLimit::kListLength, n, toplevel);
        return false;
    }

    void clearItems(uint32_t from, uint32_t to)
    {
        for (uint32_t i = from; i < to; i++)
            Helper::clear(&m_data->entries[i]);
    }

    static Data* allocBlock(VXgc::GC* gc, uint32_t items)
    {
        static_assert(sizeof(Data) == Data::kHeader + sizeof(Stored));
        if (items < kListMinCapacity)
            items = kListMinCapacity;
        // The fixed part holds one item. items <= kListMaxItems * 5 / 4, so
        // the byte count cannot wrap in either word size.
        void* p = gc->alloc(sizeof(Data) + (size_t(items) - 1) * sizeof(Stored),
                            VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced);
        return ::new (p) Data();
    }

    // Room for n items: a block for n + n/4 when the current one is smaller.
    void ensureCapacity(uint32_t n)
    {
        if (n > kListMaxItems)
            VXgc::GCHeap::abortTooLarge();
        if (m_data->capacity() >= n)
            return;
        VXgc::GC* g = gc();
        Data* old = m_data;
        Data* d = allocBlock(g, n + n / 4);
        // Ownership moves with the words: no barrier, no count changes.
        memcpy(static_cast<void*>(d->entries), old->entries, size_t(old->len) * sizeof(Stored));
        d->len = old->len;
        setData(g, d);
        VXgc::GC::freeObject(old);
    }

    // The list word goes through the barrier when it lies in a collected
    // object, so lists can live in collected objects, elsewhere and on the
    // stack alike.
    void setData(VXgc::GC* gc, Data* d)
    {
        if (void* container = gc->containerOf(&m_data))
            VXgc::privateWriteBarrier(gc, container, &m_data, d);
        else
            m_data = d;
    }

    Data* m_data;
};

template <class T> struct GCListHelper {
    using Item = T*;
    using Stored = T*;
    static void storeEmpty(VXgc::GC* gc, const void* block, Stored* slot, Item item)
    {
        VXgc::privateWriteBarrier(gc, block, slot, item);
    }
    static void storeOver(VXgc::GC* gc, const void* block, Stored* slot, Item item)
    {
        VXgc::privateWriteBarrier(gc, block, slot, item);
    }
    static void clear(Stored* slot) { *slot = nullptr; }
    static void releaseInSweep(VXgc::GC*, Stored*) {}
    static Item load(Stored s) { return s; }
    static bool matches(Stored s, Item item) { return s == item; }
    static void mark(VXgc::GC* gc, Stored s) { gc->markExactPointer(s); }
};

template <class T> struct RCListHelper {
    using Item = T*;
    using Stored = T*;
    static void storeEmpty(VXgc::GC* gc, const void* block, Stored* slot, Item item)
    {
        VXgc::privateWriteBarrier(gc, block, slot, item);
        if (item)
            item->IncrementRef();
    }
    static void storeOver(VXgc::GC* gc, const void* block, Stored* slot, Item item)
    {
        VXgc::privateWriteBarrierRC(gc, block, slot, item);
    }
    static void clear(Stored* slot) { VXgc::writeBarrierRCClear(slot); }
    static void releaseInSweep(VXgc::GC* gc, Stored* slot)
    {
        releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(slot));
    }
    static Item load(Stored s) { return s; }
    static bool matches(Stored s, Item item) { return s == item; }
    static void mark(VXgc::GC* gc, Stored s) { gc->markExactPointer(s); }
};

template <class T> struct WeakRefListHelper {
    using Item = T*;
    using Stored = VXgc::GCWeakRef*;
    static void storeEmpty(VXgc::GC* gc, const void* block, Stored* slot, Item item)
    {
        VXgc::privateWriteBarrier(gc, block, slot, item ? gc->getWeakRef(item) : nullptr);
    }
    static void storeOver(VXgc::GC* gc, const void* block, Stored* slot, Item item)
    {
        storeEmpty(gc, block, slot, item);
    }
    static void clear(Stored* slot) { *slot = nullptr; }
    static void releaseInSweep(VXgc::GC*, Stored*) {}
    static Item load(Stored s) { return s ? static_cast<Item>(s->get()) : nullptr; }
    // Compares referents: a null item matches a null or collected entry.
    static bool matches(Stored s, Item item) { return load(s) == item; }
    static void mark(VXgc::GC* gc, Stored s) { gc->markExactPointer(s); }
};

template <class T> class GCList : public ListImpl<GCListHelper<T>> {
public:
    using ListImpl<GCListHelper<T>>::ListImpl;
};

template <class T> class RCList : public ListImpl<RCListHelper<T>> {
public:
    using ListImpl<RCListHelper<T>>::ListImpl;
};

template <class T> class WeakRefList : public ListImpl<WeakRefListHelper<T>> {
    using Base = ListImpl<WeakRefListHelper<T>>;

public:
    using Base::Base;

    // Appends the current referent of each of other's items (null for a
    // collected one).
    void add(T* item) { Base::add(item); }
    void add(const WeakRefList& other)
    {
        const uint32_t n = other.length();
        for (uint32_t i = 0; i < n; i++)
            Base::add(other.get(i));
    }

    // Drops the entries whose objects were collected (and null entries),
    // keeping the order of the rest; answers how many were dropped.
    uint32_t removeCollectedItems()
    {
        if (!this->m_data)
            return 0;
        typename Base::Data* d = this->m_data;
        VXgc::GC* g = this->gc();
        const uint32_t len = d->len;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < len; i++) {
            VXgc::GCWeakRef* w = d->entries[i];
            void* referent = w ? w->get() : nullptr;
            if (!referent)
                continue;
            if (kept != i)
                VXgc::privateWriteBarrier(g, d, &d->entries[kept], g->getWeakRef(referent));
            kept++;
        }
        for (uint32_t i = kept; i < len; i++)
            d->entries[i] = nullptr;
        d->len = kept;
        return len - kept;
    }
};

struct AtomListHelper {
    using Item = Atom;
    using Stored = Atom;
    static void storeEmpty(VXgc::GC* gc, const void* block, Stored* slot, Item item)
    {
        atomWriteBarrierInit(gc, block, slot, item);
    }
    static void storeOver(VXgc::GC* gc, const void* block, Stored* slot, Item item)
    {
        atomWriteBarrier(gc, block, slot, item);
    }
    static void clear(Stored* slot)
    {
        AtomWB::clear(slot);
        *slot = nullObjectAtom;
    }
    static void releaseInSweep(VXgc::GC* gc, Stored* slot)
    {
        if (atomIsCountedPtr(*slot))
            releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(slot));
    }
    static Item load(Stored s) { return s; }
    static bool matches(Stored s, Item item) { return s == item; }
    static void mark(VXgc::GC* gc, Stored s) { gc->markExactAtom(s); }
};

class AtomList : public ListImpl<AtomListHelper> {
    using Base = ListImpl<AtomListHelper>;

public:
    using Base::Base;
    using Base::add;
    using Base::insert;

    void add(const AtomList& other)
    {
        const uint32_t n = other.length();
        for (uint32_t i = 0; i < n; i++)
            Base::add(other.get(i));
    }

    // count atoms from items at index; with null items only the gap opens
    // (filled with nulls for the caller to overwrite).
    bool insert(uint32_t index, const Atom* items, uint32_t count, Toplevel* toplevel = nullptr)
    {
        const uint32_t len = m_data->len;
        if (!Base::insert(index, nullObjectAtom, count, toplevel))
            return false;
        if (items) {
            const uint32_t at = index < len ? index : len;
            for (uint32_t i = 0; i < count; i++)
                set(at + i, items[i]);
        }
        return true;
    }

    // Replaces deleteCount atoms at index by insertCount from source (null:
    // the new items are nulls for the caller to fill). index + deleteCount
    // must not pass the length.
    bool splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const Atom* source,
                Toplevel* toplevel = nullptr)
    {
        const uint32_t len = m_data->len;
        const uint64_t newLen = uint64_t(len) + insertCount - deleteCount;
        VXgc::GC* g = gc();
        if (insertCount > deleteCount) {
            if (!scriptSizeFits(newLen, toplevel))
                return false;
            ensureCapacity(uint32_t(newLen));
            g->movePointersInObject(m_data, Data::kHeader + (size_t(index) + insertCount) * sizeof(Atom),
                                    Data::kHeader + (size_t(index) + deleteCount) * sizeof(Atom),
                                    len - index - deleteCount, true);
            // The atoms still in [index, index + deleteCount) are released
            // by the store-over below; the opened gap reads as nulls.
            for (uint32_t i = index + deleteCount; i < index + insertCount; i++)
                m_data->entries[i] = nullObjectAtom;
        } else if (insertCount < deleteCount) {
            clearItems(index + insertCount, index + deleteCount);
            g->movePointersInObject(m_data, Data::kHeader + (size_t(index) + insertCount) * sizeof(Atom),
                                    Data::kHeader + (size_t(index) + deleteCount) * sizeof(Atom),
                                    len - index - deleteCount, true);
        }
        for (uint32_t i = 0; i < insertCount; i++)
            AtomListHelper::storeOver(g, m_data, &m_data->entries[index + i], source ? source[i] : nullObjectAtom);
        m_data->len = uint32_t(newLen);
        return true;
    }

    // New items read as the null object; items cut off are released.
    bool setLength(uint32_t n, Toplevel* toplevel = nullptr)
    {
        const uint32_t len = m_data->len;
        if (n == len)
            return true;
        if (!scriptSizeFits(n, toplevel))
            return false;
        ensureCapacity(n);
        if (n < len)
            clearItems(n, len);
        else
            for (uint32_t i = len; i < n; i++)
                m_data->entries[i] = nullObjectAtom;
        m_data->len = n;
        return true;
    }

    // A block with room for max(n, 4) items; items beyond it are released
    // (they are the list's own references, so dropping them silently would
    // keep their objects counted forever).
    bool setCapacity(uint32_t n, Toplevel* toplevel = nullptr)
    {
        if (!scriptSizeFits(n, toplevel))
            return false;
        if (n < kListMinCapacity)
            n = kListMinCapacity;
        if (m_data->capacity() == n)
            return true;
        VXgc::GC* g = gc();
        Data* old = m_data;
        const uint32_t keep = old->len < n ? old->len : n;
        clearItems(keep, old->len);
        Data* d = allocBlock(g, n);
        memcpy(static_cast<void*>(d->entries), old->entries, size_t(keep) * sizeof(Atom));
        d->len = keep;
        setData(g, d);
        VXgc::GC::freeObject(old);
        return true;
    }

    void reverse()
    {
        const uint32_t len = length();
        if (len >= 2)
            gc()->reversePointersInObject(m_data, Data::kHeader, len);
    }

};

} // namespace tervinx
