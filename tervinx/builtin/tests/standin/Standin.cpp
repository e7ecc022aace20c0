// STAND-IN definitions of the VM services declared in BuiltinNativeTypes.h.
#include "BuiltinNativeTypes.h"

namespace tervinx {

StandinLog& standinLog()
{
    static StandinLog log;
    return log;
}

ScriptObject::ScriptObject(VTable* vtable, ScriptObject* prototype)
{
    (void)vtable;
    (void)prototype;
}

ScriptObject::~ScriptObject() = default;

bool ScriptObject::gcTrace(GC* gc, size_t cursor)
{
    (void)gc;
    (void)cursor;
    return false;
}

ClassClosure::ClassClosure(VTable* cvtable) : ScriptObject(cvtable, nullptr)
{
}

ScriptObject* createPlainInstance(ClassClosure* cls)
{
    (void)cls;
    return new ScriptObject(nullptr, nullptr);
}

ScriptObject* createGuardedInstance(ClassClosure* cls)
{
    (void)cls;
    ++standinLog().guarded;
    return nullptr;
}

ScriptObject* createRefusedInstance(ClassClosure* cls)
{
    (void)cls;
    ++standinLog().refused;
    return nullptr;
}

} // namespace tervinx
