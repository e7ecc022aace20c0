#include "tervinx/runtime/ScriptObject.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/CoreStrings.h"
#include "tervinx/runtime/HeapHashtable.h"
#include "tervinx/runtime/InlineHashtable.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Toplevel.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <cstdio>
#include <cstring>

namespace tervinx {

namespace {

// Indices from 2^28 on are kept as interned decimal strings: the int atom
// of the 32-bit build cannot hold them, and both builds must key alike.
constexpr uint32_t kMaxIntKey = 1u << 28;

// Whether the object keeps dynamic properties. Dynamic traits always give
// a table offset; should one not, the object is treated as sealed rather
// than writing a table over its own header.
bool hasDynamicTable(const ScriptObject* o)
{
    const Traits* t = o->traits();
    return t->isDynamic() && t->needsHashtable();
}

// The value stored under key in one table, or 0 when the key is absent.
// Keys carrying the DontEnum mark count as present (find masks the mark).
Atom lookupOwn(InlineHashtable* table, Atom key)
{
    const uint32_t pos = table->find(key);
    if (pos >= table->wordCount())
        return 0;
    return table->atoms()[pos + 1];
}

// The table of o when its traits give it one, else null.
InlineHashtable* tableOf(const ScriptObject* o)
{
    return o->traits()->needsHashtable() ? o->getTable() : nullptr;
}

// Walks o and its delegates; 0 when no table along the chain has the key.
Atom lookupChain(const ScriptObject* o, Atom key)
{
    for (; o; o = o->getDelegate()) {
        if (InlineHashtable* t = tableOf(o)) {
            const Atom v = lookupOwn(t, key);
            if (v != 0)
                return v;
        }
    }
    return 0;
}

} // namespace

// ---- allocation and lifetime

void* ScriptObject::operator new(size_t size, VXgc::GC* gc, size_t extra) noexcept
{
    return gc->allocExtra(size, extra, kAllocFlags);
}

ScriptObject::ScriptObject(VTable* vt, ScriptObject* d)
    : vtable(vt)
    , delegate(nullptr)
{
    VXgc::writeBarrierRC(&delegate, d);
}

ScriptObject::ScriptObject(VTable* vt, ScriptObject* d, int32_t capacity)
    : vtable(vt)
    , delegate(nullptr)
{
    VXgc::writeBarrierRC(&delegate, d);
    Traits* t = traits();
    if (capacity != 0 && t->isDynamic() && t->needsHashtable() && !(t->flags & Traits::kTableByReference)) {
        char* at = reinterpret_cast<char*>(this) + t->getHashtableOffset();
        InlineHashtable* table = reinterpret_cast<InlineHashtable*>(at);
        table->setDontEnumSupport();
        table->initialize(gc(), capacity < 0 ? 2 : capacity);
    }
}

ScriptObject::~ScriptObject()
{
    // The traits release the counted slots and the dynamic table. While the
    // sweep finalizes garbage (or the whole heap goes away) the vtable and
    // its traits may be garbage already destroyed: then the slots and the
    // table are left to the sweep, which frees their referents that died
    // with us, and survivors only keep a count that is too high, which
    // delays their reap but not their collection. The count word is cleared
    // by the counted base's destructor, which runs next and first takes the
    // object out of the zero-count table when it is listed there.
    VXgc::GC* g = gc();
    const bool layoutAlive = vtable && !g->destroying() && (!g->collecting() || g->isMarked(vtable));
    if (layoutAlive && vtable->traits)
        vtable->traits->destroyInstanceSlots(this);
    releaseCountedInDestructor(g, reinterpret_cast<uintptr_t*>(&delegate));
}

bool ScriptObject::gcTrace(VXgc::GC* gc, size_t cursor)
{
    // Only fixed members here: subclasses with arrays slice them by cursor.
    if (cursor != 0)
        return false;
    gc->markExactPointer(vtable);
    gc->markExactPointer(delegate);
    // A zeroed block that was never constructed has no vtable yet.
    if (!vtable || !vtable->traits)
        return false;
    Traits* t = vtable->traits;
    t->traceSlots(gc, this);
    if (t->needsHashtable()) {
        char* p = reinterpret_cast<char*>(this) + t->getHashtableOffset();
        if (t->flags & Traits::kTableByReference)
            gc->markExactPointer(*reinterpret_cast<ScriptHashtable**>(p));
        else
            reinterpret_cast<InlineHashtable*>(p)->gcTrace(gc);
    }
    return false;
}

AvmCore* ScriptObject::core() const { return traits()->core; }

VXgc::GC* ScriptObject::gc() const { return VXgc::GC::GetGC(this); }

void ScriptObject::setDelegate(ScriptObject* d) { VXgc::writeBarrierRC(&delegate, d); }

bool ScriptObject::isScriptGlobal() const { return traits()->posType == TRAITSTYPE_SCRIPT; }

// ---- the dynamic table

InlineHashtable* ScriptObject::getTable() const
{
    Traits* t = traits();
    if (!t->needsHashtable())
        return nullptr;
    char* p = reinterpret_cast<char*>(const_cast<ScriptObject*>(this)) + t->getHashtableOffset();
    if (t->flags & Traits::kTableByReference) {
        ScriptHashtable** slot = reinterpret_cast<ScriptHashtable**>(p);
        if (!*slot)
            VXgc::writeBarrier(slot, ScriptHashtable::create(gc(), 2));
        return (*slot)->table();
    }
    InlineHashtable* table = reinterpret_cast<InlineHashtable*>(p);
    if (!table->block()) {
        table->setDontEnumSupport();
        table->initialize(gc(), 2);
    }
    return table;
}

Atom ScriptObject::canonicalKey(Atom name) const
{
    if (atomIsIntptr(name)) {
        const intptr_t v = atomGetIntptr(name);
        if (v >= 0 && uintptr_t(v) < kMaxIntKey)
            return name;
    }
    AvmCore* c = core();
    String* s;
    if (isStringPtr(name)) {
        s = atomToString(name);
    } else if (isObjectPtr(name)) {
        s = string(c, name);
    } else {
        s = c->internAtom(name);
    }
    if (const Atom i = s->getIntAtom())
        return i;
    if (!s->isInterned())
        s = c->internString(s);
    return s->toAtom();
}

namespace {

// The name of a canonical key as a string (for error texts and names).
String* keyName(AvmCore* core, Atom key)
{
    return isStringPtr(key) ? atomToString(key) : core->internAtom(key);
}

} // namespace

// ---- slots

namespace {

template <class T> T readAt(const ScriptObject* o, uint32_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(o) + offset, sizeof(T));
    return v;
}

template <class T> void writeAt(ScriptObject* o, uint32_t offset, T v)
{
    std::memcpy(reinterpret_cast<char*>(o) + offset, &v, sizeof(T));
}

} // namespace

