#include "tervinx/abc/Domain.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/MultinameHashtable.h"
#include "tervinx/runtime/Namespace.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <new>

namespace tervinx {

namespace {
constexpr int kExactFlags = VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced;
}

Domain::Domain(AvmCore* core_, Domain* base_, MultinameHashtable* traits, MultinameHashtable* scripts)
    : core(core_)
    , base(base_)
    , m_namedTraits(traits)
    , m_namedScripts(scripts)
{
}

Domain* Domain::create(AvmCore* core, Domain* base)
{
    VXgc::GC* gc = core->gc;
    MultinameHashtable* traits = MultinameHashtable::create(gc, 8, MultinameHashtable::kPointers);
    MultinameHashtable* scripts = MultinameHashtable::create(gc, 8, MultinameHashtable::kPointers);
    Domain* d = ::new (gc->alloc(sizeof(Domain), kExactFlags)) Domain(core, base, traits, scripts);
    if (gc->marking())
        gc->writeBarrierTrap(d);
    return d;
}

bool Domain::gcTrace(VXgc::GC* gc, size_t /*cursor*/)
{
    gc->markExactPointer(base);
    gc->markExactPointer(m_namedTraits);
    gc->markExactPointer(m_namedScripts);
    return false;
}

Traits* Domain::getNamedTraits(String* name, Namespace* ns) const
{
    if (base) {
        if (Traits* t = base->getNamedTraits(name, ns))
            return t;
    }
    const uintptr_t v = m_namedTraits->get(name, ns);
    return v == MultinameHashtable::kAmbiguous ? nullptr : reinterpret_cast<Traits*>(v);
}

MethodInfo* Domain::getNamedScript(String* name, Namespace* ns) const
{
    if (base) {
        if (MethodInfo* m = base->getNamedScript(name, ns))
            return m;
    }
    const uintptr_t v = m_namedScripts->get(name, ns);
    return v == MultinameHashtable::kAmbiguous ? nullptr : reinterpret_cast<MethodInfo*>(v);
}

Traits* Domain::getNamedTraits(const Multiname& m, bool* ambiguous) const
{
    *ambiguous = false;
    String* name = m.getName();
    if (!name)
        return nullptr;
    if (!m.isNsset())
        return getNamedTraits(name, m.getNamespace());
    Traits* found = nullptr;
    for (uint32_t i = 0, n = m.namespaceCount(); i < n; i++) {
        Traits* t = getNamedTraits(name, m.getNamespace(i));
        if (!t)
            continue;
        if (found && found != t) {
            *ambiguous = true;
            return nullptr;
        }
        found = t;
    }
    return found;
}

void Domain::addNamedTraits(String* name, Namespace* ns, Traits* traits)
{
    if (name && !getNamedTraits(name, ns))
        m_namedTraits->put(name, ns, reinterpret_cast<uintptr_t>(traits));
}

void Domain::addNamedScript(String* name, Namespace* ns, MethodInfo* script)
{
    if (name && !getNamedScript(name, ns))
        m_namedScripts->put(name, ns, reinterpret_cast<uintptr_t>(script));
}

} // namespace tervinx
