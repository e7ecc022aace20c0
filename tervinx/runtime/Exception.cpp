#include "tervinx/runtime/Exception.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/ErrorClass.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/RCRelease.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/WriteBarrier.h"

#include <csetjmp>

namespace tervinx {

// ---- exception frames

namespace {

// The collector's temporary-memory top: a push of nothing reports it
// without moving it.
void* allocaMark(VXgc::GC* gc)
{
    VXgc::GC::AllocaMarker marker;
    gc->allocaPush(0, marker);
    return marker.top;
}

} // namespace

void ExceptionFrame::beginTry(AvmCore* c)
{
    core = c;
    prevFrame = c->exceptionFrame;
    // The outermost frame is where native code enters scripts: the embedding
    // measures the machine stack from here.
    if (!prevFrame)
        c->resetStackLimit();
    c->exceptionFrame = this;
    catchAction = kCatchAction_SearchScriptHandlers;
    callStack = c->callStack;
    stacktop = allocaMark(c->gc);
    savedMethodFrame = c->currentMethodFrame;
}

void ExceptionFrame::beginCatch()
{
    AvmCore* c = core;
    if (!c)
        return;
    c->exceptionFrame = prevFrame;
    c->callStack = callStack;
    c->currentMethodFrame = savedMethodFrame;
    c->gc->allocaPop(stacktop);
    // Unlinked exactly once: the endTry that follows the catch block does
    // nothing.
    core = nullptr;
}

void ExceptionFrame::endTry()
{
    AvmCore* c = core;
    if (!c)
        return;
    c->exceptionFrame = prevFrame;
    c->gc->allocaPop(stacktop);
    c->currentMethodFrame = savedMethodFrame;
    core = nullptr;
}

void ExceptionFrame::throwException(Exception* exception)
{
    core->exceptionAddr = exception;
    std::longjmp(jmpbuf, 1);
}

void runTransparent(AvmCore* core, void (*body)(void*), void* arg)
{
    ExceptionFrame ef;
    ef.beginTry(core);
    ef.catchAction = kCatchAction_Rethrow;
    if (setjmp(ef.jmpbuf) == 0) {
        body(arg);
        ef.endTry();
    } else {
        ef.beginCatch();
        core->throwException(core->exceptionAddr);
    }
}

// ---- the exception record

Exception::Exception(AvmCore* core, Atom a)
    : atom(0)
    , stackTrace(nullptr)
    , flags(0)
{
    atomWriteBarrierInit(core->gc, this, &atom, a);
    StackTrace* trace = nullptr;
    Traits* errorTraits = core->traits.error_itraits;
    // An Error keeps the trace of its construction; anything else gets the
    // trace of the throw.
    if (errorTraits && isObjectPtr(a) && AvmCore::istype(a, errorTraits) &&
        atomToScriptObject(a)->traits()->nativeSize >= sizeof(ErrorObject))
        trace = static_cast<ErrorObject*>(atomToScriptObject(a))->getStackTraceObject();
    else
        trace = core->newStackTrace();
    VXgc::writeBarrier(&stackTrace, trace);
}

Exception* Exception::create(AvmCore* core, Atom atom)
{
    return new (core->gc, VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced) Exception(core, atom);
}

Exception::~Exception()
{
    releaseAtomInDestructor(VXgc::GC::GetGC(this), &atom);
    stackTrace = nullptr;
    flags = 0;
}

bool Exception::gcTrace(VXgc::GC* gc, size_t cursor)
{
    (void)cursor;
    gc->markExactAtom(atom);
    gc->markExactPointer(stackTrace);
    return false;
}

// ---- throwing

void throwAtom(AvmCore* core, Atom atom) { core->throwException(Exception::create(core, atom)); }

void AvmCore::throwAtom(Atom atom) { tervinx::throwAtom(this, atom); }

namespace {

// Whether some frame on the way out will catch the exception: the
// debugger's pre-search of a throw.
bool willExceptionBeCaught(AvmCore* core, Exception* exception)
{
    for (ExceptionFrame* f = core->exceptionFrame; f; f = f->prevFrame) {
        switch (f->catchAction) {
        case kCatchAction_CatchAll0:
        case kCatchAction_CatchAll:
            return true;
        case kCatchAction_ReportAsUncaught:
            return false;
        case kCatchAction_SearchScriptHandlers:
            for (CallStackNode* n = core->callStack; n; n = n->next) {
                MethodInfo* info = n->info;
                if (!info || !info->exceptions || (info->flags & MethodInfo::kSkipForDebugger))
                    continue;
                if (!n->eip || *n->eip == 0)
                    continue;
                if (core->findExceptionHandlerNoRethrow(info, *n->eip, exception))
                    return true;
            }
            break;
        default: // transparent
            break;
        }
    }
    return false;
}

} // namespace

void AvmCore::throwException(Exception* exception)
{
    Debugger* d = m_debugger;
    if (d && !(exception->flags & Exception::SEEN_BY_DEBUGGER)) {
        exception->flags |= Exception::SEEN_BY_DEBUGGER;
        const bool willBeCaught = willExceptionBeCaught(this, exception);
        if (!passAllExceptionsToDebugger && willBeCaught)
            exception->flags &= ~int32_t(Exception::SEEN_BY_DEBUGGER);
        else if (!d->filterException(exception, willBeCaught))
            exception->flags &= ~int32_t(Exception::SEEN_BY_DEBUGGER);
    }
    ExceptionFrame* f = exceptionFrame;
    if (!f)
        VXgc::GCHeap::abortInconsistent("a script exception was thrown outside every exception frame");
    f->throwException(exception);
}

void AvmCore::throwErrorV(ClassClosure* type, int32_t id, String* a1, String* a2, String* a3)
{
    String* message = formatErrorMessage(id, a1, a2, a3);
    Atom value;
    if (type) {
        Atom args[3] = { type->toAtom(), message->toAtom(), intToAtom(this, id) };
        value = type->construct(2, args);
    } else {
        // The class could not be made: the message alone still reaches the
        // catching frame rather than nothing.
        value = message->toAtom();
    }
    throwException(Exception::create(this, value));
}

// ---- handler search

ExceptionHandler* AvmCore::findExceptionHandlerNoRethrow(MethodInfo* info, intptr_t pc, Exception* exception,
                                                         int32_t* outIndex)
{
    if (outIndex)
        *outIndex = -1;
    if (!info || !exception || !exception->isValid())
        return nullptr;
    ExceptionHandlerTable* table = info->exceptions;
    if (!table)
        return nullptr;
    for (int32_t i = 0; i < table->exception_count; i++) {
        ExceptionHandler* h = &table->exceptions[i];
        if (pc < h->from || pc >= h->to)
            continue;
        if (h->traits && !istype(exception->atom, h->traits))
            continue;
        if (config.verbose) {
            TextWriter& w = console();
            w.writeChars("enter ");
            info->print(w);
            w.writeChars(" catch ");
            if (h->traits)
                h->traits->print(w);
            else
                w.writeChars("*");
            w.writeChars("\n");
        }
        if (outIndex)
            *outIndex = i;
        return h;
    }
    return nullptr;
}

ExceptionHandler* AvmCore::findExceptionHandler(MethodInfo* info, intptr_t pc, Exception* exception,
                                                int32_t* outIndex)
{
    ExceptionHandler* h = findExceptionHandlerNoRethrow(info, pc, exception, outIndex);
    if (!h)
        throwException(exception);
    return h;
}

// ---- interrupts and stack overflow

namespace {

// The watchdog thread stores the reason with a plain word store; take it
// and clear it in one step so that a reason stored meanwhile is not lost.
int32_t takeInterruptReason(AvmCore* core) { return __atomic_exchange_n(&core->interruptReason, 0, __ATOMIC_ACQ_REL); }

} // namespace

void AvmCore::handleStackOverflow(Toplevel* toplevel)
{
    if (interruptReason != 0) {
        const int32_t reason = takeInterruptReason(this);
        if (reason != 0)
            interrupt(toplevel, reason);
    }
    stackOverflow(toplevel);
}

void handleInterruptMethodEnv(MethodEnv* env)
{
    AvmCore* core = env->core();
    core->interrupt(env->toplevel(), takeInterruptReason(core));
}

void handleStackOverflowMethodEnv(MethodEnv* env) { env->core()->handleStackOverflow(env->toplevel()); }

} // namespace tervinx
