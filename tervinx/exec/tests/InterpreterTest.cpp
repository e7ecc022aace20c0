// The interpreter against small programs written with tools/vs3's block
// writer: each block's script initializer is the program, read, verified and
// then run with the test's arguments.

#include "tervinx/exec/Interpreter.h"

#include "tervinx/abc/Domain.h"
#include "tervinx/abc/Verifier.h"
#include "tervinx/exec/DomainEnv.h"
#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/ScriptObject.h"
#include "vxgc/WriteBarrier.h"
#include "ProgramTest.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tervinx;
using namespace tervinxTest;

namespace {

class InterpreterTest : public ProgramTest {
protected:
    // Reads and verifies program, then runs its initializer with args.
    Atom run(AvmCore* core, Toplevel* toplevel, const char* program, const std::vector<Atom>& args)
    {
        MethodEnv* env = load(core, toplevel, program);
        Verifier::verifyAll(env->method->pool, toplevel);
        return interpretMethod(env, int32_t(args.size()), argWords(args));
    }

    // The program's result as a number (NaN when it threw).
    double runNumber(AvmCore* core, Toplevel* toplevel, const char* program, std::vector<double> args)
    {
        std::vector<Atom> atoms;
        for (double d : args)
            atoms.push_back(doubleToAtom(core, d));
        double result = std::nan("");
        const Thrown t = catchScriptError(core, [&] { result = number(run(core, toplevel, program, atoms)); });
        EXPECT_FALSE(t.threw) << program << ": error " << t.errorID;
        return result;
    }
};

constexpr double kIntMin = -2147483648.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// An expected zero of either sign.
constexpr double kAnyZero = 1e-300;

// Same value, telling -0 from 0 and NaN equal to NaN.
::testing::AssertionResult sameNumber(double expected, double actual)
{
    const bool same = std::isnan(expected) ? std::isnan(actual)
        : expected == kAnyZero             ? actual == 0
                                           : expected == actual && std::signbit(expected) == std::signbit(actual);
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

TEST_F(InterpreterTest, ProgramsComputeTheirResults)
{
    struct Case {
        const char* program;
        std::vector<double> args;
        double expected;
    };
    const Case cases[] = {
        {"sum_loop", {100}, 4950},
        {"sum_loop", {0}, 0},
        // A frame too large for the machine stack (undefined: NaN).
        {"frame_2050", {}, kNaN},
        {"add", {0.5, 0.25}, 0.75},
        {"add", {2147483647, 1}, 2147483648.0},
        // An optional parameter not given takes its default.
        {"optional", {5}, 12},
        {"optional", {5, 1}, 6},
        // The machine's remainder traps on INT_MIN % -1 (an integer atom in
        // the 64-bit build, a double in the 32-bit one: zero either way).
        {"modulo", {kIntMin, -1}, kAnyZero},
        {"modulo", {7, 3}, 1},
        {"modulo", {-7, 3}, -1},
        {"modulo", {7, -3}, 1},
        // Two integers give an integer remainder: 0, not -0.
        {"modulo", {-4, 2}, 0},
        {"modulo", {-4.5, 0.5}, -0.0},
        {"modulo", {5, 0}, kNaN},
        {"modulo", {5.5, 2}, 1.5},
        // The *_i instructions wrap modulo 2^32.
        {"add_i", {2147483647, 1}, kIntMin},
        {"subtract_i", {kIntMin, 1}, 2147483647},
        {"multiply_i", {65536, 65536}, 0},
        {"multiply_i", {-2147483647, 3}, -2147483645},
        {"negate_i", {kIntMin}, kIntMin},
        {"increment_i", {2147483647}, kIntMin},
        // A switch index outside the cases takes the default.
        {"switch", {0}, 10},
        {"switch", {2}, 12},
        {"switch", {3}, 99},
        {"switch", {-1}, 99},
        {"switch", {kIntMin}, 99},
        {"switch", {1.9}, 11},
        {"switch", {kNaN}, 10},
        // Exception handlers: the thrown value is the handler's only stack
        // entry, and a named catch keeps it in its catch scope.
        {"catch_any", {5}, 105},
        {"catch_named", {7}, 107},
        // Dynamic properties of a new object.
        {"object", {41}, 42},
        {"object_in", {1}, 1},
        // Sign extension of the low bits.
        {"sxi1", {3}, -1},
        {"sxi1", {2}, 0},
        {"sxi8", {255}, -1},
        {"sxi8", {128}, -128},
        {"sxi8", {127}, 127},
        {"sxi16", {65535}, -1},
        {"sxi16", {0x18000}, -32768},
    };
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        for (const Case& c : cases) {
            std::string args;
            for (double a : c.args)
                args += std::to_string(a) + " ";
            EXPECT_TRUE(sameNumber(c.expected, runNumber(core, toplevel, c.program, c.args)))
                << c.program << " " << args;
        }
    });
}

