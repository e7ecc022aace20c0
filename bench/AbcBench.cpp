// Start-up cost of the builtin library: reading the committed block into a
// fresh core (with every traits resolved), and reading plus verifying every
// method that has a body.

#include "tervinx/abc/AbcParser.h"
#include "tervinx/abc/Domain.h"
#include "tervinx/abc/NativeLibrary.h"
#include "tervinx/abc/Verifier.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/MethodInfo.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace tervinx;
using namespace VXgc;

namespace {

class BenchCore : public AvmCore {
public:
    explicit BenchCore(GC* gc)
        : AvmCore(gc, 1)
    {
    }
    int32_t defaultApiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel*) override {}
};

std::vector<uint8_t> builtinBlock()
{
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(VIREO_BUILTIN_ABC_PATH, "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return data;
}

void ensureHeap()
{
    if (!GCHeap::GetGCHeap()) {
        GCHeap::initEntryLock();
        GCHeap::init(GCHeapConfig());
    }
}

__attribute__((noinline)) AbcPool* load(AvmCore* core, const std::vector<uint8_t>& block, Toplevel* toplevel)
{
    Domain* domain = Domain::create(core, nullptr);
    NativeLibrary lib(core, nullptr, block.data(), uint32_t(block.size()), nullptr, nullptr);
    AbcPool* pool = lib.load(domain, toplevel);
    for (uint32_t i = 0; i < pool->classCount; i++) {
        pool->cinits[i]->itraits->resolve(toplevel);
        pool->cinits[i]->resolve(toplevel);
    }
    return pool;
}

void BM_LoadBuiltinLibrary(benchmark::State& state)
{
    ensureHeap();
    const std::vector<uint8_t> block = builtinBlock();
    for (auto _ : state) {
        GC* gc = new GC(GCHeap::GetGCHeap(), GC::kIncremental, nullptr);
        {
            GCEnterScope scope(gc);
            BenchCore* core = new BenchCore(gc);
            benchmark::DoNotOptimize(load(core, block, nullptr));
            delete core;
        }
        delete gc;
    }
}

void BM_LoadAndVerifyBuiltinLibrary(benchmark::State& state)
{
    ensureHeap();
    const std::vector<uint8_t> block = builtinBlock();
    for (auto _ : state) {
        GC* gc = new GC(GCHeap::GetGCHeap(), GC::kIncremental, nullptr);
        {
            GCEnterScope scope(gc);
            BenchCore* core = new BenchCore(gc);
            // The builtin types made in code give the toplevel errors need.
            Toplevel* toplevel = createBuiltinToplevel(core);
            Verifier::verifyAll(load(core, block, toplevel), toplevel);
            delete core;
        }
        delete gc;
    }
}

BENCHMARK(BM_LoadBuiltinLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndVerifyBuiltinLibrary)->Unit(benchmark::kMillisecond);

} // namespace
