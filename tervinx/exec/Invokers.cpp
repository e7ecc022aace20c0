#include "tervinx/exec/Invokers.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <cstring>

namespace tervinx {

namespace {

// Blocks up to this size live on the machine stack.
constexpr uint64_t kStackBlockBytes = 4000;
// Larger ones are collected memory; past this the heap's too-large abort.
constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFF;

int32_t builtinTypeOf(const Traits* t) { return t ? int32_t(t->builtinType) : int32_t(BUILTIN_any); }

bool isNumberType(const Traits* t) { return t && t->builtinType == BUILTIN_number_t; }

// The bytes a position of declared type t takes in the block.
size_t slotBytes(const Traits* t) { return isNumberType(t) ? sizeof(double) : sizeof(ArgWord); }

uint8_t* put(uint8_t* out, ArgWord word)
{
    std::memcpy(out, &word, sizeof word);
    return out + sizeof word;
}

uint8_t* putDouble(uint8_t* out, double d)
{
    std::memcpy(out, &d, sizeof d);
    return out + sizeof d;
}

// The receiver unboxed by its declared type, without coercion.
uint8_t* unboxReceiver(Atom receiver, const Traits* t, uint8_t* out)
{
    switch (builtinTypeOf(t)) {
    case BUILTIN_any:
    case BUILTIN_object_t:
    case BUILTIN_void_t:
        return put(out, ArgWord(receiver));
    case BUILTIN_boolean_t:
        return put(out, ArgWord(receiver == trueAtom ? 1 : 0));
    case BUILTIN_int_t:
    case BUILTIN_uint_t:
        // Out-of-range doubles wrap modulo 2^32, never undefined behaviour.
        return put(out, ArgWord(uint32_t(atomIsIntptr(receiver) ? int32_t(atomGetIntptr(receiver))
                                                                : doubleToInt32(number(receiver)))));
    case BUILTIN_number_t:
        return putDouble(out, number(receiver));
    default:
        return put(out, ArgWord(receiver & ~kAtomTagMask));
    }
}

} // namespace

MethodSignature* resolvedSignature(MethodEnv* env)
{
    MethodInfo* m = env->method;
    if (!m->signature && m->pool)
        m->pool->resolveSignature(m, env->toplevel());
    return m->signature;
}

void argcError(MethodEnv* env, int32_t argc)
{
    MethodInfo* m = env->method;
    AvmCore* core = env->core();
    const MethodSignature* sig = m->signature;
    const int32_t required = sig ? sig->param_count() - sig->optional_count() : 0;
    env->toplevel()->throwArgumentError(1063, m->getMethodName(), core->intToString(required),
                                        core->intToString(argc));
}

void checkArgumentCount(MethodEnv* env, const MethodSignature* sig, int32_t argc)
{
    if (sig && !sig->argcOk(argc))
        argcError(env, argc);
}

uint64_t argumentBlockSize(const MethodSignature* sig, int32_t argc)
{
    const int32_t declared = sig ? sig->param_count() : 0;
    uint64_t bytes = 0;
    for (int32_t i = 0; i <= declared; i++)
        bytes += slotBytes(sig ? sig->paramTraits(i) : nullptr);
    if (argc > declared)
        bytes += uint64_t(argc - declared) * sizeof(ArgWord);
    return bytes;
}

uint8_t* coerceAndUnboxArg(MethodEnv* env, Atom a, Traits* t, uint8_t* out)
{
    AvmCore* core = env->core();
    const bool nothing = isNullOrUndefined(a);
    switch (builtinTypeOf(t)) {
    case BUILTIN_any:
        return put(out, ArgWord(a));
    case BUILTIN_boolean_t:
        return put(out, ArgWord(boolean(a) ? 1 : 0));
    case BUILTIN_int_t:
    case BUILTIN_uint_t:
        return put(out, ArgWord(uint32_t(integer(a))));
    case BUILTIN_number_t:
        return putDouble(out, number(a));
    case BUILTIN_string_t:
        return put(out, nothing ? ArgWord(0) : reinterpret_cast<ArgWord>(string(core, a)));
    case BUILTIN_object_t:
        return put(out, ArgWord(a == undefinedAtom ? nullObjectAtom : a));
    case BUILTIN_null_t:
    case BUILTIN_void_t:
        return put(out, ArgWord(0));
    case BUILTIN_namespace_t:
        if (nothing)
            return put(out, ArgWord(0));
        if (!isNamespacePtr(a))
            env->toplevel()->coerceAtom(a, t); // raises TypeError 1034
        return put(out, ArgWord(a & ~kAtomTagMask));
    case BUILTIN_math:
    case BUILTIN_methodClosure:
    case BUILTIN_qName_t:
    case BUILTIN_vector:
    case BUILTIN_vectordouble:
    case BUILTIN_vectorint:
    case BUILTIN_vectoruint:
    case BUILTIN_xml_t:
    case BUILTIN_xmlList_t:
        // Final classes: exactly this type.
        if (nothing)
            return put(out, ArgWord(0));
        if (!isObjectPtr(a) || atomToScriptObject(a)->traits() != t)
            env->toplevel()->throwTypeErrorWithArgs(1034, core->toErrorString(env->toplevel()->toTraits(a)),
                                                    core->toErrorString(t));
        return put(out, ArgWord(a & ~kAtomTagMask));
    default:
        // Other classes: this type or a subtype.
        if (nothing)
            return put(out, ArgWord(0));
        if (!isObjectPtr(a) || !AvmCore::istype(a, t))
            env->toplevel()->coerceAtom(a, t); // raises TypeError 1034
        return put(out, ArgWord(a & ~kAtomTagMask));
    }
}

Atom callTypedEntryAndBox(MethodEnv* env, int32_t argc, ArgWord* block, const MethodSignature* sig, TypedEntry entry)
{
    AvmCore* core = env->core();
    const Traits* ret = sig ? sig->returnTraits() : nullptr;
    if (isNumberType(ret)) {
        const TypedDoubleEntry doubleEntry =
            reinterpret_cast<TypedDoubleEntry>(reinterpret_cast<void (*)()>(entry));
        return doubleToAtom(core, doubleEntry(env, argc, block));
    }
    const ArgWord word = entry(env, argc, block);
    switch (builtinTypeOf(ret)) {
    case BUILTIN_any:
    case BUILTIN_object_t:
    case BUILTIN_void_t:
        return Atom(word);
    case BUILTIN_int_t:
        return intToAtom(core, int32_t(uint32_t(word)));
    case BUILTIN_uint_t:
        return uintToAtom(core, uint32_t(word));
    case BUILTIN_boolean_t:
        return boolToAtom(word != 0);
    case BUILTIN_string_t:
        return Atom(word) | kStringType;
    case BUILTIN_namespace_t:
        return Atom(word) | kNamespaceType;
    default:
        return Atom(word) | kObjectType;
    }
}

Atom coercingInvoker(MethodEnv* env, int32_t argc, Atom* args)
{
    MethodInfo* m = env->method;
    MethodSignature* sig = resolvedSignature(env);
    checkArgumentCount(env, sig, argc);
    const uint64_t bytes = argumentBlockSize(sig, argc);
    if (bytes > kMaxBlockBytes)
        VXgc::GCHeap::abortTooLarge();
    // Collected memory past the stack size: a script error in the callee
    // unwinds past this frame without running destructors.
    uint8_t* block = bytes <= kStackBlockBytes
        ? static_cast<uint8_t*>(__builtin_alloca_with_align(size_t(bytes) + 1, 128))
        : static_cast<uint8_t*>(env->core()->gc->alloc(size_t(bytes), VXgc::kContainsPointers | VXgc::kZero));
    const int32_t declared = sig ? sig->param_count() : 0;
    uint8_t* out = unboxReceiver(args[0], sig ? sig->paramTraits(0) : nullptr, block);
    for (int32_t i = 1; i <= argc && i <= declared; i++)
        out = coerceAndUnboxArg(env, args[i], sig->paramTraits(i), out);
    for (int32_t i = declared + 1; i <= argc; i++)
        out = put(out, ArgWord(args[i]));
    return callTypedEntryAndBox(env, argc, reinterpret_cast<ArgWord*>(block), sig, m->typedEntry);
}

} // namespace tervinx
