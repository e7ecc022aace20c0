#include "tervinx/runtime/BuiltinClasses.h"

#include "tervinx/runtime/ArrayObject.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/ErrorClass.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <cstddef>
#include <cstdint>

namespace tervinx {

static_assert(sizeof(AvmCore::builtinClassTraits) / sizeof(Traits*) == size_t(kBuiltinClassCount),
              "the core keeps one class traits per manifest entry");

namespace {

// How a builtin class instance is laid out and what its class object is.
enum ClassKind : uint8_t {
    kPlainClass,     // ClassClosure
    kClassClass,     // ClassClass
    kErrorClass,     // ErrorClass
    kPrimitiveClass, // construct converts its argument
    kArrayClass,     // ArrayClass, instances ArrayObject
};

struct BuiltinClassDef {
    int32_t index;
    const char* name;
    const char* className; // the class traits' name: the name and "$"
    int32_t baseIndex;     // -1: none
    uint8_t builtinType;
    bool dynamic;
    bool isFinal;
    uint16_t nativeSize;
    ClassKind kind;
};

constexpr uint16_t kPlainSize = uint16_t(sizeof(ScriptObject));

// In creation order: every base comes before the classes built on it, and
// int before Error (whose errorID slot is an int).
const BuiltinClassDef kBuiltinClasses[] = {
    { abcclass_Object, "Object", "Object$", -1, BUILTIN_object_t, true, false, kPlainSize, kPlainClass },
    { abcclass_Class, "Class", "Class$", abcclass_Object, BUILTIN_class, true, false, uint16_t(sizeof(ClassClosure)),
      kClassClass },
    { abcclass_Function, "Function", "Function$", abcclass_Object, BUILTIN_function, false, false,
      uint16_t(sizeof(ClassClosure)), kPlainClass },
    { abcclass_MethodClosure, "MethodClosure", "MethodClosure$", abcclass_Function, BUILTIN_methodClosure, false,
      true, uint16_t(sizeof(MethodClosure)), kPlainClass },
    { abcclass_Namespace, "Namespace", "Namespace$", abcclass_Object, BUILTIN_namespace_t, false, true, kPlainSize,
      kPrimitiveClass },
    { abcclass_Boolean, "Boolean", "Boolean$", abcclass_Object, BUILTIN_boolean_t, false, true, kPlainSize,
      kPrimitiveClass },
    { abcclass_Number, "Number", "Number$", abcclass_Object, BUILTIN_number_t, false, true, kPlainSize,
      kPrimitiveClass },
    { abcclass_int, "int", "int$", abcclass_Object, BUILTIN_int_t, false, true, kPlainSize, kPrimitiveClass },
    { abcclass_uint, "uint", "uint$", abcclass_Object, BUILTIN_uint_t, false, true, kPlainSize, kPrimitiveClass },
    { abcclass_String, "String", "String$", abcclass_Object, BUILTIN_string_t, false, true, kPlainSize,
      kPrimitiveClass },
    { abcclass_Array, "Array", "Array$", abcclass_Object, BUILTIN_array, true, false,
      uint16_t(sizeof(ArrayObject)), kArrayClass },
    { abcclass_QName, "QName", "QName$", abcclass_Object, BUILTIN_qName_t, false, true,
      uint16_t(sizeof(QNameObject)), kPlainClass },
    { abcclass_Error, "Error", "Error$", abcclass_Object, BUILTIN_error, true, false, uint16_t(sizeof(ErrorObject)),
      kErrorClass },
#define VIREO_ERROR_CLASS(cls) \
    { abcclass_##cls, #cls, #cls "$", abcclass_Error, BUILTIN_none, true, false, uint16_t(sizeof(ErrorObject)), \
      kErrorClass }
    VIREO_ERROR_CLASS(DefinitionError),
    VIREO_ERROR_CLASS(EvalError),
    VIREO_ERROR_CLASS(RangeError),
    VIREO_ERROR_CLASS(ReferenceError),
    VIREO_ERROR_CLASS(SecurityError),
    VIREO_ERROR_CLASS(SyntaxError),
    VIREO_ERROR_CLASS(TypeError),
    VIREO_ERROR_CLASS(URIError),
    VIREO_ERROR_CLASS(VerifyError),
    VIREO_ERROR_CLASS(UninitializedError),
    VIREO_ERROR_CLASS(ArgumentError),
    VIREO_ERROR_CLASS(IOError),
    VIREO_ERROR_CLASS(MemoryError),
    VIREO_ERROR_CLASS(IllegalOperationError),
    VIREO_ERROR_CLASS(EOFError),
#undef VIREO_ERROR_CLASS
};

const BuiltinClassDef* specOf(int32_t index)
{
    for (const BuiltinClassDef& def : kBuiltinClasses)
        if (def.index == index)
            return &def;
    return nullptr;
}

// ---- the class objects of the primitive types

// new Number(x) and its kin give the converted primitive, not an object.
class PrimitiveClass : public ClassClosure {
public:
    explicit PrimitiveClass(VTable* cvtable)
        : ClassClosure(cvtable)
    {
    }

