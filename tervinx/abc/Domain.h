#pragma once

// An application domain: the named types and scripts its blocks define,
// chained to a base domain. A name is looked up in the base first, so a
// child domain can never replace a definition its parent already has.

#include "vxgc/GCObject.h"

#include <cstdint>

namespace tervinx {

class AvmCore;
class MethodInfo;
class Multiname;
class MultinameHashtable;
class Namespace;
class String;
class Traits;

class Domain : public VXgc::GCTraceableObject {
public:
    static Domain* create(AvmCore* core, Domain* base);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // The definition of name in ns along the chain, or null.
    Traits* getNamedTraits(String* name, Namespace* ns) const;
    MethodInfo* getNamedScript(String* name, Namespace* ns) const;
    // The traits a qualified name or a name with a namespace set denotes:
    // null when none; *ambiguous set when namespaces of the set give
    // different traits.
    Traits* getNamedTraits(const Multiname& m, bool* ambiguous) const;

    // Registers a definition in this domain unless the chain has one.
    void addNamedTraits(String* name, Namespace* ns, Traits* traits);
    void addNamedScript(String* name, Namespace* ns, MethodInfo* script);

    AvmCore* const core;
    Domain* const base;

private:
    Domain(AvmCore* core, Domain* base, MultinameHashtable* traits, MultinameHashtable* scripts);
    MultinameHashtable* const m_namedTraits;
    MultinameHashtable* const m_namedScripts;
};

} // namespace tervinx
