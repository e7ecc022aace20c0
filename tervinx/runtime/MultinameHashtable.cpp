#include "tervinx/runtime/MultinameHashtable.h"

#include "tervinx/runtime/Namespace.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/WriteBarrier.h"

#include <new>

namespace tervinx {

const MultinameHashtable::Quad MultinameHashtable::kNoneQuad = { nullptr, nullptr, 0, 0 };
const MultinameHashtable::Quad MultinameHashtable::kAmbiguousQuad = { nullptr, nullptr, MultinameHashtable::kAmbiguous, 0 };

namespace {

// Largest capacity whose block size stays inside 31 bits.
constexpr uint32_t kMaxCapacity = 0x7FFFFFFFu / sizeof(MultinameHashtable::Quad) / 2 + 1;

inline uintptr_t nsWord(const Namespace* ns) { return ns ? ns->uriAndKind() : 0; }

// The probe sequence: start at the name pointer shifted right by 3, then
// steps of 7, 8, 9, ... Within 2 x capacity probes it has visited every slot
// of a power-of-two table, and a table is never full, so the walks below
// always reach an empty slot well inside that bound.
class Probe {
public:
    Probe(const String* name, uint32_t capacity)
        : m_mask(capacity - 1)
        , m_index(uint32_t(reinterpret_cast<uintptr_t>(name) >> 3) & m_mask)
        , m_step(7)
        , m_left(2 * capacity)
    {
    }
    uint32_t index() const { return m_index; }
    bool advance()
    {
        m_index = (m_index + m_step++) & m_mask;
        return --m_left != 0;
    }

private:
    uint32_t m_mask;
    uint32_t m_index;
    uint32_t m_step;
    uint32_t m_left;
};

// Whether asking finds an entry made under slotNs: the same object, or for
// kind 0 the same URI word with an API version at least the entry's.
inline bool equivalent(const Namespace* slotNs, uint32_t slotVersion, const Namespace* asking)
{
    if (slotNs == asking)
        return true;
    if (!slotNs || !asking || slotNs->uriAndKind() != asking->uriAndKind() || slotNs->getKind() != 0)
        return false;
    return asking->getApiVersion() >= 0 && uint32_t(asking->getApiVersion()) >= slotVersion;
}

inline bool setMatches(const MultinameHashtable::Quad& q, const NamespaceSet* set)
{
    for (uint32_t i = 0, n = set->count(); i < n; i++) {
        const Namespace* member = set->nsAt(i);
        if (member && equivalent(q.ns, q.apiVersion(), member))
            return true;
    }
    return false;
}

} // namespace

MultinameHashtable::QuadContainer* MultinameHashtable::QuadContainer::create(VXgc::GC* gc, uint32_t capacity)
{
    if (capacity == 0 || capacity > kMaxCapacity)
        VXgc::GCHeap::abortTooLarge();
    const size_t size = sizeof(QuadContainer) + size_t(capacity - 1) * sizeof(Quad);
    void* memory = gc->alloc(size, VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced);
    return ::new (memory) QuadContainer(capacity);
}

bool MultinameHashtable::QuadContainer::gcTrace(VXgc::GC* gc, size_t)
{
    for (uint32_t i = 0; i < capacity; i++) {
        const Quad& q = quads[i];
        if (!q.name)
            continue;
        gc->markExactPointer(q.name);
        if (q.ns)
            gc->markExactPointer(q.ns);
        // Binding words, MethodInfo or Traits: whichever, a possible pointer.
        gc->markConservativePointer(q.value, false);
    }
    return false;
}

MultinameHashtable* MultinameHashtable::create(VXgc::GC* gc, uint32_t capacity, ValueKind kind)
{
    void* memory = gc->alloc(sizeof(MultinameHashtable),
                             VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced);
    MultinameHashtable* table = ::new (memory) MultinameHashtable(gc, kind);
    if (capacity) {
        if (capacity > kMaxCapacity)
            VXgc::GCHeap::abortTooLarge();
        uint32_t rounded = 2;
        while (rounded < capacity)
            rounded <<= 1;
        VXgc::writeBarrier(&table->m_quads, QuadContainer::create(gc, rounded));
    }
    return table;
}

bool MultinameHashtable::gcTrace(VXgc::GC* gc, size_t)
{
    if (m_quads)
        gc->markExactPointer(m_quads);
    return false;
}

void MultinameHashtable::grow()
{
    const uint32_t oldCapacity = capacity();
    if (oldCapacity >= kMaxCapacity)
        VXgc::GCHeap::abortTooLarge();
    const uint32_t newCapacity = oldCapacity ? oldCapacity * 2 : 2;
    QuadContainer* fresh = QuadContainer::create(m_gc, newCapacity);
    QuadContainer* old = m_quads;
    for (uint32_t i = 0; i < oldCapacity; i++) {
        const Quad& q = old->quads[i];
        if (!q.name)
            continue;
        // Every entry moves to the first empty slot of its sequence: two
        // entries of one name under the same kind-0 URI but different
        // versions must both survive the move.
        Probe probe(q.name, newCapacity);
        while (fresh->quads[probe.index()].name)
            probe.advance();
        fresh->quads[probe.index()] = q; // the words only move: no barriers
    }
    VXgc::writeBarrier(&m_quads, fresh);
    if (old)
        VXgc::GC::freeObject(old);
}

void MultinameHashtable::put(String* name, Namespace* ns, uintptr_t value)
{
    if (!name)
        return;
    if (!m_quads || uint64_t(m_size + 1) * 5 >= uint64_t(capacity()) * 4)
        grow();
    Quad* quads = m_quads->quads;
    const uint32_t cap = capacity();
    bool passedSameName = false;
    Quad* found = nullptr;
    Probe probe(name, cap);
    do {
        Quad& q = quads[probe.index()];
        if (!q.name) {
            VXgc::writeBarrierRCInit(&q.name, name);
            VXgc::writeBarrierRCInit(&q.ns, ns);
            m_size++;
            q.apisAndMultiNS = (uintptr_t(kUnversioned) << 1) | (passedSameName ? 1 : 0);
            found = &q;
            break;
        }
        if (q.name != name)
            continue;
        if (q.ns == ns) {
            found = &q;
            break;
        }
        if (nsWord(q.ns) != nsWord(ns)) {
            q.apisAndMultiNS |= 1;
            passedSameName = true;
        } else if (ns && ns->getKind() == 0 && equivalent(q.ns, q.apiVersion(), ns)) {
            found = &q;
            break;
        }
    } while (probe.advance());
    if (!found)
        return; // cannot happen: the table is never full
    if (m_kind == kPointers)
        VXgc::writeBarrier(&found->value, reinterpret_cast<const void*>(value));
    else
        found->value = value;
    if (ns && ns->getApiVersion() >= 0 && uint32_t(ns->getApiVersion()) < found->apiVersion())
        found->apisAndMultiNS = (uintptr_t(uint32_t(ns->getApiVersion())) << 1) | (found->apisAndMultiNS & 1);
}

uintptr_t MultinameHashtable::get(String* name, Namespace* ns) const
{
    if (!name || !m_quads)
        return 0;
    const Quad* quads = m_quads->quads;
    Probe probe(name, capacity());
    do {
        const Quad& q = quads[probe.index()];
        if (!q.name)
            return 0;
        if (q.name == name && equivalent(q.ns, q.apiVersion(), ns))
            return q.value;
    } while (probe.advance());
    return 0;
}

const MultinameHashtable::Quad* MultinameHashtable::getNSSet(String* name, const NamespaceSet* set) const
{
    if (!name || !set || !m_quads)
        return &kNoneQuad;
    const Quad* quads = m_quads->quads;
    Probe probe(name, capacity());
    const Quad* first = nullptr;
    do {
        const Quad& q = quads[probe.index()];
        if (!q.name)
            break;
        if (q.name != name || !setMatches(q, set))
            continue;
        if (!first) {
            if (!q.multiNS())
                return &q;
            first = &q;
        } else if (q.value != first->value) {
            return &kAmbiguousQuad;
        }
    } while (probe.advance());
    return first ? first : &kNoneQuad;
}

uintptr_t MultinameHashtable::getMulti(const Multiname& name, Namespace** matched) const
{
    if (name.isNsset()) {
        const Quad* q = getNSSet(name.getName(), name.getNsset());
        if (matched)
            *matched = q->ns;
        return q->value;
    }
    Namespace* ns = name.getNamespace();
    const uintptr_t value = get(name.getName(), ns);
    if (matched)
        *matched = value != 0 && value != kAmbiguous ? ns : nullptr;
    return value;
}

uintptr_t MultinameHashtable::getName(String* name, Namespace** ns) const
{
    const uint32_t cap = capacity();
    for (uint32_t i = 0; name && i < cap; i++) {
        const Quad& q = m_quads->quads[i];
        if (q.name == name) {
            if (ns)
                *ns = q.ns;
            return q.value;
        }
    }
    if (ns)
        *ns = nullptr;
    return 0;
}

int32_t MultinameHashtable::next(int32_t index) const
{
    const uint32_t cap = capacity();
    for (uint32_t i = index < 0 ? 0 : uint32_t(index); i < cap; i++)
        if (m_quads->quads[i].name)
            return int32_t(i + 1);
    return 0;
}

const MultinameHashtable::Quad* MultinameHashtable::slotAt(int32_t position) const
{
    if (position < 1 || uint32_t(position) > capacity())
        return &kNoneQuad;
    return &m_quads->quads[position - 1];
}

String* MultinameHashtable::keyAt(int32_t position) const { return slotAt(position)->name; }
Namespace* MultinameHashtable::nsAt(int32_t position) const { return slotAt(position)->ns; }
uintptr_t MultinameHashtable::valueAt(int32_t position) const { return slotAt(position)->value; }
bool MultinameHashtable::multiNSAt(int32_t position) const { return slotAt(position)->multiNS(); }

} // namespace tervinx
