#include "tervinx/runtime/ClassClosure.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

namespace tervinx {

// ---- ClassClosure

ClassClosure::ClassClosure(VTable* cvtable)
    : ClassClosure(cvtable, cvtable->ivtable ? cvtable->ivtable->createInstanceProc : nullptr)
{
}

ClassClosure::ClassClosure(VTable* cvtable, CreateInstanceProc candidate)
    : ScriptObject(cvtable, nullptr)
    , prototype(nullptr)
    , createInstanceProc(candidate)
{
    VTable* ivt = cvtable->ivtable;
    if (ivt) {
        // A candidate that is itself the first-use step (a second class
        // object on the same instance vtable) would call itself forever.
        if (!candidate || candidate == createInstanceFirstUse)
            candidate = createPlainInstance;
        createInstanceProc = chooseCreateInstanceProc(ivt, candidate);
        ivt->createInstanceProc = createInstanceFirstUse;
    } else if (!createInstanceProc) {
        createInstanceProc = refuseInstance;
    }
}

ClassClosure::~ClassClosure()
{
    releaseCountedInDestructor(gc(), reinterpret_cast<uintptr_t*>(&prototype));
    createInstanceProc = nullptr;
}

bool ClassClosure::gcTrace(VXgc::GC* gc, size_t cursor)
{
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0)
        gc->markExactPointer(prototype);
    return more;
}

uint64_t ClassClosure::bytesUsed() const
{
    const uint32_t methods = vtable->methodCount();
    uint64_t vtableBytes = sizeof(VTable);
    if (methods > 1)
        vtableBytes += uint64_t(methods - 1) * sizeof(MethodEnv*);
    return ScriptObject::bytesUsed() + vtableBytes;
}

CreateInstanceProc ClassClosure::chooseCreateInstanceProc(VTable* ivtable, CreateInstanceProc candidate)
{
    if (!ivtable)
        return candidate;
    // There are no array creators yet, so the array step of the choice never
    // applies. A native base class that marks itself as not extendable from
    // other code refuses instances of a subclass from another pool.
    Traits* itraits = ivtable->traits;
    Traits* base = itraits ? itraits->base : nullptr;
    if (base && (base->flags & Traits::kNativeFlag1) && base->pool != itraits->pool)
        return refuseInstance;
    return candidate;
}

CreateInstanceProc ClassClosure::inheritCreateInstanceProc(VTable* cvtable)
{
    VTable* ivt = cvtable->ivtable;
    if (!ivt || !ivt->base || !cvtable->init || !cvtable->init->_scope)
        return createPlainInstance;
    const ScopeChain* scope = cvtable->init->_scope;
    const int32_t size = scope->getSize();
    if (size < 1)
        return createPlainInstance;
    // The last outer scope of a class initializer is the base class object.
    const Atom baseAtom = scope->getScope(size - 1);
    if (!isObjectPtr(baseAtom))
        cvtable->toplevel()->throwVerifyError(1107);
    ClassClosure* baseClass = atomToScriptObject(baseAtom)->toClassClosure();
    if (!baseClass || !baseClass->ivtable())
        return createPlainInstance;
    Traits* baseITraits = baseClass->ivtable()->traits;
    if (baseITraits && (baseITraits->flags & Traits::kNativeFlag2))
        return createPlainInstance;
    return baseClass->createInstanceProc ? baseClass->createInstanceProc : createPlainInstance;
}

ClassClosure* ClassClosure::createClassClosure(VTable* cvtable)
{
    CreateInstanceProc candidate = inheritCreateInstanceProc(cvtable);
    VXgc::GC* gc = VXgc::GC::GetGC(cvtable);
    ClassClosure* cls = new (gc, cvtable->traits->getExtraSize()) ClassClosure(cvtable, candidate);
    cls->createDefaultPrototype();
    return cls;
}

ScriptObject* ClassClosure::createPlainInstance(ClassClosure* cls)
{
    VTable* ivt = cls->ivtable();
    if (!ivt)
        cls->throwCantInstantiateError();
    return new (cls->gc(), ivt->traits->getExtraSize()) ScriptObject(ivt, cls->prototype);
}

