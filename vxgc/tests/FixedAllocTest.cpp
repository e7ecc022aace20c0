#include "vxgc/FixedAlloc.h"

#include "vxgc/GCHeap.h"
#include "vxgc/tests/HeapTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace VXgc;
using VXgcTest::FreshHeap;

namespace {

using FixedAllocTest = FreshHeap;

TEST_F(FixedAllocTest, ItemsFillABlockThenANewOneAndEmptyBlocksGoBack)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    FixedAlloc a(48, heap);
    const size_t perBlock = (4096 - sizeof(FixedBlock)) / 48;
    EXPECT_EQ(a.itemsPerBlock(), perBlock); // 84 in both word sizes
    const size_t used = heap->getUsedHeapSize();

    std::vector<void*> first;
    for (size_t i = 0; i < perBlock; i++)
        first.push_back(a.alloc(48));
    EXPECT_EQ(a.numBlocks(), 1u);
    void* extra = a.alloc(48);
    EXPECT_EQ(a.numBlocks(), 2u);
    EXPECT_EQ(heap->getUsedHeapSize(), used + 2);

    for (void* p : first) {
        EXPECT_TRUE(a.ownsItem(p));
        EXPECT_EQ(a.itemStart(static_cast<char*>(p) + 47), p);
        FixedAlloc::free(p);
    }
    EXPECT_EQ(a.numBlocks(), 1u);
    EXPECT_EQ(heap->getUsedHeapSize(), used + 1);

    FixedAlloc::free(extra);
    EXPECT_EQ(a.numBlocks(), 0u);
    void* again = a.alloc(48);
    EXPECT_EQ(a.numBlocks(), 1u);
    FixedAlloc::free(again);
}

TEST_F(FixedAllocTest, AFreedItemOfAFullBlockIsReusedFirst)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    FixedAlloc a(1000, heap);
    std::vector<void*> items;
    for (size_t i = 0; i < a.itemsPerBlock() * 2; i++)
        items.push_back(a.alloc(1000));
    // Both blocks full; an item freed to the first puts it back in front.
    void* freed = items[1];
    FixedAlloc::free(freed);
    EXPECT_EQ(a.alloc(1000), freed);
    size_t requested = 1;
    size_t allocated = 0;
    a.usage(requested, allocated);
    EXPECT_EQ(requested, 0u);
    EXPECT_EQ(allocated, items.size() * 1000);
    for (void* p : items)
        FixedAlloc::free(p);
}

TEST_F(FixedAllocTest, ZeroFlagClearsAReusedItem)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    FixedAlloc a(64, heap);
    void* keep = a.alloc(64);
    char* p = static_cast<char*>(a.alloc(64));
    memset(p, 0x5A, 64);
    FixedAlloc::free(p);
    char* q = static_cast<char*>(a.alloc(64, FixedAlloc::kZero));
    ASSERT_EQ(q, p);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(q[i], 0) << i;
    FixedAlloc::free(q);
    FixedAlloc::free(keep);
}

TEST_F(FixedAllocTest, MayFailWhenTheHeapCannotGrowLeavesTheBlocksAlone)
{
    GCHeap* heap = rebuild(configWith(0, 520));
    // Take every free page so that a new block would need an expansion.
    std::vector<void*> pages;
    while (void* p = heap->alloc(1, GCHeap::kCanFail))
        pages.push_back(p);
    FixedAlloc a(128, heap);
    EXPECT_EQ(a.alloc(128, FixedAlloc::kCanFail), nullptr);
    EXPECT_EQ(a.numBlocks(), 0u);
    heap->free(pages.back());
    pages.pop_back();
    void* item = a.alloc(128, FixedAlloc::kCanFail);
    EXPECT_NE(item, nullptr);
    EXPECT_EQ(a.numBlocks(), 1u);
    FixedAlloc::free(item);
    for (void* p : pages)
        heap->free(p);
}

TEST_F(FixedAllocTest, ItemSizesAreRoundedToHoldTheFreeLink)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    FixedAlloc tiny(1, heap);
    FixedAlloc odd(13, heap);
    EXPECT_EQ(tiny.itemSize(), sizeof(void*));
    EXPECT_EQ(odd.itemSize() % sizeof(void*), 0u);
    EXPECT_GE(odd.itemSize(), 13u);
    void* p = odd.alloc(13);
    void* q = odd.alloc(13);
    EXPECT_EQ(uintptr_t(p) % sizeof(void*), 0u);
    EXPECT_EQ(uintptr_t(q) % sizeof(void*), 0u);
    FixedAlloc::free(p);
    FixedAlloc::free(q);
}

TEST_F(FixedAllocTest, LockedAllocatorServesManyThreads)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    LockedFixedAlloc a(40, heap);
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            std::vector<uint32_t*> mine;
            for (int round = 0; round < 2000; round++) {
                a.lock();
                auto* p = static_cast<uint32_t*>(a.alloc(40));
                a.unlock();
                for (int w = 0; w < 10; w++)
                    p[w] = uint32_t(t * 1000003 + round);
                mine.push_back(p);
                if (round % 3 == 2) {
                    for (uint32_t* q : mine) {
                        // Nobody else wrote into this thread's items.
                        for (int w = 0; w < 10; w++) {
                            if (q[w] != q[0] || q[0] - uint32_t(t * 1000003) >= 2000)
                                failed = true;
                        }
                        a.lock();
                        a.free(q);
                        a.unlock();
                    }
                    mine.clear();
                }
            }
            for (uint32_t* q : mine) {
                a.lock();
                a.free(q);
                a.unlock();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(a.numBlocks(), 0u);
}

} // namespace
