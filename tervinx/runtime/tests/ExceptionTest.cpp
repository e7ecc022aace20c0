#include "ObjectTestSupport.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tervinx;

namespace tervinxTest {
namespace {

Atom stringAtom(AvmCore* core, const char* s) { return core->newStringLatin1(s)->toAtom(); }

std::string atomText(Atom a) { return isStringPtr(a) ? text(atomToString(a)) : "<not a string>"; }

void* allocaTop(VXgc::GC* gc)
{
    VXgc::GC::AllocaMarker m;
    gc->allocaPush(0, m);
    return m.top;
}

// Told of every exception offered to it.
class RecordingDebugger : public Debugger {
public:
    bool filterException(Exception* e, bool willBeCaught) override
    {
        offers++;
        lastWillBeCaught = willBeCaught;
        last = e;
        return keep;
    }
    int offers = 0;
    bool lastWillBeCaught = false;
    Exception* last = nullptr;
    bool keep = true;
};

// A core whose interrupt and stack-overflow reactions throw, as the
// player's do, and say in which order they ran.
class ReactingCore : public TestCore {
public:
    using TestCore::TestCore;
    void interrupt(Toplevel*, int32_t reason) override
    {
        log += "interrupt" + std::to_string(reason) + ";";
        tervinx::throwAtom(this, stringAtom(this, "interrupt"));
    }
    void stackOverflow(Toplevel*) override
    {
        log += "overflow;";
        tervinx::throwAtom(this, stringAtom(this, "overflow"));
    }
    std::string log;
};

// A method of a content pool with a handler table {from, to, type}.
struct HandlerSpec {
    intptr_t from;
    intptr_t to;
    Traits* type;
};

MethodInfo* methodWithHandlers(AvmCore* core, const char* name, const std::vector<HandlerSpec>& handlers)
{
    AbcPool* pool = AbcPool::create(core, false, 0);
    MethodInfo* m = MethodInfo::create(pool, 1, core->internStringLatin1(name));
    if (!handlers.empty()) {
        ExceptionHandlerTable* table = ExceptionHandlerTable::create(core->gc, int32_t(handlers.size()));
        for (size_t i = 0; i < handlers.size(); i++) {
            ExceptionHandler& h = table->exceptions[i];
            VXgc::writeBarrier(&h.traits, handlers[i].type);
            h.from = handlers[i].from;
            h.to = handlers[i].to;
            h.target = 1000 + intptr_t(i);
        }
        VXgc::writeBarrier(&m->exceptions, table);
    }
    return m;
}

// Throws e in a frame of its own; answers what the frame caught.
Exception* throwAndCatch(AvmCore* core, Exception* e)
{
    Exception* caught = nullptr;
    ExceptionFrame ef;
    TRY(core, ef) { core->throwException(e); }
    CATCH(ef) { caught = core->exceptionAddr; }
    END_CATCH(ef)
    return caught;
}

class ExceptionTest : public ObjectTest {
protected:
    // Runs body with a ReactingCore.
    void withReactingCore(const std::function<void(ReactingCore*)>& body)
    {
        inGC(gc, [&] {
            ReactingCore* core = new ReactingCore(gc);
            body(core);
            delete core;
        });
    }
};

// ---- exception frames

TEST_F(ExceptionTest, NestedTryRegionsUnwindInnermostFirstThenOuter)
{
    withCore([&](AvmCore* core) {
        volatile int innerCatches = 0;
        volatile int outerCatches = 0;
        volatile bool afterInner = false;
        std::string innerValue, outerValue;
        ExceptionFrame outer;
        TRY(core, outer)
        {
            ExceptionFrame inner;
            TRY(core, inner) { throwAtom(core, stringAtom(core, "first")); }
            CATCH(inner)
            {
                innerCatches = innerCatches + 1;
                innerValue = atomText(core->exceptionAddr->atom);
                // The catch unlinked the inner frame: the next throw goes out.
                EXPECT_EQ(core->exceptionFrame, &outer);
                throwAtom(core, stringAtom(core, "second"));
            }
            END_CATCH(inner)
            afterInner = true;
        }
        CATCH(outer)
        {
            outerCatches = outerCatches + 1;
            outerValue = atomText(core->exceptionAddr->atom);
        }
        END_CATCH(outer)
        EXPECT_EQ(innerCatches, 1);
        EXPECT_EQ(outerCatches, 1);
        EXPECT_FALSE(afterInner);
        EXPECT_EQ(innerValue, "first");
        EXPECT_EQ(outerValue, "second");
        EXPECT_EQ(core->exceptionFrame, nullptr);
    });
}

TEST_F(ExceptionTest, NormalExitUnlinksOnceAndRestoresMethodFramesAndTemporaryMemory)
{
    withCore([&](AvmCore* core) {
        void* before = allocaTop(core->gc);
        ExceptionFrame outer;
        outer.beginTry(core);
        ExceptionFrame ef;
        TRY(core, ef)
        {
            VXgc::GC::AllocaMarker m;
            core->gc->allocaPush(64, m);
            static MethodFrame frame;
            frame.enter(core, static_cast<MethodEnv*>(nullptr));
            EXPECT_EQ(core->currentMethodFrame, &frame);
        }
        CATCH(ef) { ADD_FAILURE() << "nothing was thrown"; }
        END_CATCH(ef)
        EXPECT_EQ(core->exceptionFrame, &outer);
        EXPECT_EQ(core->currentMethodFrame, nullptr);
        EXPECT_EQ(allocaTop(core->gc), before);
        // A second end (the destructor's) must not unlink the outer frame.
        ef.endTry();
        EXPECT_EQ(core->exceptionFrame, &outer);
        outer.endTry();
        EXPECT_EQ(core->exceptionFrame, nullptr);
    });
}

// Pushes temporary memory larger than a segment on each level, links a
// call-stack node and a method frame, and throws at the bottom.
__attribute__((noinline)) void pushAndThrow(AvmCore* core, int levels)
{
    if (levels < 0)
        return;
    VXgc::GC::AllocaMarker m;
    void* p = core->gc->allocaPush(4000, m);
    std::memset(p, 0x5A, 4000);
    CallStackNode node(core, core->internStringLatin1("native"));
    MethodFrame frame;
    frame.enter(core, static_cast<MethodEnv*>(nullptr));
    if (levels == 0)
        throwAtom(core, stringAtom(core, "deep"));
    pushAndThrow(core, levels - 1);
    frame.exit(core);
}

TEST_F(ExceptionTest, CatchRestoresStateSavedAtTryEvenFromSeveralCallsDeeper)
{
    withCore([&](AvmCore* core) {
        CallStackNode outerNode(core, core->internStringLatin1("outer"));
        MethodFrame outerFrame;
        outerFrame.enter(core, static_cast<MethodEnv*>(nullptr));
        VXgc::GC::AllocaMarker keep;
        core->gc->allocaPush(16, keep);
        void* before = allocaTop(core->gc);

        volatile bool caught = false;
        ExceptionFrame ef;
        TRY(core, ef) { pushAndThrow(core, 3); }
        CATCH(ef)
        {
            caught = true;
            EXPECT_EQ(atomText(core->exceptionAddr->atom), "deep");
        }
        END_CATCH(ef)
        EXPECT_TRUE(caught);
        EXPECT_EQ(allocaTop(core->gc), before);
        EXPECT_EQ(core->callStack, &outerNode);
        EXPECT_EQ(core->currentMethodFrame, &outerFrame);
        EXPECT_EQ(core->exceptionFrame, nullptr);
        // The released memory is handed out again.
        VXgc::GC::AllocaMarker again;
        EXPECT_EQ(core->gc->allocaPush(8, again), before);
        core->gc->allocaPop(keep.top);
        outerFrame.exit(core);
    });
}

TEST_F(ExceptionTest, TransparentFrameRestoresAndThrowsOn)
{
    withCore([&](AvmCore* core) {
        CallStackNode outerNode(core, core->internStringLatin1("outer"));
        static AvmCore* s_core;
        static CallStackNode* s_seenHead;
        s_core = core;
        s_seenHead = nullptr;
        Thrown t = catchScriptError(core, [&] {
            runTransparent(
                core,
                [](void*) {
                    CallStackNode inner(s_core, s_core->internStringLatin1("inner"));
                    s_seenHead = s_core->callStack;
                    throwAtom(s_core, stringAtom(s_core, "through"));
                },
                nullptr);
        });
        EXPECT_TRUE(t.threw);
        EXPECT_EQ(atomText(t.value), "through");
        EXPECT_NE(s_seenHead, &outerNode);
        EXPECT_EQ(core->callStack, &outerNode);
    });
}

// ---- the exception record and its trace

TEST_F(ExceptionTest, ThrownNonErrorValueGetsTheTraceOfTheThrow)
{
    withCore([&](AvmCore* core) {
        CallStackNode a(core, core->internStringLatin1("a"));
        Exception* seen = nullptr;
        ExceptionFrame ef;
        TRY(core, ef)
        {
            CallStackNode b(core, core->internStringLatin1("b"));
            throwAtom(core, intToAtom(core, 7));
        }
        CATCH(ef) { seen = core->exceptionAddr; }
        END_CATCH(ef)
        ASSERT_NE(seen, nullptr);
        ASSERT_NE(seen->stackTrace, nullptr);
        EXPECT_EQ(seen->stackTrace->depth, 2);
        EXPECT_TRUE(seen->isValid());
    });
}

TEST_F(ExceptionTest, ErrorKeepsTheTraceOfItsConstruction)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        RecordingDebugger debugger;
        core->setDebugger(&debugger);
        ErrorClass* errorClass = toplevel->errorClass(abcclass_Error);
        ASSERT_NE(errorClass, nullptr);
        Atom error;
        {
            CallStackNode made(core, core->internStringLatin1("made"));
            Atom args[3] = { errorClass->toAtom(), stringAtom(core, "m"), intToAtom(core, 5) };
            error = errorClass->construct(2, args);
        }
        ErrorObject* obj = static_cast<ErrorObject*>(atomToScriptObject(error));
        ASSERT_NE(obj->getStackTraceObject(), nullptr);
        EXPECT_EQ(obj->getStackTraceObject()->depth, 1);
        EXPECT_EQ(obj->errorID(), 5);
        EXPECT_EQ(text(obj->message()), "m");

