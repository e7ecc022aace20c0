#pragma once

// The run-time side of an application domain in one toplevel: the global
// object and environment of each script its blocks define, and the lookup
// of a name that no scope holds. A script's initializer runs when its
// block's entry point runs it or, before that, on the first lookup of one of
// its definitions; it never runs twice.

#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/GCList.h"
#include "vxgc/GCObject.h"

#include <cstdint>

namespace tervinx {

class AbcPool;
class Domain;
class MethodEnv;
class Multiname;
class ScriptObject;
class Toplevel;

class DomainEnv : public VXgc::GCTraceableObject {
public:
    // Finds the definitions of a domain whose scripts do not run (the
    // builtin library's, whose classes the toplevel makes): the object that
    // holds name, or 0.
    using DefinitionFinder = Atom (*)(DomainEnv* env, const Multiname& name);

    static DomainEnv* create(Toplevel* toplevel, Domain* domain, DomainEnv* base);
    ~DomainEnv() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // Makes the global object and the environment of every script of pool,
    // its methods linked on a scope that holds the global object. Answers
    // the environment of the block's entry point (its last script).
    MethodEnv* addScripts(AbcPool* pool);
    // Runs the initializer of the script whose environment this is on its
    // global object, unless it has started already.
    void initScript(MethodEnv* script);
    // The global object of the script that defines name along the chain,
    // base first, its initializer run; 0 when none does.
    Atom findGlobal(const Multiname& name);

    static Atom globalOf(const MethodEnv* script);

    // The domain memory the memory instructions read and write: a byte
    // range its owner (a byte array) sets again whenever its buffer moves or
    // changes size; none (null, 0) at first. It may be shorter than the
    // usual minimum of 1024 bytes, since byte arrays shrink.
    void setDomainMemory(uint8_t* base, uint32_t size)
    {
        memoryBase = base;
        memorySize = size;
    }
    uint8_t* memoryBase = nullptr;
    uint32_t memorySize = 0;

    Toplevel* const toplevel;
    Domain* const domain;
    DomainEnv* const base;
    DefinitionFinder definitionFinder = nullptr;
    // Where a definition finder keeps what it found (traced; null until
    // it makes one).
    ScriptObject* definitions = nullptr;

private:
    DomainEnv(Toplevel* toplevel, Domain* domain, DomainEnv* base);
    MethodEnv* scriptEnvOf(const MethodInfo* script) const;

    GCList<MethodEnv> m_scripts;
    GCList<MethodEnv> m_notStarted;
};

} // namespace tervinx
