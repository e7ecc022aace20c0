#include "tervinx/builtin/BuiltinLibrary.h"

#include "tervinx/abc/Domain.h"
#include "tervinx/abc/NativeLibrary.h"
#include "tervinx/exec/DomainEnv.h"
#include "tervinx/exec/ExecutionManager.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/ArrayObject.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/ErrorClass.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/FunctionObject.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "tervinx/builtin/generated/BuiltinNatives.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <cstdint>
#include <limits>

namespace tervinx {

// The runtime core names builtin classes by index; those indexes are the
// library's, as its generator numbered them.
#define VIREO_SAME_INDEX(core, generated) \
    static_assert(int32_t(abcclass_##core) == builtin::cls::generated, "class index of " #generated)
VIREO_SAME_INDEX(Object, Object);
VIREO_SAME_INDEX(Class, Class);
VIREO_SAME_INDEX(Function, Function);
VIREO_SAME_INDEX(Namespace, Namespace);
VIREO_SAME_INDEX(Boolean, Boolean);
VIREO_SAME_INDEX(Number, Number);
VIREO_SAME_INDEX(int, int_);
VIREO_SAME_INDEX(uint, uint);
VIREO_SAME_INDEX(String, String);
VIREO_SAME_INDEX(Array, Array);
VIREO_SAME_INDEX(Vector, AS3_vec_Vector);
VIREO_SAME_INDEX(Vector_object, AS3_vec_Vector_object);
VIREO_SAME_INDEX(Vector_int, AS3_vec_Vector_int);
VIREO_SAME_INDEX(Vector_uint, AS3_vec_Vector_uint);
VIREO_SAME_INDEX(Vector_double, AS3_vec_Vector_double);
VIREO_SAME_INDEX(MethodClosure, MethodClosure);
VIREO_SAME_INDEX(Math, Math);
VIREO_SAME_INDEX(Error, Error);
VIREO_SAME_INDEX(DefinitionError, DefinitionError);
VIREO_SAME_INDEX(EvalError, EvalError);
VIREO_SAME_INDEX(RangeError, RangeError);
VIREO_SAME_INDEX(ReferenceError, ReferenceError);
VIREO_SAME_INDEX(SecurityError, SecurityError);
VIREO_SAME_INDEX(SyntaxError, SyntaxError);
VIREO_SAME_INDEX(TypeError, TypeError);
VIREO_SAME_INDEX(URIError, URIError);
VIREO_SAME_INDEX(VerifyError, VerifyError);
VIREO_SAME_INDEX(UninitializedError, UninitializedError);
VIREO_SAME_INDEX(ArgumentError, ArgumentError);
VIREO_SAME_INDEX(IOError, vireo_errors_IOError);
VIREO_SAME_INDEX(MemoryError, vireo_errors_MemoryError);
VIREO_SAME_INDEX(IllegalOperationError, vireo_errors_IllegalOperationError);
VIREO_SAME_INDEX(EOFError, vireo_errors_EOFError);
VIREO_SAME_INDEX(RegExp, RegExp);
VIREO_SAME_INDEX(Date, Date);
VIREO_SAME_INDEX(XML, XML);
VIREO_SAME_INDEX(XMLList, XMLList);
VIREO_SAME_INDEX(QName, QName);
VIREO_SAME_INDEX(IDataInput, vireo_utils_IDataInput);
VIREO_SAME_INDEX(IDataOutput, vireo_utils_IDataOutput);
VIREO_SAME_INDEX(JSON, JSON);
VIREO_SAME_INDEX(Walker, Walker);
VIREO_SAME_INDEX(Proxy, vireo_utils_Proxy);
VIREO_SAME_INDEX(CompressionAlgorithm, vireo_utils_CompressionAlgorithm);
VIREO_SAME_INDEX(ByteArray, vireo_utils_ByteArray);
#undef VIREO_SAME_INDEX
static_assert(uint32_t(kBuiltinClassCount) == builtin::kClassCount, "one manifest slot per library class");

namespace {

// The instance sizes of the library's classes whose native types the VM has
// so far (their subclasses inherit them). The class objects are made by the
// manifest's factory, so no row names a class size or creator yet; bit 0 of
// the flags (custom construction) is the library's.
constexpr uint8_t kCustomConstruction = 1;
const NativeClassRow kClassRows[] = {
    { nullptr, abcclass_Object, 0, 0, uint16_t(sizeof(ScriptObject)), 0, { kCustomConstruction, 0, 0 } },
    { nullptr, abcclass_Class, 0, 0, uint16_t(sizeof(ClassClosure)), 0, { kCustomConstruction, 0, 0 } },
    { nullptr, abcclass_Function, 0, 0, uint16_t(sizeof(FunctionObject)), 0, { kCustomConstruction, 0, 0 } },
    { nullptr, abcclass_Array, 0, 0, uint16_t(sizeof(ArrayObject)), 0, { 0, 0, 0 } },
    { nullptr, abcclass_MethodClosure, 0, 0, uint16_t(sizeof(MethodClosure)), 0, { kCustomConstruction, 0, 0 } },
    { nullptr, abcclass_Error, 0, 0, uint16_t(sizeof(ErrorObject)), 0, { 0, 0, 0 } },
    { nullptr, abcclass_QName, 0, 0, uint16_t(sizeof(QNameObject)), 0, { kCustomConstruction, 0, 0 } },
    { nullptr, -1, 0, 0, 0, 0, { 0, 0, 0 } },
};

// ---- natives written so far, called with atoms (args[0] the receiver)

Atom stringLength(MethodEnv* env, int32_t /*argc*/, Atom* args)
{
    return intToAtom(env->core(), isStringPtr(args[0]) ? atomToString(args[0])->length() : 0);
}

Atom errorMessageOf(MethodEnv* env, int32_t argc, Atom* args)
{
    AvmCore* core = env->core();
    const int32_t id = argc >= 1 ? integer(args[1]) : 0;
    return core->getErrorMessage(id)->toAtom();
}

// ---- Object's static workers: (o, V ...) after the class object

String* propertyName(AvmCore* core, Atom v) { return core->internString(string(core, v)); }

Atom objectHasOwnProperty(MethodEnv* env, int32_t argc, Atom* args)
{
    if (argc < 2 || !isObjectPtr(args[1]))
        return falseAtom;
    AvmCore* core = env->core();
    ScriptObject* o = atomToScriptObject(args[1]);
    String* name = propertyName(core, args[2]);
    const Multiname m(core->findPublicNamespace(), name, true);
    return boolToAtom(o->hasAtomProperty(name->toAtom()) ||
                      bindingKind(env->toplevel()->getBinding(o->traits(), &m)) != BKIND_NONE);
}

Atom objectPropertyIsEnumerable(MethodEnv* env, int32_t argc, Atom* args)
{
    if (argc < 2 || !isObjectPtr(args[1]))
        return falseAtom;
    return boolToAtom(atomToScriptObject(args[1])->getAtomPropertyIsEnumerable(
        propertyName(env->core(), args[2])->toAtom()));
}

Atom objectSetPropertyIsEnumerable(MethodEnv* env, int32_t argc, Atom* args)
{
    if (argc >= 3 && isObjectPtr(args[1])) {
        ScriptObject* o = atomToScriptObject(args[1]);
        const Atom name = propertyName(env->core(), args[2])->toAtom();
        if (o->hasAtomProperty(name))
            o->setAtomPropertyIsEnumerable(name, boolean(args[3]));
    }
    return undefinedAtom;
}

Atom objectIsPrototypeOf(MethodEnv* /*env*/, int32_t argc, Atom* args)
{
    if (argc < 2 || !isObjectPtr(args[1]) || !isObjectPtr(args[2]))
        return falseAtom;
    const ScriptObject* proto = atomToScriptObject(args[1]);
    for (const ScriptObject* o = atomToScriptObject(args[2])->getDelegate(); o; o = o->getDelegate())
        if (o == proto)
            return trueAtom;
    return falseAtom;
}

Atom objectToString(MethodEnv* env, int32_t argc, Atom* args)
{
    const Atom o = argc >= 1 ? args[1] : undefinedAtom;
    if (isObjectPtr(o))
        return atomToScriptObject(o)->implToString()->toAtom();
    return ScriptObject::describeInstanceOf(env->core(), env->toplevel()->toTraits(o))->toAtom();
}

Atom classPrototype(MethodEnv* env, int32_t /*argc*/, Atom* args)
{
    ClassClosure* cls = isObjectPtr(args[0]) ? atomToScriptObject(args[0])->toClassClosure() : nullptr;
    if (!cls)
        env->toplevel()->throwTypeError(1034);
    return cls->get_prototype();
}

Atom numberMinValue(MethodEnv* env, int32_t, Atom*)
{
    return doubleToAtom(env->core(), std::numeric_limits<double>::denorm_min());
}

// The function a Function method runs on: a function object or a method
// closure (TypeError 1034 for anything else).
ScriptObject* functionReceiver(MethodEnv* env, Atom receiver)
{
    ScriptObject* fn = isObjectPtr(receiver) ? atomToScriptObject(receiver) : nullptr;
    if (!fn || !fn->getCallMethodEnv())
        env->toplevel()->throwTypeError(1034);
    return fn;
}

FunctionObject* functionObjectReceiver(MethodEnv* env, Atom receiver)
{
    ScriptObject* fn = functionReceiver(env, receiver);
    // Method closures keep no prototype of their own.
    if (fn->asMethodClosure())
        env->toplevel()->throwTypeError(1034);
    return static_cast<FunctionObject*>(fn);
}

Atom functionPrototype(MethodEnv* env, int32_t /*argc*/, Atom* args)
{
    return functionObjectReceiver(env, args[0])->get_prototype();
}

Atom functionSetPrototype(MethodEnv* env, int32_t argc, Atom* args)
{
    functionObjectReceiver(env, args[0])->set_prototype(argc >= 1 ? args[1] : undefinedAtom);
    return undefinedAtom;
}

Atom functionLength(MethodEnv* env, int32_t /*argc*/, Atom* args)
{
    ScriptObject* fn = functionReceiver(env, args[0]);
    MethodInfo* m = fn->getCallMethodEnv()->method;
    if (!m->signature && m->pool)
        m->pool->resolveSignature(m, env->toplevel());
    return intToAtom(env->core(), m->signature ? m->signature->param_count() : 0);
}

// f.call(thisArg, ...args): the function's own call with that receiver (a
// method closure keeps its bound one).
Atom functionCall(MethodEnv* env, int32_t argc, Atom* args)
{
    ScriptObject* fn = functionReceiver(env, args[0]);
    if (argc == 0) {
        Atom receiver[1] = { undefinedAtom };
        return fn->call(0, receiver);
    }
    return fn->call(argc - 1, args + 1);
}

// f.apply(thisArg, argArray): the array's elements as the arguments; TypeError
// 1116 when argArray is neither an array nor null or undefined.
Atom functionApply(MethodEnv* env, int32_t argc, Atom* args)
{
    ScriptObject* fn = functionReceiver(env, args[0]);
    const Atom receiver = argc >= 1 ? args[1] : undefinedAtom;
    const Atom list = argc >= 2 ? args[2] : undefinedAtom;
    if (isNullOrUndefined(list)) {
        Atom only[1] = { receiver };
        return fn->call(0, only);
    }
    ArrayObject* array = isObjectPtr(list) ? atomToScriptObject(list)->toArrayObject() : nullptr;
    if (!array)
        env->toplevel()->throwTypeError(1116);
    const uint32_t n = array->get_length();
    if (n > uint32_t(INT32_MAX) - 1)
        env->toplevel()->throwRangeError(1125, env->core()->uintToString(n));
    // Collected memory: a script error in the call unwinds past this frame.
    Atom* argv = static_cast<Atom*>(env->core()->gc->alloc((size_t(n) + 1) * sizeof(Atom), VXgc::kContainsPointers));
    argv[0] = receiver;
    for (uint32_t i = 0; i < n; i++)
        argv[i + 1] = array->getUintProperty(i);
    return fn->call(int32_t(n), argv);
}

// The receiver of an Array method; TypeError 1034 for anything else.
ArrayObject* arrayReceiver(MethodEnv* env, Atom receiver)
{
    ArrayObject* a = isObjectPtr(receiver) ? atomToScriptObject(receiver)->toArrayObject() : nullptr;
    if (!a)
        env->toplevel()->throwTypeError(1034);
    return a;
}

Atom arrayLength(MethodEnv* env, int32_t /*argc*/, Atom* args)
{
    return uintToAtom(env->core(), arrayReceiver(env, args[0])->get_length());
}

Atom arraySetLength(MethodEnv* env, int32_t argc, Atom* args)
{
    arrayReceiver(env, args[0])->set_length(argc >= 1 ? uint32_t(integer(args[1])) : 0);
    return undefinedAtom;
}

Atom arrayPop(MethodEnv* env, int32_t /*argc*/, Atom* args) { return arrayReceiver(env, args[0])->pop(); }

Atom arrayPush(MethodEnv* env, int32_t argc, Atom* args)
{
    return uintToAtom(env->core(), arrayReceiver(env, args[0])->push(args + 1, argc));
}

Atom arrayUnshift(MethodEnv* env, int32_t argc, Atom* args)
{
    return uintToAtom(env->core(), arrayReceiver(env, args[0])->unshift(args + 1, argc));
}

// Sorted by method index, as the loader reads them.
const NativeMethodRow kMethodRows[] = {
    { objectHasOwnProperty, builtin::method::Object_static_priv_hasOwnProperty },
    { objectPropertyIsEnumerable, builtin::method::Object_static_priv_propertyIsEnumerable },
    { objectSetPropertyIsEnumerable, builtin::method::Object_static_priv_setPropertyIsEnumerable },
    { objectIsPrototypeOf, builtin::method::Object_static_priv_isPrototypeOf },
    { objectToString, builtin::method::Object_static_priv_toString },
    { classPrototype, builtin::method::Class_prototype_get },
    { functionPrototype, builtin::method::Function_prototype_get },
    { functionSetPrototype, builtin::method::Function_prototype_set },
    { functionLength, builtin::method::Function_length_get },
    { functionCall, builtin::method::Function_call },
    { functionApply, builtin::method::Function_apply },
    { numberMinValue, builtin::method::Number_static_priv_minValue },
    { stringLength, builtin::method::String_length_get },
    { arrayLength, builtin::method::Array_length_get },
    { arraySetLength, builtin::method::Array_length_set },
    { arrayPop, builtin::method::Array_pop },
    { arrayPush, builtin::method::Array_push },
    { arrayUnshift, builtin::method::Array_unshift },
    { errorMessageOf, builtin::method::Error_static_getErrorMessage },
    { nullptr, -1 },
};

// The library's own pool when core has loaded it.
AbcPool* libraryPool(AvmCore* core)
{
    AbcPool* pool = builtinPool(core);
    return pool && pool->isBuiltin && pool->classCount == builtin::kClassCount ? pool : nullptr;
}

__attribute__((noinline)) void callInitializer(MethodEnv* init, ClassClosure* cls) { init->coerceEnter(cls->toAtom()); }

// Runs the library's initializer of the class (its prototype's members),
// the class registered first so that the initializer finds it. One that
// fails (a native not written yet) leaves the rest of its members out.
void runClassInitializer(Toplevel* toplevel, int32_t index, ClassClosure* cls)
{
    MethodEnv* init = cls->vtable->init;
    AvmCore* core = toplevel->core();
    if (!init || !core->exec)
        return;
    toplevel->builtinClasses->registerClass(index, cls);
    ExceptionFrame ef;
    TRY(core, ef) { callInitializer(init, cls); }
    CATCH(ef) {}
    END_CATCH(ef)
}

// The manifest's factory over the library: the class traits resolved, then
// the class object made by the runtime core's builtin factory.
ClassClosure* createLibraryClass(Toplevel* toplevel, int32_t index)
{
    AvmCore* core = toplevel->core();
    Traits* ctraits = index >= 0 && index < kBuiltinClassCount ? core->builtinClassTraits[index] : nullptr;
    if (!ctraits || !libraryPool(core))
        return nullptr;
    Traits* itraits = ctraits->itraits;
    itraits->resolve(toplevel);
    ctraits->resolve(toplevel);
    if (!ctraits->declaringScope) {
        // The scopes the class's methods are verified against: those the
        // class object's factory gives them (the class object for the
        // instances' methods; the library's scripts, whose global objects
        // would come first, do not run).
        VXgc::GC* gc = core->gc;
        const ScopeTypeChain* classScope = ScopeTypeChain::create(gc, ctraits, nullptr, nullptr, 0, nullptr, ctraits);
        VXgc::writeBarrier(&ctraits->declaringScope, classScope);
        VXgc::writeBarrier(&itraits->declaringScope,
                           ScopeTypeChain::create(gc, itraits, nullptr, nullptr, 0, ctraits, itraits));
    }
    ClassClosure* cls = createBuiltinClass(toplevel, index);
    if (cls)
        runClassInitializer(toplevel, index, cls);
    return cls;
}

// Whether one of name's namespaces has the URI of ns (the library's
// package namespaces and a program's may be different versions of one).
bool inNamespaceOf(const Multiname& name, const Namespace* ns)
{
    for (uint32_t i = 0, n = name.namespaceCount(); i < n; i++) {
        const Namespace* candidate = name.getNamespace(i);
        if (candidate && ns && candidate->getURI() == ns->getURI() && candidate->getKind() == ns->getKind())
            return true;
    }
    return false;
}

// The holder of the builtin definitions found so far: a plain object made
// with the package constants on it.
ScriptObject* definitionsOf(DomainEnv* env)
{
    if (env->definitions)
        return env->definitions;
    Toplevel* toplevel = env->toplevel;
    AvmCore* core = toplevel->core();
    ScriptObject* holder = toplevel->requireBuiltinClass(abcclass_Object)->newScriptObjectInstance();
    holder->setAtomProperty(core->internStringLatin1("NaN")->toAtom(), doubleToAtom(core, std::numeric_limits<double>::quiet_NaN()));
    holder->setAtomProperty(core->internStringLatin1("Infinity")->toAtom(), doubleToAtom(core, std::numeric_limits<double>::infinity()));
    holder->setAtomProperty(core->internStringLatin1("undefined")->toAtom(), undefinedAtom);
    VXgc::writeBarrierRC(&env->definitions, holder);
    return holder;
}

Atom findBuiltinDefinition(DomainEnv* env, const Multiname& name)
{
    String* local = name.getName();
    if (!local || name.isRuntime())
        return 0;
    Toplevel* toplevel = env->toplevel;
    AvmCore* core = toplevel->core();
    for (int32_t i = 0; i < kBuiltinClassCount; i++) {
        Traits* ctraits = core->builtinClassTraits[i];
        Traits* itraits = ctraits ? ctraits->itraits : nullptr;
        if (!itraits || itraits->name != local || !inNamespaceOf(name, itraits->ns))
            continue;
        ScriptObject* holder = definitionsOf(env);
        holder->setAtomProperty(local->toAtom(), toplevel->requireBuiltinClass(i)->toAtom());
        return holder->toAtom();
    }
    ScriptObject* holder = definitionsOf(env);
    if (inNamespaceOf(name, core->publicNamespace) && holder->hasAtomProperty(local->toAtom()))
        return holder->toAtom();
    return 0;
}

} // namespace

AbcPool* builtinLibraryPool(AvmCore* core) { return libraryPool(core); }

AbcPool* loadBuiltinLibrary(AvmCore* core, Domain* domain)
{
    if (AbcPool* loaded = libraryPool(core))
        return loaded;
    if (core->traits.object_itraits)
        return nullptr; // the core already has builtin types of another origin
    // A native without a row gets the entry that raises Error 1001 naming
    // it, until the natives are written against the VM's types.
    const NativeLibrary library(core, builtin::kPackages, builtin::kAbcData, builtin::kAbcLength, kMethodRows,
                                kClassRows);
    AbcPool* pool = library.load(domain);
    if (!pool)
        return nullptr;
    for (uint32_t i = 0; i < pool->classCount && i < uint32_t(kBuiltinClassCount); i++)
        core->builtinClassTraits[i] = pool->cinits[i];
    return pool;
}

Toplevel* createLibraryToplevel(AvmCore* core, Domain* domain)
{
    AbcPool* pool = loadBuiltinLibrary(core, domain);
    if (!pool)
        return nullptr;
    return Toplevel::create(core, AbcEnv::create(pool, nullptr), createLibraryClass);
}

DomainEnv* createBuiltinDomainEnv(Toplevel* toplevel, Domain* domain)
{
    DomainEnv* env = DomainEnv::create(toplevel, domain, nullptr);
    env->definitionFinder = findBuiltinDefinition;
    // The library's own methods find its definitions the same way.
    if (AbcEnv* abcEnv = toplevel->abcEnv(); abcEnv && !abcEnv->domainEnv)
        VXgc::writeBarrier(&abcEnv->domainEnv, env);
    // The library's script methods (constructors, accessors) run like any
    // other: verified on their first call.
    AvmCore* core = toplevel->core();
    if (AbcPool* pool = libraryPool(core); pool && core->exec) {
        core->exec->initPool(pool);
        // The classes the VM raises errors with, made now: made on demand
        // at the bottom of a deep recursion, their initializers would find
        // no stack left.
        for (int32_t index = abcclass_Error; index <= abcclass_EOFError; index++)
            toplevel->getBuiltinClass(index);
    }
    return env;
}

} // namespace tervinx