ScriptObject* ClassClosure::createInstanceFirstUse(ClassClosure* cls)
{
    VTable* ivt = cls->ivtable();
    if (!cls->prototype) {
        ClassClosure* objectClass = cls->toplevel()->objectClass();
        if (objectClass)
            VXgc::writeBarrierRC(&cls->prototype, objectClass->prototype);
    }
    CreateInstanceProc proc = cls->createInstanceProc;
    if (!proc || proc == createInstanceFirstUse)
        proc = createPlainInstance;
    if (ivt)
        ivt->createInstanceProc = proc;
    return proc(cls);
}

ScriptObject* ClassClosure::refuseInstance(ClassClosure* cls) { cls->throwCantInstantiateError(); }

Atom ClassClosure::get_prototype() const { return prototype ? prototype->toAtom() : undefinedAtom; }

void ClassClosure::setPrototypePtr(ScriptObject* p)
{
    VXgc::writeBarrierRC(&prototype, p);
    if (!p && ivtable())
        ivtable()->createInstanceProc = createInstanceFirstUse;
}

void ClassClosure::createDefaultPrototype()
{
    ClassClosure* objectClass = toplevel()->objectClass();
    if (objectClass)
        setPrototypePtr(objectClass->newScriptObjectInstance());
}

ScriptObject* ClassClosure::newScriptObjectInstance() { return createPlainInstance(this); }

Atom ClassClosure::constructWithProc(CreateInstanceProc proc, int32_t argc, Atom* argv)
{
    ScriptObject* obj = proc ? proc(this) : nullptr;
    if (!obj)
        throwCantInstantiateError();
    const Atom a = obj->toAtom();
    argv[0] = a;
    VTable* ivt = ivtable();
    if (ivt && ivt->init)
        ivt->init->coerceEnter(argc, argv);
    return a;
}

Atom ClassClosure::construct(int32_t argc, Atom* argv)
{
    VTable* ivt = ivtable();
    if (!ivt)
        throwCantInstantiateError();
    return constructWithProc(ivt->createInstanceProc, argc, argv);
}

ScriptObject* ClassClosure::constructObject()
{
    Atom args[1] = { nullObjectAtom };
    const Atom a = construct(0, args);
    if (!isObjectPtr(a))
        throwCantInstantiateError();
    return atomToScriptObject(a);
}

Atom ClassClosure::coerceToInstanceType(Atom a)
{
    VTable* ivt = ivtable();
    Traits* itraits = ivt ? ivt->traits : nullptr;
    if (!itraits)
        return a;
    const uint32_t kind = atomIsNull(a) ? 0 : uint32_t(atomKind(a));
    if (itraits->builtinType < 32 && (kAtomAcceptanceMask[kind] & (1u << itraits->builtinType)))
        return a;
    return toplevel()->coerceAtom(a, itraits);
}

Atom ClassClosure::asType(Atom a)
{
    VTable* ivt = ivtable();
    return AvmCore::istype(a, ivt ? ivt->traits : nullptr) ? a : nullObjectAtom;
}

bool ClassClosure::isType(Atom a)
{
    VTable* ivt = ivtable();
    return AvmCore::istype(a, ivt ? ivt->traits : nullptr);
}

Atom ClassClosure::call(int32_t argc, Atom* argv)
{
    if (argc != 1)
        toplevel()->throwArgumentError(1112, core()->toErrorString(argc));
    return coerceToInstanceType(argv[1]);
}

String* ClassClosure::implToString() const
{
    AvmCore* c = core();
    VTable* ivt = vtable->ivtable;
    Traits* t = ivt ? ivt->traits : vtable->traits;
    String* name = t && t->name ? t->name : c->constant(kstr_null);
    String* s = String::concatStrings(c->newConstantStringLatin1("[class "), name);
    return String::concatStrings(s, c->charStringOrNull(']'));
}

void ClassClosure::debugPrint(TextWriter& w) const
{
    Traits* t = vtable->traits;
    if (t && t->name) {
        t->print(w);
        return;
    }
    w.writeChars("CC{}@");
    w.writeHexInt(uint32_t(toAtom()));
}