Atom ScriptObject::getSlotAtom(uint32_t i) const
{
    const TraitsBindings::SlotInfo& si = traits()->getTraitsBindings()->slot(i);
    const uint32_t off = si.offset();
    switch (si.kind()) {
    case SST_atom:
        return readAt<Atom>(this, off);
    case SST_string:
        return readAt<uintptr_t>(this, off) | kStringType;
    case SST_namespace:
        return readAt<uintptr_t>(this, off) | kNamespaceType;
    case SST_scriptobject:
        return readAt<uintptr_t>(this, off) | kObjectType;
    case SST_int32:
        return intToAtom(core(), readAt<int32_t>(this, off));
    case SST_uint32:
        return uintToAtom(core(), readAt<uint32_t>(this, off));
    case SST_bool32:
        return readAt<int32_t>(this, off) ? trueAtom : falseAtom;
    case SST_double:
        return doubleToAtom(core(), readAt<double>(this, off));
    }
    return undefinedAtom;
}

ScriptObject* ScriptObject::getSlotObject(uint32_t i) const
{
    const TraitsBindings::SlotInfo& si = traits()->getTraitsBindings()->slot(i);
    if (si.kind() == SST_scriptobject)
        return readAt<ScriptObject*>(this, si.offset());
    if (si.kind() == SST_atom) {
        const Atom a = readAt<Atom>(this, si.offset());
        return isObjectPtr(a) ? atomToScriptObject(a) : nullptr;
    }
    return nullptr;
}

