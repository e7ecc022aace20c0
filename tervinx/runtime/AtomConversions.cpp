#include "tervinx/runtime/AtomConversions.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/base/MathUtils.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/base/NumericUtils.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"

#include <bit>
#include <cstdint>

#include <emmintrin.h>

namespace tervinx {

namespace {

constexpr double kTwo31 = 2147483648.0;

// The primitive an object converts to. defaultValue answers a primitive or
// raises TypeError 1050; an object that still comes back (a broken native
// override) is answered as undefined so that no conversion loops forever.
Atom primitiveOfObject(Atom a)
{
    const Atom p = atomToScriptObject(a)->defaultValue();
    return isObjectPtr(p) ? undefinedAtom : p;
}

// Number of any atom that is not an object.
double numberOfPrimitive(Atom a)
{
    if (atomIsNull(a))
        return 0;
    switch (atomKind(a)) {
    case kStringType:
        return atomToString(a)->toNumber();
    case kNamespaceType: {
        String* uri = atomToNamespace(a)->getURI();
        return uri ? uri->toNumber() : 0;
    }
    case kBooleanType:
        return atomGetBoolean(a) ? 1 : 0;
    case kIntptrType:
        return double(atomGetIntptr(a));
    case kDoubleType:
        return atomGetDouble(a);
    default: // undefined, and tag 0 which is never a value
        return kVMNaN;
    }
}

// The integer atom of y when it fits, else a boxed double.
Atom intptrOrBoxed(AvmCore* core, int64_t y)
{
    if (y >= kIntAtomMin && y <= kIntAtomMax)
        return intptrToAtomUnchecked(intptr_t(y));
    return allocDoubleAtom(core->gc, double(y));
}

} // namespace

// ---- numbers


double number(Atom a)
{
    if (isObjectPtr(a))
        a = primitiveOfObject(a);
    return numberOfPrimitive(a);
}

int32_t doubleToInt32(double d)
{
    // Worked on the integer mantissa, so every step is exact: the value is
    // truncated first and only then reduced modulo 2^32. (Reducing the
    // double and truncating afterwards gets fractions next to the 2^31 and
    // 2^32 boundaries wrong: -2147483648.5 must give -2^31, not 2^31 - 1.)
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    const int32_t e = int32_t((bits >> 52) & 0x7FF) - 1023;
    if (e < 0 || e >= 84) // below 1 in magnitude; or a multiple of 2^32, NaN, infinity
        return 0;
    const uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFull) | (uint64_t(1) << 52);
    // Only the low 32 bits of the truncated magnitude matter. A left shift
    // of up to 31 bits drops higher bits, which are multiples of 2^32.
    const uint32_t low = e >= 52 ? uint32_t(mantissa << (e - 52)) : uint32_t(mantissa >> (52 - e));
    const uint32_t result = (bits >> 63) ? 0u - low : low;
    return int32_t(result);
}

int32_t integer_d(double d)
{
    const int32_t t = (d >= -kTwo31 && d < kTwo31) ? int32_t(d) : INT32_MIN;
    return t == INT32_MIN ? doubleToInt32(d) : t;
}

int32_t integer_d_sse2(double d)
{
    // cvttsd2si answers 0x80000000 for NaN and out-of-range values itself.
    const int32_t t = _mm_cvttsd_si32(_mm_set_sd(d));
    return t == INT32_MIN ? doubleToInt32(d) : t;
}

int32_t integer(Atom a)
{
    // Integer and boolean atoms carry their value; no double is made. A
    // 64-bit integer atom may hold an unsigned value above 2^31: its low 32
    // bits are the ToInt32 answer.
    if (atomIsIntptr(a) || atomIsBoolean(a))
        return int32_t(uint32_t(atomGetIntptr(a)));
    return integer_d(number(a));
}

// ---- booleans

bool boolean(Atom a)
{
    if (atomIsNull(a))
        return false;
    switch (atomKind(a)) {
    case kObjectType:
    case kNamespaceType:
        return true;
    case kStringType:
        return atomToString(a)->length() > 0;
    case kBooleanType:
        return atomGetBoolean(a);
    case kIntptrType:
        return atomGetIntptr(a) != 0;
    case kDoubleType: {
        const double d = atomGetDouble(a);
        return d == d && d != 0; // NaN and both zeros are false
    }
    default: // undefined, tag 0
        return false;
    }
}

Atom AvmCore::booleanAtom(Atom a) { return boolean(a) ? trueAtom : falseAtom; }

// ---- strings

String* doubleToString(AvmCore* core, double d) { return core->doubleToString(d); }
String* intToString(AvmCore* core, int32_t value) { return core->intToString(value); }
String* uintToString(AvmCore* core, uint32_t value) { return core->uintToString(value); }

String* coerce_s(AvmCore* core, Atom a)
{
    if (isNullOrUndefined(a))
        return nullptr;
    return string(core, a);
}

String* string(AvmCore* core, Atom a)
{
    if (atomIsNull(a))
        return core->constant(kstr_null);
    switch (atomKind(a)) {
    case kObjectType: {
        String* s = atomToScriptObject(a)->toString();
        return s ? s : core->constant(kstr_null);
    }
    case kStringType:
        return atomToString(a);
    case kNamespaceType:
        return atomToNamespace(a)->getURI();
    case kBooleanType:
        return core->booleanString(atomGetBoolean(a));
    case kIntptrType: {
        // The 64-bit word holds unsigned values above 2^31 as well.
        const intptr_t v = atomGetIntptr(a);
        return v < 0 ? core->intToString(int32_t(v)) : core->uintToString(uint32_t(v));
    }
    case kDoubleType:
        return core->doubleToString(atomGetDouble(a));
    default: // undefined, tag 0
        return core->constant(kstr_undefined);
    }
}

String* concatStrings(AvmCore* core, String* s1, String* s2, Toplevel* toplevel)
{
    String* null = core->constant(kstr_null);
    return String::concatStrings(s1 ? s1 : null, s2 ? s2 : null, toplevel);
}

// ---- primitives and number atoms

Atom AvmCore::primitive(Atom a) { return isObjectPtr(a) ? atomToScriptObject(a)->defaultValue() : a; }

Atom AvmCore::numberAtom(Atom a)
{
    if (atomIsNull(a))
        return zeroIntAtom;
    switch (atomKind(a)) {
    case kIntptrType:
    case kDoubleType:
        return a;
    case kBooleanType:
        return intptrToAtomUnchecked(atomGetBoolean(a) ? 1 : 0);
    case kSpecialType:
        return nanAtom; // shared: no allocation
    default:
        return doubleToAtom(this, number(a));
    }
}

void AvmCore::incrementAtomInt(Atom* slot, int32_t delta)
{
    const int32_t x = integer(*slot);
    const int32_t y = int32_t(uint32_t(x) + uint32_t(delta)); // 32-bit wrap, as compiled code adds
    *slot = intptrOrBoxed(this, y);
}

void AvmCore::incrementAtomNumber(Atom* slot, int32_t delta)
{
    const Atom v = *slot;
    if (atomIsIntptr(v)) {
        *slot = intptrOrBoxed(this, int64_t(atomGetIntptr(v)) + delta);
        return;
    }
    // A boxed double, or (should the caller not have converted it) anything
    // else through ToNumber.
    *slot = doubleToAtom(this, number(v) + double(delta));
}

} // namespace tervinx
