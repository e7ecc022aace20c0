#include "tervinx/runtime/NamespaceTable.h"

#include "tervinx/runtime/Namespace.h"
#include "vxgc/GC.h"
#include "vxgc/VXAlloc.h"

namespace tervinx {

namespace {

uintptr_t* newSlots(int32_t n, bool mayFail)
{
    if (mayFail)
        return static_cast<uintptr_t*>(vxAllocFlags(size_t(n) * sizeof(uintptr_t), VXgc::kAllocZero | VXgc::kAllocCanFail));
    return static_cast<uintptr_t*>(vxAllocArray(size_t(n), sizeof(uintptr_t), VXgc::kAllocZero, true));
}

void releaseSlots(uintptr_t* slots, int32_t n)
{
    for (int32_t i = n - 1; i >= 0; i--)
        if (slots[i])
            reinterpret_cast<Namespace*>(slots[i])->DecrementRef();
    vxFree(slots);
}

inline uint32_t startIndex(uintptr_t uriAndKind, int32_t size) { return uint32_t(uriAndKind >> 3) & uint32_t(size - 1); }

} // namespace

NamespaceTable::NamespaceTable()
    : m_namespaces(newSlots(kInitialSize, false))
    , m_size(kInitialSize)
    , m_count(0)
{
}

NamespaceTable::~NamespaceTable()
{
    if (m_namespaces)
        releaseSlots(m_namespaces, m_size);
    m_namespaces = nullptr;
    m_size = 0;
    m_count = 0;
}

Namespace* NamespaceTable::find(uintptr_t uriAndKind, int32_t apiVersion) const
{
    const uint32_t mask = uint32_t(m_size - 1);
    uint32_t i = startIndex(uriAndKind, m_size);
    uint32_t step = 7;
    while (m_namespaces[i]) {
        Namespace* e = reinterpret_cast<Namespace*>(m_namespaces[i]);
        if (e->uriAndKind() == uriAndKind && e->getApiVersion() == apiVersion)
            return e;
        i = (i + step++) & mask;
    }
    return nullptr;
}

Namespace* NamespaceTable::intern(Namespace* ns)
{
    if (atomIsNull(ns->getPrefix()))
        return ns;
    if (int64_t(m_count) * 5 >= int64_t(m_size) * 4) {
        if (m_size > (1 << 29))
            VXgc::GCHeap::abortTooLarge();
        rebuild(m_size * 2, false);
    }
    const uint32_t mask = uint32_t(m_size - 1);
    uint32_t i = startIndex(ns->uriAndKind(), m_size);
    uint32_t step = 7;
    while (m_namespaces[i]) {
        Namespace* e = reinterpret_cast<Namespace*>(m_namespaces[i]);
        if (e->uriAndKind() == ns->uriAndKind() && e->getApiVersion() == ns->getApiVersion())
            return e;
        i = (i + step++) & mask;
    }
    m_namespaces[i] = reinterpret_cast<uintptr_t>(ns);
    ns->IncrementRef();
    m_count++;
    return ns;
}

bool NamespaceTable::rebuild(int32_t m, bool mayFail)
{
    uintptr_t* fresh = newSlots(m, mayFail);
    if (!fresh)
        return false;
    uintptr_t* old = m_namespaces;
    const int32_t oldSize = m_size;
    const uint32_t mask = uint32_t(m - 1);
    int32_t count = 0;
    for (int32_t j = 0; j < oldSize; j++) {
        if (!old[j])
            continue;
        Namespace* ns = reinterpret_cast<Namespace*>(old[j]);
        uint32_t i = startIndex(ns->uriAndKind(), m);
        uint32_t step = 7;
        while (fresh[i]) {
            Namespace* e = reinterpret_cast<Namespace*>(fresh[i]);
            if (e->uriAndKind() == ns->uriAndKind() && e->getApiVersion() == ns->getApiVersion())
                break;
            i = (i + step++) & mask;
        }
        if (fresh[i]) {
            // An equal entry already moved: the one entered last wins.
            reinterpret_cast<Namespace*>(fresh[i])->DecrementRef();
            count--;
        }
        fresh[i] = old[j];
        ns->IncrementRef();
        count++;
    }
    m_namespaces = fresh;
    m_size = m;
    m_count = count;
    releaseSlots(old, oldSize);
    return true;
}

void NamespaceTable::presweep(VXgc::GC* gc)
{
    int32_t cleared = 0;
    for (int32_t i = 0; i < m_size; i++) {
        const uintptr_t w = m_namespaces[i];
        if (w && !gc->isMarked(reinterpret_cast<void*>(w))) {
            m_namespaces[i] = 0;
            reinterpret_cast<Namespace*>(w)->DecrementRef();
            cleared++;
        }
    }
    if (!cleared)
        return;
    m_count -= cleared;
    // Clearing broke probe chains: rebuild, and at a smaller size when the
    // live entries fill less than a fifth of it (never below the initial
    // size), so that the table follows the live count back down.
    int32_t m = m_size;
    while (m > kInitialSize && int64_t(m_count) * 5 < int64_t(m / 2) * 4 / 2)
        m /= 2;
    if (!rebuild(m, true) && m != m_size)
        rebuild(m_size, true);
}

} // namespace tervinx
