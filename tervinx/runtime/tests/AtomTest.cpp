// Atom encoding, boxing in both word sizes, the kind part of the type test
// and the atom write barrier's reference counting.

#include "tervinx/runtime/Atom.h"

#include "tervinx/runtime/String.h"
#include "VMTestSupport.h"

#include <cmath>
#include <limits>

using namespace tervinx;
using namespace tervinxTest;

namespace {

constexpr bool k64 = sizeof(Atom) == 8;

struct IntCase {
    int64_t value;
    bool intAtom32; // an integer atom in the 32-bit build
    bool intAtom64;
};

} // namespace

TEST_F(VMTest, IntegersBoxOnlyOutsideTheWordSizesRange)
{
    withCore([&](AvmCore* core) {
        const IntCase signedCases[] = {
            {0, true, true},
            {268435455, true, true},
            {268435456, false, true},
            {-268435456, true, true},
            {-268435457, false, true},
            {INT32_MAX, false, true},
            {INT32_MIN, false, true},
        };
        for (const IntCase& c : signedCases) {
            const Atom a = intToAtom(core, int32_t(c.value));
            SCOPED_TRACE(c.value);
            EXPECT_EQ(atomIsIntptr(a), k64 ? c.intAtom64 : c.intAtom32);
            if (atomIsIntptr(a))
                EXPECT_EQ(atomGetIntptr(a), c.value);
            else
                EXPECT_EQ(atomGetDouble(a), double(c.value));
        }
        // The exact words the generated code relies on.
        EXPECT_EQ(intToAtom(core, 268435455), Atom(0x7FFFFFFE));
        EXPECT_EQ(intToAtom(core, -268435456), Atom(intptr_t(-268435456) * 8 + 6));

        const IntCase unsignedCases[] = {
            {(1 << 28) - 1, true, true},
            {1 << 28, false, true},
            {UINT32_MAX, false, true},
        };
        for (const IntCase& c : unsignedCases) {
            const Atom a = uintToAtom(core, uint32_t(c.value));
            SCOPED_TRACE(c.value);
            EXPECT_EQ(atomIsIntptr(a), k64 ? c.intAtom64 : c.intAtom32);
            if (atomIsIntptr(a))
                EXPECT_EQ(atomGetIntptr(a), c.value);
            else
                EXPECT_EQ(atomGetDouble(a), double(c.value));
        }
    });
}

