#include "vxgc/SizeClassMalloc.h"

#include "vmpi/VMPI.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"
#include "vxgc/tests/HeapTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace VXgc;
using VXgcTest::FreshHeap;

namespace {

size_t usableSize(void* p)
{
    return SizeClassMalloc::instance()->usableSize(p);
}

TEST(SizeClassMalloc, RequestsLandInTheSmallestClassThatHoldsThem)
{
    struct Case {
        size_t size;
        int sizeClass;
    } cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {56, 7}, {57, 8}, {2031, 40}, {2032, 40}};
    for (const Case& c : cases)
        EXPECT_EQ(SizeClassMalloc::sizeClassIndex(c.size), c.sizeClass) << c.size;
    for (size_t n = 0; n <= SizeClassMalloc::kLargestAlloc; n++) {
        const int i = SizeClassMalloc::sizeClassIndex(n);
        ASSERT_GE(SizeClassMalloc::kSizeClasses[i], n) << n;
        if (i > 0) {
            ASSERT_LT(SizeClassMalloc::kSizeClasses[i - 1], n) << n;
        }
    }
}

TEST(SizeClassMalloc, LargeRequestsTakeWholePages)
{
    SizeClassMalloc* m = SizeClassMalloc::instance();
    const size_t large = m->largePages();
    void* small = vxAlloc(2032);
    void* p = vxAlloc(2033);
    EXPECT_NE(uintptr_t(small) % 4096, 0u);
    EXPECT_EQ(uintptr_t(p) % 4096, 0u);
    EXPECT_EQ(usableSize(small), 2032u);
    EXPECT_EQ(m->blockSize(p), 4096u);
    EXPECT_EQ(m->largePages(), large + 1);
    void* start = nullptr;
    size_t size = 0;
    EXPECT_TRUE(m->findItem(static_cast<char*>(p) + 4000, start, size));
    EXPECT_EQ(start, p);
    EXPECT_EQ(size, 4096u);
    EXPECT_TRUE(m->findItem(static_cast<char*>(small) + 2031, start, size));
    EXPECT_EQ(start, small);
    EXPECT_EQ(size, 2032u);
    int local;
    EXPECT_FALSE(m->findItem(&local, start, size));
    // A page-heap block that the allocator did not hand out.
    void* page = GCHeap::GetGCHeap()->alloc(1);
    EXPECT_FALSE(m->findItem(static_cast<char*>(page) + 8, start, size));
    GCHeap::GetGCHeap()->free(page);
    vxFree(p);
    vxFree(small);
    EXPECT_EQ(m->largePages(), large);
}

TEST(SizeClassMalloc, ArraysOfObjectsCarryTheirCount)
{
    auto* p = static_cast<char*>(vxAllocArray(3, 16, 0, false));
    char* block = p - 8;
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(block), 3u);
    EXPECT_EQ(usableSize(block), 56u); // class 7
    memset(p, 1, 48);
    vxFree(block);

    void* plain = vxAllocArray(3, 16, kAllocZero, true);
    EXPECT_EQ(usableSize(plain), 48u);
    vxFree(plain);
}

TEST(SizeClassMalloc, ZeroFlagClearsReusedMemoryAndNullFreeIsHarmless)
{
    vxFree(nullptr);
    void* keep = vxAlloc(100);
    auto* p = static_cast<unsigned char*>(vxAlloc(100));
    memset(p, 0xEE, 100);
    vxFree(p);
    auto* q = static_cast<unsigned char*>(vxAllocFlags(100, kAllocZero));
    ASSERT_EQ(q, p);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(q[i], 0) << i;
    vxFree(q);
    auto* big = static_cast<unsigned char*>(vxAlloc(10000));
    memset(big, 0xEE, 10000);
    vxFree(big);
    big = static_cast<unsigned char*>(vxAlloc(10000, 0, kAllocZero));
    for (int i = 0; i < 10000; i++)
        ASSERT_EQ(big[i], 0) << i;
    vxFree(big);
    vxFree(keep);
    void* sys = vxSystemAlloc(64, false);
    EXPECT_NE(sys, nullptr);
    VMPIFree(sys);
}

