#include "tervinx/runtime/Namespace.h"

#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/String.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/WriteBarrier.h"

#include <cstddef>

namespace tervinx {

using VXgc::GC;

Namespace* Namespace::create(GC* gc, Atom prefix, String* uri, uint32_t kind, int32_t apiVersion)
{
    Namespace* ns = new (gc, VXgc::kZero | VXgc::kExactlyTraced) Namespace(apiVersion);
    if (isStringPtr(prefix))
        VXgc::privateWriteBarrierRC(gc, ns, &ns->m_prefix, atomPtr(prefix));
    ns->m_prefix = prefix; // keeps the tag; the count was taken on the pointer
    VXgc::privateWriteBarrierRC(gc, ns, &ns->m_uriAndKind, uri);
    ns->m_uriAndKind |= (kind & 7);
    return ns;
}

Namespace::~Namespace()
{
    // The release ignores the low three bits: it takes the pointer under
    // the tag or the kind.
    GC* gc = GC::GetGC(this);
    if (isStringPtr(m_prefix))
        releaseCountedInDestructor(gc, &m_prefix);
    releaseCountedInDestructor(gc, &m_uriAndKind);
    m_prefix = 0;
    m_apiVersion = 0;
}

bool Namespace::gcTrace(GC* gc, size_t)
{
    if (isStringPtr(m_prefix))
        gc->markExactPointer(atomPtr(m_prefix));
    if (getURI())
        gc->markExactPointer(getURI());
    return false;
}

bool Namespace::isPublic() const { return getKind() == NS_Public && getURI() && getURI()->length() == 0; }

NamespaceSet* NamespaceSet::create(GC* gc, uint32_t count)
{
    if (count > 0x7FFFFFFFu / sizeof(Namespace*))
        VXgc::GCHeap::abortTooLarge();
    // The record with its first member slot, then the rest of the slots.
    const size_t size = sizeof(NamespaceSet) + (count ? count - 1 : 0) * sizeof(Namespace*);
    void* memory = gc->alloc(size, VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced);
    return ::new (memory) NamespaceSet(count);
}

bool NamespaceSet::gcTrace(GC* gc, size_t)
{
    for (uint32_t i = 0; i < count(); i++)
        if (m_namespaces[i])
            gc->markExactPointer(m_namespaces[i]);
    return false;
}

void NamespaceSet::setNsAt(uint32_t i, Namespace* ns)
{
    VXgc::writeBarrier(&m_namespaces[i], ns);
    if (ns && ns->isPublic())
        m_countAndFlag |= 1;
}

} // namespace tervinx
