// vxAlloc/vxFree against the system's malloc/free, in the same run: single
// requests of one size, a batch of one size, and a mixed pattern of sizes
// from 8 to 2032 bytes that keeps a window of live blocks; each with one
// thread and with eight.

#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void ensureHeap()
{
    static const bool ready = [] {
        VXgc::GCHeap::initEntryLock();
        VXgc::GCHeap::init(VXgc::GCHeapConfig());
        return true;
    }();
    (void)ready;
}

struct VxAllocator {
    static void* alloc(size_t n) { return vxAlloc(n); }
    static void release(void* p) { vxFree(p); }
};

struct SystemAllocator {
    static void* alloc(size_t n) { return malloc(n); }
    static void release(void* p) { free(p); }
};

// One allocation and its free per iteration.
template <class A>
void BM_Pair(benchmark::State& state)
{
    ensureHeap();
    const size_t size = size_t(state.range(0));
    for (auto _ : state) {
        void* p = A::alloc(size);
        benchmark::DoNotOptimize(p);
        static_cast<char*>(p)[0] = 1;
        A::release(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// 256 allocations of one size, then their frees.
template <class A>
void BM_Batch(benchmark::State& state)
{
    ensureHeap();
    const size_t size = size_t(state.range(0));
    void* blocks[256];
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = A::alloc(size);
            static_cast<char*>(p)[0] = 1;
        }
        for (void* p : blocks)
            A::release(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256);
}

// Sizes spread over 8..2032 (more small than large, as real programs ask),
// a window of 1024 live blocks, the oldest freed as a new one is made.
template <class A>
void BM_Mixed(benchmark::State& state)
{
    ensureHeap();
    std::vector<size_t> sizes(4096);
    uint32_t seed = 2463534242u + uint32_t(state.thread_index());
    for (size_t& s : sizes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const uint32_t r = seed % 100;
        s = r < 60 ? 8 + seed % 120 : r < 90 ? 128 + seed % 384 : 512 + seed % 1521;
    }
    std::vector<void*> window(1024, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        void*& slot = window[i & 1023];
        if (slot)
            A::release(slot);
        slot = A::alloc(sizes[i & 4095]);
        static_cast<char*>(slot)[0] = 1;
        i++;
    }
    for (void* p : window)
        A::release(p);
    state.SetItemsProcessed(state.iterations());
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t s : {8, 32, 128, 512, 2032})
        b->Arg(s);
}

BENCHMARK_TEMPLATE(BM_Pair, VxAllocator)->Apply(sizes)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Pair, SystemAllocator)->Apply(sizes)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Batch, VxAllocator)->Apply(sizes)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Batch, SystemAllocator)->Apply(sizes)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Mixed, VxAllocator)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Mixed, SystemAllocator)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
