#include "tervinx/runtime/Toplevel.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/ErrorClass.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/NamespaceSet.h"
#include "tervinx/base/ScriptLimits.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <cstdlib>

namespace tervinx {

namespace {

// The builtin class of a primitive value's kind; -1 for any other kind.
int32_t primitiveClassIndex(Atom a)
{
    switch (atomKind(a)) {
    case kStringType:
        return abcclass_String;
    case kNamespaceType:
        return abcclass_Namespace;
    case kBooleanType:
        return abcclass_Boolean;
    case kIntptrType:
    case kDoubleType:
        return abcclass_Number;
    default:
        return -1;
    }
}

bool isXMLOrXMLList(Atom a)
{
    return AvmCore::atomBuiltinTypeInMask(a, (1u << BUILTIN_xml_t) | (1u << BUILTIN_xmlList_t));
}

bool startsWithAt(String* s) { return s && s->length() > 0 && s->charAt(0) == '@'; }

bool isAsterisk(String* s) { return s && s->length() == 1 && s->charAt(0) == '*'; }

} // namespace

// ---- construction

Toplevel::Toplevel(AvmCore* core, AbcEnv* abcEnv)
    : _abcEnv(nullptr)
    , builtinClasses(nullptr)
    , object_ivtable(nullptr)
    , class_ivtable(nullptr)
    , object_scope(nullptr)
    , class_scope(nullptr)
    , m_core(core)
{
    VXgc::writeBarrier(&_abcEnv, abcEnv);
}

namespace {

// Sizes that content chose beyond the containers' limits become script
// errors in the toplevel that asked; without one the container refuses the
// operation and its caller, which has a toplevel, reports it.
void throwScriptLimitError(ScriptLimit what, uint64_t, Toplevel* toplevel)
{
    if (!toplevel)
        return;
    if (what == ScriptLimit::kListLength)
        toplevel->throwRangeError(1506); // "The specified range is invalid."
    toplevel->throwMemoryError(1000); // "The system is out of memory."
}

} // namespace

Toplevel* Toplevel::create(AvmCore* core, AbcEnv* abcEnv, ClassManifest::ClassFactory factory)
{
    static const bool limitsInstalled = (setScriptLimitHandler(throwScriptLimitError), true);
    (void)limitsInstalled;
    VXgc::GC* gc = core->gc;
    Toplevel* toplevel =
        new (gc, VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced) Toplevel(core, abcEnv);
    VXgc::writeBarrier(&toplevel->builtinClasses, ClassManifest::create(gc, toplevel, factory));

    Traits* objectTraits = core->traits.object_itraits;
    Traits* classTraits = core->traits.class_itraits;
    if (!objectTraits || !classTraits)
        return toplevel; // no builtin types: the vtables cannot be made

    // The public namespace of the default API version (a row of the
    // version table; out of range reads as the core's public namespace).
    const int32_t row = core->defaultApiVersion();
    Namespace* publicNs = row >= 0 && row < AvmCore::kApiVersionCount && core->publicNamespaces
        ? core->publicNamespaces->nsAt(uint32_t(row))
        : core->publicNamespace;

    VTable* objectVTable = VTable::create(core, objectTraits, nullptr, toplevel);
    VXgc::writeBarrier(&toplevel->object_ivtable, objectVTable);
    VTable* classVTable = VTable::create(core, classTraits, objectVTable, toplevel);
    VXgc::writeBarrier(&toplevel->class_ivtable, classVTable);

    ScopeChain* objectScope = ScopeChain::create(gc, objectVTable, abcEnv,
                                                 ScopeTypeChain::createEmpty(gc, objectTraits), nullptr, publicNs);
    VXgc::writeBarrier(&toplevel->object_scope, objectScope);
    ScopeChain* classScope = ScopeChain::create(gc, classVTable, abcEnv, ScopeTypeChain::createEmpty(gc, classTraits),
                                                nullptr, publicNs);
    VXgc::writeBarrier(&toplevel->class_scope, classScope);
    objectVTable->linkMethods(objectScope);
    classVTable->linkMethods(classScope);
    return toplevel;
}

Toplevel::~Toplevel()
{
    _abcEnv = nullptr;
    builtinClasses = nullptr;
    object_ivtable = nullptr;
    class_ivtable = nullptr;
    object_scope = nullptr;
    class_scope = nullptr;
}

bool Toplevel::gcTrace(VXgc::GC* gc, size_t cursor)
{
    if (cursor != 0)
        return false;
    gc->markExactPointer(_abcEnv);
    gc->markExactPointer(builtinClasses);
    gc->markExactPointer(object_ivtable);
    gc->markExactPointer(class_ivtable);
    gc->markExactPointer(object_scope);
    gc->markExactPointer(class_scope);
    return false;
}

VXgc::GC* Toplevel::gc() const { return m_core->gc; }

String* Toplevel::decodeBytesAsUTF16String(const uint8_t* bytes, uint32_t length, uint32_t codePage)
{
    (void)bytes;
    (void)length;
    (void)codePage;
    return m_core->constant(kstr_empty);
}

Atom Toplevel::readObject(uint32_t encoding, void* input)
{
    (void)encoding;
    (void)input;
    throwArgumentError(1508, "objectEncoding");
}

void Toplevel::writeObject(uint32_t encoding, void* output, Atom value)
{
    (void)encoding;
    (void)output;
    (void)value;
    throwArgumentError(1508, "objectEncoding");
}

ErrorClass* Toplevel::errorClass(int32_t index) const
{
    if (index < abcclass_Error || index > abcclass_EOFError)
        return nullptr;
    // The manifest's factory makes every class of this range as an
    // ErrorClass.
    return static_cast<ErrorClass*>(getBuiltinClass(index));
}

// ---- raising errors

ClassClosure* Toplevel::requireBuiltinClass(int32_t index) const
{
    if (ClassClosure* cls = getBuiltinClass(index))
        return cls;
    AvmCore* core = m_core;
    Traits* ctraits = index >= 0 && index < kBuiltinClassCount ? core->builtinClassTraits[index] : nullptr;
    String* name = ctraits && ctraits->itraits ? core->toErrorString(ctraits->itraits) : core->intToString(index);
    throwTypeErrorWithArg(1014, name);
}

void Toplevel::throwErrorOfClass(int32_t classIndex, int32_t id, String* a1, String* a2, String* a3) const
{
    if (ErrorClass* cls = errorClass(classIndex))
        cls->throwError(id, a1, a2, a3);
    // The class cannot be made (yet): the error that says the builtin code
    // is broken, and when even that is missing, the message as a string.
    if (classIndex != abcclass_VerifyError) {
        if (ErrorClass* verify = errorClass(abcclass_VerifyError))
            verify->throwError(1107);
    }
    AvmCore* core = m_core;
    core->throwAtom(core->formatErrorMessage(id, a1, a2, a3)->toAtom());
}

void Toplevel::throwError(int32_t id, String* a1, String* a2) const
{
    throwErrorOfClass(abcclass_Error, id, a1, a2, nullptr);
}

void Toplevel::throwRangeError(int32_t id, String* a1, String* a2, String* a3) const
{
    throwErrorOfClass(abcclass_RangeError, id, a1, a2, a3);
}

void Toplevel::throwTypeError(int32_t id) const { throwErrorOfClass(abcclass_TypeError, id, nullptr, nullptr, nullptr); }

void Toplevel::throwTypeErrorWithArg(int32_t id, String* a1) const
{
    throwErrorOfClass(abcclass_TypeError, id, a1, nullptr, nullptr);
}

void Toplevel::throwTypeErrorWithArgs(int32_t id, String* a1, String* a2) const
{
    throwErrorOfClass(abcclass_TypeError, id, a1, a2, nullptr);
}

void Toplevel::throwTypeErrorWithName(int32_t id, const char* namestr) const
{
    AvmCore* core = m_core;
    const Multiname m(core->publicNamespace, core->internStringLatin1(namestr ? namestr : ""), true);
    throwErrorOfClass(abcclass_TypeError, id, core->toErrorString(&m), nullptr, nullptr);
}

void Toplevel::throwNullArgumentError(const char* name) const { throwTypeErrorWithName(2007, name); }

void Toplevel::throwReferenceError(int32_t id, const Multiname* m, const Traits* traits) const
{
    throwErrorOfClass(abcclass_ReferenceError, id, m_core->toErrorString(m), m_core->toErrorString(traits), nullptr);
}

void Toplevel::throwReferenceError(int32_t id, const Multiname* m) const
{
    throwErrorOfClass(abcclass_ReferenceError, id, m_core->toErrorString(m), nullptr, nullptr);
}

void Toplevel::throwReferenceError(int32_t id, String* name, const Traits* traits) const
{
    const Multiname m(m_core->publicNamespace, name, true);
    throwErrorOfClass(abcclass_ReferenceError, id, m_core->toErrorString(&m),
                      traits ? m_core->toErrorString(traits) : nullptr, nullptr);
}

void Toplevel::throwArgumentError(int32_t id, const char* namestr) const
{
    String* name = m_core->newStringUTF8(reinterpret_cast<const uint8_t*>(namestr ? namestr : ""));
    throwErrorOfClass(abcclass_ArgumentError, id, name, nullptr, nullptr);
}

void Toplevel::throwArgumentError(int32_t id, String* a1, String* a2) const
{
    throwErrorOfClass(abcclass_ArgumentError, id, a1, a2, nullptr);
}

void Toplevel::throwArgumentError(int32_t id, String* a1, String* a2, String* a3) const
{
    throwErrorOfClass(abcclass_ArgumentError, id, a1, a2, a3);
}

void Toplevel::throwIOError(int32_t id) const { throwErrorOfClass(abcclass_IOError, id, nullptr, nullptr, nullptr); }

void Toplevel::throwMemoryError(int32_t id) const
{
    throwErrorOfClass(abcclass_MemoryError, id, nullptr, nullptr, nullptr);
}

void Toplevel::throwEOFError(int32_t id) const { throwErrorOfClass(abcclass_EOFError, id, nullptr, nullptr, nullptr); }

void Toplevel::throwVerifyError(int32_t id, String* a1, String* a2, String* a3) const
{
    AvmCore* core = m_core;
    if (core->verifyOnly()) {
        // Verify-only runs report the first failure and stop.
        String* message = core->formatErrorMessage(id, a1, a2, a3);
        TextWriter& console = core->console();
        console.writeChars("VERIFY FAILED: ");
        console.writeString(message);
        console.writeChar('\n');
        std::exit(1);
    }
    throwErrorOfClass(abcclass_VerifyError, id, a1, a2, a3);
}

void Toplevel::throwNullOrUndefined(Atom v) const { throwTypeError(v == undefinedAtom ? 1010 : 1009); }

// ---- conversions

Atom Toplevel::coerceAtom(Atom a, Traits* t) const
{
    if (!t)
        return a;
    AvmCore* core = m_core;
    switch (t->builtinType) {
    case BUILTIN_any:
        return a;
    case BUILTIN_object_t:
        return a == undefinedAtom ? nullObjectAtom : a;
    case BUILTIN_void_t:
        return undefinedAtom;
    case BUILTIN_null_t:
        return nullObjectAtom;
    case BUILTIN_boolean_t:
        return AvmCore::booleanAtom(a);
    case BUILTIN_number_t:
        return core->numberAtom(a);
    case BUILTIN_int_t:
        return intToAtom(core, integer(a));
    case BUILTIN_uint_t:
        return uintToAtom(core, uint32_t(integer(a)));
    case BUILTIN_string_t: {
        String* s = coerce_s(core, a);
        return s ? s->toAtom() : nullStringAtom;
    }
    case BUILTIN_namespace_t:
        if (isNullOrUndefined(a))
            return nullNsAtom;
        if (atomKind(a) == kNamespaceType)
            return a;
        break;
    default:
        if (isNullOrUndefined(a))
            return nullObjectAtom;
        if (AvmCore::istype(a, t))
            return a;
        break;
    }
    String* from = isObjectPtr(a) ? core->toErrorString(atomToScriptObject(a)->traits()) : core->formatAtom(a);
    throwTypeErrorWithArgs(1034, from, core->toErrorString(t));
}

Traits* Toplevel::toTraits(Atom v) const
{
    if (isNullOrUndefined(v))
        throwNullOrUndefined(v);
    const BuiltinTraits& bt = m_core->traits;
    switch (atomKind(v)) {
    case kObjectType:
        return atomToScriptObject(v)->traits();
    case kStringType:
        return bt.string_itraits;
    case kNamespaceType:
        return bt.namespace_itraits;
    case kBooleanType:
        return bt.boolean_itraits;
    case kIntptrType:
    case kDoubleType:
        return bt.number_itraits;
    default:
        return nullptr;
    }
}

ScriptObject* Toplevel::toPrototype(Atom v) const
{
    if (isNullOrUndefined(v))
        throwNullOrUndefined(v);
    if (atomKind(v) == kObjectType)
        return atomToScriptObject(v)->getDelegate();
    // Any other kind (a namespace among them) answers Namespace's.
    const int32_t index = primitiveClassIndex(v);
    ClassClosure* cls = getBuiltinClass(index < 0 ? int32_t(abcclass_Namespace) : index);
    return cls ? cls->prototypePtr() : nullptr;
}

Traits* Toplevel::toClassITraits(Atom v) const
{
    if (!isObjectPtr(v))
        throwTypeError(v == undefinedAtom ? 1010 : 1009);
    Traits* itraits = atomToScriptObject(v)->traits()->itraits;
    if (!itraits)
        throwTypeError(1041);
    return itraits;
}

VTable* Toplevel::toVTable(Atom a) const
{
    if (isNullOrUndefined(a))
        throwNullOrUndefined(a);
    if (atomKind(a) == kObjectType)
        return atomToScriptObject(a)->vtable;
    const int32_t index = primitiveClassIndex(a);
    ClassClosure* cls = index < 0 ? nullptr : getBuiltinClass(index);
    return cls ? cls->ivtable() : nullptr;
}

// ---- bindings

Binding Toplevel::getBindingAndDeclarer(Traits* traits, const Multiname& name, Traits** declarer) const
{
    if (declarer)
        *declarer = nullptr;
    if (!traits || name.isAttr() || name.isRuntime() || name.isAnyName() || name.isAnyNamespace())
        return BIND_NONE;
    if (!traits->isResolved())
        traits->resolve(const_cast<Toplevel*>(this));
    TraitsBindings* tb = traits->getTraitsBindings();
    if (!tb)
        return BIND_NONE;
    Traits* found = nullptr;
    const Binding b = tb->findBindingAndDeclarer(name, &found);
    if (b == BIND_AMBIGUOUS)
        throwTypeErrorWithArg(1008, m_core->toErrorString(&name));
    if (declarer)
        *declarer = b == BIND_NONE ? nullptr : found;
    return b;
}

Binding Toplevel::getBinding(Traits* traits, const Multiname* name) const
{
    return getBindingAndDeclarer(traits, *name, nullptr);
}

Binding Toplevel::getBindingStatic(const Toplevel* toplevel, Traits* traits, const Multiname* name)
{
    if (toplevel)
        return toplevel->getBinding(traits, name);
    // Without a toplevel nothing may be raised: an unresolved traits or an
    // ambiguous name has no binding.
    if (!traits || !traits->isResolved() || name->isAttr() || name->isRuntime() || name->isAnyName() ||
        name->isAnyNamespace())
        return BIND_NONE;
    TraitsBindings* tb = traits->getTraitsBindings();
    if (!tb)
        return BIND_NONE;
    Traits* declarer = nullptr;
    const Binding b = tb->findBindingAndDeclarer(*name, &declarer);
    return b == BIND_AMBIGUOUS ? BIND_NONE : b;
}

namespace {

// The method environment at index, or TypeError 1006 when the vtable has
// none there (a binding from other traits than the vtable's).
MethodEnv* methodAt(const Toplevel* toplevel, VTable* vtable, int32_t index)
{
    if (!vtable || index < 0 || uint32_t(index) >= vtable->methodCount() || !vtable->methods(uint32_t(index)))
        toplevel->throwTypeError(1006);
    return vtable->methods(uint32_t(index));
}

} // namespace

Atom Toplevel::callBinding(Atom obj, VTable* vtable, Binding b, int32_t argc, Atom* argv) const
{
    argv[0] = obj;
    Atom fn;
    switch (bindingKind(b)) {
    case BKIND_METHOD:
        return methodAt(this, vtable, bindingIndex(b))->coerceEnter(argc, argv);
    case BKIND_GET:
    case BKIND_GETSET:
        fn = methodAt(this, vtable, bindingIndex(b))->coerceEnter(obj);
        break;
    case BKIND_VAR:
    case BKIND_CONST:
        if (!isObjectPtr(obj))
            throwTypeError(1006);
        fn = atomToScriptObject(obj)->getSlotAtom(uint32_t(bindingIndex(b)));
        break;
    case BKIND_SET:
        throwTypeError(1006);
    default:
        return undefinedAtom;
    }
    if (!isObjectPtr(fn))
        throwTypeError(1006);
    argv[0] = obj;
    return atomToScriptObject(fn)->call(argc, argv);
}

// ---- late-bound properties

Atom Toplevel::getproperty(Atom obj, const Multiname* name, VTable* vtable) const
{
    const Binding b = getBindingStatic(this, vtable ? vtable->traits : nullptr, name);
    switch (bindingKind(b)) {
    case BKIND_NONE:
        break;
    case BKIND_METHOD:
        if (isXMLOrXMLList(obj) && name->isPlainPublicName())
            return atomToScriptObject(obj)->getMultinameProperty(name);
        return MethodClosure::create(const_cast<Toplevel*>(this), methodAt(this, vtable, bindingIndex(b)), obj)
            ->toAtom();
    case BKIND_ITRAMP:
        return undefinedAtom;
    case BKIND_GET:
    case BKIND_GETSET:
        return methodAt(this, vtable, bindingIndex(b))->coerceEnter(obj);
    case BKIND_SET:
        throwReferenceError(1077, name, vtable->traits);
    case BKIND_VAR:
    case BKIND_CONST:
        if (!isObjectPtr(obj))
            return undefinedAtom;
        return atomToScriptObject(obj)->getSlotAtom(uint32_t(bindingIndex(b)));
    }

    if (isObjectPtr(obj))
        return atomToScriptObject(obj)->getMultinameProperty(name);
    if (isNullOrUndefined(obj))
        throwNullOrUndefined(obj);
    Traits* traits = toTraits(obj);
    if (name->isPlainPublicName()) {
        ScriptObject* proto = toPrototype(obj);
        if (proto)
            return proto->getAtomPropertyFromProtoChain(name->getName()->toAtom(), proto, traits);
    }
    throwReferenceError(1069, name, traits);
}

void Toplevel::setproperty(Atom obj, const Multiname* name, Atom value, VTable* vtable) const
{
    const Binding b = getBindingStatic(this, vtable ? vtable->traits : nullptr, name);
    setpropertyWithBinding(obj, name, value, vtable, b);
}

void Toplevel::setpropertyWithBinding(Atom obj, const Multiname* name, Atom value, VTable* vtable, Binding b) const
{
    Traits* traits = vtable ? vtable->traits : nullptr;
    switch (bindingKind(b)) {
    case BKIND_NONE:
        if (isObjectPtr(obj)) {
            atomToScriptObject(obj)->setMultinameProperty(name, value);
            return;
        }
        throwReferenceError(1056, name, traits);
    case BKIND_METHOD:
        if (isXMLOrXMLList(obj) && name->isPlainPublicName()) {
            atomToScriptObject(obj)->setMultinameProperty(name, value);
            return;
        }
        throwReferenceError(1037, name, traits);
    case BKIND_VAR:
        if (!isObjectPtr(obj))
            throwReferenceError(1056, name, traits);
        atomToScriptObject(obj)->coerceAndSetSlot(uint32_t(bindingIndex(b)), value);
        return;
    case BKIND_ITRAMP:
        return;
    case BKIND_SET:
    case BKIND_GETSET: {
        Atom args[2] = { obj, value };
        methodAt(this, vtable, bindingIndex(b) + 1)->coerceEnter(1, args);
        return;
    }
    case BKIND_CONST:
    case BKIND_GET:
        throwReferenceError(1074, name, traits);
    }
}

bool Toplevel::hasMultinameProperty(Atom obj, const Multiname* name, VTable* vtable) const
{
    const Binding b = getBindingStatic(this, vtable ? vtable->traits : nullptr, name);
    if (b != BIND_NONE)
        return bindingKind(b) != BKIND_ITRAMP;
    if (!name->isPlainPublicName())
        return false;
    for (ScriptObject* o = isObjectPtr(obj) ? atomToScriptObject(obj) : toPrototype(obj); o; o = o->getDelegate()) {
        if (o->hasMultinameProperty(name))
            return true;
    }
    return false;
}

Atom Toplevel::in(Atom name, Atom obj) const
{
    if (isNullOrUndefined(obj))
        throwNullOrUndefined(obj);
    AvmCore* core = m_core;
    ScriptObject* o = isObjectPtr(obj) ? atomToScriptObject(obj) : toPrototype(obj);
    Atom key = name;
    if (!(isObjectPtr(name) && isObjectPtr(obj) && AvmCore::atomHasObjectKeys(obj))) {
        if (atomIsIntptr(name) && atomGetIntptr(name) >= 0 && uint64_t(atomGetIntptr(name)) <= UINT32_MAX)
            return boolToAtom(o && o->hasUintProperty(uint32_t(atomGetIntptr(name))));
        String* s = core->internString(string(core, name));
        key = s->toAtom();
        Traits* traits = toTraits(obj);
        TraitsBindings* tb = traits ? traits->getTraitsBindings() : nullptr;
        if (tb && tb->findBinding(s, core->findPublicNamespace()) != BIND_NONE)
            return trueAtom;
    }
    for (; o; o = o->getDelegate()) {
        if (o->hasAtomProperty(key))
            return trueAtom;
        if (!atomIsNull(key) && atomKind(key) != kStringType)
            key = core->internString(string(core, key))->toAtom();
    }
    return falseAtom;
}

Atom Toplevel::instanceof(Atom value, Atom type) const
{
    const BuiltinTraits& bt = m_core->traits;
    if (!isObjectPtr(type) ||
        !(AvmCore::istype(type, bt.class_itraits) || AvmCore::istype(type, bt.function_itraits)))
        throwTypeError(1040);
    if (value == undefinedAtom)
        throwTypeError(1010);
    if (atomIsNull(value))
        return falseAtom;
    ClassClosure* cls = atomToScriptObject(type)->toClassClosure();
    ScriptObject* proto = cls ? cls->prototypePtr() : nullptr;
    if (!proto)
        return falseAtom;
    // An object's chain starts at its delegate; a primitive's at its
    // class's prototype itself.
    for (ScriptObject* o = toPrototype(value); o; o = o->getDelegate()) {
        if (o == proto)
            return trueAtom;
    }
    return falseAtom;
}

// ---- E4X names

Namespace* Toplevel::getDefaultNamespace() const
{
    Namespace* ns = m_core->currentDxns();
    if (!ns)
        throwTypeError(1082);
    return ns;
}

void Toplevel::ToXMLName(Atom v, Multiname& out) const
{
    if (isNullOrUndefined(v))
        throwTypeError(1010);
    AvmCore* core = m_core;
    out = Multiname();
    if (AvmCore::atomIsBuiltinType(v, BUILTIN_qName_t)) {
        QNameObject* q = static_cast<QNameObject*>(atomToScriptObject(v));
        out.setAttr(q->isAttr());
        String* uri = q->getURI();
        if (uri) {
            out.setNamespace(core->newNamespace(uri->toAtom(), Namespace::NS_Public));
            out.setQName();
        }
        String* local = q->getLocalName();
        out.setName(local && !isAsterisk(local) ? core->internString(local) : nullptr);
        return;
    }
    String* s = atomKind(v) == kNamespaceType ? atomToNamespace(v)->getURI() : string(core, v);
    if (startsWithAt(s)) {
        out.setAttr();
        s = s->substring(1, s->length());
    }
    out.setName(isAsterisk(s) ? nullptr : core->internString(s));
    out.setNamespace(core->findPublicNamespace());
}

void Toplevel::CoerceE4XMultiname(const Multiname* m, Multiname& out) const
{
    AvmCore* core = m_core;
    out = Multiname();
    if (m->isQName()) {
        if (m->isNsset())
            out.setNsset(m->getNsset());
        else
            out.setNamespace(m->getNamespace());
        out.setQName();
    } else if (!m->isAnyNamespace()) {
        Namespace* dns = getDefaultNamespace();
        const uint32_t count = m->namespaceCount();
        bool found = false;
        for (uint32_t i = 0; i < count && !found; i++) {
            Namespace* ns = m->getNamespace(i);
            found = ns && ns->uriAndKind() == dns->uriAndKind();
        }
        if (found) {
            if (m->isNsset())
                out.setNsset(m->getNsset());
            else
                out.setNamespace(m->getNamespace());
        } else {
            NamespaceSet* set = NamespaceSet::create(core->gc, count + 1);
            for (uint32_t i = 0; i < count; i++)
                set->setNsAt(i, m->getNamespace(i));
            set->setNsAt(count, dns);
            out.setNsset(set);
        }
    } else {
        out.setNamespace(nullptr);
    }

    out.setAttr(m->isAttr());
    String* name = m->getName();
    if (!name || isAsterisk(name)) {
        out.setName(nullptr);
    } else if (!m->isAttr() && startsWithAt(name)) {
        out.setAttr();
        String* rest = name->substring(1, name->length());
        out.setName(isAsterisk(rest) ? nullptr : core->internString(rest));
    } else {
        out.setName(name);
    }
}

Atom Toplevel::ToAttributeName(Atom v) const
{
    if (isNullOrUndefined(v))
        throwTypeError(1010);
    AvmCore* core = m_core;
    if (AvmCore::atomIsBuiltinType(v, BUILTIN_qName_t)) {
        QNameObject* q = static_cast<QNameObject*>(atomToScriptObject(v));
        if (q->isAttr())
            return v;
    }
    String* name;
    if (isStringPtr(v))
        name = atomToString(v);
    else if (atomKind(v) == kNamespaceType)
        name = atomToNamespace(v)->getURI();
    else
        name = string(core, v);
    return QNameObject::create(const_cast<Toplevel*>(this), core->findPublicNamespace(), core->internString(name), true)
        ->toAtom();
}

// ---- ABC integers

namespace {

// end null: the caller knows the bytes are there.
int32_t readU30Within(const Toplevel* toplevel, const uint8_t*& p, const uint8_t* end)
{
    // Seven bits per byte, low group first, at most five bytes; the fifth
    // byte's bits land from bit 28 up, so anything at or above 2^30 is
    // corrupt, and so is a number that runs past the end of its block.
    uint64_t result = 0;
    for (int i = 0; i < 5; i++) {
        if (end && p >= end)
            toplevel->throwVerifyError(1107);
        const uint8_t byte = *p++;
        result |= uint64_t(i < 4 ? (byte & 0x7F) : byte) << (7 * i);
        if (!(byte & 0x80))
            break;
    }
    if (result >= (uint64_t(1) << 30))
        toplevel->throwVerifyError(1107);
    return int32_t(result);
}

} // namespace

int32_t Toplevel::readU30(const uint8_t*& p) const { return readU30Within(this, p, nullptr); }

int32_t Toplevel::readU30(const uint8_t*& p, const uint8_t* end) const
{
    if (!end)
        throwVerifyError(1107);
    return readU30Within(this, p, end);
}

} // namespace tervinx