    Atom construct(int32_t argc, Atom* argv) override
    {
        AvmCore* c = core();
        const bool given = argc > 0 && argv;
        const Atom a = given ? argv[1] : undefinedAtom;
        switch (ivtable()->traits->builtinType) {
        case BUILTIN_boolean_t:
            return given ? AvmCore::booleanAtom(a) : falseAtom;
        case BUILTIN_number_t:
            return given ? c->numberAtom(a) : zeroIntAtom;
        case BUILTIN_int_t:
            return intToAtom(c, given ? integer(a) : 0);
        case BUILTIN_uint_t:
            return uintToAtom(c, given ? uint32_t(integer(a)) : 0u);
        case BUILTIN_string_t:
            return (given ? string(c, a) : c->constant(kstr_empty))->toAtom();
        case BUILTIN_namespace_t: {
            if (!given)
                return c->publicNamespace->toAtom();
            Namespace* ns = c->newNamespace(a);
            if (!ns)
                ns = c->newNamespace(string(c, a)->toAtom());
            return ns->toAtom();
        }
        default:
            return ClassClosure::construct(argc, argv);
        }
    }
};

// ---- instance creators

ScriptObject* createQNameInstance(ClassClosure* cls)
{
    VTable* ivtable = cls->ivtable();
    return new (cls->gc(), ivtable->traits->getExtraSize()) QNameObject(ivtable, cls->prototypePtr());
}

// The instances of Class are class objects, which only class definitions
// make: a `new` on the Class class's instance vtable means corrupt code.
ScriptObject* refuseClassInstance(ClassClosure* cls)
{
    cls->toplevel()->throwTypeError(1107);
}

// ---- natives of Object and Error

Multiname publicName(AvmCore* core, const char* text)
{
    return Multiname(core->publicNamespace, core->internConstantStringLatin1(text));
}

Atom objectToString(MethodEnv* env, int32_t argc, Atom* args)
{
    (void)argc;
    const Atom self = args[0];
    if (isObjectPtr(self))
        return atomToScriptObject(self)->implToString()->toAtom();
    return ScriptObject::describeInstanceOf(env->core(), env->toplevel()->toTraits(self))->toAtom();
}

Atom objectValueOf(MethodEnv* env, int32_t argc, Atom* args)
{
    (void)env;
    (void)argc;
    return args[0];
}

// name, then ": " and the message when the message is not empty. An error
// whose name was never set reads its class's name.
Atom errorToString(MethodEnv* env, int32_t argc, Atom* args)
{
    (void)argc;
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    const Atom self = args[0];
    VTable* vtable = toplevel->toVTable(self);
    const Multiname messageName = publicName(core, "message");
    const Multiname nameName = publicName(core, "name");
    const Atom messageAtom = toplevel->getproperty(self, &messageName, vtable);
    const Atom nameAtom = toplevel->getproperty(self, &nameName, vtable);
    String* name;
    if (!isNullOrUndefined(nameAtom)) {
        name = string(core, nameAtom);
    } else {
        Traits* t = toplevel->toTraits(self);
        name = t && t->name ? t->name : core->constant(kstr_null);
    }
    if (isNullOrUndefined(messageAtom))
        return name->toAtom();
    String* message = string(core, messageAtom);
    if (message->isEmpty())
        return name->toAtom();
    String* s = String::concatStrings(name, core->newConstantStringLatin1(": "));
    return String::concatStrings(s, message)->toAtom();
}

Traits* makeClassTraits(AvmCore* core, AbcPool* pool, Traits* classITraits, const BuiltinClassDef& def,
                        Traits* itraits)
{
    uint16_t size = uint16_t(sizeof(ClassClosure));
    if (def.kind == kClassClass)
        size = uint16_t(sizeof(ClassClass));
    else if (def.kind == kErrorClass)
        size = uint16_t(sizeof(ErrorClass));
    Traits* ct = Traits::create(core, pool, classITraits, size, size, TRAITSTYPE_CLASS);
    ct->setName(core->publicNamespace, core->internConstantStringLatin1(def.className));
    ct->itraits = itraits;
    ct->builtinType = BUILTIN_none;
    ct->flags |= Traits::kFinal;
    return ct;
}

// A scope chain for a builtin vtable: no outer scopes, the public namespace
// as the default XML namespace.
ScopeChain* makeScope(Toplevel* toplevel, VTable* vtable)
{
    VXgc::GC* gc = toplevel->gc();
    Namespace* dxns = toplevel->object_scope ? toplevel->object_scope->getDefaultNamespace()
                                             : toplevel->core()->publicNamespace;
    return ScopeChain::create(gc, vtable, toplevel->abcEnv(), ScopeTypeChain::createEmpty(gc, vtable->traits),
                              nullptr, dxns);
}

ScriptObject* newPlainObject(Toplevel* toplevel, ScriptObject* delegate)
{
    VTable* ivtable = toplevel->object_ivtable;
    return new (toplevel->gc(), ivtable->traits->getExtraSize()) ScriptObject(ivtable, delegate);
}

} // namespace

// ---- QNameObject

QNameObject::QNameObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate)
    , m_ns(nullptr)
    , m_name(nullptr)
    , m_attr(false)
{
}

