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
class Domain;
class DomainEnv;
class MethodEnv;
class MethodInfo;
class MethodSignature;
class Multiname;
class MultinameHashtable;
class Namespace;
class NamespaceSet;
class ScopeTypeChain;
class Toplevel;
class String;
class TextWriter;
class Traits;

// What one ABC block defines: its constants, namespaces and names, method
// records, class and script traits, and positions into the block for what
// is decoded on demand. The pool owns an immutable copy of the block's bytes
// (`abcStart`), so every position stays valid for the pool's life and no
// outside buffer can change under a reader. The bytecode reader
// (tervinx/abc) fills the pool and defines the members that decode it; a
// pool made in code (the builtin types declared in code) has empty sections.
class AbcPool : public VXgc::GCTraceableObject {
public:
    static AbcPool* create(AvmCore* core, bool isBuiltin, int32_t apiVersion);
    ~AbcPool() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // ---- decoding (defined by the bytecode reader's library)
    // String i (interned on first use); callers check i < constantStringCount.
    String* getString(uint32_t index);
    Namespace* getNamespace(uint32_t index) const { return cpool_ns[index]; }
    NamespaceSet* getNamespaceSet(uint32_t index) const { return cpool_ns_set[index]; }
    // Decodes the multiname entry at pos (a position inside the block).
    void parseMultiname(const uint8_t* pos, Multiname& m);
    // Multiname i; callers check 0 < i < cpool_mn_count.
    void parseMultiname(Multiname& m, uint32_t index) { parseMultiname(abcStart + cpool_mn_offsets[index], m); }
    // Index 0 gives none (any type). With a toplevel, faults raise
    // VerifyErrors (1032, 1014, 1022) or ReferenceError 1008; without one
    // they give none.
    Traits* resolveTypeName(uint32_t index, Toplevel* toplevel, bool allowVoid = false);
    // The same lookup without reports: *found false when the name does not
    // resolve (or, with *ambiguous set, resolves to several types).
    Traits* findTypeName(uint32_t index, bool* found, bool* ambiguous = nullptr);
    // The signature of method m of this pool, made from its method info.
    // With a toplevel a type that does not resolve raises its VerifyError;
    // without one the answer is null.
    MethodSignature* resolveSignature(MethodInfo* m, Toplevel* toplevel);
    // Whether m is the public name "*", which stands for the any type.
    bool isAnyTypeName(const Multiname& m) const;
    // The instance traits of Vector.<param> (param null: any) when base is
    // the generic Vector's, else none. Element types other than the
    // builtin number types get their traits made once per domain.
    Traits* resolveParameterizedType(Toplevel* toplevel, Traits* base, Traits* param);
    // index must be non-zero and name a plain qualified name (1032, 1033).
    void resolveQName(uint32_t index, Multiname& m, Toplevel* toplevel);
    // The default value (index, kind) for a slot or parameter of type t.
    Atom getLegalDefaultValue(Toplevel* toplevel, uint32_t index, uint8_t kind, Traits* t);
    // Whether the metadata index list at pos names metadata `name`.
    bool hasMetadataName(const uint8_t* pos, String* name);
    // The name a method gets from its ABC record or its declaring trait.
    String* getMethodName(uint32_t methodIndex);
    // Stores a counted reference into a pool-held slot.
    static void setCounted(void* slot, const void* value);

    AvmCore* const core;
    // An embedded library block (it may use natives); a verify-only run
    // also marks a block that declares natives, so that it can be checked.
    bool isBuiltin;
    const int32_t apiVersion; // a row of the API version table