// ---- ClassClass

ClassClass::ClassClass(VTable* cvtable)
    : ClassClosure(cvtable)
{
    toplevel()->builtinClasses->registerClass(abcclass_Class, this);
    createDefaultPrototype();
}

Atom ClassClass::construct(int32_t argc, Atom* argv)
{
    (void)argc;
    (void)argv;
    toplevel()->throwTypeErrorWithArg(1115, core()->constant(kstr_Class));
}

// ---- MethodClosure

MethodClosure::MethodClosure(VTable* vtable, ScriptObject* delegate, MethodEnv* env, Atom savedThis)
    : ScriptObject(vtable, delegate)
    , m_call(nullptr)
    , m_savedThis(0)
{
    VXgc::writeBarrier(&m_call, env);
    atomWriteBarrierInit(gc(), this, &m_savedThis, savedThis);
}

MethodClosure::~MethodClosure()
{
    releaseAtomInDestructor(gc(), &m_savedThis);
    m_call = nullptr;
}

bool MethodClosure::gcTrace(VXgc::GC* gc, size_t cursor)
{
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        gc->markExactPointer(m_call);
        gc->markExactAtom(m_savedThis);
    }
    return more;
}

Atom MethodClosure::call(int32_t argc, Atom* argv)
{
    // The bound receiver wins over whatever the caller passed.
    argv[0] = m_savedThis;
    return m_call->coerceEnter(argc, argv);
}

Atom MethodClosure::construct(int32_t argc, Atom* argv)
{
    (void)argc;
    (void)argv;
    toplevel()->throwTypeErrorWithArg(1115, m_call->method->getMethodName());
}

MethodClosure* MethodClosure::create(Toplevel* toplevel, MethodEnv* env, Atom savedThis)
{
    ClassClosure* cls = toplevel->getBuiltinClass(abcclass_MethodClosure);
    VTable* ivt = cls ? cls->ivtable() : nullptr;
    if (!ivt)
        toplevel->throwVerifyError(1107);
    return new (toplevel->gc(), ivt->traits->getExtraSize()) MethodClosure(ivt, cls->prototypePtr(), env, savedThis);
}

// ---- ClassManifest

ClassManifest::ClassManifest(Toplevel* toplevel, ClassFactory factory)
    : m_toplevel(toplevel)
    , m_factory(factory)
    , m_classes{}
    , m_building(0)
{
}

ClassManifest* ClassManifest::create(VXgc::GC* gc, Toplevel* toplevel, ClassFactory factory)
{
    return new (gc, VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced) ClassManifest(toplevel, factory);
}

ClassManifest::~ClassManifest()
{
    VXgc::GC* gc = VXgc::GC::GetGC(this);
    for (int32_t i = kBuiltinClassCount - 1; i >= 0; i--)
        releaseCountedInDestructor(gc, reinterpret_cast<uintptr_t*>(&m_classes[i]));
    m_building = 0;
}

bool ClassManifest::gcTrace(VXgc::GC* gc, size_t cursor)
{
    if (cursor != 0)
        return false;
    gc->markExactPointer(m_toplevel);
    for (ClassClosure* cls : m_classes)
        gc->markExactPointer(cls);
    return false;
}

ClassClosure* ClassManifest::lazyInitClass(int32_t index)
{
    if (index < 0 || index >= kBuiltinClassCount)
        return nullptr;
    if (m_classes[index])
        return m_classes[index];
    const uint64_t bit = uint64_t(1) << index;
    if (!m_factory || (m_building & bit))
        return nullptr;
    m_building |= bit;
    ClassClosure* cls = m_factory(m_toplevel, index);
    m_building &= ~bit;
    if (cls)
        registerClass(index, cls);
    return m_classes[index];
}

void ClassManifest::registerClass(int32_t index, ClassClosure* cls)
{
    if (index < 0 || index >= kBuiltinClassCount || m_classes[index])
        return;
    VXgc::writeBarrierRC(&m_classes[index], cls);
}

} // namespace tervinx
