#pragma once

// Stores of collected pointers into collected objects. While incremental
// marking runs, a store into an object the marker has already scanned
// (black) turns that object gray again so that the marker sees the new
// pointer. The counting forms also keep reference counts of RCObjects.

#include "vxgc/GC.h"

#include <cstdint>

namespace VXgc {

// Stores value into slot, a word somewhere inside a collected object.
inline void writeBarrier(void* slot, const void* value)
{
    if (reinterpret_cast<uintptr_t>(value) >= 8) {
        GC* gc = GetBlockHeader(value)->gc;
        if (gc->marking())
            gc->writeBarrierSlow(slot);
    }
    *static_cast<const void**>(slot) = value;
}

// The same with the collector and the container known.
inline void privateWriteBarrier(GC* gc, const void* container, void* slot, const void* value)
{
    if (gc->marking())
        gc->writeBarrierTrap(container);
    *static_cast<const void**>(slot) = value;
}

inline RCObject* rcObjectOf(uintptr_t value) { return reinterpret_cast<RCObject*>(value & ~uintptr_t(7)); }

// Counted store: the old content is released before the new is counted.
inline void writeBarrierRC(void* slot, const void* value)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(value);
    if (v >= 8) {
        GC* gc = GetBlockHeader(value)->gc;
        if (gc->marking())
            gc->writeBarrierSlow(slot);
    }
    uintptr_t old = *static_cast<uintptr_t*>(slot);
    if (old > 7)
        rcRelease(rcObjectOf(old));
    *static_cast<uintptr_t*>(slot) = v;
    if (v > 7)
        rcRetain(rcObjectOf(v));
}

inline void privateWriteBarrierRC(GC* gc, const void* container, void* slot, const void* value)
{
    if (gc->marking())
        gc->writeBarrierTrap(container);
    uintptr_t v = reinterpret_cast<uintptr_t>(value);
    uintptr_t old = *static_cast<uintptr_t*>(slot);
    if (old > 7)
        rcRelease(rcObjectOf(old));
    *static_cast<uintptr_t*>(slot) = v;
    if (v > 7)
        rcRetain(rcObjectOf(v));
}

// For a slot that holds nothing yet.
inline void writeBarrierRCInit(void* slot, const void* value)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(value);
    if (v >= 8) {
        GC* gc = GetBlockHeader(value)->gc;
        if (gc->marking())
            gc->writeBarrierSlow(slot);
        rcRetain(rcObjectOf(v));
    }
    *static_cast<uintptr_t*>(slot) = v;
}

// Releases the slot's content (destructors of objects with counted members).
inline void writeBarrierRCClear(void* slot)
{
    uintptr_t old = *static_cast<uintptr_t*>(slot);
    if (old & ~uintptr_t(7))
        rcRelease(rcObjectOf(old));
    *static_cast<uintptr_t*>(slot) = 0;
}

} // namespace VXgc