TEST_F(VMTest, DoublesFoldToIntegersOnlyWhenIntegralInRangeAndNotNegativeZero)
{
    withCore([&](AvmCore* core) {
        const double inf = std::numeric_limits<double>::infinity();
        struct Case {
            double value;
            bool intAtom32;
            bool intAtom64;
        } cases[] = {
            {0.0, true, true},
            {-0.0, false, false},
            {1.5, false, false},
            {-7.0, true, true},
            {268435455.0, true, true},
            {268435456.0, false, true},
            {-268435457.0, false, true},
            {2147483647.0, false, true},
            {2147483648.0, false, false},
            {-2147483648.0, false, true},
            {4294967295.0, false, false},
            {std::nan(""), false, false},
            {inf, false, false},
            {-inf, false, false},
            {1e300, false, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            for (Atom a : {doubleToAtom(core, c.value), doubleToAtom_sse2(core, c.value)}) {
                const bool wantInt = k64 ? c.intAtom64 : c.intAtom32;
                EXPECT_EQ(atomIsIntptr(a), wantInt);
                if (wantInt) {
                    EXPECT_EQ(double(atomGetIntptr(a)), c.value);
                } else {
                    ASSERT_TRUE(atomIsDouble(a));
                    const double d = atomGetDouble(a);
                    EXPECT_TRUE(d == c.value || (std::isnan(d) && std::isnan(c.value)));
                    EXPECT_EQ(std::signbit(d), std::signbit(c.value));
                }
            }
        }
        EXPECT_EQ(doubleToAtom(core, 0.0), zeroIntAtom);
    });
}

TEST_F(VMTest, KindDecidesBuiltinTypeMembership)
{
    withCore([&](AvmCore* core) {
        const Atom boxedUintMax = allocDoubleAtom(gc, 4294967295.0);
        const Atom boxed2p31 = allocDoubleAtom(gc, 2147483648.0);
        const Atom boxedNegZero = allocDoubleAtom(gc, -0.0);
        const Atom boxedNaN = core->nanAtom;
        const Atom boxedHalf = allocDoubleAtom(gc, 0.5);
        const Atom str = core->constant(kstr_length)->toAtom();
        struct Case {
            const char* what;
            Atom atom;
            int code;
            bool expected;
        } cases[] = {
            {"null object is null", nullObjectAtom, BUILTIN_null, true},
            {"null string is not String", nullStringAtom, BUILTIN_string, false},
            {"null namespace is not Object", nullNsAtom, BUILTIN_object, false},
            {"undefined is void", undefinedAtom, BUILTIN_void, true},
            {"undefined is not Object", undefinedAtom, BUILTIN_object, false},
            {"undefined is not null", undefinedAtom, BUILTIN_null, false},
            {"true is Boolean", trueAtom, BUILTIN_boolean, true},
            {"string is String", str, BUILTIN_string, true},
            {"string is Object", str, BUILTIN_object, true},
            {"-1 is int", intptrToAtomUnchecked(-1), BUILTIN_int, true},
            {"-1 is not uint", intptrToAtomUnchecked(-1), BUILTIN_uint, false},
            {"5 is uint", intptrToAtomUnchecked(5), BUILTIN_uint, true},
            {"5 is Number", intptrToAtomUnchecked(5), BUILTIN_number, true},
            {"5 is not String", intptrToAtomUnchecked(5), BUILTIN_string, false},
            {"4294967295 is uint", boxedUintMax, BUILTIN_uint, true},
            {"4294967295 is not int", boxedUintMax, BUILTIN_int, false},
            {"2147483648 is not int", boxed2p31, BUILTIN_int, false},
            {"-0 is int", boxedNegZero, BUILTIN_int, true},
            {"-0 is uint", boxedNegZero, BUILTIN_uint, true},
            {"NaN is not int", boxedNaN, BUILTIN_int, false},
            {"NaN is not uint", boxedNaN, BUILTIN_uint, false},
            {"0.5 is not uint", boxedHalf, BUILTIN_uint, false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(atomIsOfBuiltinKind(c.atom, c.code), c.expected) << c.what;
    });
}

TEST_F(VMTest, AtomBarrierCountsReferencesOfPointerAtoms)
{
    withCore([&](AvmCore* core) {
        Atom* slots = static_cast<Atom*>(gc->alloc(4 * sizeof(Atom), VXgc::kZero | VXgc::kContainsPointers));
        String* a = core->newStringLatin1("first value");
        String* b = core->newStringLatin1("second value");
        EXPECT_TRUE(a->InZCT());

        atomWriteBarrierInit(gc, slots, &slots[0], a->toAtom());
        EXPECT_EQ(a->RefCount(), 1u);
        EXPECT_FALSE(a->InZCT());

        // Over itself: decrement then increment, no net change.
        atomWriteBarrier(gc, slots, &slots[0], a->toAtom());
        EXPECT_EQ(a->RefCount(), 1u);
        EXPECT_FALSE(a->InZCT());

        atomWriteBarrier(gc, slots, &slots[0], b->toAtom());
        EXPECT_EQ(a->RefCount(), 0u);
        EXPECT_TRUE(a->InZCT());
        EXPECT_EQ(b->RefCount(), 1u);

        // Immediates and doubles are never counted.
        atomWriteBarrier(gc, slots, &slots[1], intToAtom(core, 42));
        atomWriteBarrier(gc, slots, &slots[2], core->nanAtom);
        atomWriteBarrier(gc, slots, &slots[3], b->toAtom());
        EXPECT_EQ(b->RefCount(), 2u);

        AtomWB::clear(&slots[0]);
        EXPECT_EQ(slots[0], Atom(0));
        EXPECT_EQ(b->RefCount(), 1u);
        atomRangeClearToNull(slots, 4);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(slots[i], nullObjectAtom);
        EXPECT_EQ(b->RefCount(), 0u);
        atomRangeClear(slots, 4);
        EXPECT_EQ(slots[3], Atom(0));
    });
}
