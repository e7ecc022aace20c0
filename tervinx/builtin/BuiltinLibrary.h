#pragma once

// The builtin script library as the VM uses it: the compiled-in block read
// into a core's builtin domain, and a toplevel whose builtin class objects
// are made from the library's class traits.

#include "tervinx/runtime/Forward.h"

namespace tervinx {

class Domain;
class DomainEnv;

// Reads the compiled-in builtin block into domain, once per core (the
// builtin types of the core are then the library's). The library's package
// URIs join the core's API-versioned ones. Natives are bound to the entries
// the VM provides; a native not written yet raises Error 1001 naming it when
// called. Answers the pool, or null when the block does not load (a defect
// written to the core's console).
AbcPool* loadBuiltinLibrary(AvmCore* core, Domain* domain);

// The builtin pool a core has loaded (null before loadBuiltinLibrary).
AbcPool* builtinLibraryPool(AvmCore* core);

// A toplevel over the library loaded into domain: the manifest makes each
// builtin class object on first use from the library's class traits. A
// class the VM cannot make yet raises TypeError 1014 where it is required.
Toplevel* createLibraryToplevel(AvmCore* core, Domain* domain);

// The run-time side of the builtin domain in toplevel: its scripts do not
// run; a name they define is found as the toplevel's builtin class of that
// name (TypeError 1014 when the VM cannot make it yet) or as one of the
// package constants NaN, Infinity and undefined.
DomainEnv* createBuiltinDomainEnv(Toplevel* toplevel, Domain* domain);

} // namespace tervinx
