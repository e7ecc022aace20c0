#pragma once

// The VM's tagged value: one pointer-sized word whose low three bits give the
// kind and whose other bits hold a collected pointer or an immediate. The
// encoding is shared bit for bit with code generated at run time, which tests
// the integer tag and shifts by 3 inline, so none of it may change.

#include "tervinx/runtime/Forward.h"
#include "vxgc/AtomTags.h"

#include <cstdint>

namespace tervinx {

typedef uintptr_t Atom;

// The tags, from the one list the collector traces by.
enum AtomTag : uintptr_t {
#define TERVINX_ATOM_TAG(name, tag, holdsPointer) name = tag,
    VXGC_ATOM_TAGS(TERVINX_ATOM_TAG)
#undef TERVINX_ATOM_TAG
};

constexpr uintptr_t kAtomTagMask = VXgc::kAtomTagBits;

// Every atom below 4 is a null of its kind; <= 4 is "null or undefined".
constexpr Atom nullObjectAtom = 1;
constexpr Atom nullStringAtom = 2;
constexpr Atom nullNsAtom = 3;
constexpr Atom undefinedAtom = 4;
constexpr Atom falseAtom = 5;
constexpr Atom trueAtom = 13;
constexpr Atom zeroIntAtom = 6;

// Range of an integer atom. The 32-bit word leaves 29 bits for the value;
// the 64-bit word holds every signed and unsigned 32-bit value.
#if UINTPTR_MAX == 0xFFFFFFFFu
constexpr int64_t kIntAtomMin = -(int64_t(1) << 28);
constexpr int64_t kIntAtomMax = (int64_t(1) << 28) - 1;
#else
constexpr int64_t kIntAtomMin = INT32_MIN;
constexpr int64_t kIntAtomMax = UINT32_MAX;
#endif

inline uintptr_t atomKind(Atom a) { return a & kAtomTagMask; }
inline void* atomPtr(Atom a) { return reinterpret_cast<void*>(a & ~kAtomTagMask); }
inline bool atomIsNull(Atom a) { return a < 4; }
inline bool isNullOrUndefined(Atom a) { return a <= undefinedAtom; }
inline bool atomIsIntptr(Atom a) { return atomKind(a) == kIntptrType; }
inline bool atomIsDouble(Atom a) { return atomKind(a) == kDoubleType && a != kDoubleType; }
inline bool atomIsBoolean(Atom a) { return atomKind(a) == kBooleanType; }
inline bool isObjectPtr(Atom a) { return atomKind(a) == kObjectType && a != nullObjectAtom; }
inline bool isStringPtr(Atom a) { return atomKind(a) == kStringType && a != nullStringAtom; }
inline bool isNamespacePtr(Atom a) { return atomKind(a) == kNamespaceType && a != nullNsAtom; }
// Tags 1 to 3 with a pointer: the kinds that hold a reference count.
inline bool atomIsCountedPtr(Atom a) { return atomKind(a) - 1 < 3 && a > 7; }

// Arithmetic shift of the whole word: the immediate's value.
inline intptr_t atomGetIntptr(Atom a) { return intptr_t(a) >> 3; }
inline bool atomGetBoolean(Atom a) { return (a >> 3) != 0; }
inline double atomGetDouble(Atom a) { return *static_cast<const double*>(atomPtr(a)); }
inline String* atomToString(Atom a) { return static_cast<String*>(atomPtr(a)); }
inline Namespace* atomToNamespace(Atom a) { return static_cast<Namespace*>(atomPtr(a)); }
inline ScriptObject* atomToScriptObject(Atom a) { return static_cast<ScriptObject*>(atomPtr(a)); }

// Immediate makers for values known to fit.
inline Atom boolToAtom(bool b) { return b ? trueAtom : falseAtom; }
inline Atom intptrToAtomUnchecked(intptr_t v) { return (uintptr_t(v) << 3) | kIntptrType; }

// Boxing (the core is used only for its collector). A value that does not
// fit an integer atom becomes an immutable 8-byte double block.
Atom intToAtom(AvmCore* core, int32_t i);
Atom uintToAtom(AvmCore* core, uint32_t u);
Atom doubleToAtom(AvmCore* core, double d);
// The same result through SSE2 conversions (the code generator's choice).
Atom doubleToAtom_sse2(AvmCore* core, double d);
// A new boxed double on the collector (never an integer atom).
Atom allocDoubleAtom(VXgc::GC* gc, double d);

// Builtin-type codes of the acceptance table (the Traits byte).
enum BuiltinType : int {
    BUILTIN_boolean = 2,
    BUILTIN_int = 7,
    BUILTIN_namespace = 10,
    BUILTIN_null = 11,
    BUILTIN_number = 12,
    BUILTIN_object = 13,
    BUILTIN_qName = 14,
    BUILTIN_string = 16,
    BUILTIN_uint = 17,
    BUILTIN_void = 23,
    BUILTIN_xmlList = 24,
    BUILTIN_xml = 25,
};

// Per kind (index 0 for every null), the builtin types an atom of that kind
// always belongs to: bit n set = code n accepted.
extern const uint32_t kAtomAcceptanceMask[8];

// The kind-only part of the is-type test: true when the atom's kind alone
// decides membership in the builtin type `code`, including the int and uint
// checks of numbers. Object atoms need their traits and answer false here
// unless the acceptance table already says yes.
bool atomIsOfBuiltinKind(Atom a, int code);

// ---- Atom write barriers: every store of an atom into a collected object.

// Releases the old value, counts the new one, applies the marking barrier
// to the container, stores.
void atomWriteBarrier(VXgc::GC* gc, const void* container, Atom* slot, Atom value);
// For a slot known to hold nothing: nothing is released.
void atomWriteBarrierInit(VXgc::GC* gc, const void* container, Atom* slot, Atom value);
// count consecutive slots released and set to 0 / to the null object (1).
void atomRangeClear(Atom* slots, uint32_t count);
void atomRangeClearToNull(Atom* slots, uint32_t count);

struct AtomWB {
    // Releases the slot's value and stores 0 (refers to nothing: no marking
    // barrier is needed).
    static void clear(Atom* slot);
};

} // namespace tervinx
