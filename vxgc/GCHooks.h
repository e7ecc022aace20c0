#pragma once

// Lets the users of a collector take part in its cycle: told before and
// after every sweep and every zero-count-table reap, and of each object a
// reap is about to destroy. The most recently registered hook is told first.

#include "vxgc/Forward.h"

namespace VXgc {

class GCHooks {
public:
    explicit GCHooks(GC* gc);
    virtual ~GCHooks();

    virtual void presweep() {}
    virtual void postsweep() {}
    virtual void prereap() {}
    virtual void postreap() {}
    virtual void prereapObject(void* /*object*/) {}

    // Detaches from the collector, so that a later destructor leaves it alone.
    void unregister();

    GC* gc;
    GCHooks* next;
    GCHooks* previous;
};

} // namespace VXgc