QNameObject::~QNameObject()
{
    releaseCountedInDestructor(gc(), reinterpret_cast<uintptr_t*>(&m_ns));
    releaseCountedInDestructor(gc(), reinterpret_cast<uintptr_t*>(&m_name));
    m_attr = false;
}

bool QNameObject::gcTrace(VXgc::GC* gc, size_t cursor)
{
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        gc->markExactPointer(m_ns);
        gc->markExactPointer(m_name);
    }
    return more;
}

QNameObject* QNameObject::create(Toplevel* toplevel, Namespace* ns, String* localName, bool attribute)
{
    ClassClosure* cls = toplevel->getBuiltinClass(abcclass_QName);
    if (!cls || !cls->ivtable())
        toplevel->throwVerifyError(1107);
    VTable* ivtable = cls->ivtable();
    QNameObject* q = new (toplevel->gc(), ivtable->traits->getExtraSize()) QNameObject(ivtable, cls->prototypePtr());
    VXgc::writeBarrierRC(&q->m_ns, ns);
    VXgc::writeBarrierRC(&q->m_name, localName);
    q->m_attr = attribute;
    return q;
}

String* QNameObject::getURI() const { return m_ns ? m_ns->getURI() : nullptr; }

// ---- traits

AbcPool* builtinPool(AvmCore* core)
{
    return core->traits.object_itraits ? core->traits.object_itraits->pool : nullptr;
}