TEST_F(InterpreterTest, AddConcatenatesWhenEitherSideIsAString)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        Atom result = 0;
        const Thrown t = catchScriptError(core, [&] { result = run(core, toplevel, "concat", {intToAtom(core, 42)}); });
        ASSERT_FALSE(t.threw) << t.errorID;
        ASSERT_TRUE(isStringPtr(result));
        EXPECT_EQ(text(atomToString(result)), "n=42");
    });
}

TEST_F(InterpreterTest, ThrowAndMissingInstructionsRaiseScriptErrors)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        // Argument lists outlive the throws (which skip destructors).
        const std::vector<Atom> five{intToAtom(core, 5)}, one{intToAtom(core, 1)}, none;
        Thrown t = catchScriptError(core, [&] { run(core, toplevel, "throws", five); });
        EXPECT_TRUE(t.threw);
        EXPECT_EQ(t.value, intToAtom(core, 5));

        // An instruction the interpreter does not run yet: Error 1001, never
        // a wrong result.
        t = catchScriptError(core, [&] { run(core, toplevel, "not_yet", none); });
        EXPECT_EQ(t.errorID, 1001);

        // A throw outside every handler's range passes on.
        t = catchScriptError(core, [&] { run(core, toplevel, "catch_outside", five); });
        EXPECT_TRUE(t.threw);
        EXPECT_EQ(t.value, intToAtom(core, 5));

        // A wrong argument count: ArgumentError 1063.
        t = catchScriptError(core, [&] { run(core, toplevel, "add", one); });
        EXPECT_EQ(t.errorID, 1063);
    });
}

TEST_F(InterpreterTest, PendingInterruptsAreTakenAtBackwardBranchesOnly)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        // The test core's interrupt handler returns; the reason is taken.
        core->interruptReason = 1;
        runNumber(core, toplevel, "add", {1, 2});
        EXPECT_EQ(core->interruptReason, 1);
        EXPECT_TRUE(sameNumber(3, runNumber(core, toplevel, "sum_loop", {3})));
        EXPECT_EQ(core->interruptReason, 0);
    });
}

TEST_F(InterpreterTest, NamesAreLookedUpOnTheScopeStack)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ScriptObject* o = toplevel->objectClass()->newScriptObjectInstance();
        o->setAtomProperty(core->internStringLatin1("a")->toAtom(), intToAtom(core, 9));
        const std::vector<Atom> args{o->toAtom()};
        Atom result = 0;
        Thrown t = catchScriptError(core, [&] { result = run(core, toplevel, "scope_lookup", args); });
        ASSERT_FALSE(t.threw) << t.errorID;
        EXPECT_EQ(result, intToAtom(core, 9));
        t = catchScriptError(core, [&] { run(core, toplevel, "scope_missing", args); });
        EXPECT_EQ(t.errorID, 1065);
        EXPECT_EQ(t.classIndex, abcclass_ReferenceError);
    });
}

