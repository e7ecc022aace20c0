#include "tervinx/runtime/ErrorClass.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/WriteBarrier.h"

#include <cstring>
#include <string>

namespace tervinx {

namespace {

// The slot of a public member of an Error's traits, found by name: the
// builtin library decides where "message" and "errorID" live.
bool findErrorSlot(AvmCore* core, Traits* t, const char* name, uint32_t* index)
{
    if (!t)
        return false;
    const TraitsBindings* tb = t->getTraitsBindings();
    if (!tb)
        return false;
    String* key = core->internStringLatin1(name, int32_t(std::strlen(name)));
    Binding b = tb->findBinding(key, core->publicNamespace);
    if (!isSlotBinding(b))
        b = tb->findBinding(key);
    if (!isSlotBinding(b)) {
        // A read-only member (the library's errorID) is a getter over its
        // private slot of the same name with a leading underscore.
        const std::string hidden = std::string("_") + name;
        b = tb->findBinding(core->internStringLatin1(hidden.c_str(), int32_t(hidden.size())));
    }
    if (!isSlotBinding(b))
        return false;
    *index = uint32_t(bindingIndex(b));
    return *index < tb->slotCount;
}

// The instance's slots start where the traits say the native part ends; a
// smaller native part would put them on top of the trace pointer.
ErrorObject* createErrorObject(VTable* ivtable, ScriptObject* delegate)
{
    Traits* t = ivtable->traits;
    if (t->nativeSize < sizeof(ErrorObject))
        VXgc::GCHeap::abortInconsistent("Error traits too small for ErrorObject");
    return new (VXgc::GC::GetGC(ivtable), t->getExtraSize()) ErrorObject(ivtable, delegate);
}

} // namespace

// ---- the class objects

ErrorClass::ErrorClass(VTable* cvtable)
    : ClassClosure(cvtable, createErrorInstance)
{
    // Error's own prototype is an Error. The other error classes get the
    // default prototype from whoever makes them, chained to their base
    // class's.
    if (prototypePtr())
        return;
    AvmCore* c = core();
    VTable* iv = ivtable();
    if (!iv || !iv->traits || iv->traits != c->traits.error_itraits)
        return;
    ClassClosure* objectClass = toplevel() ? toplevel()->objectClass() : nullptr;
    ScriptObject* base = objectClass ? objectClass->prototypePtr() : nullptr;
    setPrototypePtr(createErrorObject(iv, base));
}

ScriptObject* ErrorClass::createErrorInstance(ClassClosure* cls)
{
    return createErrorObject(cls->ivtable(), cls->prototypePtr());
}

Atom ErrorClass::construct(int32_t argc, Atom* argv)
{
    AvmCore* c = core();
    ScriptObject* obj = createErrorInstance(this);
    Traits* t = obj->traits();
    const Atom message = argc >= 1 ? argv[1] : c->constant(kstr_empty)->toAtom();
    const Atom id = argc >= 2 ? argv[2] : intToAtom(c, 0);
    uint32_t slot;
    if (findErrorSlot(c, t, "message", &slot))
        obj->coerceAndSetSlot(slot, message);
    if (findErrorSlot(c, t, "errorID", &slot))
        obj->coerceAndSetSlot(slot, id);
    return obj->toAtom();
}

String* ErrorClass::getErrorMessage(int32_t id) { return core()->getErrorMessage(id); }

void ErrorClass::throwError(int32_t id, String* a1, String* a2, String* a3)
{
    core()->throwErrorV(this, id, a1, a2, a3);
}

// ---- the Error objects

ErrorObject::ErrorObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate)
    , stackTrace(nullptr)
{
    AvmCore* c = core();
    // A trace costs a walk and an allocation per error: only a debugger
    // shows it.
    if (c->debugger())
        VXgc::writeBarrier(&stackTrace, c->newStackTrace());
}

ErrorObject::~ErrorObject() { stackTrace = nullptr; }

bool ErrorObject::gcTrace(VXgc::GC* gc, size_t cursor)
{
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0)
        gc->markExactPointer(stackTrace);
    return more;
}

String* ErrorObject::getStackTrace()
{
    AvmCore* c = core();
    if (!c->debugger())
        return nullptr;
    String* s = string(c, toAtom());
    s = String::concatStrings(s, c->charStringOrNull('\n'));
    if (stackTrace)
        s = String::concatStrings(s, stackTrace->format(c));
    return s;
}

int32_t ErrorObject::errorID()
{
    uint32_t slot;
    if (!findErrorSlot(core(), traits(), "errorID", &slot))
        return 0;
    return integer(getSlotAtom(slot));
}

String* ErrorObject::message()
{
    uint32_t slot;
    if (!findErrorSlot(core(), traits(), "message", &slot))
        return nullptr;
    const Atom a = getSlotAtom(slot);
    return isStringPtr(a) ? atomToString(a) : string(core(), a);
}

} // namespace tervinx
