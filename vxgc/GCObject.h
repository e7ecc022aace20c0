#pragma once

// Bases of collected objects. Finalized objects keep their virtual table at
// offset 0: the sweep runs their destructor through it, so a class that is
// allocated finalizable must derive (singly) from GCFinalizedObject.

#include "vxgc/Forward.h"

#include <cstddef>

namespace VXgc {

// A collected object without a virtual table; never finalized.
class GCObject {
public:
    static void* operator new(size_t size, GC* gc, int flags = 0) noexcept;
    static void operator delete(void* p);
};

class GCFinalizedObject {
public:
    virtual ~GCFinalizedObject() {}
    static void* operator new(size_t size, GC* gc, int flags = 0) noexcept;
    static void operator delete(void* p);
};

// An object with its own trace operation (used when allocated with
// kExactlyTraced): marks the references of piece `cursor` and answers
// whether more pieces remain.
class GCTraceableObject : public GCFinalizedObject {
public:
    virtual bool gcTrace(GC* /*gc*/, size_t /*cursor*/) { return false; }
};

// Arrays inside exactly traced objects are marked this many elements per
// trace call, so that one huge object never makes one long marking step.
constexpr size_t kTraceSlice = 500;

// Calls mark(i) for the elements of count that piece `cursor` covers and
// answers whether elements remain after it.
template <typename Mark> bool traceSlice(size_t cursor, size_t count, Mark mark)
{
    if (cursor > count / kTraceSlice)
        return false;
    const size_t first = cursor * kTraceSlice;
    if (first >= count)
        return false;
    const size_t end = count - first > kTraceSlice ? first + kTraceSlice : count;
    for (size_t i = first; i < end; i++)
        mark(i);
    return end < count;
}

} // namespace VXgc
