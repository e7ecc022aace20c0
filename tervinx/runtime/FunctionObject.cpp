#include "tervinx/runtime/FunctionObject.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

namespace tervinx {

FunctionObject::FunctionObject(VTable* vtable_, ScriptObject* delegate_, MethodEnv* call_)
    : ScriptObject(vtable_, delegate_)
    , m_call(nullptr)
{
    VXgc::writeBarrier(&m_call, call_);
}

FunctionObject::~FunctionObject() { m_call = nullptr; }

FunctionObject* FunctionObject::create(Toplevel* toplevel, MethodEnv* call)
{
    ClassClosure* cls = toplevel->requireBuiltinClass(abcclass_Function);
    VTable* ivtable = cls->ivtable();
    if (!ivtable)
        toplevel->throwVerifyError(1107);
    return new (toplevel->gc(), ivtable->traits->getExtraSize()) FunctionObject(ivtable, cls->prototypePtr(), call);
}

bool FunctionObject::gcTrace(VXgc::GC* gc, size_t cursor)
{
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0)
        gc->markExactPointer(m_call);
    return more;
}

Atom FunctionObject::call(int32_t argc, Atom* argv)
{
    if (isNullOrUndefined(argv[0])) {
        const ScopeChain* scope = m_call->_scope;
        if (scope && scope->getSize() > 0)
            argv[0] = scope->getScope(0);
    }
    return m_call->coerceEnter(argc, argv);
}

Atom FunctionObject::construct(int32_t argc, Atom* argv)
{
    Toplevel* t = toplevel();
    AvmCore* c = core();
    ClassClosure* objectClass = t->requireBuiltinClass(abcclass_Object);
    const Atom proto = ScriptObject::getAtomProperty(c->internStringLatin1("prototype")->toAtom());
    ScriptObject* delegate_ = isObjectPtr(proto) ? atomToScriptObject(proto) : objectClass->prototypePtr();
    ScriptObject* obj = new (t->gc(), t->object_ivtable->traits->getExtraSize()) ScriptObject(t->object_ivtable, delegate_);
    argv[0] = obj->toAtom();
    const Atom result = m_call->coerceEnter(argc, argv);
    return isObjectPtr(result) ? result : obj->toAtom();
}

} // namespace tervinx