void ScriptObject::coerceAndSetSlot(uint32_t i, Atom value)
{
    const TraitsBindings::SlotInfo& si = traits()->getTraitsBindings()->slot(i);
    const uint32_t off = si.offset();
    void* slot = reinterpret_cast<char*>(this) + off;
    VXgc::GC* g = gc();
    switch (si.kind()) {
    case SST_atom:
        if (value == undefinedAtom && si.type)
            value = nullObjectAtom;
        atomWriteBarrier(g, this, static_cast<Atom*>(slot), value);
        return;
    case SST_int32:
    case SST_uint32:
        writeAt<int32_t>(this, off, integer(value));
        return;
    case SST_bool32:
        writeAt<int32_t>(this, off, boolean(value) ? 1 : 0);
        return;
    case SST_double:
        writeAt<double>(this, off, number(value));
        return;
    case SST_string: {
        String* s = isNullOrUndefined(value) ? nullptr : string(core(), value);
        VXgc::privateWriteBarrierRC(g, this, slot, s);
        return;
    }
    case SST_namespace:
        if (isNullOrUndefined(value)) {
            VXgc::privateWriteBarrierRC(g, this, slot, nullptr);
            return;
        }
        if (isNamespacePtr(value)) {
            VXgc::privateWriteBarrierRC(g, this, slot, atomToNamespace(value));
            return;
        }
        break;
    case SST_scriptobject:
        if (isNullOrUndefined(value)) {
            VXgc::privateWriteBarrierRC(g, this, slot, nullptr);
            return;
        }
        if (isObjectPtr(value) && (!si.type || atomToScriptObject(value)->traits()->subtypeof(si.type))) {
            VXgc::privateWriteBarrierRC(g, this, slot, atomToScriptObject(value));
            return;
        }
        break;
    }
    AvmCore* c = core();
    toplevel()->throwTypeErrorWithArgs(1034, c->formatAtom(value), c->toErrorString(si.type));
}

// ---- property access by atom

Atom ScriptObject::getAtomProperty(Atom name) const
{
    const Atom key = canonicalKey(name);
    if (hasDynamicTable(this)) {
        const Atom v = lookupChain(this, key);
        return v != 0 ? v : undefinedAtom;
    }
    return getAtomPropertyFromProtoChain(key, delegate, traits());
}

Atom ScriptObject::getAtomPropertyFromProtoChain(Atom name, const ScriptObject* start, Traits* t) const
{
    const Atom key = canonicalKey(name);
    const Atom v = lookupChain(start, key);
    if (v != 0)
        return v;
    AvmCore* c = core();
    Multiname m(c->findPublicNamespace(), keyName(c, key));
    toplevel()->throwReferenceError(1069, &m, t);
}

void ScriptObject::setAtomProperty(Atom name, Atom value)
{
    if (!hasDynamicTable(this))
        throwWriteSealedError(name);
    getTable()->put(canonicalKey(name), value, toplevel());
}

bool ScriptObject::deleteAtomProperty(Atom name)
{
    if (!hasDynamicTable(this))
        return false;
    getTable()->remove(canonicalKey(name));
    return true;
}

bool ScriptObject::hasAtomProperty(Atom name) const
{
    return hasDynamicTable(this) && getTable()->contains(canonicalKey(name));
}

bool ScriptObject::getAtomPropertyIsEnumerable(Atom name) const
{
    return hasDynamicTable(this) && getTable()->isEnumerable(canonicalKey(name));
}

void ScriptObject::setAtomPropertyIsEnumerable(Atom name, bool enumerable)
{
    if (!hasDynamicTable(this))
        throwWriteSealedError(name);
    getTable()->setEnumerable(canonicalKey(name), enumerable);
}

// ---- property access by multiname

Atom ScriptObject::getMultinameProperty(const Multiname* m) const
{
    if (m->isPlainPublicName())
        return getAtomProperty(m->getName()->toAtom());
    toplevel()->throwReferenceError(m->isNsset() ? 1081 : 1069, m, traits());
}

void ScriptObject::setMultinameProperty(const Multiname* m, Atom value)
{
    if (hasDynamicTable(this) && m->isPlainPublicName()) {
        setAtomProperty(m->getName()->toAtom(), value);
        return;
    }
    throwWriteSealedError(*m);
}