        CallStackNode x(core, core->internStringLatin1("x"));
        CallStackNode y(core, core->internStringLatin1("y"));
        Exception* e = Exception::create(core, error);
        EXPECT_EQ(e->stackTrace, obj->getStackTraceObject());
        core->setDebugger(nullptr);
    });
}

TEST_F(ExceptionTest, ErrorConstructionDefaultsAndNoTraceWithoutDebugger)
{
    withToplevel([&](AvmCore*, Toplevel* toplevel) {
        ErrorClass* cls = toplevel->errorClass(abcclass_RangeError);
        ASSERT_NE(cls, nullptr);
        Atom args[1] = { cls->toAtom() };
        ErrorObject* obj = static_cast<ErrorObject*>(atomToScriptObject(cls->construct(0, args)));
        EXPECT_EQ(text(obj->message()), "");
        EXPECT_EQ(obj->errorID(), 0);
        EXPECT_EQ(obj->getStackTraceObject(), nullptr);
        EXPECT_EQ(obj->getStackTrace(), nullptr);
    });
}

// ---- raising errors by class and id

TEST_F(ExceptionTest, ThrowErrorBuildsTheErrorOfThatClassWithTheIdMessage)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        struct Case {
            int32_t classIndex;
            int32_t id;
            bool debugger;
            const char* message;
        };
        const Case cases[] = {
            { abcclass_TypeError, 1009, false, "Error #1009" },
            { abcclass_TypeError, 1009, true,
              "Error #1009: Cannot access a property or method of a null object reference." },
            { abcclass_ArgumentError, 1063, false, "Error #1063" },
            { abcclass_EOFError, 2030, true, "Error #2030: End of file was encountered." },
            // No table entry: still thrown, with the bare message.
            { abcclass_Error, 1036, true, "Error #1036" },
        };
        RecordingDebugger debugger;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message);
            core->setDebugger(c.debugger ? &debugger : nullptr);
            ErrorClass* cls = toplevel->errorClass(c.classIndex);
            ASSERT_NE(cls, nullptr);
            Thrown t = catchScriptError(core, [&] { cls->throwError(c.id); });
            ASSERT_TRUE(t.threw);
            EXPECT_EQ(t.classIndex, c.classIndex);
            EXPECT_EQ(t.errorID, c.id);
            ASSERT_TRUE(isObjectPtr(t.value));
            EXPECT_EQ(text(static_cast<ErrorObject*>(atomToScriptObject(t.value))->message()), c.message);
        }
        core->setDebugger(nullptr);
    });
}

