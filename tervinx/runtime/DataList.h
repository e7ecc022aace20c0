#pragma once

// Lists of plain values the collector never looks into: int32_t, uint32_t,
// double (the storage of the number vectors) and raw pointers
// (UnmanagedPointerList). The block {length, GC, items} lives in general
// memory and is charged to the collector as external memory, so its size
// still drives collection. The owner must destroy() it.
//
// Sizes that script content chooses (setLength, setCapacity, insert and
// splice counts) are checked against kListMaxItems first: an excess goes
// through raiseScriptLimit and the list is left unchanged (the call answers
// false). Only real exhaustion ends in the heap's abort.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/GCList.h"
#include "tervinx/base/ScriptLimits.h"
#include "vmpi/VMPIAssert.h"
#include "vxgc/GC.h"
#include "vxgc/SizeClassMalloc.h"
#include "vxgc/VXAlloc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tervinx {

template <class T> struct ListData {
    uint32_t len;
    VXgc::GC* gc; // the collector charged for the block
    T entries[1];
};

template <class T> class DataList {
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));

public:
    using Data = ListData<T>;
    static constexpr size_t kHeader = offsetof(Data, entries);

    DataList()
        : m_data(nullptr)
    {
    }
    DataList(VXgc::GC* gc, uint32_t count, const T* items = nullptr)
        : m_data(nullptr)
    {
        create(gc, count, items);
    }
    DataList(const DataList&) = delete;
    DataList& operator=(const DataList&) = delete;

    void create(VXgc::GC* gc, uint32_t count, const T* items = nullptr)
    {
        if (count > kListMaxItems)
            VXgc::GCHeap::abortTooLarge();
        m_data = allocBlock(gc, count);
        if (items) {
            memcpy(m_data->entries, items, size_t(count) * sizeof(T));
            m_data->len = count;
        }
    }

    bool hasNoBlock() const { return m_data == nullptr; }
    uint32_t length() const { return m_data ? m_data->len : 0; }
    bool isEmpty() const { return length() == 0; }
    uint32_t capacity() const { return m_data ? capacityOf(m_data) : 0; }

    T get(uint32_t index) const
    {
        VIREO_ASSERT(index < m_data->len);
        return m_data->entries[index];
    }
    T operator[](uint32_t index) const { return get(index); }
    void set(uint32_t index, T item)
    {
        VIREO_ASSERT(index < m_data->len);
        m_data->entries[index] = item;
    }
    // The items, for bulk reads by their owner (length() of them).
    T* items() const { return m_data->entries; }

    void add(T item)
    {
        const uint32_t len = m_data->len;
        if (len >= kListMaxItems)
            VXgc::GCHeap::abortTooLarge();
        ensureCapacity(len + 1);
        m_data->entries[len] = item;
        m_data->len = len + 1;
    }

    // count copies of item at index (beyond the length: appended).
    bool insert(uint32_t index, T item, uint32_t count = 1, Toplevel* toplevel = nullptr)
    {
        const uint32_t len = m_data->len;
        if (!scriptSizeFits(uint64_t(len) + count, toplevel))
            return false;
        ensureCapacity(len + count);
        if (index < len)
            memmove(&m_data->entries[index + count], &m_data->entries[index], size_t(len - index) * sizeof(T));
        else
            index = len;
        for (uint32_t i = 0; i < count; i++)
            m_data->entries[index + i] = item;
        m_data->len = len + count;
        return true;
    }

    // Replaces deleteCount items at index by insertCount items of source
    // (from sourceStart); with a null source only the moves happen and the
    // caller fills the new items. index + deleteCount must not pass the
    // length.
    bool splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const T* source,
                Toplevel* toplevel = nullptr)
    {
        const uint32_t len = m_data->len;
        const uint64_t newLen = uint64_t(len) + insertCount - deleteCount;
        if (insertCount > deleteCount) {
            if (!scriptSizeFits(newLen, toplevel))
                return false;
            ensureCapacity(uint32_t(newLen));
            memmove(&m_data->entries[index + insertCount], &m_data->entries[index + deleteCount],
                    size_t(len - index - deleteCount) * sizeof(T));
        } else if (insertCount < deleteCount) {
            memmove(&m_data->entries[index + insertCount], &m_data->entries[index + deleteCount],
                    size_t(len - index - deleteCount) * sizeof(T));
            memset(static_cast<void*>(&m_data->entries[newLen]), 0, size_t(len - newLen) * sizeof(T));
        }
        if (source)
            memcpy(&m_data->entries[index], source, size_t(insertCount) * sizeof(T));
        m_data->len = uint32_t(newLen);
        return true;
    }
    bool splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const DataList& source, uint32_t sourceStart,
                Toplevel* toplevel = nullptr)
    {
        // Copy out first: source may be this list.
        if (&source != this)
            return splice(index, insertCount, deleteCount, source.m_data->entries + sourceStart, toplevel);
        DataList copy(m_data->gc, insertCount, m_data->entries + sourceStart);
        bool ok = splice(index, insertCount, deleteCount, copy.m_data->entries, toplevel);
        copy.destroy();
        return ok;
    }

    T removeAt(uint32_t index)
    {
        T item = m_data->entries[index];
        const uint32_t len = m_data->len;
        memmove(&m_data->entries[index], &m_data->entries[index + 1], size_t(len - index - 1) * sizeof(T));
        m_data->entries[len - 1] = T();
        m_data->len = len - 1;
        return item;
    }

    T removeLast()
    {
        const uint32_t last = m_data->len - 1;
        T item = m_data->entries[last];
        m_data->entries[last] = T();
        m_data->len = last;
        return item;
    }

    int32_t indexOf(T item) const
    {
        const uint32_t len = length();
        for (uint32_t i = 0; i < len; i++)
            if (m_data->entries[i] == item)
                return int32_t(i);
        return -1;
    }

    // Last index holding item, or -1 (the index itself, as indexOf).
    int32_t lastIndexOf(T item) const
    {
        for (uint32_t i = length(); i > 0; i--)
            if (m_data->entries[i - 1] == item)
                return int32_t(i - 1);
        return -1;
    }

    // New items read as zero; items cut off are zeroed.
    bool setLength(uint32_t n, Toplevel* toplevel = nullptr)
    {
        const uint32_t len = m_data->len;
        if (n == len)
            return true;
        if (!scriptSizeFits(n, toplevel))
            return false;
        ensureCapacity(n);
        const uint32_t lo = n < len ? n : len;
        const uint32_t hi = n < len ? len : n;
        memset(static_cast<void*>(&m_data->entries[lo]), 0, size_t(hi - lo) * sizeof(T));
        m_data->len = n;
        return true;
    }

    // A block with room for exactly max(n, 4) items (as far as the size
    // class allows); items beyond it are dropped.
    bool setCapacity(uint32_t n, Toplevel* toplevel = nullptr)
    {
        if (!scriptSizeFits(n, toplevel))
            return false;
        if (n < kListMinCapacity)
            n = kListMinCapacity;
        if (capacityOf(m_data) == n)
            return true;
        Data* old = m_data;
        Data* d = allocBlock(old->gc, n);
        const uint32_t keep = old->len < n ? old->len : n;
        memcpy(d->entries, old->entries, size_t(keep) * sizeof(T));
        d->len = keep;
        m_data = d;
        freeBlock(old);
        return true;
    }

    void reverse()
    {
        const uint32_t len = length();
        for (uint32_t i = 0; i < len / 2; i++) {
            T t = m_data->entries[i];
            m_data->entries[i] = m_data->entries[len - 1 - i];
            m_data->entries[len - 1 - i] = t;
        }
    }

    void clear()
    {
        if (!m_data)
            return;
        memset(static_cast<void*>(m_data->entries), 0, size_t(m_data->len) * sizeof(T));
        m_data->len = 0;
        if (capacityOf(m_data) > kListMinCapacity) {
            Data* old = m_data;
            m_data = allocBlock(old->gc, kListMinCapacity);
            freeBlock(old);
        }
    }

    void destroy()
    {
        if (!m_data)
            return;
        Data* old = m_data;
        m_data = nullptr;
        freeBlock(old);
    }

    // The collector never sees the items: nothing to trace.
    void gcTrace(VXgc::GC*) const {}