TEST_F(InterpreterTest, CallsAndConstructionReachWhatTheReceiverBinds)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ScriptObject* o = toplevel->objectClass()->newScriptObjectInstance();
        const std::vector<Atom> args{o->toAtom()};
        Atom result = 0;
        Thrown t = catchScriptError(core, [&] { result = run(core, toplevel, "call_method", args); });
        ASSERT_FALSE(t.threw) << t.errorID;
        ASSERT_TRUE(isStringPtr(result));
        EXPECT_EQ(text(atomToString(result)), "[object Object]");
        // Construction: a class object makes an instance; a number cannot.
        const std::vector<Atom> objectClass{toplevel->objectClass()->toAtom()}, number{intToAtom(core, 1)};
        t = catchScriptError(core, [&] { result = run(core, toplevel, "construct", objectClass); });
        ASSERT_FALSE(t.threw) << t.errorID;
        EXPECT_EQ(text(atomToString(result)), "object");
        t = catchScriptError(core, [&] { run(core, toplevel, "construct", number); });
        EXPECT_EQ(t.errorID, 1007);

        // Late type tests against a class object; a non-class is TypeError 1041.
        const Atom objectType = toplevel->objectClass()->toAtom();
        const std::vector<Atom> isObject{o->toAtom(), objectType}, numberIsObject{intToAtom(core, 1), objectType},
            isNumber{o->toAtom(), intToAtom(core, 1)}, noClass{o->toAtom(), o->toAtom()};
        EXPECT_EQ(run(core, toplevel, "istypelate", isObject), trueAtom);
        EXPECT_EQ(run(core, toplevel, "astypelate", isObject), o->toAtom());
        EXPECT_EQ(run(core, toplevel, "istypelate", numberIsObject), trueAtom);
        t = catchScriptError(core, [&] { run(core, toplevel, "istypelate", isNumber); });
        EXPECT_EQ(t.errorID, 1009);
        t = catchScriptError(core, [&] { run(core, toplevel, "astypelate", noClass); });
        EXPECT_EQ(t.errorID, 1041);

        // A property that holds no function.
        t = catchScriptError(core, [&] { run(core, toplevel, "call_missing", args); });
        EXPECT_EQ(t.errorID, 1006);
    });
}

TEST_F(InterpreterTest, EnumerationVisitsEveryDynamicProperty)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ScriptObject* o = toplevel->objectClass()->newScriptObjectInstance();
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; i++)
            o->setAtomProperty(core->internStringLatin1(names[i])->toAtom(), intToAtom(core, 1 << i));
        const std::vector<Atom> args{o->toAtom()};
        Atom result = 0;
        const Thrown t = catchScriptError(core, [&] { result = run(core, toplevel, "for_each", args); });
        ASSERT_FALSE(t.threw) << t.errorID;
        EXPECT_EQ(result, intToAtom(core, 7));
    });
}

TEST_F(InterpreterTest, TimeoutsAtALoopAreCaughtByItsHandlerUnlessUncatchable)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        TestCore* testCore = static_cast<TestCore*>(core);
        testCore->onInterrupt = [](Toplevel* t, int32_t) { t->throwError(1502); };
        const std::vector<Atom> none;
        Atom result = 0;
        core->interruptReason = 1;
        Thrown t = catchScriptError(core, [&] { result = run(core, toplevel, "loop_catch", none); });
        ASSERT_FALSE(t.threw) << t.errorID;
        EXPECT_EQ(static_cast<ErrorObject*>(atomToScriptObject(result))->errorID(), 1502);

        testCore->onInterrupt = [](Toplevel* t, int32_t) {
            Exception* e = Exception::create(t->core(), t->core()->newStringLatin1("timeout")->toAtom());
            e->flags |= Exception::EXIT_EXCEPTION;
            t->core()->throwException(e);
        };
        core->interruptReason = 1;
        t = catchScriptError(core, [&] { run(core, toplevel, "loop_catch", none); });
        EXPECT_TRUE(t.threw);
        testCore->onInterrupt = nullptr;
    });
}

