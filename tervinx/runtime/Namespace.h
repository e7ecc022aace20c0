#pragma once

// A namespace: a prefix, a URI with the namespace's kind in its low three
// bits, and the API version of the code that made it. Kind 0 is public and
// ordinary declared namespaces; the other kinds only ever match themselves.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/AtomSource.h"
#include "vxgc/RCObject.h"

#include <cstdint>

namespace tervinx {

class Namespace : public AtomSource {
public:
    enum NamespaceType : uint32_t {
        NS_Public = 0,
        NS_Protected = 1,
        NS_PackageInternal = 2,
        NS_Private = 3,
        NS_Explicit = 4,
        NS_StaticProtected = 5,
    };
    static constexpr int32_t kApiVersionMax = 18;

    // prefix: a string atom, undefined or a null; uri must not be null.
    static Namespace* create(VXgc::GC* gc, Atom prefix, String* uri, uint32_t kind, int32_t apiVersion);

    ~Namespace() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    Atom toAtom() const override { return reinterpret_cast<Atom>(this) | kNamespaceType; }
    virtual uint64_t bytesUsed() const { return sizeof(Namespace); }

    Atom getPrefix() const { return m_prefix; }
    String* getURI() const { return reinterpret_cast<String*>(m_uriAndKind & ~uintptr_t(7)); }
    uint32_t getKind() const { return uint32_t(m_uriAndKind & 7); }
    uintptr_t uriAndKind() const { return m_uriAndKind; }
    int32_t getApiVersion() const { return m_apiVersion; }
    bool isPublic() const;

private:
    Namespace(int32_t apiVersion)
        : m_prefix(0)
        , m_uriAndKind(0)
        , m_apiVersion(apiVersion)
    {
    }

    Atom m_prefix;           // counted when it is a string
    uintptr_t m_uriAndKind;  // counted URI String | kind
    int32_t m_apiVersion;
};

// A set of namespaces (collected, not counted): the count shifted left by
// one with bit 0 set when a member is public.
class NamespaceSet : public VXgc::GCTraceableObject {
public:
    static NamespaceSet* create(VXgc::GC* gc, uint32_t count);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    uint32_t count() const { return m_countAndFlag >> 1; }
    bool containsAnyPublicNamespace() const { return (m_countAndFlag & 1) != 0; }
    Namespace* nsAt(uint32_t i) const { return m_namespaces[i]; }
    // Stores member i (write barrier) and raises the public flag for a
    // public member.
    void setNsAt(uint32_t i, Namespace* ns);

private:
    explicit NamespaceSet(uint32_t count)
        : m_countAndFlag(count << 1)
    {
    }
    uint32_t m_countAndFlag;
    Namespace* m_namespaces[1];
};

} // namespace tervinx