TEST_F(ExceptionTest, ThrowErrorFillsPlaceholdersOnlyWithADebugger)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        ErrorClass* cls = toplevel->errorClass(abcclass_TypeError);
        String* a1 = core->newStringLatin1("abc");
        String* a2 = core->newStringLatin1("Number");
        Thrown plain = catchScriptError(core, [&] { core->throwErrorV(cls, 1034, a1, a2); });
        RecordingDebugger debugger;
        core->setDebugger(&debugger);
        Thrown debugged = catchScriptError(core, [&] { core->throwErrorV(cls, 1034, a1, a2); });
        core->setDebugger(nullptr);
        EXPECT_EQ(text(static_cast<ErrorObject*>(atomToScriptObject(plain.value))->message()), "Error #1034");
        EXPECT_EQ(text(cls->getErrorMessage(1034)), "Error #1034");
        EXPECT_EQ(text(static_cast<ErrorObject*>(atomToScriptObject(debugged.value))->message()),
                  "Error #1034: Type Coercion failed: cannot convert abc to Number.");
    });
}

TEST_F(ExceptionTest, GetStackTraceIsTheErrorTextThenTheTrace)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        RecordingDebugger debugger;
        core->setDebugger(&debugger);
        ErrorClass* cls = toplevel->errorClass(abcclass_TypeError);
        MethodInfo* m = methodWithHandlers(core, "thrower", {});
        MethodEnv* env = MethodEnv::create(core->gc, m, nullptr);
        intptr_t pc = 0;
        CallStackNode node;
        node.initMethodFrame(env, nullptr, nullptr, &pc);
        node.filename = core->internStringLatin1("src;pkg;A.as");
        node.linenum = 12;
        Thrown t = catchScriptError(core, [&] { cls->throwError(1009); });
        node.exit();
        ASSERT_TRUE(isObjectPtr(t.value));
        ErrorObject* obj = static_cast<ErrorObject*>(atomToScriptObject(t.value));
        const std::string expected = text(string(core, t.value)) + "\n\tat " + text(core->toErrorString(m)) +
            "[src/pkg/A.as:12]";
        EXPECT_EQ(text(obj->getStackTrace()), expected);
        core->setDebugger(nullptr);
        EXPECT_EQ(obj->getStackTrace(), nullptr);
    });
}

