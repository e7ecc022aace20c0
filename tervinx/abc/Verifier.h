#pragma once

// The verifier: an abstract interpretation of one method body that checks
// every instruction against the static types, depths and registers of the
// frame before the method first runs, and hands each verified instruction
// to a code writer. Two passes: a typecheck pass that merges the frame
// states reaching each block until none changes, then an emitting pass
// that walks the blocks once in code order from their converged states.
// Any violation raises a VerifyError by its id through the toplevel.
//
// Frame states live in collected memory: a VerifyError unwinds by longjmp,
// past every destructor, and must leave nothing behind.

#include "tervinx/abc/Opcodes.h"
#include "tervinx/runtime/Traits.h"

#include <cstdint>

namespace tervinx {

class AbcPool;
class AvmCore;
class ExceptionHandlerTable;
class MethodInfo;
class MethodSignature;
class Multiname;
class ScopeTypeChain;
class String;
class Toplevel;

// The static facts about one frame slot.
struct AbstractValue {
    Traits* traits; // null: any
    uint8_t notNull;
    uint8_t isWith;
    uint8_t kinds; // bit n: storage kind n may be present
    uint8_t spare;
};

// The state of the whole frame at one code position.
struct FrameState {
    AbstractValue* values; // locals, then the scope stack, then the operand stack
    FrameState* next;      // worklist link
    const uint8_t* pc;
    int32_t scopeDepth;
    int32_t stackDepth;
    int32_t withBase; // scope depth of the lowest with scope, -1 for none
    bool targetOfBackwardsBranch;
    bool targetOfException;
    bool queued;
};

// What the verifier tells the code it feeds. The base writes nothing (the
// interpreter's writer); a code generator overrides what it needs.
class CodeWriter {
public:
    virtual ~CodeWriter() = default;
    virtual void beginMethod(FrameState*, const uint8_t* /*codeStart*/) {}
    virtual void beginBlock(FrameState*) {}
    virtual void beforeInstruction(FrameState*, const uint8_t* /*pc*/) {}
    virtual void afterInstruction(FrameState*, const uint8_t* /*pc*/, uint8_t /*opcode*/) {}
    virtual void endMethod(FrameState*) {}
    virtual void emit(FrameState*, const uint8_t* /*pc*/, uint8_t /*opcode*/, uint32_t /*a*/, uint32_t /*b*/,
                      Traits* /*result*/) {}
    virtual void emitCoerce(FrameState*, int32_t /*slot*/, Traits* /*type*/) {}
    virtual void emitNullCheck(FrameState*, int32_t /*slot*/) {}
};

class Verifier {
public:
    // outer: the scope types the method runs in (null: none recorded).
    Verifier(MethodInfo* method, Toplevel* toplevel, const ScopeTypeChain* outer);

    // Checks the whole body and feeds writer (a do-nothing writer when
    // null); raises a VerifyError on the first violation.
    void verifyMethod(CodeWriter* writer = nullptr);

    // The scope chain a method runs in: its own recorded one, or its
    // declaring traits'.
    static const ScopeTypeChain* declaringScopeOf(MethodInfo* m);
    // The same, giving a script's traits their chain first (scripts run in
    // no outer scope; their initializer pushes the global object).
    static const ScopeTypeChain* outerScopeOf(MethodInfo* m);

    // Verifies every method of pool with a body: script initializers first,
    // then every method whose scope has been recorded, until no more can
    // be; *current names the method being verified. Answers the count.
    static uint32_t verifyAll(AbcPool* pool, Toplevel* toplevel, MethodInfo** current = nullptr);

    // The type two merged values have: the nearest common base class (null
    // for any); the null type joins to the other type unless that one is
    // not a plain reference type (Boolean, int, Number, Object, uint, void).
    static Traits* join(Traits* a, Traits* b);

    // Budget of frame-state memory per method (block states x frame size).
    static constexpr uint64_t kStateBudget = uint64_t(64) << 20;

private:
    // ---- passes
    void readBodyHeader();
    void readHandlerTable();
    void buildEntryFrame();
    const uint8_t* verifyRun(const uint8_t* start);
    void verifyInstruction(const uint8_t* pc, const abc::Instruction& in, const uint8_t* next);
    void reachTarget(const uint8_t* from, const uint8_t* target, bool exceptionEdge);
    bool mergeInto(FrameState* target);
    const uint8_t* enterBlock(FrameState* block);
    void addExceptionEdges(const uint8_t* pc, bool startOfRunAfterBackwardBranch);

