#include "tervinx/exec/DomainEnv.h"

#include "tervinx/abc/Domain.h"
#include "tervinx/exec/ExecutionManager.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <new>

namespace tervinx {

namespace {
constexpr int kExactFlags = VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced;
}

DomainEnv::DomainEnv(Toplevel* toplevel_, Domain* domain_, DomainEnv* base_)
    : toplevel(toplevel_)
    , domain(domain_)
    , base(base_)
{
}

DomainEnv* DomainEnv::create(Toplevel* toplevel, Domain* domain, DomainEnv* base)
{
    VXgc::GC* gc = toplevel->gc();
    DomainEnv* env = ::new (gc->alloc(sizeof(DomainEnv), kExactFlags)) DomainEnv(toplevel, domain, base);
    if (gc->marking())
        gc->writeBarrierTrap(env);
    env->m_scripts.create(gc, 0);
    env->m_notStarted.create(gc, 0);
    return env;
}

DomainEnv::~DomainEnv()
{
    releaseCountedInDestructor(VXgc::GetBlockHeader(this)->gc, reinterpret_cast<uintptr_t*>(&definitions));
    m_scripts.destroy();
    m_notStarted.destroy();
}

bool DomainEnv::gcTrace(VXgc::GC* gc, size_t /*cursor*/)
{
    gc->markExactPointer(toplevel);
    gc->markExactPointer(domain);
    gc->markExactPointer(base);
    gc->markExactPointer(definitions);
    m_scripts.gcTrace(gc);
    m_notStarted.gcTrace(gc);
    return false;
}

Atom DomainEnv::globalOf(const MethodEnv* script) { return script->_scope->getScope(0); }

MethodEnv* DomainEnv::addScripts(AbcPool* pool)
{
    AvmCore* core = toplevel->core();
    VXgc::GC* gc = core->gc;
    if (core->exec)
        core->exec->initPool(pool);
    AbcEnv* abcEnv = AbcEnv::create(pool, nullptr);
    VXgc::writeBarrier(&abcEnv->domainEnv, this);
    ClassClosure* objectClass = toplevel->requireBuiltinClass(abcclass_Object);
    Namespace* dxns = core->publicNamespace;
    MethodEnv* entry = nullptr;
    for (uint32_t i = 0; i < pool->scriptCount; i++) {
        Traits* traits = pool->scripts[i];
        VTable* vtable = VTable::create(core, traits, toplevel->object_ivtable, toplevel);
        ScriptObject* global =
            new (gc, traits->getExtraSize()) ScriptObject(vtable, objectClass->prototypePtr());
        // The script's methods see its global object as their outermost
        // scope; so does its initializer, which also receives it.
        const ScopeTypeChain* types =
            ScopeTypeChain::create(gc, traits, ScopeTypeChain::createEmpty(gc, traits), nullptr, 0, traits, nullptr);
        // The verifier checks the script's code against the same chain.
        if (!traits->declaringScope)
            VXgc::writeBarrier(&traits->declaringScope, types);
        ScopeChain* scope = ScopeChain::create(gc, vtable, abcEnv, types, nullptr, dxns);
        scope->setScope(gc, 0, global->toAtom());
        vtable->linkMethods(scope);
        if (!vtable->init)
            continue;
        m_scripts.add(vtable->init);
        m_notStarted.add(vtable->init);
        entry = vtable->init;
    }
    return entry;
}

void DomainEnv::initScript(MethodEnv* script)
{
    const int32_t pending = m_notStarted.indexOf(script);
    if (pending < 0)
        return;
    // Marked as started first: a script that reaches its own definitions
    // while it runs finds them where they stand.
    m_notStarted.removeAt(uint32_t(pending));
    script->coerceEnter(globalOf(script));
}

MethodEnv* DomainEnv::scriptEnvOf(const MethodInfo* script) const
{
    for (uint32_t i = 0, n = m_scripts.length(); i < n; i++) {
        if (m_scripts.get(i)->method == script)
            return m_scripts.get(i);
    }
    return nullptr;
}

Atom DomainEnv::findGlobal(const Multiname& name)
{
    if (base) {
        if (const Atom a = base->findGlobal(name))
            return a;
    }
    if (definitionFinder)
        return definitionFinder(this, name);
    if (!name.getName() || name.isRuntime())
        return 0;
    for (uint32_t i = 0, n = name.namespaceCount(); i < n; i++) {
        MethodInfo* script = domain->getNamedScript(name.getName(), name.getNamespace(i));
        MethodEnv* env = script ? scriptEnvOf(script) : nullptr;
        if (env) {
            initScript(env);
            return globalOf(env);
        }
    }
    return 0;
}

} // namespace tervinx
