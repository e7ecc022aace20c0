#pragma once

// The VireoScript 3 instruction set as the verifier, the interpreter and
// the code generator share it.

#include <cstdint>

namespace tervinx {
namespace abc {

// How an instruction's operands are laid out after its opcode byte.
enum OperandLayout : uint8_t {
    kIllegal,   // not an instruction in a block
    kInternal,  // made by the verifier for the code writer, never read
    kNone,
    kU30,
    kU30U30,
    kS24,       // a branch offset from the next instruction
    kU8,
    kSwitch,    // s24 default, u30 case count n, n + 1 s24 offsets
    kDebug,     // u8 kind, u30 name, u8 register, u30 extra
};

// The instruction set: code, mnemonic, operand layout, whether the instruction
// can throw, and its net stack effect (with no arguments and no run-time name
// parts). One list, expanded into the opcode enum and the opcode table.
#define VIREO_ABC_OPCODES(X) \
    X(0x01, bkpt, kNone, false, 0) \
    X(0x02, nop, kNone, false, 0) \
    X(0x03, throw, kNone, true, -1) \
    X(0x04, getsuper, kU30, true, 0) \
    X(0x05, setsuper, kU30, true, -2) \
    X(0x06, dxns, kU30, true, 0) \
    X(0x07, dxnslate, kNone, true, -1) \
    X(0x08, kill, kU30, false, 0) \
    X(0x09, label, kNone, false, 0) \
    X(0x0C, ifnlt, kS24, true, -2) \
    X(0x0D, ifnle, kS24, true, -2) \
    X(0x0E, ifngt, kS24, true, -2) \
    X(0x0F, ifnge, kS24, true, -2) \
    X(0x10, jump, kS24, false, 0) \
    X(0x11, iftrue, kS24, false, -1) \
    X(0x12, iffalse, kS24, false, -1) \
    X(0x13, ifeq, kS24, true, -2) \
    X(0x14, ifne, kS24, true, -2) \
    X(0x15, iflt, kS24, true, -2) \
    X(0x16, ifle, kS24, true, -2) \
    X(0x17, ifgt, kS24, true, -2) \
    X(0x18, ifge, kS24, true, -2) \
    X(0x19, ifstricteq, kS24, false, -2) \
    X(0x1A, ifstrictne, kS24, false, -2) \
    X(0x1B, lookupswitch, kSwitch, false, -1) \
    X(0x1C, pushwith, kNone, false, -1) \
    X(0x1D, popscope, kNone, false, 0) \
    X(0x1E, nextname, kNone, true, -1) \
    X(0x1F, hasnext, kNone, true, -1) \
    X(0x20, pushnull, kNone, false, 1) \
    X(0x21, pushundefined, kNone, false, 1) \
    X(0x23, nextvalue, kNone, true, -1) \
    X(0x24, pushbyte, kU8, false, 1) \
    X(0x25, pushshort, kU30, false, 1) \
    X(0x26, pushtrue, kNone, false, 1) \
    X(0x27, pushfalse, kNone, false, 1) \
    X(0x28, pushnan, kNone, false, 1) \
    X(0x29, pop, kNone, false, -1) \
    X(0x2A, dup, kNone, false, 1) \
    X(0x2B, swap, kNone, false, 0) \
    X(0x2C, pushstring, kU30, false, 1) \
    X(0x2D, pushint, kU30, false, 1) \
    X(0x2E, pushuint, kU30, false, 1) \
    X(0x2F, pushdouble, kU30, false, 1) \
    X(0x30, pushscope, kNone, false, -1) \
    X(0x31, pushnamespace, kU30, false, 1) \
    X(0x32, hasnext2, kU30U30, true, 1) \
    X(0x35, li8, kNone, true, 0) \
    X(0x36, li16, kNone, true, 0) \
    X(0x37, li32, kNone, true, 0) \
    X(0x38, lf32, kNone, true, 0) \
    X(0x39, lf64, kNone, true, 0) \
    X(0x3A, si8, kNone, true, -2) \
    X(0x3B, si16, kNone, true, -2) \
    X(0x3C, si32, kNone, true, -2) \
    X(0x3D, sf32, kNone, true, -2) \
    X(0x3E, sf64, kNone, true, -2) \
    X(0x40, newfunction, kU30, true, 1) \
    X(0x41, call, kU30, true, -1) \
    X(0x42, construct, kU30, true, 0) \
    X(0x43, callmethod, kU30U30, true, 0) \
    X(0x44, callstatic, kU30U30, true, 0) \
    X(0x45, callsuper, kU30U30, true, 0) \
    X(0x46, callproperty, kU30U30, true, 0) \
    X(0x47, returnvoid, kNone, false, 0) \
    X(0x48, returnvalue, kNone, true, -1) \
    X(0x49, constructsuper, kU30, true, -1) \
    X(0x4A, constructprop, kU30U30, true, 0) \
    X(0x4C, callproplex, kU30U30, true, 0) \
    X(0x4E, callsupervoid, kU30U30, true, -1) \
    X(0x4F, callpropvoid, kU30U30, true, -1) \
    X(0x50, sxi1, kNone, false, 0) \
    X(0x51, sxi8, kNone, false, 0) \
    X(0x52, sxi16, kNone, false, 0) \
    X(0x53, applytype, kU30, true, 0) \
    X(0x55, newobject, kU30, true, 1) \
    X(0x56, newarray, kU30, true, 1) \
    X(0x57, newactivation, kNone, true, 1) \
    X(0x58, newclass, kU30, true, 0) \
    X(0x59, getdescendants, kU30, true, 0) \
    X(0x5A, newcatch, kU30, true, 1) \
    X(0x5D, findpropstrict, kU30, true, 1) \
    X(0x5E, findproperty, kU30, true, 1) \
    X(0x5F, finddef, kU30, true, 1) \
    X(0x60, getlex, kU30, true, 1) \
    X(0x61, setproperty, kU30, true, -2) \
    X(0x62, getlocal, kU30, false, 1) \
    X(0x63, setlocal, kU30, false, -1) \
    X(0x64, getglobalscope, kNone, false, 1) \
    X(0x65, getscopeobject, kU8, false, 1) \
    X(0x66, getproperty, kU30, true, 0) \
    X(0x67, getouterscope, kU30, false, 1) \
    X(0x68, initproperty, kU30, true, -2) \
    X(0x6A, deleteproperty, kU30, true, 0) \
    X(0x6C, getslot, kU30, true, 0) \
    X(0x6D, setslot, kU30, true, -2) \
    X(0x6E, getglobalslot, kU30, false, 1) \
    X(0x6F, setglobalslot, kU30, false, -1) \
    X(0x70, convert_s, kNone, true, 0) \
    X(0x71, esc_xelem, kNone, true, 0) \
    X(0x72, esc_xattr, kNone, true, 0) \
    X(0x73, convert_i, kNone, true, 0) \
    X(0x74, convert_u, kNone, true, 0) \
    X(0x75, convert_d, kNone, true, 0) \
    X(0x76, convert_b, kNone, true, 0) \
    X(0x77, convert_o, kNone, true, 0) \
    X(0x78, checkfilter, kNone, true, 0) \
    X(0x80, coerce, kU30, true, 0) \
    X(0x81, coerce_b, kNone, true, 0) \
    X(0x82, coerce_a, kNone, true, 0) \
    X(0x83, coerce_i, kNone, true, 0) \
    X(0x84, coerce_d, kNone, true, 0) \
    X(0x85, coerce_s, kNone, true, 0) \
    X(0x86, astype, kU30, true, 0) \
    X(0x87, astypelate, kNone, true, -1) \
    X(0x88, coerce_u, kNone, true, 0) \
    X(0x89, coerce_o, kNone, true, 0) \
    X(0x90, negate, kNone, true, 0) \
    X(0x91, increment, kNone, true, 0) \
    X(0x92, inclocal, kU30, true, 0) \
    X(0x93, decrement, kNone, true, 0) \
    X(0x94, declocal, kU30, true, 0) \
    X(0x95, typeof, kNone, false, 0) \
    X(0x96, not, kNone, false, 0) \
    X(0x97, bitnot, kNone, true, 0) \
    X(0xA0, add, kNone, true, -1) \
    X(0xA1, subtract, kNone, true, -1) \
    X(0xA2, multiply, kNone, true, -1) \
    X(0xA3, divide, kNone, true, -1) \
    X(0xA4, modulo, kNone, true, -1) \
    X(0xA5, lshift, kNone, true, -1) \
    X(0xA6, rshift, kNone, true, -1) \
    X(0xA7, urshift, kNone, true, -1) \
    X(0xA8, bitand, kNone, true, -1) \
    X(0xA9, bitor, kNone, true, -1) \
    X(0xAA, bitxor, kNone, true, -1) \
    X(0xAB, equals, kNone, true, -1) \
    X(0xAC, strictequals, kNone, true, -1) \
    X(0xAD, lessthan, kNone, true, -1) \
    X(0xAE, lessequals, kNone, true, -1) \
    X(0xAF, greaterthan, kNone, true, -1) \
    X(0xB0, greaterequals, kNone, true, -1) \
    X(0xB1, instanceof, kNone, true, -1) \
    X(0xB2, istype, kU30, true, 0) \
    X(0xB3, istypelate, kNone, true, -1) \
    X(0xB4, in, kNone, true, -1) \
    X(0xC0, increment_i, kNone, true, 0) \
    X(0xC1, decrement_i, kNone, true, 0) \
    X(0xC2, inclocal_i, kU30, true, 0) \
    X(0xC3, declocal_i, kU30, true, 0) \
    X(0xC4, negate_i, kNone, true, 0) \
    X(0xC5, add_i, kNone, true, -1) \
    X(0xC6, subtract_i, kNone, true, -1) \
    X(0xC7, multiply_i, kNone, true, -1) \
    X(0xD0, getlocal0, kNone, false, 1) \
    X(0xD1, getlocal1, kNone, false, 1) \
    X(0xD2, getlocal2, kNone, false, 1) \
    X(0xD3, getlocal3, kNone, false, 1) \
    X(0xD4, setlocal0, kNone, false, -1) \
    X(0xD5, setlocal1, kNone, false, -1) \
    X(0xD6, setlocal2, kNone, false, -1) \
    X(0xD7, setlocal3, kNone, false, -1) \
    X(0xEF, debug, kDebug, true, 0) \
    X(0xF0, debugline, kU30, true, 0) \
    X(0xF1, debugfile, kU30, true, 0) \
    X(0xF2, bkptline, kU30, false, 0) \
    X(0xF3, timestamp, kNone, false, 0) \
    X(0x33, lix8, kInternal, true, 0) \
    X(0x34, lix16, kInternal, true, 0) \
    X(0x4B, callsuperid, kInternal, true, 0) \
    X(0x4D, callinterface, kInternal, true, 0) \
    X(0x5B, findpropglobalstrict, kInternal, true, 0) \
    X(0x5C, findpropglobal, kInternal, true, 0) \
    X(0xF4, restargc, kInternal, true, 0) \
    X(0xF5, restarg, kInternal, true, 0)

enum Opcode : uint8_t {
#define VIREO_ABC_OPCODE_ENUM(code, name, layout, throws, stack) OP_##name = code,
    VIREO_ABC_OPCODES(VIREO_ABC_OPCODE_ENUM)
#undef VIREO_ABC_OPCODE_ENUM
};

struct OpcodeInfo {
    OperandLayout layout;
    bool canThrow;
    int8_t stack;
    const char* name; // null for unassigned codes
};

// Indexed by code; unassigned codes are kIllegal.
extern const OpcodeInfo kOpcodeInfo[256];

inline bool isLegalInInput(uint8_t op)
{
    return kOpcodeInfo[op].layout != kIllegal && kOpcodeInfo[op].layout != kInternal;
}

// One decoded instruction.
struct Instruction {
    uint8_t opcode;
    uint32_t a;         // first operand (register, index, count, offset bits)
    uint32_t b;         // second operand
    int32_t offset;     // branch offset (s24), or lookupswitch's default offset
    uint32_t caseCount; // lookupswitch: count of case offsets after the default (n + 1)
    const uint8_t* cases; // lookupswitch: the first case offset
    bool wideU30;       // a u30 operand had bit 30 or 31 set
};

// Decodes the instruction at pc; answers the position after it, or null
// when it would run past end. Reads never pass end.
const uint8_t* decodeInstruction(const uint8_t* pc, const uint8_t* end, Instruction& out);

// A signed 24-bit little-endian offset.
inline int32_t readS24(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(int8_t(p[2])) << 16);
}

} // namespace abc
} // namespace tervinx