    // ---- filled by the reader; entry 0 of every constant section is unused
    Domain* domain;
    uint8_t* abcStart; // the pool's own copy of the block (collected, no pointers)
    uint32_t abcLength;
    uint32_t version;  // major << 16 | minor
    uint32_t verbose;  // the core's verbose flags when the block was read
    uint32_t constantIntCount;
    uint32_t constantUIntCount;
    uint32_t constantDoubleCount;
    uint32_t constantStringCount; // at least 1
    uint32_t constantNsCount;
    uint32_t constantNsSetCount;
    uint32_t cpool_mn_count;
    uint32_t metadataCount;
    uint32_t methodCount;
    uint32_t classCount;
    uint32_t scriptCount;
    int32_t* cpool_int;
    uint32_t* cpool_uint;
    double** cpool_double;          // each a collected 8-byte box
    Namespace** cpool_ns;           // counted entries
    NamespaceSet** cpool_ns_set;
    uint32_t* cpool_mn_offsets;     // from abcStart
    uint32_t* metadata_infos;       // from abcStart
    // Per string: 0 not made yet, else the counted interned string.
    String** m_strings;
    uint32_t* m_stringOffsets;      // the length prefix of each string
    Atom* m_boxedConstants;         // int then uint constants boxed on demand
    MethodInfo** methods;
    Traits** cinits;                // class traits by class index
    Traits** scripts;               // script traits by script index
    int32_t* m_methodNames;         // string index, or minus the trait's multiname
    // The classes this block defines by name, private ones included (the
    // domain knows only the others).
    MultinameHashtable* namedTraits;

private:
    AbcPool(AvmCore* core, bool isBuiltin, int32_t apiVersion);
    // Whether a default value suits a declared type of that builtin code.
    static bool isLegalDefault(Atom value, int builtinTypeCode);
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

// A method's typed entry: the receiver and the arguments unboxed into an
// argument block (one pointer-size word each, a Number 8 bytes in place,
// atoms past the declared parameters); the result unboxed by the declared
// return type, returned as a double (called through the double form) when
// that type is Number.
typedef uintptr_t (*TypedEntry)(MethodEnv* env, int32_t argc, uintptr_t* block);
typedef double (*TypedDoubleEntry)(MethodEnv* env, int32_t argc, uintptr_t* block);

// A method's declared types, resolved: the return type and each parameter's
// type, parameter 0 being the receiver. Null traits stand for the any type.
class MethodSignature : public VXgc::GCTraceableObject {
public:
    static MethodSignature* create(VXgc::GC* gc, int32_t paramCount, int32_t optionalCount, uint32_t abcFlags);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    Traits* returnTraits() const { return m_returnTraits; }
    Traits* paramTraits(int32_t i) const { return m_args[i]; }
    int32_t param_count() const { return m_paramCount; }
    int32_t optional_count() const { return m_optionalCount; }
    bool argcOk(int32_t argc) const;
    // needs arguments, needs rest or ignores rest
    bool allowExtraArgs() const { return (m_abcFlags & 0x15) != 0; }
    void setReturnTraits(Traits* t);
    void setParamTraits(int32_t i, Traits* t);

private:
    MethodSignature(int32_t paramCount, int32_t optionalCount, uint32_t abcFlags);
    int32_t m_paramCount;
    int32_t m_optionalCount;
    uint32_t m_abcFlags;
    Traits* m_returnTraits;
    Traits* m_args[1]; // param_count + 1
};

class MethodInfo : public VXgc::GCTraceableObject {
public:
    // ABC method flags.
    enum : uint32_t {
        NEED_ARGUMENTS = 0x01,
        NEED_ACTIVATION = 0x02,
        NEED_REST = 0x04,
        HAS_OPTIONAL = 0x08,
        IGNORE_REST = 0x10,
        NATIVE = 0x20,
        SETS_DXNS = 0x40,
        HAS_PARAM_NAMES = 0x80,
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
        kInitializer = 0x400, // a class or script initializer
        kBound = 0x800,       // bound to its traits (by the reader)
        kInterpreted = 0x1000, // verified and run by the interpreter
        kCompiled = 0x2000,    // verified and run as compiled code
        kJitFailed = 0x4000,   // compilation produced nothing; interpreted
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
    // The typed entry (a native's thunk, compiled code), or null.
    TypedEntry typedEntry;
    uint32_t abcFlags;
    uint32_t flags;
    // Read from a block: its method info and its body (max_stack) in the
    // pool's bytes; null for methods made in code or without a body.
    const uint8_t* info_pos;
    const uint8_t* body_pos;
    Traits* activationTraits;
    MethodSignature* signature; // null: declared types unknown (any)
    // The scope types a function closure sees, recorded when the code that
    // makes it is verified; methods of traits use their traits' chain.
    const ScopeTypeChain* declaringScope;

    void setSignature(MethodSignature* s);
    void setActivationTraits(Traits* t);
    void setDeclaringScope(const ScopeTypeChain* chain);

private:
    MethodInfo(AbcPool* pool, int32_t id, String* name, NativeInvoker native, uint32_t abcFlags);
};

// Security and application context of running code; the player's code
// context says which content it is.
class CodeContext : public VXgc::GCTraceableObject {
public:
    virtual BugCompatibility* bugCompatibility() const = 0;
};

// A block's run-time environment: its pool, the code context it runs in,
// and one method environment per method of the pool (empty until made).
// With a debugger attached when it is made, it counts each method's calls.
class AbcEnv : public VXgc::GCTraceableObject {
public:
    static AbcEnv* create(AbcPool* pool, CodeContext* codeContext);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    uint32_t methodCount() const { return m_methodCount; }
    // Entry i (null when not made yet); i must be below methodCount().
    MethodEnv* getMethod(uint32_t i) const { return m_methods[i]; }
    void setMethod(uint32_t i, MethodEnv* env);
    // Adds one to method i's call count when counting.
    void countInvocation(uint32_t i)
    {
        if (invocationCounts && i < m_methodCount)
            invocationCounts[i]++;
    }

    AbcPool* const pool;
    CodeContext* const codeContext;
    uint64_t* invocationCounts; // collected, or null without a debugger
    // The run-time side of the domain the block was loaded into (made by the
    // execution layer), where names that no scope holds are looked up.
    DomainEnv* domainEnv;
    AvmCore* const core;

private:
    AbcEnv(AbcPool* pool, CodeContext* codeContext, AvmCore* core, uint32_t methodCount);
    const uint32_t m_methodCount;
    MethodEnv* m_methods[1];
};

} // namespace tervinx