bool ScriptObject::deleteMultinameProperty(const Multiname* m)
{
    return hasDynamicTable(this) && m->isPlainPublicName() && deleteAtomProperty(m->getName()->toAtom());
}

bool ScriptObject::hasMultinameProperty(const Multiname* m) const
{
    return hasDynamicTable(this) && m->isPlainPublicName() && hasAtomProperty(m->getName()->toAtom());
}

// ---- property access by index

Atom ScriptObject::getUintProperty(uint32_t i) const
{
    AvmCore* c = core();
    if (i >= kMaxIntKey) {
        // A name that was never interned cannot be the key of anything.
        String* s = nullptr;
        if (!c->findInternedUint(i, &s))
            return undefinedAtom;
        return getAtomProperty(s->toAtom());
    }
    if (hasDynamicTable(this)) {
        const Atom v = lookupChain(this, intptrToAtomUnchecked(intptr_t(i)));
        return v != 0 ? v : undefinedAtom;
    }
    return getUintPropertyFromChain(i);
}

Atom ScriptObject::getUintPropertyFromChain(uint32_t i) const
{
    // Sealed: a decimal nobody has interned yet reads as undefined, one
    // that exists goes the prototype walk and may throw.
    String* s = nullptr;
    if (!core()->findInternedUint(i, &s))
        return undefinedAtom;
    return getAtomPropertyFromProtoChain(s->toAtom(), delegate, traits());
}

void ScriptObject::setUintProperty(uint32_t i, Atom value)
{
    if (i >= kMaxIntKey) {
        setAtomProperty(core()->internUint(i)->toAtom(), value);
        return;
    }
    const Atom key = intptrToAtomUnchecked(intptr_t(i));
    if (!hasDynamicTable(this))
        throwWriteSealedError(key);
    getTable()->put(key, value, toplevel());
}

bool ScriptObject::delUintProperty(uint32_t i)
{
    if (i >= kMaxIntKey)
        return deleteAtomProperty(core()->internUint(i)->toAtom());
    if (!hasDynamicTable(this))
        return false;
    getTable()->remove(intptrToAtomUnchecked(intptr_t(i)));
    return true;
}

bool ScriptObject::hasUintProperty(uint32_t i) const
{
    if (i >= kMaxIntKey)
        return hasAtomProperty(core()->internUint(i)->toAtom());
    return hasDynamicTable(this) && getTable()->contains(intptrToAtomUnchecked(intptr_t(i)));
}

// ---- errors

void ScriptObject::throwWriteSealedError(Atom name) const
{
    AvmCore* c = core();
    Multiname m(c->findPublicNamespace(), keyName(c, canonicalKey(name)));
    throwWriteSealedError(m);
}

void ScriptObject::throwWriteSealedError(const Multiname& m) const
{
    toplevel()->throwReferenceError(1056, &m, traits());
}

void ScriptObject::throwCantInstantiateError() const
{
    toplevel()->throwArgumentError(2012, core()->toErrorString(traits()));
}

// ---- conversions

namespace {

// Calls the public method `name` on obj with no arguments, as the running
// code would: a declared method through its binding, else whatever the
// object (and its prototypes) answer for the name.
Atom callPublicMethod(ScriptObject* obj, CoreString name)
{
    AvmCore* core = obj->core();
    Toplevel* toplevel = obj->toplevel();
    Multiname m(core->findPublicNamespace(), core->constant(name));
    Atom args[1] = { obj->toAtom() };
    const Binding b = toplevel->getBinding(obj->traits(), &m);
    if (b == BIND_NONE)
        return obj->callProperty(&m, 0, args);
    return toplevel->callBinding(obj->toAtom(), obj->vtable, b, 0, args);
}

Atom toPrimitiveIn(ScriptObject* obj, CoreString first, CoreString second)
{
    Atom r = callPublicMethod(obj, first);
    if (!isObjectPtr(r))
        return r;
    r = callPublicMethod(obj, second);
    if (!isObjectPtr(r))
        return r;
    obj->toplevel()->throwTypeErrorWithArg(1050, obj->core()->toErrorString(obj->traits()));
}

} // namespace

Atom ScriptObject::defaultValue() { return toPrimitiveIn(this, kstr_valueOf, kstr_toString); }

