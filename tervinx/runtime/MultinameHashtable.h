#pragma once

// The VM's name tables keyed by (interned name, namespace): the bindings of
// every type (name to binding word) and the named scripts and types of every
// domain and pool (name to MethodInfo, name to Traits). Open addressing with
// a probe sequence driven by the name pointer alone; each entry remembers
// the lowest API version under which it exists, so a public namespace of
// version v finds definitions made under v or earlier, while namespaces of
// the other kinds only ever find their own entries.
//
// Lookups answer 0 for no binding and kAmbiguous (all bits set) when a
// namespace set names several different bindings.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Multiname.h"
#include "vxgc/GCObject.h"

#include <cstdint>

namespace tervinx {

class MultinameHashtable : public VXgc::GCTraceableObject {
public:
    static constexpr uintptr_t kAmbiguous = ~uintptr_t(0);
    // The version recorded by a fresh entry: one above the highest API
    // version, lowered by the puts that follow.
    static constexpr uint32_t kUnversioned = 19;

    // One slot. name 0 marks an empty slot. apisAndMultiNS: bit 0 set when
    // the name also exists under another namespace, bits 1-31 the lowest API
    // version under which the entry exists.
    struct Quad {
        String* name;
        Namespace* ns;
        uintptr_t value;
        uintptr_t apisAndMultiNS;

        uint32_t apiVersion() const { return uint32_t(apisAndMultiNS >> 1); }
        bool multiNS() const { return (apisAndMultiNS & 1) != 0; }
    };
    static_assert(sizeof(Quad) == 4 * sizeof(void*), "a slot is four words");

    // The entry block: the names and namespaces are traced exactly, the
    // values conservatively, so one tracer serves every value kind.
    class QuadContainer : public VXgc::GCTraceableObject {
    public:
        static QuadContainer* create(VXgc::GC* gc, uint32_t capacity);
        bool gcTrace(VXgc::GC* gc, size_t cursor) override;

        uint32_t capacity;
        Quad quads[1];

    private:
        explicit QuadContainer(uint32_t cap)
            : capacity(cap)
        {
        }
    };

    // Binding words are stored plainly; MethodInfo and Traits values are
    // collected pointers and stored with the write barrier.
    enum ValueKind { kBindings, kPointers };

    // capacity 0 leaves the table without a block until the first put;
    // otherwise it is rounded up to a power of two, at least 2.
    static MultinameHashtable* create(VXgc::GC* gc, uint32_t capacity, ValueKind kind = kBindings);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // name must be an interned string (a null name is ignored).
    void put(String* name, Namespace* ns, uintptr_t value);
    uintptr_t get(String* name, Namespace* ns) const;
    // Through the multiname's set when it has one; *matched (optional) gets
    // the namespace that matched, null when nothing or several did.
    uintptr_t getMulti(const Multiname& name, Namespace** matched = nullptr) const;
    // The matched slot, or the static none or ambiguous slot.
    const Quad* getNSSet(String* name, const NamespaceSet* set) const;
    // The first slot in index order with that name, whatever its namespace;
    // 0 and a null namespace when there is none.
    uintptr_t getName(String* name, Namespace** ns = nullptr) const;

    // Iteration: start with 0; the answer is the position after the next
    // used slot at or after index, 0 at the end. The accessors read the slot
    // just before a position next returned (and answer nothing for others).
    int32_t next(int32_t index) const;
    String* keyAt(int32_t position) const;
    Namespace* nsAt(int32_t position) const;
    uintptr_t valueAt(int32_t position) const;

    uint32_t size() const { return m_size; }
    uint32_t capacity() const { return m_quads ? m_quads->capacity : 0; }
    bool multiNSAt(int32_t position) const;

    static const Quad kNoneQuad;
    static const Quad kAmbiguousQuad;

private:
    MultinameHashtable(VXgc::GC* gc, ValueKind kind)
        : m_gc(gc)
        , m_quads(nullptr)
        , m_size(0)
        , m_kind(kind)
    {
    }
    void grow();
    const Quad* slotAt(int32_t position) const;

    VXgc::GC* m_gc;
    QuadContainer* m_quads;
    uint32_t m_size;
    ValueKind m_kind;
};

} // namespace tervinx
