#pragma once

// Registered ranges of memory outside the collected heap that the marker
// scans conservatively (or that trace themselves). Roots may be created,
// re-pointed and destroyed by any thread at any time, also during marking.

#include "vxgc/Forward.h"
#include "vxgc/GCMarkStack.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {

class GCRoot {
public:
    struct ExactlyTraced {};

    // A conservatively scanned range.
    GCRoot(GC* gc, const void* object, size_t size, bool isStackMemory = false, bool isExactlyTraced = false);
    // A root covering its own general-memory block (it must be allocated
    // with vxAlloc), so that a subclass's members are scanned.
    explicit GCRoot(GC* gc);
    // The same, tracing itself with gcTrace instead of being scanned.
    GCRoot(GC* gc, ExactlyTraced);

    virtual bool gcTrace(GC* /*gc*/, size_t /*cursor*/) { return false; }
    virtual ~GCRoot();

    void set(const void* object, size_t size);

    bool isStackMemory() const { return (size & 1) != 0; }
    bool isExactlyTraced() const { return (size & 2) != 0; }
    size_t registeredLength() const { return size & ~uintptr_t(3); }

    GC* gc;
    GCRoot* next;
    GCRoot* prev;
    const void* object;
    uintptr_t size; // length in the bits above 1; bit 0 stack memory, bit 1 exactly traced
    MarkStack::Item* markStackSentinel;

protected:
    void init(GC* gc, const void* object, size_t size, bool isStackMemory, bool isExactlyTraced);
    void detach();
    friend class GC;
};

// A root whose used length changes; scanned only by the final pass that
// scans the stack.
class StackMemory : public GCRoot {
public:
    StackMemory(GC* gc, const void* object, size_t size, bool isExactlyTraced = false);
    virtual size_t Size() const { return registeredLength(); }
};

// A stretch of stack-like memory (an alloca segment, or the stack of a thread
// blocked outside the collector), also scanned by the reap's pinning pass.
class StackSegmentRoot : public StackMemory {
public:
    StackSegmentRoot(GC* gc, const void* start, size_t length);
    ~StackSegmentRoot() override;

    const void* start;
    size_t length;
    StackSegmentRoot* previousSegment;
    StackSegmentRoot* nextSegment;
};

} // namespace VXgc
