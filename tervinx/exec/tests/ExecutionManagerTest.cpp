// The execution manager: verification on the first call, the run modes and
// the compile policy, and the code generator's place at the end of the
// verifier's emitting chain.

#include "tervinx/exec/ExecutionManager.h"

#include "tervinx/exec/Interpreter.h"
#include "tervinx/runtime/AtomConversions.h"
#include "ProgramTest.h"

using namespace tervinx;
using namespace tervinxTest;

namespace {

class ExecutionManagerTest : public ProgramTest {
protected:
    // Program's initializer given its first-call entry by em.
    MethodEnv* prepared(AvmCore* core, Toplevel* toplevel, ExecutionManager& em, const char* program)
    {
        core->exec = &em;
        MethodEnv* env = load(core, toplevel, program);
        em.initPool(env->method->pool);
        return env;
    }

    Atom call(MethodEnv* env, const std::vector<Atom>& args)
    {
        return env->coerceEnter(int32_t(args.size()), argWords(args));
    }
};

TEST_F(ExecutionManagerTest, MethodsAreVerifiedOnTheirFirstCallAndThenInterpreted)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ExecutionManager em(core, RunMode::Interpret);
        MethodEnv* env = prepared(core, toplevel, em, "add");
        EXPECT_NE(env->method->invoker, &interpretMethod);
        const std::vector<Atom> args{intToAtom(core, 2), intToAtom(core, 3)};
        Atom result = 0;
        const Thrown t = catchScriptError(core, [&] { result = call(env, args); });
        ASSERT_FALSE(t.threw) << t.errorID;
        EXPECT_EQ(result, intToAtom(core, 5));
        EXPECT_EQ(env->method->invoker, &interpretMethod);
        EXPECT_TRUE(env->method->flags & MethodInfo::kInterpreted);
        EXPECT_EQ(call(env, args), intToAtom(core, 5));
    });
}

TEST_F(ExecutionManagerTest, AFailedVerificationIsRaisedAgainOnTheNextCall)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ExecutionManager em(core, RunMode::Interpret);
        MethodEnv* env = prepared(core, toplevel, em, "underflow");
        const std::vector<Atom> none;
        for (int i = 0; i < 2; i++) {
            const Thrown t = catchScriptError(core, [&] { call(env, none); });
            EXPECT_EQ(t.errorID, 1024);
            EXPECT_EQ(t.classIndex, abcclass_VerifyError);
            EXPECT_FALSE(env->method->flags & MethodInfo::kInterpreted);
        }
    });
}

TEST_F(ExecutionManagerTest, TheCompilePolicyInterpretsInitializersAndLargeFrames)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ExecutionManager mixed(core, RunMode::Mixed);
        ExecutionManager compile(core, RunMode::Compile);
        ExecutionManager interpret(core, RunMode::Interpret);
        EXPECT_TRUE(mixed.isCompilerEnabled());
        EXPECT_FALSE(interpret.isCompilerEnabled());
        const struct {
            const char* program;
            bool initializer;
            bool mixedCompiles;
        } cases[] = {
            {"frame_2048", false, true},
            {"frame_2050", false, false},
            {"frame_2048", true, false}, // runs once
        };
        for (const auto& c : cases) {
            MethodInfo* m = load(core, toplevel, c.program)->method;
            if (!c.initializer)
                m->flags &= ~MethodInfo::kInitializer;
            EXPECT_EQ(mixed.shouldCompile(m), c.mixedCompiles) << c.program << " " << c.initializer;
            EXPECT_TRUE(compile.shouldCompile(m));
            EXPECT_FALSE(interpret.shouldCompile(m));
        }
    });
}

TEST_F(ExecutionManagerTest, ACompilationWithoutCodeFallsBackToTheInterpreterOrFails)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ExecutionManager em(core, RunMode::Compile);
        MethodEnv* env = prepared(core, toplevel, em, "sum_loop");
        const std::vector<Atom> args{intToAtom(core, 4)};
        Atom result = 0;
        Thrown t = catchScriptError(core, [&] { result = call(env, args); });
        ASSERT_FALSE(t.threw) << t.errorID;
        EXPECT_EQ(result, intToAtom(core, 6));
        EXPECT_EQ(env->method->flags & (MethodInfo::kInterpreted | MethodInfo::kJitFailed),
                  MethodInfo::kInterpreted | MethodInfo::kJitFailed);

        // Compile-or-fail: "JIT failed", marked so that no handler catches it.
        em.compileOrFail = true;
        env = prepared(core, toplevel, em, "sum_loop");
        t = catchScriptError(core, [&] { call(env, args); });
        ASSERT_TRUE(t.threw);
        ASSERT_TRUE(isStringPtr(t.value));
        EXPECT_EQ(text(atomToString(t.value)), "JIT failed");
        EXPECT_FALSE(core->exceptionAddr->isValid());
    });
}

// A generator that counts what the verifier feeds it and answers a fixed
// entry as its code.
struct RecordingGenerator : CodeGenerator {
    void emit(FrameState*, const uint8_t*, uint8_t, uint32_t, uint32_t, Traits*) override { emitted++; }
    NativeInvoker finishedCode() override { return code; }
    static Atom answer(MethodEnv* env, int32_t, Atom*) { return intToAtom(env->core(), 42); }
    int emitted = 0;
    NativeInvoker code = answer;
};
RecordingGenerator recorder;
CodeGenerator* recordingFactory(MethodInfo*, Toplevel*) { return &recorder; }

TEST_F(ExecutionManagerTest, TheVerifierDrivesTheCodeGeneratorAndItsCodeIsInstalled)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ExecutionManager em(core, RunMode::Compile);
        em.generatorFactory = recordingFactory;
        MethodEnv* env = prepared(core, toplevel, em, "add");
        const std::vector<Atom> args{intToAtom(core, 2), intToAtom(core, 3)};
        Atom result = 0;
        const Thrown t = catchScriptError(core, [&] { result = call(env, args); });
        ASSERT_FALSE(t.threw) << t.errorID;
        EXPECT_EQ(result, intToAtom(core, 42));
        EXPECT_GT(recorder.emitted, 0);
        EXPECT_TRUE(env->method->flags & MethodInfo::kCompiled);
        EXPECT_FALSE(env->method->flags & MethodInfo::kInterpreted);
    });
}

TEST_F(ExecutionManagerTest, VerifyOnlyRunsNothing)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ExecutionManager em(core, RunMode::Interpret);
        em.verifyOnly = true;
        MethodEnv* env = prepared(core, toplevel, em, "throws");
        const std::vector<Atom> args{intToAtom(core, 1)};
        Atom result = 0;
        const Thrown t = catchScriptError(core, [&] { result = call(env, args); });
        EXPECT_FALSE(t.threw);
        EXPECT_EQ(result, undefinedAtom);
    });
}

} // namespace
