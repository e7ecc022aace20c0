#include "vxgc/GCRoot.h"

#include "vxgc/GC.h"
#include "vxgc/GCGlue.h"

namespace VXgc {

void GCRoot::init(GC* g, const void* obj, size_t len, bool isStackMemory, bool isExactlyTraced)
{
    gc = g;
    next = prev = nullptr;
    object = obj;
    size = (uintptr_t(len) & ~uintptr_t(3)) | (isStackMemory ? 1 : 0) | (isExactlyTraced ? 2 : 0);
    markStackSentinel = nullptr;
    if (gc)
        gc->addRoot(this);
}

GCRoot::GCRoot(GC* g, const void* obj, size_t len, bool isStackMemory, bool isExactlyTraced)
{
    init(g, obj, len, isStackMemory, isExactlyTraced);
}

GCRoot::GCRoot(GC* g)
{
    void* start = nullptr;
    size_t len = 0;
    if (!gcGeneralFindItem(this, &start, &len))
        start = nullptr, len = 0;
    init(g, start, len, false, false);
}

GCRoot::GCRoot(GC* g, ExactlyTraced)
{
    void* start = nullptr;
    size_t len = 0;
    if (!gcGeneralFindItem(this, &start, &len))
        start = nullptr, len = 0;
    init(g, start, len, false, true);
}

void GCRoot::detach()
{
    if (markStackSentinel && gc) {
        gc->markStack.removeSentinel(markStackSentinel, this);
    }
    markStackSentinel = nullptr;
    object = nullptr;
    size &= 3;
}

GCRoot::~GCRoot()
{
    detach();
    if (gc) {
        gc->removeRoot(this);
        gc = nullptr;
    }
}

void GCRoot::set(const void* obj, size_t len)
{
    if (markStackSentinel && gc)
        gc->markStack.removeSentinel(markStackSentinel, this);
    markStackSentinel = nullptr;
    object = obj;
    size = (uintptr_t(len) & ~uintptr_t(3)) | (size & 3);
}

StackMemory::StackMemory(GC* g, const void* obj, size_t len, bool isExactlyTraced)
    : GCRoot(g, obj, len, true, isExactlyTraced)
{
}

StackSegmentRoot::StackSegmentRoot(GC* g, const void* s, size_t len)
    : StackMemory(g, s, len)
    , start(s)
    , length(len)
    , previousSegment(nullptr)
    , nextSegment(nullptr)
{
    if (g)
        g->addStackSegment(this);
}

StackSegmentRoot::~StackSegmentRoot()
{
    if (gc)
        gc->removeStackSegment(this);
}

} // namespace VXgc