String* ScriptObject::toString() { return string(core(), toPrimitiveIn(this, kstr_toString, kstr_valueOf)); }

// ---- calls

Atom ScriptObject::callProperty(const Multiname* m, int32_t argc, Atom* argv)
{
    const Atom f = getMultinameProperty(m);
    if (isObjectPtr(f)) {
        argv[0] = toAtom();
        return atomToScriptObject(f)->call(argc, argv);
    }
    toplevel()->throwTypeErrorWithArg(1006, core()->toErrorString(m));
}

Atom ScriptObject::call(int32_t argc, Atom* argv)
{
    (void)argc;
    (void)argv;
    AvmCore* c = core();
    Multiname m(c->findPublicNamespace(), c->constant(kstr_value));
    toplevel()->throwTypeErrorWithArg(1006, c->toErrorString(&m));
}

Atom ScriptObject::construct(int32_t argc, Atom* argv)
{
    (void)argc;
    (void)argv;
    toplevel()->throwTypeError(1007);
}

Atom ScriptObject::applyTypeArgs(int32_t argc, Atom* argv)
{
    (void)argc;
    (void)argv;
    toplevel()->throwTypeError(1127);
}

Atom ScriptObject::getDescendants(const Multiname* m) const
{
    (void)m;
    toplevel()->throwTypeErrorWithArg(1016, core()->toErrorString(traits()));
}

// ---- enumeration

Atom ScriptObject::nextName(int32_t index)
{
    if (!hasDynamicTable(this) || index <= 0)
        return nullStringAtom;
    return getTable()->keyAt(index);
}

Atom ScriptObject::nextValue(int32_t index)
{
    if (!hasDynamicTable(this))
        return undefinedAtom;
    if (index <= 0)
        return nullObjectAtom;
    InlineHashtable* table = getTable();
    // keyAt answers the null string past the last entry; no live key is
    // ever that word.
    if (table->keyAt(index) == nullStringAtom)
        return nullObjectAtom;
    return table->valueAt(index);
}

int32_t ScriptObject::nextNameIndex(int32_t index)
{
    if (!hasDynamicTable(this) || index < 0)
        return 0;
    return getTable()->next(index);
}

// ---- sizes, text and length

uint64_t ScriptObject::bytesUsed() const
{
    Traits* t = traits();
    uint64_t bytes = t->getTotalSize();
    if (!t->isDynamic() || !t->needsHashtable())
        return bytes;
    // Reads the table as it is: measuring must not create it.
    const char* p = reinterpret_cast<const char*>(this) + t->getHashtableOffset();
    if (t->flags & Traits::kTableByReference) {
        if (ScriptHashtable* h = *reinterpret_cast<ScriptHashtable* const*>(p))
            bytes += h->bytesUsed();
    } else {
        bytes += reinterpret_cast<const InlineHashtable*>(p)->bytesUsed();
    }
    return bytes;
}

String* ScriptObject::describeInstanceOf(AvmCore* core, const Traits* t)
{
    String* name = t && t->name ? t->name : core->constant(kstr_null);
    String* s = String::concatStrings(core->newConstantStringLatin1("[object "), name);
    return String::concatStrings(s, core->charStringOrNull(']'));
}

String* ScriptObject::implToString() const { return describeInstanceOf(core(), traits()); }

void ScriptObject::debugPrint(TextWriter& w) const
{
    Traits* t = traits();
    if (t && t->name)
        t->print(w);
    else
        w.writeChars("{}");
    char text[2 + 2 * sizeof(Atom) + 1];
    std::snprintf(text, sizeof(text), "@%llx", static_cast<unsigned long long>(toAtom()));
    w.writeChars(text);
}

uint32_t ScriptObject::getLength()
{
    AvmCore* c = core();
    Multiname m(c->findPublicNamespace(), c->constant(kstr_length));
    return uint32_t(integer(toplevel()->getproperty(toAtom(), &m, vtable)));
}

void ScriptObject::setLength(uint32_t newLength)
{
    AvmCore* c = core();
    Multiname m(c->findPublicNamespace(), c->constant(kstr_length));
    toplevel()->setproperty(toAtom(), &m, uintToAtom(c, newLength), vtable);
}

} // namespace tervinx
