#pragma once

// Script exceptions without language exceptions. Every place that can catch
// a script exception links an ExceptionFrame holding a saved machine context
// into a chain kept by the core; throwing records the Exception in the core
// and jumps to the innermost frame, which restores the core's bookkeeping
// (method frames, call stack, temporary memory) and decides what to do.
//
//     ExceptionFrame ef;
//     TRY(core, ef) {
//         ... code that may throw ...
//     } CATCH(ef) {
//         Exception* e = core->exceptionAddr;
//     }
//     END_CATCH(ef)
//
// Locals of the function that holds the frame and are changed inside the
// TRY block must be volatile to be read in the CATCH block.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"
#include "vxgc/GCObject.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>

namespace tervinx {

// One running script method or labelled native activity, on the native
// stack of what it describes.
class CallStackNode {
public:
    CallStackNode() { clear(); }
    // Labelled pseudo-frame: linked at once.
    CallStackNode(AvmCore* core, String* label) { init(core, label); }
    ~CallStackNode() { exit(); }
    CallStackNode(const CallStackNode&) = delete;
    CallStackNode& operator=(const CallStackNode&) = delete;

    void init(AvmCore* core, String* label);
    // A script method's frame: linked.
    void initMethodFrame(MethodEnv* env, Atom* frameValues, const uint8_t* frameTypes, const intptr_t* eip);
    // A native frame: linked.
    void initNativeFrame(AvmCore* core, uintptr_t word1, uintptr_t word2, int32_t line);
    // Records the method without linking.
    void initUnlinked(MethodInfo* method);
    void exit();

    uintptr_t nativeWord1;
    uintptr_t nativeWord2;
    AvmCore* core;
    MethodEnv* env;
    MethodInfo* info;
    CallStackNode* next;
    String* label;
    const intptr_t* eip;
    String* filename;
    Atom* framep;
    const uint8_t* traits;
    int32_t linenum;
    int32_t depth;

private:
    void clear();
    void link(AvmCore* core);
};

// A snapshot of the call stack, innermost first.
class StackTrace : public VXgc::GCTraceableObject {
public:
    struct Element {
        uintptr_t info;     // MethodInfo*, 1 for a native entry, 0 for a label frame
        int32_t linenum;
        uintptr_t nameOrWord1; // label String* or the first native word
        uintptr_t fileOrWord2; // file String* or the second native word
    };
    static constexpr int32_t kMaxFormattedFrames = 64;

    static StackTrace* create(VXgc::GC* gc, const CallStackNode* head);
    ~StackTrace() override;
    // A file name as traces show it: each ";" becomes the name's separator
    // ("\\" when it holds one, else "/"), dropped right after a separator.
    static String* convertFileName(AvmCore* core, String* name);
    static void writeFileName(TextWriter& w, String* name);
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    // "\tat " + method per frame, at most 64; cached.
    String* format(AvmCore* core);

    int32_t depth;
    String* stringRep; // counted
    Element elements[1];

private:
    explicit StackTrace(int32_t depth);
};

class Exception : public VXgc::GCTraceableObject {
public:
    enum : int32_t {
        EXIT_EXCEPTION = 1,    // no script handler may catch it
        SEEN_BY_DEBUGGER = 2,
    };
    static Exception* create(AvmCore* core, Atom atom);
    ~Exception() override;
    bool gcTrace(VXgc::GC* gc, size_t cursor) override;

    bool isValid() const { return (flags & EXIT_EXCEPTION) == 0; }

    Atom atom;
    StackTrace* stackTrace;
    int32_t flags;

private:
    Exception(AvmCore* core, Atom atom);
};

// What the core's pre-search of a throw asks of a frame.
enum CatchAction : int32_t {
    kCatchAction_CatchAll0 = 0,
    kCatchAction_CatchAll = 1,
    kCatchAction_ReportAsUncaught = 2,
    kCatchAction_Rethrow = 3,
    kCatchAction_SearchScriptHandlers = 4,
};

// A method frame: the innermost running code, linked through the core's
// currentMethodFrame. The tagged word is a method environment (bit 0 clear)
// or a code context (bit 0 set); bit 1 marks a default XML namespace.
struct MethodFrame {
    enum : uintptr_t { kIsCodeContext = 1, kHasDxns = 2, kTagMask = 3 };

    MethodFrame* next;
    uintptr_t envOrCodeContext;
    Namespace* dxns; // plain word: lives as long as the frame

    MethodEnv* env() const
    {
        return (envOrCodeContext & kIsCodeContext) ? nullptr : reinterpret_cast<MethodEnv*>(envOrCodeContext & ~kTagMask);
    }
    CodeContext* cx() const
    {
        return (envOrCodeContext & kIsCodeContext) ? reinterpret_cast<CodeContext*>(envOrCodeContext & ~kTagMask) : nullptr;
    }
    bool hasDxns() const { return (envOrCodeContext & kHasDxns) != 0; }

    // Links a frame for a running method / a code context pushed by native
    // code; exit unlinks it.
    void enter(AvmCore* core, MethodEnv* env);
    void enter(AvmCore* core, CodeContext* cx);
    void exit(AvmCore* core);
};

class ExceptionFrame {
public:
    ExceptionFrame() = default;
    ~ExceptionFrame() { endTry(); }
    ExceptionFrame(const ExceptionFrame&) = delete;
    ExceptionFrame& operator=(const ExceptionFrame&) = delete;

    void beginTry(AvmCore* core);
    void endTry();
    void beginCatch();
    [[noreturn]] void throwException(Exception* exception);

    std::jmp_buf jmpbuf; // first member
    AvmCore* core = nullptr;
    ExceptionFrame* prevFrame = nullptr;
    MethodFrame* savedMethodFrame = nullptr;
    void* stacktop = nullptr; // the collector's temporary-memory mark
    CallStackNode* callStack = nullptr;
    int32_t catchAction = kCatchAction_SearchScriptHandlers;
};

#define TRY(core, ef) \
    (ef).beginTry(core); \
    if (setjmp((ef).jmpbuf) == 0)
#define CATCH(ef) else if (((ef).beginCatch(), true))
#define END_CATCH(ef) (ef).endTry();

// Runs body inside a transparent frame: on a throw the core's state is
// restored and the exception is thrown on.
void runTransparent(AvmCore* core, void (*body)(void*), void* arg);

// The debugger's interface to exceptions (implemented by the debugger).
class Debugger {
public:
    virtual ~Debugger() {}
    // Told of a thrown exception; true keeps it marked as seen.
    virtual bool filterException(Exception* exception, bool willBeCaught) = 0;
};

// Makes an exception for the atom and throws it. Does not return.
[[noreturn]] void throwAtom(AvmCore* core, Atom atom);

// Entries of generated code and the interpreter.
void handleInterruptMethodEnv(MethodEnv* env);
void handleStackOverflowMethodEnv(MethodEnv* env);

// Method-frame operations of the dxns instructions.
MethodFrame* setDxns(AvmCore* core, MethodFrame* frame, String* uri);
MethodFrame* setDxnsLate(AvmCore* core, MethodFrame* frame, Atom uri);

} // namespace tervinx
