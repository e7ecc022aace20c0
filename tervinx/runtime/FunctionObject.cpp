#include "tervinx/runtime/FunctionObject.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/InlineHashtable.h"
#include "tervinx/runtime/MethodInfo.h"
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

Atom FunctionObject::coerceReceiver(Atom receiver) const
{
    if (isNullOrUndefined(receiver)) {
        const ScopeChain* scope = m_call->_scope;
        if (scope && scope->getSize() > 0)
            return scope->getScope(0);
    }
    return receiver;
}

Atom FunctionObject::call(int32_t argc, Atom* argv)
{
    argv[0] = coerceReceiver(argv[0]);
    return m_call->coerceEnter(argc, argv);
}

Atom FunctionObject::get_prototype()
{
    const Atom name = core()->internStringLatin1("prototype")->toAtom();
    InlineHashtable* table = getTable();
    if (table && table->contains(name))
        return table->get(name);
    Toplevel* t = toplevel();
    ClassClosure* objectClass = t->requireBuiltinClass(abcclass_Object);
    const Atom proto = objectClass->newScriptObjectInstance()->toAtom();
    ScriptObject::setAtomProperty(name, proto);
    return proto;
}

void FunctionObject::set_prototype(Atom value)
{
    ScriptObject::setAtomProperty(core()->internStringLatin1("prototype")->toAtom(), value);
}

int32_t FunctionObject::get_length() const
{
    MethodInfo* m = m_call->method;
    if (!m->signature && m->pool)
        m->pool->resolveSignature(m, toplevel());
    return m->signature ? m->signature->param_count() : 0;
}

Atom FunctionObject::construct(int32_t argc, Atom* argv)
{
    Toplevel* t = toplevel();
    ClassClosure* objectClass = t->requireBuiltinClass(abcclass_Object);
    const Atom proto = get_prototype();
    ScriptObject* delegate_ = isObjectPtr(proto) ? atomToScriptObject(proto) : objectClass->prototypePtr();
    ScriptObject* obj =
        new (t->gc(), t->object_ivtable->traits->getExtraSize()) ScriptObject(t->object_ivtable, delegate_);
    argv[0] = obj->toAtom();
    const Atom result = m_call->coerceEnter(argc, argv);
    const bool isNull = result == nullObjectAtom || result == nullStringAtom || result == nullNsAtom;
    return isObjectPtr(result) || isNull ? result : obj->toAtom();
}

String* FunctionObject::implToString() const
{
    AvmCore* c = core();
    String* text = c->newStringLatin1("[object Function-");
    text = String::concatStrings(text, c->intToString(m_call->method->method_id));
    return String::concatStrings(text, c->newStringLatin1("]"));
}

} // namespace tervinx
