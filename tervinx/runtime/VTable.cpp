#include "tervinx/runtime/VTable.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "vxgc/GC.h"
#include "vxgc/GCBlockHeader.h"
#include "vxgc/GCHeap.h"
#include "vxgc/WriteBarrier.h"

#include <new>

namespace tervinx {

namespace {
constexpr int kExactFlags = VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced;
}

// ---------------------------------------------------------------------------
// MethodEnv

MethodEnv* MethodEnv::create(VXgc::GC* gc, MethodInfo* method, ScopeChain* scope)
{
    MethodEnv* env = ::new (gc->alloc(sizeof(MethodEnv), kExactFlags)) MethodEnv();
    VXgc::writeBarrier(&env->method, method);
    VXgc::writeBarrier(&env->_scope, scope);
    return env;
}

bool MethodEnv::gcTrace(VXgc::GC* gc, size_t /*cursor*/)
{
    gc->markExactPointer(method);
    gc->markExactPointer(_scope);
    return false;
}

VTable* MethodEnv::vtable() const { return _scope ? _scope->_vtable : nullptr; }

Toplevel* MethodEnv::toplevel() const
{
    VTable* v = vtable();
    return v ? v->toplevel() : nullptr;
}

AvmCore* MethodEnv::core() const
{
    if (method && method->pool)
        return method->pool->core;
    return AvmCore::coreOf(VXgc::GC::GetGC(this));
}

Atom MethodEnv::coerceEnter(int32_t argc, Atom* args)
{
    // Without an interpreter a method that has no invoker does nothing.
    if (!method || !method->invoker || argc < 0)
        return undefinedAtom;
    return method->invoker(this, argc, args);
}

Atom MethodEnv::coerceEnter(Atom thisArg)
{
    Atom args[1] = { thisArg };
    return coerceEnter(0, args);
}

// ---------------------------------------------------------------------------
// VTable

VTable::VTable(Traits* traits_, VTable* base_, Toplevel* toplevel_)
    : _toplevel(toplevel_)
    , base(base_)
    , init(nullptr)
    , ivtable(nullptr)
    , traits(traits_)
    , createInstanceProc(nullptr)
    , imt{}
    , linked(0)
    , _methods{}
{
}

VTable* VTable::create(AvmCore* core, Traits* traits, VTable* base, Toplevel* toplevel)
{
    traits->resolve(toplevel);
    const uint32_t count = traits->getTraitsBindings()->methodCount;
    if (count > (0x7FFFFFFFu - sizeof(VTable)) / sizeof(MethodEnv*))
        VXgc::GCHeap::abortTooLarge();
    const size_t extra = count > 1 ? size_t(count - 1) * sizeof(MethodEnv*) : 0;
    VXgc::GC* gc = core->gc;
    VTable* vt = ::new (gc->allocExtra(sizeof(VTable), extra, kExactFlags)) VTable(traits, base, toplevel);
    if (gc->marking())
        gc->writeBarrierTrap(vt);
    if (base && base->createInstanceProc)
        vt->createInstanceProc = base->createInstanceProc;
    return vt;
}

uint32_t VTable::methodCount() const
{
    // The collector's item size may exceed what was asked for; the extra
    // entries stay null.
    const size_t fixed = size_t(reinterpret_cast<const char*>(_methods) - reinterpret_cast<const char*>(this));
    const size_t size = VXgc::GetBlockHeader(this)->size;
    return size > fixed ? uint32_t((size - fixed) / sizeof(MethodEnv*)) : 0;
}

void VTable::setMethod(uint32_t i, MethodEnv* env)
{
    if (i < methodCount())
        VXgc::writeBarrier(&_methods[i], env);
}

MethodEnv* VTable::createMethodEnv(MethodInfo* method, ScopeChain* scope)
{
    // A method runs only on the scopes of the traits that declare it.
    Traits* scopeTraits = scope && scope->_scopeTraits ? scope->_scopeTraits->traits : nullptr;
    if (method->declaringTraits && scopeTraits && method->declaringTraits != scopeTraits) {
        AvmCore* core = scopeTraits->core;
        core->console().writeChars("ERROR ").writeMethod(method).writeChars("\n");
        Toplevel* toplevel = scope->_vtable ? scope->_vtable->toplevel() : nullptr;
        if (toplevel)
            toplevel->throwVerifyError(1107);
        return nullptr; // without a toplevel to raise in, the slot stays empty
    }
    VXgc::GC* gc = VXgc::GC::GetGC(method);
    MethodEnv* env = MethodEnv::create(gc, method, scope);
    AbcEnv* abcEnv = scope ? scope->_abcEnv : nullptr;
    const int32_t id = method->method_id;
    if (abcEnv && id >= 0 && uint32_t(id) < abcEnv->methodCount()) {
        if (!abcEnv->getMethod(uint32_t(id))) {
            abcEnv->setMethod(uint32_t(id), env);
        } else if (method->pool && method->pool->verbose) {
            method->pool->core->console()
                .writeChars("WARNING: tried to re-register global MethodEnv for ")
                .writeMethod(method)
                .writeChars("\n");
        }
    }
    return env;
}

void VTable::linkMethods(ScopeChain* scope)
{
    if (linked)
        return;
    traits->resolve(_toplevel);
    if (traits->init && !init)
        VXgc::writeBarrier(&init, createMethodEnv(traits->init, scope));
    TraitsBindings* tb = traits->getTraitsBindings();
    const uint32_t count = tb->hasEntries() ? tb->methodCount : 0;
    const uint32_t room = methodCount();
    const uint32_t baseCount = base ? base->methodCount() : 0;
    const bool verbose = traits->pool && traits->pool->verbose;
    for (uint32_t i = 0; i < count && i < room; i++) {
        MethodInfo* m = tb->method(i);
        if (i < baseCount && m && base->_methods[i] && base->_methods[i]->method == m) {
            setMethod(i, base->_methods[i]); // inherited: the base's environment is shared
        } else if (m) {
            setMethod(i, createMethodEnv(m, scope));
        } else if (verbose) {
            core()->console().writeChars("WARNING: empty disp_id ").writeUInt(i).writeChars(" on ").writeTraits(traits).writeChars("\n");
        }
    }
    // Instances of a class keeping object-valued keys make their subclasses' do too.
    if (base && base->traits && (base->traits->flags & Traits::kHasObjectKeys))
        traits->flags |= Traits::kHasObjectKeys;
    linked = 1;
}

size_t VTable::sizeReport() const
{
    size_t bytes = base ? base->sizeReport() : 0;
    const uint32_t count = methodCount();
    bytes += sizeof(VTable) + size_t(count) * sizeof(MethodEnv*);
    const uint32_t baseCount = base ? base->methodCount() : 0;
    for (uint32_t i = 0; i < count; i++) {
        if (_methods[i] && !(i < baseCount && base->_methods[i] == _methods[i]))
            bytes += sizeof(MethodEnv);
    }
    return bytes;
}

bool VTable::gcTrace(VXgc::GC* gc, size_t cursor)
{
    if (cursor == 0) {
        gc->markExactPointer(_toplevel);
        gc->markExactPointer(base);
        gc->markExactPointer(init);
        gc->markExactPointer(ivtable);
        gc->markExactPointer(traits);
        for (VXgc::GCTraceableObject* occupant : imt)
            gc->markExactPointer(occupant);
    }
    return VXgc::traceSlice(cursor, methodCount(), [&](size_t i) { gc->markExactPointer(_methods[i]); });
}

AvmCore* VTable::core() const { return traits ? traits->core : AvmCore::coreOf(VXgc::GC::GetGC(this)); }

} // namespace tervinx
