#pragma once

// The declared default values of a traits' slots and constants that differ
// from the all-zero memory an object starts with, so that object creation
// writes only those; and the synthetic initializer a traits without one
// gets when it has such values.

#include "tervinx/runtime/Atom.h"

#include <cstdint>

namespace tervinx {

class Toplevel;
class Traits;

class InitialValueVisitor {
public:
    virtual void visit(Atom value, uint32_t slotIndex, Traits* type) = 0;

protected:
    ~InitialValueVisitor() = default;
};

// Calls the visitor for every slot, constant and class declared by t (a
// traits read from a block) whose default is not its storage's zero.
// Value faults raise 1032 or 1102 through toplevel when one is given.
void visitInitialSlotValues(Traits* t, InitialValueVisitor& visitor, Toplevel* toplevel);

// Gives t an initializer that only returns when it has none and declares
// non-zero defaults (the slot values are written when objects are made).
void addSyntheticInitializer(Traits* t, Toplevel* toplevel);

} // namespace tervinx