TEST(SizeClassMalloc, EverySizeFromManyThreadsAtOnce)
{
    SizeClassMalloc* m = SizeClassMalloc::instance();
    size_t requested = 0;
    size_t before = 0;
    m->usage(requested, before);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (size_t size = 1; size <= 2100; size += 1 + (t % 3)) {
                unsigned char* p;
                if (size % 5 == 0)
                    p = static_cast<unsigned char*>(vxAllocArray(size, 1, 0, true));
                else
                    p = static_cast<unsigned char*>(vxAlloc(size));
                memset(p, t + 1, size);
                live.emplace_back(p, size);
                if (live.size() == 64 || size + 3 > 2100) {
                    for (auto [q, n] : live) {
                        for (size_t i = 0; i < n; i++) {
                            if (q[i] != t + 1) {
                                failures++;
                                break;
                            }
                        }
                        vxFree(q);
                    }
                    live.clear();
                }
            }
            for (auto [q, n] : live)
                vxFree(q);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    size_t after = 0;
    m->usage(requested, after);
    EXPECT_EQ(after, before);
}

// ---- Size limits (the abort is final: child processes) ----

using SizeLimits = FreshHeap;

TEST_F(SizeLimits, OverflowingSizesAbortAsTooLarge)
{
    VXgcTest::useThreadsafeDeathTests();
    const char* message = "Implementation limit exceeded: attempting to allocate too-large object\n"
                          "error: out of memory\n";
    struct Case {
        size_t count;
        size_t elementSize;
        bool primitive;
    } cases[] = {
        {0x10000, 0x10000, true},        // 2^32
        {0xFFFFFFF8u / 8, 8, false},     // 2^32 - 8: no room for the count word
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                VXgcTest::logToStderr();
                vxAllocArray(c.count, c.elementSize, 0, c.primitive);
            },
            testing::KilledBySignal(SIGABRT), message)
            << c.count << " x " << c.elementSize;
    }
    EXPECT_EXIT(
        {
            VXgcTest::logToStderr();
            vxAlloc(size_t(0xFFFFF000u), 0, 0);
        },
        testing::KilledBySignal(SIGABRT), message);
    if (sizeof(size_t) > 4) {
        EXPECT_EXIT(
            {
                VXgcTest::logToStderr();
                // A count that does not fit the 32-bit count word.
                vxAllocArray(size_t(uint64_t(1) << 32 | 1), 0, 0, false);
            },
            testing::KilledBySignal(SIGABRT), message);
    }
}

// A caller that accepts failure gets null for a request of any size, in both
// word sizes, never the too-large abort.
TEST_F(SizeLimits, MayFailRequestsOfAnySizeGetNull)
{
    for (size_t size : {size_t(0xFFFFF000u), size_t(0xFFFFFFFCu), size_t(0xFFFFFFFFu),
                        SIZE_MAX}) {
        EXPECT_EQ(vxAlloc(size, 0, kAllocCanFail), nullptr) << size;
        EXPECT_EQ(vxAllocArray(size, 1, kAllocCanFail, true), nullptr) << size;
        EXPECT_EQ(vxAllocArray(size, 1, kAllocCanFail, false), nullptr) << size;
    }
    EXPECT_EQ(vxAllocArray(0x10000, 0x10000, kAllocCanFail, true), nullptr);
    EXPECT_EQ(vxAllocArray(SIZE_MAX, SIZE_MAX, kAllocCanFail, false), nullptr);
}

TEST_F(SizeLimits, MayFailAllocationsReturnNullAtTheLimit)
{
    rebuild(configWith(0, 1000));
    EXPECT_EQ(vxAlloc(8 * 1024 * 1024, 0, kAllocCanFail), nullptr);
    EXPECT_EQ(vxAllocOptional(8 * 1024 * 1024, true), nullptr);
    EXPECT_EQ(vxAllocArray(1024, 8192, kAllocCanFail, false), nullptr);
    void* p = vxAllocOptional(100, true);
    EXPECT_NE(p, nullptr);
    vxFree(p);
}

