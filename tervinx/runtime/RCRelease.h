#pragma once

// Releasing a counted reference from a destructor. Destructors also run
// while the sweep finalizes everything the marker did not reach; a referent
// that is itself unmarked then may already be destroyed, and it is going
// away anyway, so only referents that survive the sweep are released.

#include "tervinx/runtime/Atom.h"
#include "vxgc/GC.h"
#include "vxgc/RCObject.h"

#include <cstdint>

namespace tervinx {

inline void releaseCountedInDestructor(VXgc::GC* gc, uintptr_t* slot)
{
    const uintptr_t old = *slot;
    *slot = 0;
    void* p = reinterpret_cast<void*>(old & ~uintptr_t(7));
    if (!p || gc->destroying())
        return;
    if (gc->collecting() && !gc->isMarked(p))
        return;
    VXgc::rcRelease(p);
}

// The same for an atom slot: only objects, strings and namespaces are
// counted (boxed doubles are collected but not counted). The slot ends 0.
inline void releaseAtomInDestructor(VXgc::GC* gc, Atom* slot)
{
    if (atomIsCountedPtr(*slot))
        releaseCountedInDestructor(gc, slot);
    *slot = 0;
}

} // namespace tervinx
