#pragma once

// Method records, the per-block pool and the block's environment, in the
// least form the runtime core needs before the bytecode reader exists: a
// method has a display name, the flags the core reads, an optional handler
// table and a native entry; a pool says whether it is the builtin library
// and which API version it was read for.

#include "tervinx/runtime/Atom.h"
#include "tervinx/base/BugCompatibility.h"
#include "vxgc/GCObject.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {
class GC;
}

namespace tervinx {

class AvmCore;
class MethodEnv;
class String;
class TextWriter;
class Traits;

// What one ABC block defines. The reader will fill the rest.
class AbcPool : public VXgc::GCTraceableObject {
public:
    static AbcPool* create(AvmCore* core, bool isBuiltin, int32_t apiVersion);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    AvmCore* const core;
    const bool isBuiltin;
    const int32_t apiVersion; // a row of the API version table

private:
    AbcPool(AvmCore* core, bool isBuiltin, int32_t apiVersion);
};

// A method's exception handlers in table order.
struct ExceptionHandler {
    Traits* traits;      // catch type; null catches everything
    Traits* scopeTraits; // the catch scope's traits
    intptr_t target;
    intptr_t from;
    intptr_t to;
};

class ExceptionHandlerTable : public VXgc::GCTraceableObject {
public:
    static ExceptionHandlerTable* create(VXgc::GC* gc, int32_t count);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    int32_t exception_count;
    ExceptionHandler exceptions[1];

private:
    explicit ExceptionHandlerTable(int32_t count);
};

// The native form of every invocation: receiver in args[0], the arguments
// after it; argc does not count the receiver.
typedef Atom (*NativeInvoker)(MethodEnv* env, int32_t argc, Atom* args);

class MethodInfo : public VXgc::GCTraceableObject {
public:
    // ABC method flags.
    enum : uint32_t {
        NEED_ARGUMENTS = 0x01,
        NEED_ACTIVATION = 0x02,
        NEED_REST = 0x04,
        HAS_OPTIONAL = 0x08,
        SETS_DXNS = 0x40,
    };
    // Marks of the record.
    enum : uint32_t {
        kNative = 0x1,
        kNeedsDxns = 0x2,
        kNonInterruptible = 0x4,
        kHasExceptions = 0x8,
        kSkipForDebugger = 0x20, // the pre-search of a throw passes over it
        kGetter = 0x40,
        kSetter = 0x80,
        kFinal = 0x100,
        kOverride = 0x200,
    };

    // A method of pool with number id; a native entry makes it native.
    static MethodInfo* create(AbcPool* pool, int32_t id, String* name, NativeInvoker native = nullptr,
                              uint32_t abcFlags = 0);
    ~MethodInfo() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;
    bool isNative() const { return (flags & kNative) != 0; }
    bool isFinal() const { return (flags & kFinal) != 0; }
    void setFinal() { flags |= kFinal; }

    // The display name ("MethodInfo-" and the number when it has none).
    String* getMethodName() const;
    void print(TextWriter& w) const;

    AbcPool* const pool;
    const int32_t method_id;
    String* name; // counted
    Traits* declaringTraits;
    ExceptionHandlerTable* exceptions;
    NativeInvoker invoker;
    uint32_t abcFlags;
    uint32_t flags;

private:
    MethodInfo(AbcPool* pool, int32_t id, String* name, NativeInvoker native, uint32_t abcFlags);
};

// Security and application context of running code; the player's code
// context says which content it is.
class CodeContext : public VXgc::GCTraceableObject {
public:
    virtual BugCompatibility* bugCompatibility() const = 0;
};

// A block's environment: its pool and the code context it runs in.
class AbcEnv : public VXgc::GCTraceableObject {
public:
    static AbcEnv* create(AbcPool* pool, CodeContext* codeContext);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    AbcPool* const pool;
    CodeContext* const codeContext;

private:
    AbcEnv(AbcPool* pool, CodeContext* codeContext);
};

} // namespace tervinx