void initBuiltinTraits(AvmCore* core)
{
    if (core->traits.object_itraits)
        return;
    // Row 0 of the API version table: the builtin definitions exist under
    // every version.
    AbcPool* pool = AbcPool::create(core, true, 0);
    Namespace* ns = core->publicNamespace;
    Traits* itraits[kBuiltinClassCount] = {};

    for (const BuiltinClassDef& def : kBuiltinClasses) {
        Traits* base = def.baseIndex >= 0 ? itraits[def.baseIndex] : nullptr;
        // A native part larger than the base's: own slots go after it, not
        // where the base's dynamic table would have been.
        const uint16_t slotStart = def.nativeSize > kPlainSize ? def.nativeSize : 0;
        Traits* t = Traits::create(core, pool, base, def.nativeSize, slotStart, TRAITSTYPE_INSTANCE);
        t->setName(ns, core->internConstantStringLatin1(def.name));
        t->builtinType = def.builtinType;
        if (def.dynamic)
            t->flags |= Traits::kDynamic;
        if (def.isFinal)
            t->flags |= Traits::kFinal;
        itraits[def.index] = t;
    }

    // Object's natives, inherited by every class.
    int32_t methodId = 0;
    Traits* objectTraits = itraits[abcclass_Object];
    String* toStringName = core->constant(kstr_toString);
    String* valueOfName = core->constant(kstr_valueOf);
    objectTraits->addMethod(ns, toStringName, MethodInfo::create(pool, methodId++, toStringName, objectToString));
    objectTraits->addMethod(ns, valueOfName, MethodInfo::create(pool, methodId++, valueOfName, objectValueOf));

    // Error's members, inherited by every error class.
    Traits* errorTraits = itraits[abcclass_Error];
    errorTraits->addSlot(ns, core->internConstantStringLatin1("message"), nullptr);
    errorTraits->addSlot(ns, core->internConstantStringLatin1("name"), nullptr);
    errorTraits->addSlot(ns, core->internConstantStringLatin1("errorID"), itraits[abcclass_int]);
    errorTraits->addMethod(ns, toStringName, MethodInfo::create(pool, methodId++, toStringName, errorToString),
                           TRAIT_Method, true);

    Traits* classITraits = itraits[abcclass_Class];
    Traits* ctraits[kBuiltinClassCount] = {};
    for (const BuiltinClassDef& def : kBuiltinClasses)
        ctraits[def.index] = makeClassTraits(core, pool, classITraits, def, itraits[def.index]);

    for (const BuiltinClassDef& def : kBuiltinClasses)
        itraits[def.index]->resolve(nullptr);
    for (const BuiltinClassDef& def : kBuiltinClasses)
        ctraits[def.index]->resolve(nullptr);

    Traits* nullTraits = Traits::create(core, pool, nullptr, kPlainSize, 0, TRAITSTYPE_NVA);
    nullTraits->setName(ns, core->constant(kstr_null));
    nullTraits->builtinType = BUILTIN_null_t;
    nullTraits->resolve(nullptr);
    Traits* voidTraits = Traits::create(core, pool, nullptr, kPlainSize, 0, TRAITSTYPE_NVA);
    voidTraits->setName(ns, core->constant(kstr_void));
    voidTraits->builtinType = BUILTIN_void_t;
    voidTraits->resolve(nullptr);

    for (int32_t i = 0; i < kBuiltinClassCount; i++)
        core->builtinClassTraits[i] = ctraits[i];

    BuiltinTraits& bt = core->traits;
    bt.object_ctraits = ctraits[abcclass_Object];
    bt.class_itraits = itraits[abcclass_Class];
    bt.class_ctraits = ctraits[abcclass_Class];
    bt.function_itraits = itraits[abcclass_Function];
    bt.methodClosure_itraits = itraits[abcclass_MethodClosure];
    bt.boolean_itraits = itraits[abcclass_Boolean];
    bt.number_itraits = itraits[abcclass_Number];
    bt.int_itraits = itraits[abcclass_int];
    bt.uint_itraits = itraits[abcclass_uint];
    bt.string_itraits = itraits[abcclass_String];
    bt.namespace_itraits = itraits[abcclass_Namespace];
    bt.qName_itraits = itraits[abcclass_QName];
    bt.array_itraits = itraits[abcclass_Array];
    bt.error_itraits = itraits[abcclass_Error];
    bt.null_itraits = nullTraits;
    bt.void_itraits = voidTraits;
    // Last: its presence says the set is complete.
    bt.object_itraits = itraits[abcclass_Object];
}

// ---- class objects

