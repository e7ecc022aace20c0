#pragma once

// The interpreter: runs a verified method body instruction by instruction on
// a frame of atoms (locals, then the scope stack, then the operand stack).
// So far it runs the numeric and control core of the instruction set: locals,
// constants, arithmetic, comparisons, branches, switches, scopes, slots,
// returns, throw and exception handlers, property reads and writes by names
// without run-time parts, calls of properties, construction, name lookups on
// the scope chain, new objects, enumeration of own properties, in,
// instanceof and the late type tests. Any other
// instruction raises Error 1001 naming it, never a wrong result.

#include "tervinx/runtime/Atom.h"

#include <cstdint>

namespace tervinx {

class AvmCore;
class MethodEnv;
class MethodInfo;

// The header of a method body the reader has checked.
struct MethodBody {
    uint32_t maxStack;
    uint32_t localCount;
    uint32_t scopeCount; // max scope depth less the initial depth
    const uint8_t* code;
    const uint8_t* codeEnd;

    // Atoms of a frame: locals, scopes and operand stack (each field is
    // below 2^30, so the sum fits).
    uint64_t frameSize() const { return uint64_t(maxStack) + localCount + scopeCount; }
};
MethodBody readMethodBody(const MethodInfo* m);

// The invoker of methods with a body: args[0] is the receiver, argc counts
// the arguments after it. The method must have been verified.
Atom interpretMethod(MethodEnv* env, int32_t argc, Atom* args);

// The domain-memory range test failed: RangeError 1506. (A routine of the
// helper table: compiled code tests the range itself and calls it.)
[[noreturn]] void mop_rangeCheckFailed(Toplevel* toplevel);

// The arithmetic the interpreter and compiled code share, with the edge
// cases settled once.
namespace arith {

// The *_i instructions wrap modulo 2^32 (computed unsigned: no signed
// overflow).
inline int32_t addInt(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t subtractInt(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t multiplyInt(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t negateInt(int32_t a) { return int32_t(0u - uint32_t(a)); }

// a % b of two numbers: two integer atoms give an integer (never dividing by
// -1, which traps for the smallest integer), the rest fmod.
Atom modulo(AvmCore* core, Atom a, Atom b);

// The case a lookupswitch takes for an index value: the index truncated
// toward zero when it lies in [0, caseCount), else caseCount (the default).
// The range is checked on the double before any conversion.
uint32_t switchCase(Atom index, uint32_t caseCount);

// a + b: string concatenation when either primitive is a string, else the
// numeric sum.
Atom add(AvmCore* core, Atom a, Atom b);

} // namespace arith

} // namespace tervinx