private:
    static bool scriptSizeFits(uint64_t n, Toplevel* toplevel)
    {
        if (n <= kListMaxItems)
            return true;
        raiseScriptLimit(ScriptLimit::kListLength, n, toplevel);
        return false;
    }

    static uint32_t capacityOf(const Data* d)
    {
        return uint32_t((VXgc::SizeClassMalloc::instance()->usableSize(d) - kHeader) / sizeof(T));
    }

    static Data* allocBlock(VXgc::GC* gc, uint32_t items)
    {
        if (items < kListMinCapacity)
            items = kListMinCapacity;
        if (items > (sizeof(T) == 4 ? (1u << 30) : (1u << 29)))
            VXgc::GCHeap::abortTooLarge();
        Data* d = static_cast<Data*>(vxAlloc(kHeader + size_t(items) * sizeof(T)));
        gc->addExternalMemory(VXgc::SizeClassMalloc::instance()->usableSize(d));
        d->len = 0;
        d->gc = gc;
        return d;
    }

    static void freeBlock(Data* d)
    {
        d->gc->removeExternalMemory(VXgc::SizeClassMalloc::instance()->usableSize(d));
        vxFree(d);
    }

    // Room for n items: a block for n + n/4 when the current one is smaller.
    void ensureCapacity(uint32_t n)
    {
        if (n > kListMaxItems)
            VXgc::GCHeap::abortTooLarge();
        if (capacityOf(m_data) >= n)
            return;
        Data* old = m_data;
        Data* d = allocBlock(old->gc, n + n / 4);
        memcpy(d->entries, old->entries, size_t(old->len) * sizeof(T));
        d->len = old->len;
        m_data = d;
        freeBlock(old);
    }

    Data* m_data;
};

// Raw pointers the player keeps (iterators, listener records); nothing is
// traced or counted.
using UnmanagedPointerList = DataList<Unmanaged*>;

} // namespace tervinx
