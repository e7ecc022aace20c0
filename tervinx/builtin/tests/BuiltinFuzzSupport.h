#pragma once

// What the fuzz targets of the builtin natives share: one collector, one
// core with the builtin classes and a toplevel, made on first use.

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/Toplevel.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

namespace tervinxFuzz {

class FuzzCore : public tervinx::AvmCore {
public:
    explicit FuzzCore(VXgc::GC* gc)
        : tervinx::AvmCore(gc, 1)
    {
    }
    int32_t defaultApiVersion() override { return 0; }
    void interrupt(tervinx::Toplevel*, int32_t) override {}
    void stackOverflow(tervinx::Toplevel*) override {}
};

inline VXgc::GC*& fuzzGC()
{
    static VXgc::GC* gc = nullptr;
    return gc;
}

// For LLVMFuzzerInitialize.
inline void initFuzzHeap()
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    fuzzGC() = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental);
}

// The core and its toplevel, made inside the collector's enter scope of the
// first input.
inline tervinx::Toplevel* fuzzToplevel()
{
    static tervinx::Toplevel* toplevel = nullptr;
    if (!toplevel) {
        tervinx::AvmCore* core = new FuzzCore(fuzzGC());
        toplevel = tervinx::createBuiltinToplevel(core);
        // Deep nesting must meet the stack check well before the end of the
        // fuzzer's stack.
        core->stackCheckLimit = uintptr_t(__builtin_frame_address(0)) - 512 * 1024;
    }
    return toplevel;
}

} // namespace tervinxFuzz
