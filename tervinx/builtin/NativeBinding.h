#pragma once

// The binding between a compiled script library (the builtin library, later
// the player library) and its natives: the rows of the native method and
// class tables, the argument words the thunks read, and the few services the
// generated code asks of the VM.
//
// Thunk convention: the VM calls thunk(env, argc, argv). argv holds the
// receiver and then the declared parameters in their native forms, packed
// without gaps: one word per parameter, except Number, which takes 8 bytes in
// place. A word is pointer-sized: the 32-bit words of the i386 build, 64-bit
// words on x86-64, where a Number then fills exactly one word. A thunk
// returns one word, or a double for natives declared to return Number.

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "int and uint arguments are read from the low half of a word");

namespace tervinx {

class MethodEnv;
class VTable;
class ClassClosure;
class String;

using Atom = uintptr_t; // the VM's atom word
using ArgWord = uintptr_t;

// Atoms the thunks produce themselves.
constexpr Atom kAtomNull = 1;        // object tag, null pointer
constexpr Atom kAtomUndefined = 4;
constexpr Atom kAtomFalse = 5;       // boolean tag, 0
constexpr Atom kAtomTrue = 13;       // boolean tag, 1

using NativeThunk = ArgWord (*)(MethodEnv* env, uint32_t argc, ArgWord* argv);
using NativeDoubleThunk = double (*)(MethodEnv* env, uint32_t argc, ArgWord* argv);
using NativeClassFactory = ClassClosure* (*)(VTable* cvtable);

// One row of a native method table; tables are sorted by method index and end
// with {nullptr, -1}. Thunks of natives returning Number are stored as
// NativeThunk and called through NativeDoubleThunk.
struct NativeMethodEntry {
    NativeThunk thunk;
    int32_t methodIndex;
};
static_assert(sizeof(NativeMethodEntry) == 2 * sizeof(void*));

// One row of a native class table; sorted by class index and ended by a row
// with class index -1. Sizes and slot offsets are those of the native types
// of this build. The flags word is read by the library's loader: bit 0 (the
// builtin library) is custom construction; in the player library byte 1 is
// the restricted flag and byte 2 the abstract flag.
struct NativeClassEntry {
    NativeClassFactory factory;
    int32_t classIndex;
    uint16_t classSize;
    uint16_t classSlotOffset;
    uint16_t instanceSize;
    uint16_t instanceSlotOffset;
    uint32_t flags;
};
static_assert(sizeof(NativeClassEntry) == sizeof(void*) + 16);
static_assert(offsetof(NativeClassEntry, flags) == sizeof(void*) + 12);

// A Number thunk as a table entry, and back. The casts go through the generic
// function pointer type, which every function pointer converts to and from.
inline NativeThunk thunkEntry(NativeDoubleThunk thunk)
{
    return reinterpret_cast<NativeThunk>(reinterpret_cast<void (*)()>(thunk));
}

inline NativeDoubleThunk doubleThunk(NativeThunk entry)
{
    return reinterpret_cast<NativeDoubleThunk>(reinterpret_cast<void (*)()>(entry));
}

// Byte offset in argv of a parameter with `words` one-word values (the
// receiver included) and `numbers` Numbers before it.
constexpr size_t argOffset(size_t words, size_t numbers)
{
    return words * sizeof(ArgWord) + numbers * sizeof(double);
}

// argv is only 4-byte aligned for Numbers on i386: read through memcpy.
template <typename T>
inline T readArg(const ArgWord* argv, size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(argv) + offset, sizeof value);
    return value;
}

// Services of the VM used by the generated code (defined by the VM):
//  - String* thunkDefaultString(MethodEnv*, uint32_t index) and
//    Atom thunkDefaultStringAtom(MethodEnv*, uint32_t index): the string
//    constant `index` of the method's pool, the declared default of a String
//    or untyped parameter;
//  - Atom thunkDefaultNumberAtom(MethodEnv*, double): a numeric default of an
//    untyped parameter as an atom;
//  - createClassObject<ClassType>(VTable*, creator), createNativeInstance<T>,
//    createPlainInstance, createGuardedInstance (TypeError 1107) and
//    createRefusedInstance (ArgumentError 2012 naming the class): class
//    factories and instance creators.
String* thunkDefaultString(MethodEnv* env, uint32_t index);
Atom thunkDefaultStringAtom(MethodEnv* env, uint32_t index);
Atom thunkDefaultNumberAtom(MethodEnv* env, double value);

// Called by the stub of a native that is not written yet; prints the native's
// name and aborts the process.
[[noreturn]] void nativeNotImplemented(const char* name);

} // namespace tervinx
