#include "vxgc/GCHooks.h"

#include "vxgc/GC.h"

namespace VXgc {

GCHooks::GCHooks(GC* g)
    : gc(nullptr)
    , next(nullptr)
    , previous(nullptr)
{
    if (g)
        g->addHooks(this);
}

GCHooks::~GCHooks() { unregister(); }

void GCHooks::unregister()
{
    if (gc)
        gc->removeHooks(this);
}

} // namespace VXgc
