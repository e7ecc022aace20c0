#include "tervinx/exec/ExecutionManager.h"

#include "tervinx/exec/Interpreter.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/VTable.h"

namespace tervinx {

namespace {

// The first-call entry: verify, install, then make the call through the
// entry just installed.
Atom verifyThenInvoke(MethodEnv* env, int32_t argc, Atom* args)
{
    env->core()->exec->prepareMethod(env->method, env->toplevel());
    return env->method->invoker(env, argc, args);
}

Atom returnUndefined(MethodEnv*, int32_t, Atom*) { return undefinedAtom; }

// The end of the emitting chain while no compiler is linked in.
class NullCodeGenerator : public CodeGenerator {
public:
    NativeInvoker finishedCode() override { return nullptr; }
};

} // namespace

ExecutionManager::ExecutionManager(AvmCore* core_, RunMode mode_)
    : core(core_)
    , mode(mode_)
{
}

void ExecutionManager::initPool(AbcPool* pool)
{
    for (uint32_t i = 0; i < pool->methodCount; i++)
        initMethod(pool->methods[i]);
}

void ExecutionManager::initMethod(MethodInfo* m)
{
    if (m && !m->isNative() && m->body_pos)
        m->invoker = verifyThenInvoke;
}

bool ExecutionManager::shouldCompile(const MethodInfo* m) const
{
    if (mode == RunMode::Compile)
        return true;
    if (mode == RunMode::Interpret || !m->body_pos)
        return false;
    // Frame sizes are counted rounded up to an even number of atoms.
    const uint64_t frame = (readMethodBody(m).frameSize() + 1) & ~uint64_t(1);
    if (frame > kMaxCompiledFrame)
        return false;
    // Initializers run once: interpreting them costs less than compiling.
    return (m->flags & MethodInfo::kInitializer) == 0;
}

void ExecutionManager::prepareMethod(MethodInfo* m, Toplevel* toplevel)
{
    if (m->isNative())
        return;
    if (shouldCompile(m))
        prepareCompiled(m, toplevel);
    else
        prepareInterpreted(m, toplevel);
    if (verifyOnly)
        m->invoker = returnUndefined;
}

void ExecutionManager::prepareInterpreted(MethodInfo* m, Toplevel* toplevel)
{
    Verifier(m, toplevel, Verifier::outerScopeOf(m)).verifyMethod(nullptr);
    installInterpreted(m);
}

void ExecutionManager::installInterpreted(MethodInfo* m)
{
    m->flags = (m->flags & ~MethodInfo::kCompiled) | MethodInfo::kInterpreted;
    m->invoker = interpretMethod;
}

void ExecutionManager::prepareCompiled(MethodInfo* m, Toplevel* toplevel)
{
    NullCodeGenerator none;
    CodeGenerator* generator = generatorFactory ? generatorFactory(m, toplevel) : nullptr;
    if (!generator)
        generator = &none;
    // The verifier drives the generator in the same pass.
    Verifier(m, toplevel, Verifier::outerScopeOf(m)).verifyMethod(generator);
    if (NativeInvoker code = generator->finishedCode()) {
        m->flags = (m->flags & ~MethodInfo::kInterpreted) | MethodInfo::kCompiled;
        m->invoker = code;
        return;
    }
    if (compileOrFail) {
        // No script handler catches it.
        Exception* e = Exception::create(core, core->newStringLatin1("JIT failed")->toAtom());
        e->flags |= Exception::EXIT_EXCEPTION;
        core->throwException(e);
    }
    installInterpreted(m);
    m->flags |= MethodInfo::kJitFailed;
}

} // namespace tervinx