// ---- the debugger's pre-search

TEST_F(ExceptionTest, DebuggerIsOfferedWhatNoFrameWillCatch)
{
    withCore([&](AvmCore* core) {
        struct Case {
            const char* name;
            std::vector<int32_t> outerActions; // outermost first, beneath the catching frame
            bool passAll;
            int offers;
            bool willBeCaught;
        };
        const Case cases[] = {
            { "nothing catches", {}, false, 1, false },
            { "catch-all beyond a transparent frame", { kCatchAction_CatchAll, kCatchAction_Rethrow }, false, 0, false },
            { "catch-all, all passed on", { kCatchAction_CatchAll }, true, 1, true },
            { "catch-all 0", { kCatchAction_CatchAll0 }, false, 0, false },
            { "reported as uncaught before a catch-all",
              { kCatchAction_CatchAll, kCatchAction_ReportAsUncaught }, false, 1, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            RecordingDebugger debugger;
            core->setDebugger(&debugger);
            core->passAllExceptionsToDebugger = c.passAll;
            std::vector<ExceptionFrame*> frames;
            for (int32_t action : c.outerActions) {
                ExceptionFrame* f = new ExceptionFrame;
                f->beginTry(core);
                f->catchAction = action;
                frames.push_back(f);
            }
            Exception* e = nullptr;
            ExceptionFrame ef;
            TRY(core, ef) { throwAtom(core, intToAtom(core, 1)); }
            CATCH(ef) { e = core->exceptionAddr; }
            END_CATCH(ef)
            for (size_t i = frames.size(); i-- > 0;)
                delete frames[i];
            EXPECT_EQ(core->exceptionFrame, nullptr);
            EXPECT_EQ(debugger.offers, c.offers);
            if (c.offers) {
                EXPECT_EQ(debugger.lastWillBeCaught, c.willBeCaught);
            }
            ASSERT_NE(e, nullptr);
            // Seen stays set only when the debugger was offered it and kept it.
            EXPECT_EQ((e->flags & Exception::SEEN_BY_DEBUGGER) != 0, c.offers == 1);
        }
        core->setDebugger(nullptr);
        core->passAllExceptionsToDebugger = false;
    });
}

TEST_F(ExceptionTest, RethrowOfTheSameExceptionIsOfferedOnce)
{
    withCore([&](AvmCore* core) {
        RecordingDebugger debugger;
        core->setDebugger(&debugger);
        Exception* e = Exception::create(core, stringAtom(core, "once"));
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(throwAndCatch(core, e), e);
        EXPECT_EQ(debugger.offers, 1);
        // A debugger that declines clears the mark: the next throw is offered again.
        debugger.keep = false;
        Exception* declined = Exception::create(core, stringAtom(core, "declined"));
        for (int i = 0; i < 2; i++)
            throwAndCatch(core, declined);
        EXPECT_EQ(debugger.offers, 3);
        core->setDebugger(nullptr);
    });
}

TEST_F(ExceptionTest, PreSearchAsksTheHandlerTablesOfTheCallStack)
{
    withCore([&](AvmCore* core) {
        MethodInfo* m = methodWithHandlers(core, "guarded", { { 10, 20, nullptr } });
        MethodEnv* env = MethodEnv::create(core->gc, m, nullptr);
        RecordingDebugger debugger;
        core->setDebugger(&debugger);
        core->passAllExceptionsToDebugger = true;
        struct Case {
            intptr_t pc;
            bool skipFlag;
            bool uncatchable;
            bool willBeCaught;
        };
        const Case cases[] = {
            { 15, false, false, true },
            { 25, false, false, false }, // outside the range
            { 0, false, false, false },  // position unknown
            { 15, true, false, false },  // method passed over
            { 15, false, true, false },  // no handler catches an exit exception
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pc);
            m->flags = c.skipFlag ? uint32_t(MethodInfo::kSkipForDebugger) : 0u;
            intptr_t pc = c.pc;
            CallStackNode node;
            node.initMethodFrame(env, nullptr, nullptr, &pc);
            Exception* e = Exception::create(core, intToAtom(core, 3));
            if (c.uncatchable)
                e->flags |= Exception::EXIT_EXCEPTION;
            debugger.offers = 0;
            ExceptionFrame ef;
            TRY(core, ef) { core->throwException(e); }
            CATCH(ef) {}
            END_CATCH(ef)
            node.exit();
            EXPECT_EQ(debugger.offers, 1);
            EXPECT_EQ(debugger.lastWillBeCaught, c.willBeCaught);
        }
        core->setDebugger(nullptr);
        core->passAllExceptionsToDebugger = false;
    });
}

