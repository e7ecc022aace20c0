#include "tervinx/builtin/BuiltinLibrary.h"

#include "tervinx/abc/Domain.h"
#include "tervinx/abc/NativeLibrary.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/ErrorClass.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/builtin/generated/BuiltinNatives.h"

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
    { nullptr, abcclass_MethodClosure, 0, 0, uint16_t(sizeof(MethodClosure)), 0, { kCustomConstruction, 0, 0 } },
    { nullptr, abcclass_Error, 0, 0, uint16_t(sizeof(ErrorObject)), 0, { 0, 0, 0 } },
    { nullptr, abcclass_QName, 0, 0, uint16_t(sizeof(QNameObject)), 0, { kCustomConstruction, 0, 0 } },
    { nullptr, -1, 0, 0, 0, 0, { 0, 0, 0 } },
};

// The library's own pool when core has loaded it.
AbcPool* libraryPool(AvmCore* core)
{
    AbcPool* pool = builtinPool(core);
    return pool && pool->isBuiltin && pool->classCount == builtin::kClassCount ? pool : nullptr;
}

// The manifest's factory over the library: the class traits resolved, then
// the class object made by the runtime core's builtin factory.
ClassClosure* createLibraryClass(Toplevel* toplevel, int32_t index)
{
    AvmCore* core = toplevel->core();
    Traits* ctraits = index >= 0 && index < kBuiltinClassCount ? core->builtinClassTraits[index] : nullptr;
    if (!ctraits || !libraryPool(core))
        return nullptr;
    ctraits->itraits->resolve(toplevel);
    ctraits->resolve(toplevel);
    return createBuiltinClass(toplevel, index);
}

} // namespace

AbcPool* builtinLibraryPool(AvmCore* core) { return libraryPool(core); }

AbcPool* loadBuiltinLibrary(AvmCore* core, Domain* domain)
{
    if (AbcPool* loaded = libraryPool(core))
        return loaded;
    if (core->traits.object_itraits)
        return nullptr; // the core already has builtin types of another origin
    // No method rows yet: every native gets the entry that raises Error 1001
    // naming it, until the natives are written against the VM's types.
    const NativeLibrary library(core, builtin::kPackages, builtin::kAbcData, builtin::kAbcLength, nullptr,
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

} // namespace tervinx
