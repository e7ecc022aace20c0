// vxAlloc/vxFree against the system's malloc/free and against mimalloc
// (loaded from the system's libmimalloc at run time, so that it replaces
// nothing else in the process), in the same run: single requests of one
// size, a batch of one size, a mixed pattern of sizes from 8 to 2032 bytes
// that keeps a window of live blocks, a live set that grows and shrinks, and
// blocks made on one thread and freed on another; each with one thread and
// with eight. And the memory each holds: resident memory at the peak of a
// burst and once the burst is freed and the allocator has been asked to give
// memory back (our heap's decommit, glibc's trim, mimalloc's collect).

#include "BenchMemory.h"

#include "vxgc/GCHeap.h"
#include "vxgc/SizeClassMalloc.h"
#include "vxgc/VXAlloc.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <type_traits>
#include <utility>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>
#include <thread>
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
    static void giveBack()
    {
        VXgc::SizeClassMalloc::instance()->flushThreadCache();
        VXgc::GCHeap::GetGCHeap()->decommit();
    }
};

struct SystemAllocator {
    static void* alloc(size_t n) { return malloc(n); }
    static void release(void* p) { free(p); }
    static void giveBack() { malloc_trim(0); }
};

// mimalloc's own entry points, not its malloc replacement: the system's
// allocator stays the one every other row and the rest of the process use.
struct Mimalloc {
    using AllocFn = void* (*)(size_t);
    using FreeFn = void (*)(void*);
    using CollectFn = void (*)(bool);
    AllocFn alloc = nullptr;
    FreeFn release = nullptr;
    CollectFn collect = nullptr;

    static const Mimalloc& get()
    {
        static const Mimalloc m = [] {
            Mimalloc r;
            if (void* lib = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL)) {
                r.alloc = reinterpret_cast<AllocFn>(dlsym(lib, "mi_malloc"));
                r.release = reinterpret_cast<FreeFn>(dlsym(lib, "mi_free"));
                r.collect = reinterpret_cast<CollectFn>(dlsym(lib, "mi_collect"));
            }
            return r;
        }();
        return m;
    }
};

struct MimallocAllocator {
    static void* alloc(size_t n) { return Mimalloc::get().alloc(n); }
    static void release(void* p) { Mimalloc::get().release(p); }
    static void giveBack() { Mimalloc::get().collect(true); }
};

template <class A> bool available(benchmark::State& state)
{
    if constexpr (std::is_same_v<A, MimallocAllocator>) {
        if (!Mimalloc::get().alloc) {
            state.SkipWithError("libmimalloc.so.2 not found");
            return false;
        }
    }
    return true;
}

// A xorshift stream of numbers and of request sizes spread over 8..2032,
// more small than large, as real programs ask.
struct Randoms {
    uint32_t seed;
    uint32_t next()
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    }
    size_t size()
    {
        const uint32_t r = next();
        const uint32_t bucket = r % 100;
        return bucket < 60 ? 8 + r % 120 : bucket < 90 ? 128 + r % 384 : 512 + r % 1521;
    }
};

