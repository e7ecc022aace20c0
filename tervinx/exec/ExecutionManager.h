#pragma once

// The execution manager: verifies each method the first time it is called,
// then runs it through the interpreter or hands it to a code generator, and
// installs the method's invoker accordingly. One per core (AvmCore::exec).

#include "tervinx/abc/Verifier.h"
#include "tervinx/runtime/MethodInfo.h"

#include <cstdint>

namespace tervinx {

class AbcPool;
class AvmCore;
class Toplevel;

enum class RunMode : int32_t {
    Mixed = 0,     // the compile policy decides per method
    Compile = 1,   // every method is compiled
    Interpret = 2, // every method is interpreted
};

// A code generator fed by the verifier's emitting pass. finishedCode is its
// result: an entry with the invoker's calling convention, or null when it
// produced nothing (the method is then interpreted).
class CodeGenerator : public CodeWriter {
public:
    virtual NativeInvoker finishedCode() = 0;
};

// Makes the generator for one method (collected or static memory: a
// VerifyError unwinds past its owner without running destructors).
using CodeGeneratorFactory = CodeGenerator* (*)(MethodInfo* m, Toplevel* toplevel);

class ExecutionManager {
public:
    ExecutionManager(AvmCore* core, RunMode mode);

    // Gives every method of pool with a body its first-call entry (natives
    // keep theirs).
    void initPool(AbcPool* pool);
    void initMethod(MethodInfo* m);

    // Verifies m and installs its entry. A verification failure propagates
    // and leaves the first-call entry, so the next call verifies again.
    void prepareMethod(MethodInfo* m, Toplevel* toplevel);

    bool isCompilerEnabled() const { return mode != RunMode::Interpret; }
    bool shouldCompile(const MethodInfo* m) const;

    // Frames of more atoms than this are never compiled in mixed mode.
    static constexpr uint64_t kMaxCompiledFrame = 2048;

    AvmCore* const core;
    const RunMode mode;
    // No factory: the emitting chain ends in a generator that yields no code.
    CodeGeneratorFactory generatorFactory = nullptr;
    // A compilation that yields nothing raises the uncatchable "JIT failed".
    bool compileOrFail = false;
    // Methods are verified but never run (they return undefined).
    bool verifyOnly = false;

private:
    void prepareInterpreted(MethodInfo* m, Toplevel* toplevel);
    void prepareCompiled(MethodInfo* m, Toplevel* toplevel);
    void installInterpreted(MethodInfo* m);
};

} // namespace tervinx