TEST_F(InterpreterTest, EntryPastTheStackLimitRaisesTheStackOverflow)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        static_cast<TestCore*>(core)->onStackOverflow = [](Toplevel* t) { t->throwError(1023); };
        MethodEnv* env = load(core, toplevel, "not_yet");
        Verifier::verifyAll(env->method->pool, toplevel);
        core->setStackLimit(UINTPTR_MAX);
        const std::vector<Atom> none;
        const Thrown t = catchScriptError(core, [&] { interpretMethod(env, 0, argWords(none)); });
        core->setStackLimit(0);
        EXPECT_EQ(t.errorID, 1023);
    });
}

TEST(InterpreterArithmetic, SwitchIndexIsRangeCheckedBeforeConversion)
{
    // Values whose conversion to an integer type would be undefined or wrap
    // into the case range.
    const struct {
        double index;
        uint32_t expected;
    } cases[] = {
        {0, 0}, {2, 2}, {3, 3}, {-1, 3}, {4294967296.0, 3}, {4294967297.0, 3},
        {1e300, 3}, {-1e300, 3}, {kNaN, 3}, {std::numeric_limits<double>::infinity(), 3}, {1.5, 1}, {-0.5, 0},
        {2.999, 2}, {-1, 3},
    };
    for (const auto& c : cases) {
        // A double atom without a core: the box is on the stack, aligned.
        alignas(8) double box = c.index;
        const Atom a = reinterpret_cast<Atom>(&box) | kDoubleType;
        EXPECT_EQ(arith::switchCase(a, 3), c.expected) << c.index;
    }
}

} // namespace

namespace {

// Domain memory: a window of 16 bytes (under the usual 1024: byte arrays
// shrink) that stores and loads reach through the program's domain.
class DomainMemoryTest : public ProgramTest {
protected:
    uint8_t window[16] = {};
};

TEST_F(DomainMemoryTest, AccessesInsideTheWindowWorkAndOthersRaiseRangeError)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        const struct {
            const char* program;
            double address;
            double value;
            double loaded; // NaN: RangeError 1506
        } cases[] = {
            { "memory_8", 15, 255, 255 },     { "memory_8", 0, -1, 255 }, // zero-extended
            { "memory_8", 16, 1, kNaN },      { "memory_16", 14, 65535, 65535 },
            { "memory_16", 15, 1, kNaN },     { "memory_32", 12, -7, -7 },
            { "memory_32", 13, 1, kNaN },     { "memory_32", -1, 1, kNaN }, // address 2^32 - 1
            { "memory_f32", 12, 0.5, 0.5 },   { "memory_f32", 13, 1, kNaN },
            { "memory_f64", 8, 1e300, 1e300 }, { "memory_f64", 9, 1, kNaN },
        };
        for (const auto& c : cases) {
            MethodEnv* env = load(core, toplevel, c.program);
            Verifier::verifyAll(env->method->pool, toplevel);
            DomainEnv* domain = DomainEnv::create(toplevel, Domain::create(core, nullptr), nullptr);
            domain->setDomainMemory(window, sizeof window);
            VXgc::writeBarrier(&env->abcEnv()->domainEnv, domain);
            const std::vector<Atom> args{ doubleToAtom(core, c.address), doubleToAtom(core, c.value) };
            Atom result = 0;
            const Thrown t = catchScriptError(core, [&] { result = interpretMethod(env, 2, argWords(args)); });
            if (std::isnan(c.loaded)) {
                EXPECT_EQ(t.classIndex, abcclass_RangeError) << c.program << " at " << c.address;
                EXPECT_EQ(t.errorID, 1506) << c.program << " at " << c.address;
            } else {
                ASSERT_FALSE(t.threw) << c.program << " at " << c.address << ": " << t.errorID;
                EXPECT_EQ(number(result), c.loaded) << c.program << " at " << c.address;
            }
        }
        // No window at all.
        MethodEnv* env = load(core, toplevel, "memory_8");
        Verifier::verifyAll(env->method->pool, toplevel);
        const std::vector<Atom> args{ intToAtom(core, 0), intToAtom(core, 1) };
        const Thrown t = catchScriptError(core, [&] { interpretMethod(env, 2, argWords(args)); });
        EXPECT_EQ(t.errorID, 1506);
    });
}

} // namespace
