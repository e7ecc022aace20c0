#pragma once

// Invokers: the atom entry of a method whose body is a typed entry (a
// native's thunk, compiled code). They check the argument count, coerce and
// unbox each argument into an argument block, call the typed entry and box
// its result. The block's layout is the one the generated thunks read:
// pointer-size words, a Number 8 bytes in place (argOffset in
// tervinx/builtin/NativeBinding.h).

#include "tervinx/runtime/Atom.h"
#include "tervinx/runtime/MethodInfo.h"

#include <cstddef>
#include <cstdint>

namespace tervinx {

class Traits;

using ArgWord = uintptr_t;

// The method's signature, resolved on first need.
MethodSignature* resolvedSignature(MethodEnv* env);

// ArgumentError 1063 "Argument count mismatch on %1. Expected %2, got %3.":
// the method's name, its required count, argc.
[[noreturn]] void argcError(MethodEnv* env, int32_t argc);
void checkArgumentCount(MethodEnv* env, const MethodSignature* sig, int32_t argc);

// Bytes of the argument block for argc arguments: the receiver and the
// declared parameters by their types, a word per extra argument.
uint64_t argumentBlockSize(const MethodSignature* sig, int32_t argc);

// Stores atom a, coerced to t, unboxed at out (TypeError 1034 when it
// cannot be); answers the position after it.
uint8_t* coerceAndUnboxArg(MethodEnv* env, Atom a, Traits* t, uint8_t* out);

// Calls entry with the block and boxes its result by the declared return
// type.
Atom callTypedEntryAndBox(MethodEnv* env, int32_t argc, ArgWord* block, const MethodSignature* sig,
                          TypedEntry entry);

// The generic coercing invoker: the invoker of every method that has a
// typed entry (env->method->typedEntry).
Atom coercingInvoker(MethodEnv* env, int32_t argc, Atom* args);

} // namespace tervinx
