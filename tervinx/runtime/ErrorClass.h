#pragma once

// The Error classes: the hub through which native code raises a script
// error by class and id, and the Error object, which keeps the stack trace
// of its construction while a debugger is attached.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/ClassClosure.h"

#include <cstdint>

namespace tervinx {

class ErrorClass : public ClassClosure {
public:
    explicit ErrorClass(VTable* cvtable);
    // Builds the error (message "Error #" + id, formatted with a1-a3) and
    // throws it. Does not return.
    [[noreturn]] void throwError(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    Atom construct(int32_t argc, Atom* argv) override;
    // The native Error$/getErrorMessage: the core's message for id (so an
    // embedding's own table applies).
    String* getErrorMessage(int32_t id);

    static ScriptObject* createErrorInstance(ClassClosure* cls);
};

class ErrorObject : public ScriptObject {
public:
    ErrorObject(VTable* vtable, ScriptObject* delegate);
    ~ErrorObject() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // The native of Error/getStackTrace: null without a debugger.
    String* getStackTrace();
    StackTrace* getStackTraceObject() const { return stackTrace; }
    // The "errorID" and "message" members (0 and null when the traits have
    // no such slot).
    int32_t errorID();
    String* message();

    StackTrace* stackTrace;
};

} // namespace tervinx
