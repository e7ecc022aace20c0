#pragma once

// The run-time side of a type: a vtable ties traits to a toplevel and holds
// one method environment per method of the traits; a method environment is
// a method bound to the scopes it runs in; scope chains hold those scopes.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/MethodInfo.h"
#include "vxgc/GCObject.h"

#include <cstddef>
#include <cstdint>

namespace tervinx {

// The static picture of a method's outer scopes: traits per scope, bit 0
// set on a with-scope.
class ScopeTypeChain : public VXgc::GCTraceableObject {
public:
    // The outer chain's entries, then the given scope types, then append
    // (counted in size), then extra (counted only in fullsize).
    static const ScopeTypeChain* create(VXgc::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                        const uintptr_t* scopeTypes, int32_t count, Traits* append, Traits* extra);
    static const ScopeTypeChain* createEmpty(VXgc::GC* gc, Traits* traits);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    bool equals(const ScopeTypeChain* other) const;
    const ScopeTypeChain* cloneWithNewTraits(VXgc::GC* gc, Traits* traits) const;
    Traits* getScopeTraitsAt(int32_t i) const { return reinterpret_cast<Traits*>(_scopes[i] & ~uintptr_t(1)); }
    bool getScopeIsWithAt(int32_t i) const { return (_scopes[i] & 1) != 0; }
    void print(TextWriter& w) const;

    const int32_t size;
    const int32_t fullsize;
    Traits* const traits;
    uintptr_t _scopes[1];

private:
    ScopeTypeChain(int32_t size, int32_t fullsize, Traits* traits);
};

class ScopeChain : public VXgc::GCTraceableObject {
public:
    static ScopeChain* create(VXgc::GC* gc, VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits,
                              const ScopeChain* outer, Namespace* dxns);
    ~ScopeChain() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    ScopeChain* cloneWithNewVTable(VXgc::GC* gc, VTable* vtable, AbcEnv* abcEnv,
                                   const ScopeTypeChain* scopeTraits = nullptr) const;
    int32_t getSize() const { return _size; }
    // The value at i; undefined outside the chain.
    Atom getScope(int32_t i) const { return i >= 0 && i < _size ? _scopes[i] : undefinedAtom; }
    // Stores a value while a function or class object is being set up; an
    // index outside the chain is ignored.
    void setScope(VXgc::GC* gc, int32_t i, Atom value);
    Namespace* getDefaultNamespace() const { return _defaultXmlNamespace; }
    void setDefaultNamespace(Namespace* ns);

    VTable* const _vtable;
    AbcEnv* const _abcEnv;
    const ScopeTypeChain* const _scopeTraits;
    Namespace* _defaultXmlNamespace; // counted
    // The number of scope values: the scope types' size at creation, kept
    // here so that the tracer and the destructor never need the type chain.
    const int32_t _size;
    Atom _scopes[1];

private:
    ScopeChain(VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits, int32_t size);
};

// A method bound to its scope chain (and through it to its vtable and
// toplevel). Calls go through the method's invoker.
class MethodEnv : public VXgc::GCTraceableObject {
public:
    static MethodEnv* create(VXgc::GC* gc, MethodInfo* method, ScopeChain* scope);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // Calls the method: args[0] is the receiver, argc counts the others.
    Atom coerceEnter(int32_t argc, Atom* args);
    // Calls with only a receiver.
    Atom coerceEnter(Atom thisArg);

    MethodInfo* method;
    ScopeChain* _scope;
    VTable* vtable() const;
    Toplevel* toplevel() const;
    AbcEnv* abcEnv() const { return _scope ? _scope->_abcEnv : nullptr; }
    AvmCore* core() const;
};

// The run-time form of a traits in one toplevel: the method environments in
// binding order after the fixed part.
class VTable : public VXgc::GCTraceableObject {
public:
    // A vtable with room for traits' method count (traits resolved).
    static VTable* create(AvmCore* core, Traits* traits, VTable* base, Toplevel* toplevel);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // Links once (a second call does nothing): resolves the traits, makes
    // the initializer's environment and one environment per method slot on
    // scope, sharing those of the base for inherited methods.
    void linkMethods(ScopeChain* scope);
    // A new environment for method on scope, registered as its block's
    // global environment for the method id when that one is still empty.
    // A method declared by other traits than the scope's: VerifyError 1107.
    static MethodEnv* createMethodEnv(MethodInfo* method, ScopeChain* scope);
    // Bytes used: the base's, this table's and its own environments.
    size_t sizeReport() const;
    bool isLinked() const { return linked != 0; }
    // The number of method environments (from the allocated size).
    uint32_t methodCount() const;
    MethodEnv* methods(uint32_t i) const { return _methods[i]; }
    void setMethod(uint32_t i, MethodEnv* env);

    Toplevel* _toplevel;
    VTable* base;
    MethodEnv* init;
    VTable* ivtable; // class vtables: the instances' vtable
    Traits* traits;
    // Makes a new instance for a class closure (kept in the instance vtable).
    ScriptObject* (*createInstanceProc)(ClassClosure* cls);
    // The interface method table compiled code calls through (filled by the
    // execution layer when the compiler is enabled; empty otherwise).
    static constexpr uint32_t kImtSize = 7;
    VXgc::GCTraceableObject* imt[kImtSize];
    uint8_t linked;
    MethodEnv* _methods[1];

    Toplevel* toplevel() const { return _toplevel; }
    AvmCore* core() const;

private:
    VTable(Traits* traits, VTable* base, Toplevel* toplevel);
};

} // namespace tervinx