TEST_F(SizeLimits, FreeingAForeignAddressIsRefused)
{
    VXgcTest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            VXgcTest::logToStderr();
            static char notOurs[8192];
            vxFree(reinterpret_cast<char*>((uintptr_t(notOurs) + 4095) & ~uintptr_t(4095)) + 64);
        },
        testing::KilledBySignal(SIGABRT), "Inconsistent heap state");
    // Page-aligned: a page-heap block that is not a large block of ours, and
    // a large block freed twice.
    EXPECT_EXIT(
        {
            VXgcTest::logToStderr();
            vxFree(GCHeap::GetGCHeap()->alloc(2));
        },
        testing::KilledBySignal(SIGABRT), "Inconsistent heap state");
    EXPECT_EXIT(
        {
            VXgcTest::logToStderr();
            void* p = vxAlloc(9000);
            vxFree(p);
            vxFree(p);
        },
        testing::KilledBySignal(SIGABRT), "Inconsistent heap state");
}

} // namespace

namespace {

// ---- Thread caches across a heap's lifetime ----

using ThreadCaches = FreshHeap;

TEST_F(ThreadCaches, AThreadOutlivingItsHeapDropsItsCachedItems)
{
    std::atomic<int> step{0};
    std::atomic<bool> ok{true};
    std::thread worker([&] {
        // Freed items stay in this thread's cache...
        for (int i = 0; i < 10; i++)
            vxFree(vxAlloc(24));
        step = 1;
        while (step != 2)
            std::this_thread::yield();
        // ... of a heap that has since been replaced: never used again.
        for (int i = 0; i < 100; i++) {
            auto* p = static_cast<char*>(vxAlloc(24));
            if (!GCHeap::GetGCHeap()->containsAddress(p))
                ok = false;
            memset(p, 1, 24);
            vxFree(p);
        }
    });
    while (step != 1)
        std::this_thread::yield();
    rebuild(GCHeapConfig());
    step = 2;
    worker.join();
    EXPECT_TRUE(ok);
}

TEST_F(ThreadCaches, DestroyReportsOnlyLiveBlocksAsLeaked)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    VXgcTest::RecordingListener listener; // its list array is the heap's own
    heap->addStatusListener(&listener);
    for (int i = 0; i < 20; i++)
        vxFree(vxAlloc(40)); // cached by this thread, not leaked
    void* leak = vxAlloc(100);
    (void)leak;
    EXPECT_EQ(GCHeap::destroy(), 104u); // the item size of the 100-byte class
    GCHeap::init(GCHeapConfig());
}

// ---- Heap-profiling hooks ----

class RecordingSampler : public GCSamplerSink {
public:
    bool isSampling() const override { return sampling; }
    void recordAllocation(const void* item, size_t size) override { allocs.emplace_back(item, size); }
    void recordDeallocation(const void* item, size_t size) override { frees.emplace_back(item, size); }
    bool sampling = false;
    std::vector<std::pair<const void*, size_t>> allocs;
    std::vector<std::pair<const void*, size_t>> frees;
};

RecordingSampler* g_sampler;

TEST_F(ThreadCaches, HooksReportToTheSamplerOfTheActiveCollector)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    RecordingSampler sampler;
    g_sampler = &sampler;
    static const GCCollectorHooks hooks = {nullptr, nullptr, nullptr, [](GC*) -> GCSamplerSink* { return g_sampler; }};
    const GCCollectorHooks* saved = GCHeap::collectorHooks();
    GCHeap::setCollectorHooks(&hooks);
    heap->enableHooks();
    runInEntryFrame(
        [&] {
            void* early = vxAlloc(10); // no active collector yet: not seen
            GCEntryFrame::current()->setActiveGC(reinterpret_cast<GC*>(uintptr_t(0x1000)));
            void* notSampled = vxAlloc(10);
            sampler.sampling = true;
            void* small = vxAlloc(10);
            void* large = vxAlloc(5000);
            vxFree(small);
            vxFree(large);
            vxFree(notSampled);
            GCEntryFrame::current()->setActiveGC(nullptr);
            vxFree(early);
            EXPECT_EQ(sampler.allocs.size(), 2u);
            EXPECT_EQ(sampler.allocs[0], std::make_pair(static_cast<const void*>(small), size_t(16)));
            EXPECT_EQ(sampler.allocs[1], std::make_pair(static_cast<const void*>(large), size_t(8192)));
            // Frees are reported whenever a sampler exists.
            EXPECT_EQ(sampler.frees.size(), 3u);
        },
        [] {});
    GCHeap::setCollectorHooks(saved);
}

} // namespace