// ---- handler search

TEST_F(ExceptionTest, HandlerSearchTakesTheFirstEntryWhoseRangeHoldsThePosition)
{
    withCore([&](AvmCore* core) {
        MethodInfo* m = methodWithHandlers(core, "h", { { 10, 20, nullptr }, { 0, 100, nullptr } });
        Exception* e = Exception::create(core, intToAtom(core, 1));
        const struct {
            intptr_t pc;
            int32_t index;
        } cases[] = { { 5, 1 }, { 10, 0 }, { 19, 0 }, { 20, 1 }, { 99, 1 }, { 100, -1 }, { -1, -1 } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.pc);
            int32_t index = 77;
            ExceptionHandler* h = core->findExceptionHandlerNoRethrow(m, c.pc, e, &index);
            EXPECT_EQ(index, c.index);
            EXPECT_EQ(h != nullptr, c.index >= 0);
            if (h) {
                EXPECT_EQ(h, &m->exceptions->exceptions[c.index]);
            }
        }
    });
}

TEST_F(ExceptionTest, UncatchableExceptionPassesACatchAllHandlerAndIsThrownOn)
{
    withCore([&](AvmCore* core) {
        MethodInfo* m = methodWithHandlers(core, "catchAll", { { 0, 100, nullptr } });
        Exception* e = Exception::create(core, stringAtom(core, "timeout"));
        e->flags |= Exception::EXIT_EXCEPTION;
        int32_t index = 5;
        EXPECT_EQ(core->findExceptionHandlerNoRethrow(m, 50, e, &index), nullptr);
        EXPECT_EQ(index, -1);

        Exception* seen = nullptr;
        ExceptionFrame ef;
        TRY(core, ef)
        {
            core->findExceptionHandler(m, 50, e);
            ADD_FAILURE() << "the handler search returned";
        }
        CATCH(ef) { seen = core->exceptionAddr; }
        END_CATCH(ef)
        EXPECT_EQ(seen, e);
    });
}