ClassClosure* createBuiltinClass(Toplevel* toplevel, int32_t index)
{
    AvmCore* core = toplevel->core();
    const BuiltinClassDef* def = specOf(index);
    if (!def || !core->builtinClassTraits[index] || !toplevel->object_ivtable || !toplevel->class_ivtable)
        return nullptr;
    VXgc::GC* gc = toplevel->gc();
    Traits* ctraits = core->builtinClassTraits[index];
    Traits* itraits = ctraits->itraits;

    ClassClosure* baseClass = nullptr;
    VTable* ivtable;
    if (index == abcclass_Object) {
        ivtable = toplevel->object_ivtable;
    } else if (index == abcclass_Class) {
        ivtable = toplevel->class_ivtable;
    } else {
        VTable* baseVTable = toplevel->object_ivtable;
        if (def->baseIndex != abcclass_Object) {
            baseClass = toplevel->getBuiltinClass(def->baseIndex);
            if (!baseClass || !baseClass->ivtable())
                return nullptr;
            baseVTable = baseClass->ivtable();
        }
        ivtable = VTable::create(core, itraits, baseVTable, toplevel);
    }

    VTable* cvtable = VTable::create(core, ctraits, toplevel->class_ivtable, toplevel);
    VXgc::writeBarrier(&cvtable->ivtable, ivtable);
    cvtable->linkMethods(makeScope(toplevel, cvtable));

    switch (index) {
    case abcclass_QName:
        ivtable->createInstanceProc = createQNameInstance;
        break;
    case abcclass_Class:
        ivtable->createInstanceProc = refuseClassInstance;
        break;
    case abcclass_Function:
    case abcclass_MethodClosure:
        ivtable->createInstanceProc = ClassClosure::refuseInstance;
        break;
    default:
        ivtable->createInstanceProc = def->kind == kArrayClass ? ArrayClass::createArrayInstance
                                    : def->kind == kErrorClass ? ErrorClass::createErrorInstance
                                    : def->kind == kPrimitiveClass ? ClassClosure::refuseInstance
                                                                    : ClassClosure::createPlainInstance;
        break;
    }

    const size_t extra = ctraits->getExtraSize();
    ClassClosure* cls;
    switch (def->kind) {
    case kClassClass:
        cls = new (gc, extra) ClassClass(cvtable);
        break;
    case kErrorClass:
        cls = new (gc, extra) ErrorClass(cvtable);
        break;
    case kArrayClass:
        cls = new (gc, extra) ArrayClass(cvtable);
        break;
    case kPrimitiveClass:
        cls = new (gc, extra) PrimitiveClass(cvtable);
        break;
    default:
        cls = new (gc, extra) ClassClosure(cvtable);
        break;
    }

    if (index == abcclass_Object) {
        // The root of every prototype chain; registered at once so that
        // the classes made next (Class first) find it.
        cls->setPrototypePtr(newPlainObject(toplevel, nullptr));
        toplevel->builtinClasses->registerClass(abcclass_Object, cls);
    } else if (!cls->prototypePtr()) {
        // A subclass's prototype inherits from its base class's prototype.
        if (baseClass)
            cls->setPrototypePtr(newPlainObject(toplevel, baseClass->prototypePtr()));
        else
            cls->createDefaultPrototype();
    }

    if (index != abcclass_Object && index != abcclass_Class) {
        // The instances' methods see the class object as their outer scope
        // (their statics by name), as a class made by a script does.
        ScopeChain* iscope = ScopeChain::create(
            gc, ivtable, toplevel->abcEnv(), ScopeTypeChain::create(gc, itraits, nullptr, nullptr, 0, ctraits, nullptr),
            nullptr, makeScope(toplevel, ivtable)->getDefaultNamespace());
        iscope->setScope(gc, 0, cls->toAtom());
        ivtable->linkMethods(iscope);
    }

    ClassClosure* classClass = index == abcclass_Class ? cls : toplevel->getBuiltinClass(abcclass_Class);
    if (classClass)
        cls->setDelegate(classClass->prototypePtr());
    return cls;
}

Toplevel* createBuiltinToplevel(AvmCore* core)
{
    initBuiltinTraits(core);
    AbcEnv* env = AbcEnv::create(builtinPool(core), nullptr);
    return Toplevel::create(core, env, createBuiltinClass);
}

} // namespace tervinx
