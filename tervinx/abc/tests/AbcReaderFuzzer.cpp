// Feeds arbitrary blocks to the bytecode reader and the verifier: a block
// must either be refused with a script error or give a pool whose traits
// resolve and whose methods verify or are refused; nothing may read outside
// the block, loop, or end the process.

#include "tervinx/abc/AbcParser.h"
#include "tervinx/abc/Domain.h"
#include "tervinx/abc/Verifier.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/TextWriter.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <cstddef>
#include <cstdint>

using namespace tervinx;

namespace {

class FuzzCore : public AvmCore {
public:
    explicit FuzzCore(VXgc::GC* gc)
        : AvmCore(gc, 1)
    {
    }
    int32_t defaultApiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel*) override {}
};

class NullSink : public TextSink {
public:
    void write(const char*) override {}
    void write(const void*, size_t) override {}
};

VXgc::GC* s_gc;

__attribute__((noinline)) void readAndVerify(AvmCore* core, Toplevel* toplevel, const uint8_t* data, size_t size)
{
    Domain* domain = Domain::create(core, nullptr);
    AbcPool* pool = AbcParser::decodeAbc(core, data, uint32_t(size), toplevel, domain, nullptr, 0);
    for (uint32_t i = 0; i < pool->classCount; i++) {
        pool->cinits[i]->itraits->resolve(toplevel);
        pool->cinits[i]->resolve(toplevel);
    }
    for (uint32_t i = 0; i < pool->scriptCount; i++)
        pool->scripts[i]->resolve(toplevel);
    Verifier::verifyAll(pool, toplevel);
}

__attribute__((noinline)) void readOne(const uint8_t* data, size_t size)
{
    FuzzCore* core = new FuzzCore(s_gc);
    NullSink sink;
    core->console().plainStream = &sink;
    // Half of the inputs also run the reader's dump and the verifier's trace.
    if (size & 1)
        core->config.verbose |= 0x40000000u | 0x20000000u;
    Toplevel* toplevel = createBuiltinToplevel(core);
    ExceptionFrame ef;
    TRY(core, ef) { readAndVerify(core, toplevel, data, size); }
    CATCH(ef) {}
    END_CATCH(ef)
    core->console().plainStream = nullptr;
    delete core;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    if (!s_gc) {
        VXgc::GCHeap::initEntryLock();
        VXgc::GCHeap::init(VXgc::GCHeapConfig());
        VXgc::GCConfig config;
        s_gc = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental, &config);
    }
    VXgc::GCEnterScope scope(s_gc);
    readOne(data, size);
    return 0;
}