TEST_F(ExceptionTest, TypedHandlerAcceptsOnlyItsType)
{
    withToplevel([&](AvmCore* core, Toplevel*) {
        MethodInfo* m =
            methodWithHandlers(core, "typed", { { 0, 50, core->traits.string_itraits }, { 0, 50, nullptr } });
        int32_t index = -2;
        core->findExceptionHandlerNoRethrow(m, 1, Exception::create(core, stringAtom(core, "s")), &index);
        EXPECT_EQ(index, 0);
        core->findExceptionHandlerNoRethrow(m, 1, Exception::create(core, intToAtom(core, 4)), &index);
        EXPECT_EQ(index, 1);
    });
}

TEST_F(ExceptionTest, VerboseHandlerMatchPrintsEnterAndCatch)
{
    withCore([&](AvmCore* core) {
        MethodInfo* m = methodWithHandlers(core, "v", { { 0, 10, nullptr } });
        TextBuffer out;
        core->console().plainStream = &out;
        Exception* e = Exception::create(core, intToAtom(core, 1));
        core->findExceptionHandlerNoRethrow(m, 3, e);
        EXPECT_EQ(out.length(), 0u);
        core->config.verbose = 0x10000000;
        core->findExceptionHandlerNoRethrow(m, 3, e);
        core->findExceptionHandlerNoRethrow(m, 30, e); // no match: silent
        core->config.verbose = 0;
        core->console().plainStream = nullptr;
        EXPECT_EQ(text(out.toString(core)), "enter " + text(core->toErrorString(m)) + " catch *\n");
    });
}

// ---- interrupts and stack overflow

TEST_F(ExceptionTest, StackOverflowWithPendingInterruptRunsTheInterruptFirst)
{
    withReactingCore([&](ReactingCore* core) {
        struct Case {
            int32_t pending;
            const char* thrown;
            const char* log;
        };
        const Case cases[] = {
            { 0, "overflow", "overflow;" },
            { 1, "interrupt", "interrupt1;" },
            { 2, "interrupt", "interrupt2;" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.log);
            core->log.clear();
            core->interruptReason = c.pending;
            Thrown t = catchScriptError(core, [&] { core->handleStackOverflow(nullptr); });
            EXPECT_EQ(atomText(t.value), c.thrown);
            EXPECT_EQ(core->log, c.log);
            EXPECT_EQ(core->interruptReason, 0);
        }
    });
}