namespace {

using SpareBlocks = FreshHeap;

TEST_F(SpareBlocks, EmptiedBlocksAreKeptForReuseUntilTheHeapReturnsMemory)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    SizeClassMalloc* m = SizeClassMalloc::instance();
    const int c = SizeClassMalloc::sizeClassIndex(1000);
    std::vector<void*> items;
    for (int i = 0; i < 2000; i++)
        items.push_back(vxAlloc(1000));
    const size_t peak = m->sizeClass(c).numBlocks();
    EXPECT_GE(peak, 2000 / m->sizeClass(c).itemsPerBlock());
    for (void* p : items)
        vxFree(p);
    m->flushThreadCache();
    // Some emptied blocks stay with the class (bounded by its size) ...
    const size_t kept = m->sizeClass(c).numBlocks();
    EXPECT_GE(kept, 1u);
    EXPECT_LE(kept, peak / 8 + 1);
    // ... and are reused before anything new is taken from the heap.
    const size_t used = heap->getUsedHeapSize();
    void* again = vxAlloc(1000);
    EXPECT_EQ(heap->getUsedHeapSize(), used);
    vxFree(again);
    m->flushThreadCache();

    // Returning memory gives them back.
    heap->decommit();
    EXPECT_EQ(m->sizeClass(c).numBlocks(), 0u);
}

} // namespace

namespace {

// Threads that cycle through batches larger than their caches take whole
// blocks and give runs back; items made on one thread are freed on another.
// Every item must be handed out once at a time, and once every thread has
// given its cache back nothing stays counted in use.
TEST_F(ThreadCaches, BatchesAcrossThreadsHandOutEachItemOnceAndGiveAllBack)
{
    rebuild(GCHeapConfig());
    SizeClassMalloc* m = SizeClassMalloc::instance();
    constexpr int kThreads = 4;
    constexpr size_t kSizes[] = {8, 128, 576, 2032};
    std::atomic<bool> ok{true};
    std::vector<std::vector<void*>> handedOver(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; t++) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 12; round++) {
                for (size_t size : kSizes) {
                    std::vector<void*> batch;
                    for (int i = 0; i < 300; i++) {
                        auto* p = static_cast<unsigned char*>(vxAlloc(size));
                        memset(p, 0x40 + t, size);
                        batch.push_back(p);
                    }
                    for (void* p : batch) {
                        const auto* bytes = static_cast<const unsigned char*>(p);
                        if (bytes[0] != 0x40 + t || bytes[size - 1] != 0x40 + t)
                            ok = false;
                    }
                    // Every seventh item outlives the thread and is freed
                    // on the main thread; the rest go back in an order
                    // that mixes blocks.
                    for (size_t i = 0; i < batch.size(); i += 7) {
                        handedOver[size_t(t)].push_back(batch[i]);
                        batch[i] = nullptr;
                    }
                    for (size_t i = 0; i < batch.size(); i += 2)
                        vxFree(batch[i]);
                    for (size_t i = 1; i < batch.size(); i += 2)
                        vxFree(batch[i]);
                }
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_TRUE(ok);
    for (std::vector<void*>& items : handedOver) {
        for (void* p : items)
            vxFree(p);
    }
    m->flushThreadCache();
    for (size_t size : kSizes) {
        size_t requested = 0;
        size_t allocated = 0;
        m->sizeClass(SizeClassMalloc::sizeClassIndex(size)).usage(requested, allocated);
        EXPECT_EQ(allocated, 0u) << size;
    }
}

} // namespace
