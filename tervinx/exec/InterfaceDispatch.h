#pragma once

// Interface method dispatch for compiled code: a call of an interface
// method goes through slot (iid mod 7) of the receiver's vtable, where iid
// is the address of the interface's method record. A slot starts with the
// vtable's resolver, which on the first call fills it with the one method
// the slot serves or with a table of (iid, disp id) pairs sorted by iid;
// a class that does not list the interface takes the slot of the nearest
// base that implements it, with its own overrides. The interpreter calls by
// name and never uses these slots.

#include "tervinx/exec/Invokers.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GCObject.h"

#include <cstdint>

namespace tervinx {

class ExecutionManager;
class ImtOccupant;

// Called as (occupant, argc, argument block, iid): the block is the typed
// entries' (the receiver's object pointer first); the answer is the typed
// entry's word.
using ImtEntry = ArgWord (*)(ImtOccupant* occupant, int32_t argc, ArgWord* args, uintptr_t iid);

// Anything a slot holds: its second word is the function a call runs.
class ImtOccupant : public VXgc::GCTraceableObject {
public:
    explicit ImtOccupant(ImtEntry entry_)
        : entry(entry_)
    {
    }
    ImtEntry entry;
};

// The iid of an interface method (0 for every method in a verify-only run).
uintptr_t interfaceMethodId(const ExecutionManager* exec, const MethodInfo* m);
inline uint32_t imtSlotOf(uintptr_t iid) { return uint32_t(iid % VTable::kImtSize); }

// Gives the vtable's slots its resolver; nothing when the compiler is off.
void initInterfaceSlots(ExecutionManager* exec, VTable* vtable);
// Fills slot from the interfaces the vtable's traits implement; false when
// none of their methods falls into it.
bool buildInterfaceSlot(VTable* vtable, uint32_t slot);
// Takes the slot of the nearest base that implements it, the vtable's own
// overrides put in. A chain without one (the receiver's class implements
// nothing that maps here) raises ReferenceError 1070, never walks past it.
void inheritInterfaceSlot(VTable* vtable, uint32_t slot, uintptr_t iid);

// What compiled code does for a call of interface method iid on the
// receiver whose vtable this is.
ArgWord callInterfaceMethod(VTable* vtable, uintptr_t iid, int32_t argc, ArgWord* args);

} // namespace tervinx