TEST_F(ExceptionTest, MethodEnvEntriesPassTheReasonAndClearIt)
{
    withReactingCore([&](ReactingCore* core) {
        MethodInfo* m = methodWithHandlers(core, "running", {});
        MethodEnv* env = MethodEnv::create(core->gc, m, nullptr);
        core->interruptReason = 1;
        Thrown t = catchScriptError(core, [&] { handleInterruptMethodEnv(env); });
        EXPECT_EQ(atomText(t.value), "interrupt");
        EXPECT_EQ(core->log, "interrupt1;");
        EXPECT_EQ(core->interruptReason, 0);

        core->log.clear();
        core->interruptReason = 1;
        t = catchScriptError(core, [&] { handleStackOverflowMethodEnv(env); });
        EXPECT_EQ(atomText(t.value), "interrupt");
        core->log.clear();
        t = catchScriptError(core, [&] { handleStackOverflowMethodEnv(env); });
        EXPECT_EQ(atomText(t.value), "overflow");
        EXPECT_EQ(core->log, "overflow;");
    });
}

// ---- the core's error members

TEST_F(ExceptionTest, ErrorMessagesFollowTheDebugger)
{
    withCore([&](AvmCore* core) {
        EXPECT_EQ(text(core->formatErrorMessage(1009, core->newStringLatin1("x"))), "Error #1009");
        RecordingDebugger debugger;
        core->setDebugger(&debugger);
        EXPECT_EQ(text(core->formatErrorMessage(1034, core->newStringLatin1("abc"), core->newStringLatin1("Number"))),
                  "Error #1034: Type Coercion failed: cannot convert abc to Number.");
        EXPECT_EQ(text(core->getErrorMessage(1034)),
                  "Error #1034: Type Coercion failed: cannot convert %1 to %2.");
        EXPECT_EQ(text(core->formatErrorMessage(1036)), "Error #1036");
        core->setDebugger(nullptr);
    });
}

TEST_F(ExceptionTest, ToErrorStringOfTraits)
{
    withToplevel([&](AvmCore* core, Toplevel* toplevel) {
        EXPECT_EQ(text(core->toErrorString(static_cast<const Traits*>(nullptr))), "*");
        ClassClosure* cls = toplevel->getBuiltinClass(abcclass_TypeError);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(text(core->toErrorString(cls->traits())), "class TypeError");
        EXPECT_EQ(text(core->toErrorString(cls->ivtable()->traits)), "TypeError");
        Traits* unnamed = Traits::create(core, builtinPool(core), nullptr, sizeof(ScriptObject), sizeof(ScriptObject),
                                         TRAITSTYPE_INSTANCE);
        EXPECT_EQ(text(core->toErrorString(unnamed)), "(null)");
    });
}

TEST_F(ExceptionTest, SetCacheSizeResizesAndReportsWhenVerbose)
{
    withCore([&](AvmCore* core) {
        TextBuffer out;
        core->console().plainStream = &out;
        core->setCacheSize(5, 6, 7);
        EXPECT_EQ(out.length(), 0u);
        EXPECT_EQ(core->tbCache->size(), 5u);
        EXPECT_EQ(core->tmCache->size(), 6u);
        EXPECT_EQ(core->msCache->size(), 7u);
        core->config.verbose = 0x04000000;
        core->setCacheSize(0x40, 1, 0x20);
        core->config.verbose = 0;
        core->console().plainStream = nullptr;
        EXPECT_EQ(text(out.toString(core)), "setCacheSize: bindings 00000040 metadata 00000001\n");
    });
}

} // namespace
} // namespace tervinxTest