    // ---- blocks
    FrameState* newState();
    void copyState(FrameState* to, const FrameState* from) const;
    FrameState* blockAt(const uint8_t* pc) const;
    int32_t blockIndexBefore(const uint8_t* pc) const; // last block starting before pc, -1 none
    void insertBlock(FrameState* state);
    bool isBlockStart(const uint8_t* pc) const { return blockAt(pc) != nullptr; }

    // ---- frame access
    AbstractValue& value(int32_t i) { return state->values[i]; }
    AbstractValue& stackValue(int32_t fromTop) { return state->values[stackBase + state->stackDepth - 1 - fromTop]; }
    int32_t stackSlot(int32_t fromTop) const { return stackBase + state->stackDepth - 1 - fromTop; }
    void setValue(int32_t i, Traits* t, bool notNull);
    void push(Traits* t, bool notNull = false);
    void pop(int32_t n = 1) { state->stackDepth -= n; }
    void replace(int32_t n, Traits* t, bool notNull = false);
    void requireStack(int64_t pops, int64_t pushes);
    void coerceSlot(int32_t slot, Traits* t);
    void nullCheckSlot(int32_t slot);
    void checkRegister(uint32_t r);
    void checkCpoolIndex(uint32_t i, uint32_t count);

    // ---- names and types
    void readMultiname(uint32_t index, Multiname& m);
    int32_t runtimeParts(const Multiname& m) const;
    void checkRuntimeOperands(const Multiname& m, int32_t below);
    void checkNotAttribute(const Multiname& m);
    // Reads the name of a call or construction by name with argc arguments;
    // answers the count of its run-time parts.
    int32_t readCalledName(uint32_t index, int32_t argc, Multiname& m);
    Traits* resolveTypeOperand(uint32_t index);
    Traits* superBase();
    Traits* globalScopeType(bool* notNull);
    int32_t outerSize() const;
    Traits* slotTypeAt(Traits* owner, uint32_t slotId);
    void checkSlotOwner(Traits* owner);
    void coerceCallArguments(MethodInfo* callee, uint32_t argc);
    Traits* returnTypeOf(MethodInfo* m) const;
    Binding bindingOf(Traits* t, const Multiname& m) const;
    const uintptr_t* scopeTypes() const;
    void recordScope(Traits* ctraits);
    void recordClosureScope(MethodInfo* f);

    static uint8_t storageKindOf(Traits* t);
    bool isNumeric(Traits* t) const;

    // ---- the verbose trace
    void traceState(const char* prefix, const uint8_t* at = nullptr);
    void traceValue(const AbstractValue& v);
    void traceInstruction(const uint8_t* pc, const abc::Instruction& in);

    [[noreturn]] void fail(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void failInts(int32_t id, int64_t a1, int64_t a2 = -1);
    String* typeName(Traits* t) const;

    MethodInfo* const method;
    MethodSignature* const sig;
    AbcPool* const pool;
    Toplevel* const toplevel;
    AvmCore* const core;
    const ScopeTypeChain* const outer;
    CodeWriter* writer = nullptr;

    const uint8_t* codeStart = nullptr;
    const uint8_t* codeEnd = nullptr;
    uint32_t codeLength = 0;
    int32_t maxStack = 0;
    int32_t localCount = 0;
    int32_t maxScope = 0;
    int32_t frameSize = 0;
    int32_t scopeBase = 0;
    int32_t stackBase = 0;
    const uint8_t* tryFrom = nullptr;
    const uint8_t* tryTo = nullptr;
    ExceptionHandlerTable* handlers = nullptr;

    FrameState* state = nullptr;
    FrameState** blocks = nullptr; // collected array, ascending positions
    int32_t blockCount = 0;
    int32_t blockCapacity = 0;
    FrameState* worklist = nullptr;
    uint64_t stateBytes = 0;
    bool emitPass = false;
    bool exceptionEdges = false;
    bool verbose = false;
};

} // namespace tervinx