// One allocation and its free per iteration.
template <class A>
void BM_Pair(benchmark::State& state)
{
    ensureHeap();
    if (!available<A>(state))
        return;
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
    if (!available<A>(state))
        return;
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
    if (!available<A>(state))
        return;
    std::vector<size_t> sizes(4096);
    Randoms random{2463534242u + uint32_t(state.thread_index())};
    for (size_t& s : sizes)
        s = random.size();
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

// A live set that grows to 4096 blocks and shrinks to 256 again, over and
// over, with sizes as in BM_Mixed: a long-running program's phases.
template <class A>
void BM_GrowShrink(benchmark::State& state)
{
    ensureHeap();
    if (!available<A>(state))
        return;
    Randoms random{88675123u + uint32_t(state.thread_index())};
    std::vector<void*> live;
    live.reserve(4096);
    bool growing = true;
    for (auto _ : state) {
        if (growing) {
            void* p = A::alloc(random.size());
            static_cast<char*>(p)[0] = 1;
            live.push_back(p);
            growing = live.size() < 4096;
        } else {
            // Free from anywhere in the set, not only the newest.
            const size_t i = random.next() % live.size();
            A::release(live[i]);
            live[i] = live.back();
            live.pop_back();
            growing = live.size() <= 256;
        }
    }
    for (void* p : live)
        A::release(p);
    state.SetItemsProcessed(state.iterations());
}

// Blocks of a batch made on the benchmark's thread and freed on a helper
// thread of its own (a decoder's buffers given to the thread that uses them),
// batches handed over through a one-slot mailbox.
template <class A>
void BM_CrossThread(benchmark::State& state)
{
    ensureHeap();
    if (!available<A>(state))
        return;
    const size_t size = size_t(state.range(0));
    constexpr size_t kBatch = 256;
    std::atomic<void**> mailbox{nullptr};
    std::atomic<bool> done{false};
    std::thread freer([&] {
        for (;;) {
            void** batch = mailbox.exchange(nullptr, std::memory_order_acquire);
            if (!batch) {
                if (done.load(std::memory_order_acquire) && !mailbox.load(std::memory_order_acquire))
                    return;
                std::this_thread::yield();
                continue;
            }
            for (size_t i = 0; i < kBatch; i++)
                A::release(batch[i]);
            A::release(batch);
        }
    });
    for (auto _ : state) {
        auto* batch = static_cast<void**>(A::alloc(kBatch * sizeof(void*)));
        for (size_t i = 0; i < kBatch; i++) {
            batch[i] = A::alloc(size);
            static_cast<char*>(batch[i])[0] = 1;
        }
        void** expected = nullptr;
        while (!mailbox.compare_exchange_weak(expected, batch, std::memory_order_release))
            expected = nullptr;
    }
    done.store(true, std::memory_order_release);
    freer.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

using benchmemory::residentMB;

// A burst of 128 MB in the sizes of BM_Mixed, one block in fifty of 16 KB,
// freed in a shuffled order: resident memory added at the peak, and what is
// still added once the allocator has given memory back.
template <class A>
void BM_MemoryHeld(benchmark::State& state)
{
    ensureHeap();
    if (!available<A>(state))
        return;
    Randoms random{362436069u};
    double peak = 0;
    double settled = 0;
    for (auto _ : state) {
        const double base = residentMB();
        std::vector<void*> live;
        size_t bytes = 0;
        while (bytes < (size_t(128) << 20)) {
            const size_t size = random.next() % 50 == 0 ? 16384 : random.size();
            auto* p = static_cast<char*>(A::alloc(size));
            for (size_t i = 0; i < size; i += 4096)
                p[i] = 1;
            live.push_back(p);
            bytes += size;
        }
        peak = residentMB() - base;
        for (size_t i = live.size(); i > 1; i--)
            std::swap(live[i - 1], live[random.next() % i]);
        for (void* p : live)
            A::release(p);
        A::giveBack();
        settled = residentMB() - base;
    }
    state.counters["peakMB"] = peak;
    state.counters["settledMB"] = settled;
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t s : {8, 32, 128, 512, 2032})
        b->Arg(s);
}

#define VIREO_ALLOC_ROWS(A)                                                                          \
    BENCHMARK_TEMPLATE(BM_Pair, A)->Apply(sizes)->Threads(1)->Threads(8)->UseRealTime();         \
    BENCHMARK_TEMPLATE(BM_Batch, A)->Apply(sizes)->Threads(1)->Threads(8)->UseRealTime();        \
    BENCHMARK_TEMPLATE(BM_Mixed, A)->Threads(1)->Threads(8)->UseRealTime();                      \
    BENCHMARK_TEMPLATE(BM_GrowShrink, A)->Threads(1)->Threads(8)->UseRealTime();                 \
    BENCHMARK_TEMPLATE(BM_CrossThread, A)->Arg(32)->Arg(512)->Threads(1)->Threads(4)->UseRealTime()

VIREO_ALLOC_ROWS(VxAllocator);
VIREO_ALLOC_ROWS(SystemAllocator);
VIREO_ALLOC_ROWS(MimallocAllocator);
BENCHMARK_TEMPLATE(BM_MemoryHeld, VxAllocator)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MemoryHeld, SystemAllocator)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MemoryHeld, MimallocAllocator)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
