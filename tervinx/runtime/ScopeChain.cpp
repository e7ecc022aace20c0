#include "tervinx/runtime/VTable.h"

#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Traits.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/WriteBarrier.h"

#include <new>

namespace tervinx {

namespace {
constexpr int kExactFlags = VXgc::kZero | VXgc::kContainsPointers | VXgc::kFinalize | VXgc::kExactlyTraced;
constexpr int32_t kMaxScopes = 0x00FFFFFF;
} // namespace

// ---------------------------------------------------------------------------
// ScopeTypeChain

ScopeTypeChain::ScopeTypeChain(int32_t size_, int32_t fullsize_, Traits* traits_)
    : size(size_)
    , fullsize(fullsize_)
    , traits(traits_)
    , _scopes{}
{
}

const ScopeTypeChain* ScopeTypeChain::create(VXgc::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                             const uintptr_t* scopeTypes, int32_t count, Traits* append,
                                             Traits* extra)
{
    if (count < 0 || (count > 0 && !scopeTypes))
        count = 0;
    const int32_t n = outer ? outer->size : 0;
    if (count > kMaxScopes || n > kMaxScopes)
        VXgc::GCHeap::abortTooLarge();
    const int32_t size = n + count + (append ? 1 : 0);
    const int32_t fullsize = size + (extra ? 1 : 0);
    const size_t room = fullsize > 1 ? size_t(fullsize - 1) * sizeof(uintptr_t) : 0;
    ScopeTypeChain* chain =
        ::new (gc->allocExtra(sizeof(ScopeTypeChain), room, kExactFlags)) ScopeTypeChain(size, fullsize, traits);
    if (gc->marking())
        gc->writeBarrierTrap(chain);
    int32_t j = 0;
    for (int32_t i = 0; i < n; i++)
        chain->_scopes[j++] = outer->_scopes[i];
    for (int32_t i = 0; i < count; i++)
        chain->_scopes[j++] = scopeTypes[i];
    if (append)
        chain->_scopes[j++] = reinterpret_cast<uintptr_t>(append);
    if (extra)
        chain->_scopes[j++] = reinterpret_cast<uintptr_t>(extra);
    return chain;
}

const ScopeTypeChain* ScopeTypeChain::createEmpty(VXgc::GC* gc, Traits* traits)
{
    return create(gc, traits, nullptr, nullptr, 0, nullptr, nullptr);
}

bool ScopeTypeChain::gcTrace(VXgc::GC* gc, size_t cursor)
{
    if (cursor == 0)
        gc->markExactPointer(traits);
    return VXgc::traceSlice(cursor, size_t(fullsize), [&](size_t i) {
        gc->markExactPointer(reinterpret_cast<const void*>(_scopes[i] & ~uintptr_t(7)));
    });
}

bool ScopeTypeChain::equals(const ScopeTypeChain* other) const
{
    if (this == other)
        return true;
    if (!other || size != other->size || fullsize != other->fullsize || traits != other->traits)
        return false;
    for (int32_t i = 0; i < fullsize; i++) {
        if (_scopes[i] != other->_scopes[i])
            return false;
    }
    return true;
}

const ScopeTypeChain* ScopeTypeChain::cloneWithNewTraits(VXgc::GC* gc, Traits* newTraits) const
{
    if (newTraits == traits)
        return this;
    const size_t room = fullsize > 1 ? size_t(fullsize - 1) * sizeof(uintptr_t) : 0;
    ScopeTypeChain* chain =
        ::new (gc->allocExtra(sizeof(ScopeTypeChain), room, kExactFlags)) ScopeTypeChain(size, fullsize, newTraits);
    if (gc->marking())
        gc->writeBarrierTrap(chain);
    for (int32_t i = 0; i < fullsize; i++)
        chain->_scopes[i] = _scopes[i];
    return chain;
}

void ScopeTypeChain::print(TextWriter& w) const
{
    w.writeChars("STC:{traits=");
    if (traits)
        traits->print(w);
    else
        w.writeChar('*');
    w.writeChar(':');
    for (int32_t i = 0; i < size; i++) {
        if (i > 0)
            w.writeChar(',');
        Traits* t = getScopeTraitsAt(i);
        if (t)
            t->print(w);
        else
            w.writeChar('*');
        if (getScopeIsWithAt(i))
            w.writeChars("(iswith)");
    }
    w.writeChar(']');
}

// ---------------------------------------------------------------------------
// ScopeChain

ScopeChain::ScopeChain(VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits, int32_t size)
    : _vtable(vtable)
    , _abcEnv(abcEnv)
    , _scopeTraits(scopeTraits)
    , _defaultXmlNamespace(nullptr)
    , _size(size)
    , _scopes{}
{
}

ScopeChain* ScopeChain::create(VXgc::GC* gc, VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits,
                               const ScopeChain* outer, Namespace* dxns)
{
    const int32_t size = scopeTraits ? scopeTraits->size : 0;
    const size_t room = size > 1 ? size_t(size - 1) * sizeof(Atom) : 0;
    ScopeChain* chain =
        ::new (gc->allocExtra(sizeof(ScopeChain), room, kExactFlags)) ScopeChain(vtable, abcEnv, scopeTraits, size);
    if (gc->marking())
        gc->writeBarrierTrap(chain);
    VXgc::writeBarrierRCInit(&chain->_defaultXmlNamespace, dxns);
    if (outer) {
        int32_t n = outer->_scopeTraits ? outer->_scopeTraits->size : 0;
        if (n > outer->_size)
            n = outer->_size;
        if (n > size)
            n = size;
        for (int32_t i = 0; i < n; i++)
            atomWriteBarrierInit(gc, chain, &chain->_scopes[i], outer->_scopes[i]);
    }
    return chain;
}

ScopeChain::~ScopeChain()
{
    VXgc::GC* gc = VXgc::GC::GetGC(this);
    releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&_defaultXmlNamespace));
    for (int32_t i = 0; i < _size; i++)
        releaseAtomInDestructor(gc, &_scopes[i]);
}

