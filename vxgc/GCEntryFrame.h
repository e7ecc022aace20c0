#pragma once

// Entry frames: every entry into the core from outside builds one on its
// stack. The thread's outermost entry (or the first made from inside a nested
// event loop) becomes the thread's current frame; entries nested inside it
// are passive. When the heap aborts, the abort-unwind objects registered with
// the current frame are unwound newest first and the thread jumps back to
// that frame's jump point.
//
// Use runInEntryFrame for the whole entry sequence.

#include "vxgc/Forward.h"

#include <csetjmp>
#include <type_traits>
#include <utility>

namespace VXgc {

// Locks and scopes that must not stay held across an abort's jump. The list
// of a frame is doubly linked from its newest object: next is the object
// registered before, previous the one registered after.
class AbortUnwindObject {
public:
    AbortUnwindObject() = default;
    virtual ~AbortUnwindObject();
    virtual void Unwind() = 0;

    AbortUnwindObject* next = nullptr;
    AbortUnwindObject* previous = nullptr;
};

class GCEntryFrame {
public:
    // Becomes the thread's current frame when there is a heap and the thread
    // has no current frame, or its current frame runs a nested loop;
    // otherwise stays passive. Build it under the global entry lock (see
    // runInEntryFrame).
    GCEntryFrame();
    ~GCEntryFrame();
    GCEntryFrame(const GCEntryFrame&) = delete;
    GCEntryFrame& operator=(const GCEntryFrame&) = delete;

    // The calling thread's current frame; null when there is none or no heap.
    static GCEntryFrame* current();

    void addAbortUnwindObject(AbortUnwindObject* object);
    void removeAbortUnwindObject(AbortUnwindObject* object);
    void unwindAbortObjects();

    // Marks the current frame as running a nested event loop and answers it
    // (also through out when given); null without a heap or a current frame.
    static GCEntryFrame* enterNestedLoop(GCEntryFrame** out = nullptr);
    // Clears the mark of the frame given; when the heap has aborted meanwhile,
    // aborts again so the work outside the loop is abandoned too.
    static void leaveNestedLoop(GCEntryFrame* frame);

    bool isActive() const { return m_heap != nullptr; }
    GC* getActiveGC() const { return m_gc; }
    void setActiveGC(GC* gc) { m_gc = gc; }
    GCEntryFrame* getPrevious() const { return m_previous; }
    bool inNestedLoop() const { return m_nestedLoop; }
    AbortUnwindObject* abortUnwindList() const { return m_abortUnwindList; }
    std::jmp_buf& jumpBuffer() { return m_jmpbuf; }

private:
    friend class GCHeap;

    // First, so that the frame's address is the jump buffer's.
    std::jmp_buf m_jmpbuf;
    GCHeap* m_heap;
    GC* m_gc;
    AbortUnwindObject* m_abortUnwindList;
    GCEntryFrame* m_previous;
    bool m_nestedLoop;
};

namespace detail {
// The entry sequence proper; not inlined, so that its frame (which holds the
// GCEntryFrame and the jump point) stays active while work runs.
bool runInEntryFrame(void (*work)(void*), void* workContext, void (*onAbort)(void*), void* abortContext);
}

// Takes the global entry lock; when entry is blocked, releases it and answers
// false without running anything. Otherwise builds a frame, releases the lock
// and runs work() inside it; when the heap aborts during work, control comes
// back to the jump point and onAbort() runs. Answers true.
template <class Work, class OnAbort>
bool runInEntryFrame(Work&& work, OnAbort&& onAbort)
{
    // Closures of known type over the callables (which may be functions).
    auto runWork = [&work] { work(); };
    auto runOnAbort = [&onAbort] { onAbort(); };
    using W = decltype(runWork);
    using A = decltype(runOnAbort);
    return detail::runInEntryFrame([](void* c) { (*static_cast<W*>(c))(); }, &runWork,
                                   [](void* c) { (*static_cast<A*>(c))(); }, &runOnAbort);
}

} // namespace VXgc
