#pragma once

// STAND-IN for the VM's own headers, so that the generated binding of the
// builtin library compiles and runs in a test before the VM's runtime core
// exists. It declares the few VM types and services the generated code uses
// and pulls in the generated stand-in declarations of the native classes.
// The VM's real BuiltinNativeTypes.h replaces this file.

#include "NativeBinding.h"

#include <cstddef>
#include <cstdint>

namespace tervinx {

class ScriptObject;
class ClassClosure;

using InstanceCreator = ScriptObject* (*)(ClassClosure* cls);

class GC
{
public:
    void TraceLocation(void* location) { (void)location; ++traced; }
    void TraceAtom(Atom* location) { (void)location; ++traced; }
    int traced = 0;
};

class VTable
{
public:
    InstanceCreator createInstance = nullptr;
};

class MethodEnv
{
};

} // namespace tervinx

#include "BuiltinNativeDecls.h"

namespace tervinx {

// Records of what the stand-in services were asked, for the tests.
struct StandinLog {
    int guarded = 0;
    int refused = 0;
};
StandinLog& standinLog();

template <class C>
ClassClosure* createClassObject(VTable* cvtable, InstanceCreator creator)
{
    cvtable->createInstance = creator;
    return new C(cvtable);
}

template <class I>
ScriptObject* createNativeInstance(ClassClosure* cls)
{
    (void)cls;
    return new I(nullptr, nullptr);
}

ScriptObject* createPlainInstance(ClassClosure* cls);
ScriptObject* createGuardedInstance(ClassClosure* cls);
ScriptObject* createRefusedInstance(ClassClosure* cls);

} // namespace tervinx
