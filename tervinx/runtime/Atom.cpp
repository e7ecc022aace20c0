#include "tervinx/runtime/Atom.h"

#include "tervinx/runtime/AvmCore.h"
#include "vxgc/GC.h"
#include "vxgc/RCObject.h"

#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace tervinx {

namespace {

// Truncation as the hardware conversion does it: out of range and NaN give
// the "integer indefinite" value -2^31 (C++ leaves that case undefined).
inline int32_t truncateLikeHardware(double d)
{
    if (d > -2147483649.0 && d < 2147483648.0)
        return int32_t(d);
    return INT32_MIN;
}

inline VXgc::RCObject* countedOf(Atom a) { return static_cast<VXgc::RCObject*>(atomPtr(a)); }

Atom foldDouble(AvmCore* core, double d, int32_t t)
{
#if UINTPTR_MAX == 0xFFFFFFFFu
    // The shift happens in 32 bits; a value that loses bits does not read
    // back equal.
    const int32_t shifted = int32_t(uint32_t(t) << 3);
    if (double(shifted >> 3) == d && (t != 0 || !std::signbit(d)))
        return Atom(uint32_t(shifted)) + kIntptrType;
#else
    if (double(t) == d && (t != 0 || !std::signbit(d)))
        return intptrToAtomUnchecked(t);
#endif
    return allocDoubleAtom(core->gc, d);
}

} // namespace

Atom allocDoubleAtom(VXgc::GC* gc, double d)
{
    // Pointer-free, not zeroed, not counted: immutable once written.
    void* block = gc->alloc(sizeof(double), 0);
    std::memcpy(block, &d, sizeof(double));
    return reinterpret_cast<Atom>(block) | kDoubleType;
}

#if UINTPTR_MAX == 0xFFFFFFFFu
Atom intToAtom(AvmCore* core, int32_t i)
{
    if (i >= kIntAtomMin && i <= kIntAtomMax)
        return intptrToAtomUnchecked(i);
    return allocDoubleAtom(core->gc, double(i));
}

Atom uintToAtom(AvmCore* core, uint32_t u)
{
    if (u <= uint32_t(kIntAtomMax))
        return intptrToAtomUnchecked(intptr_t(u));
    return allocDoubleAtom(core->gc, double(u));
}
#else
// Every 32-bit value fits the 64-bit word: these never box.
Atom intToAtom(AvmCore*, int32_t i) { return intptrToAtomUnchecked(i); }
Atom uintToAtom(AvmCore*, uint32_t u) { return intptrToAtomUnchecked(intptr_t(u)); }
#endif

Atom doubleToAtom(AvmCore* core, double d) { return foldDouble(core, d, truncateLikeHardware(d)); }

Atom doubleToAtom_sse2(AvmCore* core, double d)
{
    // cvttsd2si answers 0x80000000 for NaN and out-of-range values by itself.
    return foldDouble(core, d, _mm_cvttsd_si32(_mm_set_sd(d)));
}

const uint32_t kAtomAcceptanceMask[8] = {
    0x800,    // any null: null
    0x2000,   // object: Object
    0x12000,  // string: Object, String
    0x2400,   // namespace: Namespace, Object
    0x800000, // undefined: void
    0x2004,   // boolean: Boolean, Object
    0x3000,   // integer: Number, Object
    0x3000,   // double: Number, Object
};

bool atomIsOfBuiltinKind(Atom a, int code)
{
    if (code < 0 || code > 31)
        return false;
    const uintptr_t k = atomIsNull(a) ? 0 : atomKind(a);
    if (kAtomAcceptanceMask[k] & (1u << code))
        return true;
    if (k == kIntptrType) {
        const intptr_t v = atomGetIntptr(a);
        if (code == BUILTIN_int)
            return v >= INT32_MIN && v <= INT32_MAX;
        if (code == BUILTIN_uint)
            return v >= 0 && uint64_t(v) <= UINT32_MAX;
        return false;
    }
    if (k == kDoubleType) {
        const double d = atomGetDouble(a);
        if (code == BUILTIN_int)
            return double(truncateLikeHardware(d)) == d;
        if (code == BUILTIN_uint) {
            // Truncated to 64 bits and taken modulo 2^32: out-of-range values
            // give the hardware's indefinite 0x8000000000000000.
            int64_t t = (d > -9223372036854775809.0 && d < 9223372036854775808.0) ? int64_t(d) : INT64_MIN;
            return double(uint32_t(uint64_t(t))) == d;
        }
    }
    return false;
}

void atomWriteBarrier(VXgc::GC* gc, const void* container, Atom* slot, Atom value)
{
    const Atom old = *slot;
    if (atomIsCountedPtr(old))
        VXgc::rcRelease(countedOf(old));
    atomWriteBarrierInit(gc, container, slot, value);
}

void atomWriteBarrierInit(VXgc::GC* gc, const void* container, Atom* slot, Atom value)
{
    const uintptr_t k = atomKind(value);
    if (k - 1 < 3 || k == kDoubleType) {
        if (k != kDoubleType && value > 7)
            VXgc::rcRetain(countedOf(value));
        // Doubles take part in the marking barrier, not in counting.
        if (gc->marking())
            gc->writeBarrierTrap(container);
    }
    *slot = value;
}

void AtomWB::clear(Atom* slot)
{
    const Atom old = *slot;
    if (atomIsCountedPtr(old))
        VXgc::rcRelease(countedOf(old));
    *slot = 0;
}

void atomRangeClear(Atom* slots, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        AtomWB::clear(&slots[i]);
}

void atomRangeClearToNull(Atom* slots, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        AtomWB::clear(&slots[i]);
        slots[i] = nullObjectAtom;
    }
}

} // namespace tervinx
