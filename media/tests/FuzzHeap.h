#pragma once

// The page heap the decoders allocate from, set up once per fuzzing process.

#include "vxgc/GCHeap.h"

inline void EnsureFuzzHeap()
{
    static const bool ready = [] {
        VXgc::GCHeap::initEntryLock();
        VXgc::GCHeap::init(VXgc::GCHeapConfig());
        return true;
    }();
    (void)ready;
}