bool ScopeChain::gcTrace(VXgc::GC* gc, size_t cursor)
{
    if (cursor == 0) {
        gc->markExactPointer(_vtable);
        gc->markExactPointer(_abcEnv);
        gc->markExactPointer(_scopeTraits);
        gc->markExactPointer(_defaultXmlNamespace);
    }
    return VXgc::traceSlice(cursor, size_t(_size), [&](size_t i) { gc->markExactAtom(_scopes[i]); });
}

void ScopeChain::setScope(VXgc::GC* gc, int32_t i, Atom value)
{
    if (i < 0 || i >= _size)
        return;
    atomWriteBarrier(gc, this, &_scopes[i], value);
}

void ScopeChain::setDefaultNamespace(Namespace* ns) { VXgc::writeBarrierRC(&_defaultXmlNamespace, ns); }

ScopeChain* ScopeChain::cloneWithNewVTable(VXgc::GC* gc, VTable* vtable, AbcEnv* abcEnv,
                                           const ScopeTypeChain* scopeTraits) const
{
    if (vtable == _vtable && abcEnv == _abcEnv)
        return const_cast<ScopeChain*>(this);
    const ScopeTypeChain* types = scopeTraits;
    if (!types && _scopeTraits)
        types = _scopeTraits->cloneWithNewTraits(gc, vtable ? vtable->traits : nullptr);
    ScopeChain* chain = create(gc, vtable, abcEnv, types, nullptr, _defaultXmlNamespace);
    int32_t n = chain->_size < _size ? chain->_size : _size;
    for (int32_t i = 0; i < n; i++)
        atomWriteBarrierInit(gc, chain, &chain->_scopes[i], _scopes[i]);
    return chain;
}

} // namespace tervinx
