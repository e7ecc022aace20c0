#pragma once

// Bases of collected objects. Finalized objects keep their virtual table at
// offset 0: the sweep runs their destructor through it, so a class that is
// allocated finalizable must derive (singly) from GCFinalizedObject.

#include <cstddef>

namespace VXgc {

class GC;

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

} // namespace VXgc
