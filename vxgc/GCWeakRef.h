#pragma once

// A weak reference: reads the object while it lives, null once the collector
// has freed it. One per object (GC::getWeakRef). Allocated without the
// contains-pointers flag, so marking never keeps its referent alive.

#include "vxgc/GCObject.h"

namespace VXgc {

class GCWeakRef : public GCFinalizedObject {
public:
    // The referent (null once collected); while the pre-sweep hooks run it
    // also marks the referent, which the caller then keeps alive.
    void* get();
    void* peek() const { return m_obj; }
    ~GCWeakRef() override;

private:
    friend class GC;
    explicit GCWeakRef(const void* obj)
        : m_obj(const_cast<void*>(obj))
    {
    }
    void* m_obj;
};

} // namespace VXgc
