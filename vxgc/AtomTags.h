#pragma once

// The one list of the tags of the VM's tagged words (atoms): the low three
// bits of a word give its kind. The collector traces the kinds that carry a
// collected pointer; the VM names the kinds (tervinx/runtime/Atom.h). Both
// expand this list, in tag order.
//
// ATOM_TAG(name, tag, holds a collected pointer)
#define VXGC_ATOM_TAGS(ATOM_TAG)                                                     \
    ATOM_TAG(kUnusedAtomTag, 0, false) /* never a value; 0 marks an empty slot */     \
    ATOM_TAG(kObjectType, 1, true)                                                   \
    ATOM_TAG(kStringType, 2, true)                                                   \
    ATOM_TAG(kNamespaceType, 3, true)                                                \
    ATOM_TAG(kSpecialType, 4, false) /* undefined */                                 \
    ATOM_TAG(kBooleanType, 5, false)                                                 \
    ATOM_TAG(kIntptrType, 6, false)                                                  \
    ATOM_TAG(kDoubleType, 7, true)

#include <cstdint>

namespace VXgc {

// The tag bits of an atom word, and the bits that remain for a pointer.
constexpr uintptr_t kAtomTagBits = 7;

// Whether an atom of each tag carries a collected pointer, by tag.
constexpr bool kAtomTagHoldsPointer[] = {
#define VXGC_ATOM_TAG_HOLDS_POINTER(name, tag, holdsPointer) holdsPointer,
    VXGC_ATOM_TAGS(VXGC_ATOM_TAG_HOLDS_POINTER)
#undef VXGC_ATOM_TAG_HOLDS_POINTER
};
static_assert(sizeof(kAtomTagHoldsPointer) == kAtomTagBits + 1, "one entry per tag, in tag order");

} // namespace VXgc
