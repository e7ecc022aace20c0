#pragma once

// A function value made by a function expression or a nested function: a
// method with the scope chain it was made in. Called with a null or
// undefined receiver it runs on the global object of that chain; new f()
// makes a plain object whose delegate is f's "prototype" property when that
// is an object (else Object's prototype), runs f on it, and gives f's
// result instead when that is an object or a null.

#include "tervinx/runtime/ScriptObject.h"

namespace tervinx {

class FunctionObject : public ScriptObject {
public:
    FunctionObject(VTable* vtable, ScriptObject* delegate, MethodEnv* call);
    ~FunctionObject() override;

    // A function of toplevel's Function class running call.
    static FunctionObject* create(Toplevel* toplevel, MethodEnv* call);

    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;
    String* implToString() const override;
    MethodEnv* getCallMethodEnv() override { return m_call; }

    // The receiver a call runs on: null or undefined give the global object
    // of the function's scope.
    Atom coerceReceiver(Atom receiver) const;
    // The object new f() makes delegate to: the "prototype" property, made
    // on first use as a plain object.
    Atom get_prototype();
    void set_prototype(Atom value);
    // The declared parameter count.
    int32_t get_length() const;

    MethodEnv* m_call; // traced
};

} // namespace tervinx
