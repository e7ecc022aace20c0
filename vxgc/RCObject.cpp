#include "vxgc/RCObject.h"

#include "vxgc/GC.h"

namespace VXgc {

void* RCObject::operator new(size_t size, GC* gc, int flags) noexcept
{
    return gc->alloc(size, flags | kRCObject | kFinalize | kContainsPointers);
}

RCObject::RCObject()
    : composite(1)
{
    // Nothing counts it yet: the next reap frees it unless it is stored or
    // the stack still points at it.
    zct()->add(this);
}

RCObject::~RCObject()
{
    if (composite & kInZCT)
        zct()->remove(getZCTIndex());
    composite = 0;
}

} // namespace VXgc
