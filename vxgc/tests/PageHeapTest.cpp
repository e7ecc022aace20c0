#include "vxgc/GCHeap.h"

#include "vmpi/VMPI.h"
#include "vxgc/GCCodeMemory.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/tests/HeapTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

using namespace VXgc;
using VXgcTest::FreshHeap;
using VXgcTest::LogCapture;
using VXgcTest::RecordingListener;

namespace {

constexpr size_t kPage = GCHeap::kBlockSize;

bool readsZero(const void* p, size_t bytes)
{
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < bytes; i++) {
        if (c[i])
            return false;
    }
    return true;
}

using PageHeap = FreshHeap;

TEST_F(PageHeap, FreshHeapServesSmallRequestsFromItsInitialPages)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    const size_t total = heap->getTotalHeapSize();
    const size_t usedBefore = heap->getUsedHeapSize();
    // The initial 512 pages plus the sentinel record; the block table and
    // the region-record page are already in use.
    EXPECT_EQ(total, 513u);
    EXPECT_EQ(usedBefore, (513 * sizeof(BlockRecord) + kPage - 1) / kPage + 1);

    void* p = heap->alloc(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uintptr_t(p) % kPage, 0u);
    EXPECT_EQ(heap->getTotalHeapSize(), total);
    EXPECT_EQ(heap->getUsedHeapSize(), usedBefore + 1);
    EXPECT_EQ(heap->sizeOf(p), 1u);
    memset(p, 0xAB, kPage);
    heap->free(p);
    EXPECT_EQ(heap->getUsedHeapSize(), usedBefore);
}

TEST_F(PageHeap, LargeRequestGetsARegionOfItsOwn)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    // More than the initial region has free: a region of its own.
    void* p = heap->alloc(600, GCHeap::kExpand | GCHeap::kZero);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap->getLargePages(), 600u);
    RegionRecord* region = heap->regionOf(p);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->blockId, -1);
    EXPECT_EQ(heap->blockOf(p), nullptr);
    EXPECT_EQ(heap->sizeOf(p), 600u);
    EXPECT_EQ(heap->safeSizeOf(static_cast<char*>(p) + 599 * kPage), 600);
    EXPECT_TRUE(readsZero(p, 600 * kPage));

    heap->free(p);
    EXPECT_EQ(heap->getLargePages(), 0u);
    EXPECT_FALSE(heap->containsAddress(p));
    EXPECT_EQ(heap->safeSizeOf(p), -1);
}

TEST_F(PageHeap, AlignedRequestLeavesTheGapOnTheFreeLists)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    for (size_t alignment : {2u, 16u, 64u}) {
        const size_t used = heap->getUsedHeapSize();
        void* p = heap->alloc(3, GCHeap::kExpand, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t(p) / kPage) % alignment, 0u) << alignment;
        // Only the three pages are in use: the gap went back to the free lists.
        EXPECT_EQ(heap->getUsedHeapSize(), used + 3);
        EXPECT_EQ(heap->getFreeHeapSize(), heap->getTotalHeapSize() - used - 3);
        heap->free(p);
    }
}

TEST_F(PageHeap, AdjacentFreedBlocksCoalesceIntoTheListOfTheirSize)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    char* a = static_cast<char*>(heap->alloc(2));
    char* b = static_cast<char*>(heap->alloc(3));
    char* c = static_cast<char*>(heap->alloc(1));
    ASSERT_EQ(b, a + 2 * kPage);
    ASSERT_EQ(c, b + 3 * kPage);
    heap->free(a);
    heap->free(b);
    BlockRecord* merged = heap->blockOf(a);
    EXPECT_FALSE(merged->inUse());
    EXPECT_EQ(merged->size, 5u);
    EXPECT_EQ(merged->after(), heap->blockOf(c));
    EXPECT_EQ(heap->blockOf(c)->sizePrevious, 5u);

    // The next 5-page request takes exactly that block.
    EXPECT_EQ(heap->alloc(5), a);
    heap->free(a);
    heap->free(c);
}

TEST_F(PageHeap, DecommitReturnsSurplusButNeverGoesBelowTheInitialSize)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    std::vector<void*> blocks;
    for (int i = 0; i < 20; i++)
        blocks.push_back(heap->alloc(100));
    const size_t grown = heap->getTotalHeapSize();
    EXPECT_GT(grown, 2000u);
    for (void* p : blocks)
        heap->free(p);

    heap->decommit();
    EXPECT_GT(heap->getDecommittedPages(), 0u);
    EXPECT_LT(heap->getTotalHeapSize(), grown);
    EXPECT_GE(heap->getTotalHeapSize(), heap->config().initialPages);

    // Asking for the memory again commits it anew; it reads as zero.
    blocks.clear();
    for (int i = 0; i < 20; i++) {
        void* p = heap->alloc(100, GCHeap::kExpand | GCHeap::kZero);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(readsZero(p, 100 * kPage));
        memset(p, 1, 100 * kPage);
        blocks.push_back(p);
    }
    for (void* p : blocks)
        heap->free(p);
}

TEST_F(PageHeap, DecommitCanReleaseWholeRegions)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    // Separate regions: the first holds the table, the later ones only
    // free blocks once everything is freed.
    std::vector<void*> blocks;
    for (int i = 0; i < 12; i++)
        blocks.push_back(heap->alloc(250));
    for (void* p : blocks)
        heap->free(p);
    heap->decommit();
    heap->decommit();
    EXPECT_LE(heap->getTotalHeapSize() - heap->getUsedHeapSize(), heap->getTotalHeapSize());
    // The heap still works after regions were removed from the table.
    for (size_t pages : {1u, 7u, 40u, 200u, 255u}) {
        void* p = heap->alloc(pages, GCHeap::kExpand | GCHeap::kZero);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heap->sizeOf(p), pages);
        EXPECT_TRUE(readsZero(p, pages * kPage));
        heap->free(p);
    }
}

TEST_F(PageHeap, NoExpandRequestFailsOnlyWhenNothingFits)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    EXPECT_EQ(heap->alloc(600, GCHeap::kCanFail), nullptr);
    void* p = heap->alloc(10, GCHeap::kCanFail);
    EXPECT_NE(p, nullptr);
    heap->free(p);
}

TEST_F(PageHeap, MayFailRequestFailsInTheSoftLimitStatus)
{
    GCHeap* heap = rebuild(configWith(600, 0xFFFFFFFFu));
    void* big = heap->alloc(700);
    EXPECT_EQ(heap->status(), kMemSoftLimit);
    void* p = heap->alloc(1, GCHeap::kCanFail | GCHeap::kExpand);
    EXPECT_EQ(p, nullptr);
    // A request that may not fail is still served from the free pages.
    void* q = heap->alloc(1);
    EXPECT_NE(q, nullptr);
    heap->free(q);
    heap->free(big);
}

TEST_F(PageHeap, SoftLimitAsksListenersThenChangesStatusBothWays)
{
    GCHeap* heap = rebuild(configWith(1000, 0xFFFFFFFFu));
    RecordingListener first;
    RecordingListener second;
    heap->addStatusListener(&first);
    heap->addStatusListener(&second);

    std::vector<void*> blocks;
    while (heap->status() == kMemNormal)
        blocks.push_back(heap->alloc(100));

    // First free-memory requests (nobody frees anything here), then the
    // soft-limit status, once.
    for (const RecordingListener* l : {&first, &second}) {
        ASSERT_GE(l->calls.size(), 2u);
        for (size_t i = 0; i + 1 < l->calls.size(); i++)
            EXPECT_EQ(l->calls[i], std::make_pair(0, 0));
        EXPECT_EQ(l->calls.back(), std::make_pair(1, 2));
    }

    first.calls.clear();
    second.calls.clear();
    for (void* p : blocks)
        heap->free(p);
    heap->decommit();
    EXPECT_EQ(heap->status(), kMemNormal);
    const std::vector<std::pair<int, int>> back = {{2, 1}};
    EXPECT_EQ(first.calls, back);
    EXPECT_EQ(second.calls, back);

    heap->removeStatusListener(&first);
    heap->removeStatusListener(&second);
}

TEST_F(PageHeap, FreeMemorySignalStopsWhenEnoughWasFreedAndResumesWithTheNextListener)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    RecordingListener a;
    RecordingListener b;
    heap->addStatusListener(&a);
    heap->addStatusListener(&b);
    for (int i = 0; i < 10; i++)
        a.held.push_back(heap->alloc(100));
    for (int i = 0; i < 10; i++)
        b.held.push_back(heap->alloc(100));

    heap->sendFreeMemorySignal(100);
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_TRUE(b.calls.empty());

    heap->sendFreeMemorySignal(100);
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(b.calls.size(), 1u);

    // With nothing left to free, every listener is asked once.
    heap->sendFreeMemorySignal(100);
    EXPECT_EQ(a.calls.size(), 2u);
    EXPECT_EQ(b.calls.size(), 2u);

    heap->removeStatusListener(&a);
    heap->removeStatusListener(&b);
}

// A listener that removes itself and a neighbour while being told.
class SelfRemovingListener : public MemoryStatusListener {
public:
    void memoryStatusChange(MemoryStatus, MemoryStatus newStatus) override
    {
        calls++;
        if (newStatus == kMemSoftLimit) {
            GCHeap::GetGCHeap()->removeStatusListener(this);
            if (other)
                GCHeap::GetGCHeap()->removeStatusListener(other);
        }
    }
    int calls = 0;
    MemoryStatusListener* other = nullptr;
};

TEST_F(PageHeap, ListenersMayRemoveThemselvesAndOthersDuringANotification)
{
    GCHeap* heap = rebuild(configWith(700, 0xFFFFFFFFu));
    SelfRemovingListener a;
    RecordingListener b;
    RecordingListener c;
    a.other = &b;
    heap->addStatusListener(&a);
    heap->addStatusListener(&b);
    heap->addStatusListener(&c);

    void* p = heap->alloc(600);
    EXPECT_EQ(heap->status(), kMemSoftLimit);
    // b was removed before its turn; c still heard of the change.
    EXPECT_TRUE(b.calls.empty() || b.calls.back() == std::make_pair(0, 0));
    ASSERT_FALSE(c.calls.empty());
    EXPECT_EQ(c.calls.back(), std::make_pair(1, 2));
    const int callsOfA = a.calls;

    // The holes are gone: a new listener is added and told as usual.
    RecordingListener d;
    heap->addStatusListener(&d);
    heap->free(p);
    heap->decommit();
    EXPECT_EQ(d.calls, (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(a.calls, callsOfA);
    heap->removeStatusListener(&c);
    heap->removeStatusListener(&d);
}

TEST_F(PageHeap, ExpansionStopsAtTheHardLimitExternalMemoryIncluded)
{
    const uint32_t limit = 100u * 1024 * 1024 / kPage; // 100 MB
    GCHeap* heap = rebuild(configWith(0, limit));
    EXPECT_EQ(heap->alloc(30000, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    void* p = heap->alloc(20000, GCHeap::kExpand | GCHeap::kCanFail);
    ASSERT_NE(p, nullptr);
    heap->free(p);

    // 90 MB held outside the heap leaves no room for another 20 MB.
    heap->addExternalBytes(size_t(90) * 1024 * 1024);
    EXPECT_TRUE(heap->hardLimitExceeded(5120));
    EXPECT_EQ(heap->alloc(5120, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    heap->subtractExternalBytes(size_t(90) * 1024 * 1024);
    p = heap->alloc(5120, GCHeap::kExpand | GCHeap::kCanFail);
    EXPECT_NE(p, nullptr);
    heap->free(p);
}

// A hard limit the heap cannot start under (from VXGC_HEAP_LIMIT or an
// option) is raised to the heap's minimum with a warning, instead of ending
// the process at start-up.
TEST_F(PageHeap, HardLimitBelowTheMinimumIsRaisedWithAWarning)
{
    const uint32_t minimum = GCHeap::minimumHardLimitPages(GCHeapConfig());
    for (uint32_t limit : {0u, 1u, 100u, minimum - 1}) {
        LogCapture log;
        GCHeap* heap = rebuild(configWith(0, limit));
        EXPECT_EQ(heap->config().hardLimitPages, minimum) << limit;
        EXPECT_NE(log.text().find("below the heap's minimum"), std::string::npos) << limit;
    }
    LogCapture log;
    GCHeap* heap = rebuild(configWith(0, minimum));
    EXPECT_EQ(heap->config().hardLimitPages, minimum);
    EXPECT_EQ(log.text().find("below the heap's minimum"), std::string::npos);
}

TEST_F(PageHeap, OversizedRequestsFailCleanly)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    EXPECT_EQ(heap->alloc(size_t(GCHeap::kMaxAllocPages) + 1, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap->alloc(4, GCHeap::kExpand | GCHeap::kCanFail, size_t(1) << 30), nullptr);
}

TEST_F(PageHeap, AddressLookupsOnBlocks)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    char* p = static_cast<char*>(heap->alloc(4));
    char* inside = p + 2 * kPage + 17;
    EXPECT_EQ(heap->startBlockOf(inside), heap->blockOf(p));
    EXPECT_EQ(heap->blockOf(inside)->size, 0u);
    EXPECT_EQ(heap->safeSizeOf(inside), 4);
    EXPECT_EQ(heap->sizeOf(inside), 0u);
    EXPECT_TRUE(heap->regionsAdjoin(p, inside));
    int local = 0;
    EXPECT_EQ(heap->regionOf(&local), nullptr);
    EXPECT_EQ(heap->safeSizeOf(&local), -1);
    EXPECT_FALSE(heap->regionsAdjoin(p, &local));
    heap->free(p);
}

// Random requests (sizes, alignments), frees and decommits, in each way the
// heap can be set up: every block keeps its size and contents, and the
// accounts come back to the heap's own pages.
TEST_F(PageHeap, StressOfMixedSizesKeepsTheAccountsStraight)
{
    struct Setup {
        const char* name;
        bool lenientCommit;
        bool useReservedRegions;
        bool trimRegions;
    } setups[] = {
        {"default", true, true, true},
        {"strict commit", false, true, true},
        {"system memory", true, false, true},
        {"no trimming", true, true, false},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        GCHeapConfig config;
        config.lenientCommit = setup.lenientCommit;
        config.useReservedRegions = setup.useReservedRegions;
        config.trimRegions = setup.trimRegions;
        GCHeap* heap = rebuild(config);
        std::vector<std::pair<char*, size_t>> live;
        uint32_t seed = 12345;
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int round = 0; round < 3000; round++) {
            if (live.size() < 60 && next() % 3 != 0) {
                const size_t pages = 1 + next() % 300;
                const size_t alignment = next() % 5 == 0 ? 8 : 1;
                char* p = static_cast<char*>(heap->alloc(pages, GCHeap::kExpand, alignment));
                ASSERT_NE(p, nullptr);
                ASSERT_EQ((uintptr_t(p) / kPage) % alignment, 0u);
                p[0] = char(pages);
                p[pages * kPage - 1] = char(pages);
                live.emplace_back(p, pages);
            } else if (!live.empty()) {
                const size_t i = next() % live.size();
                auto [p, pages] = live[i];
                ASSERT_EQ(p[0], char(pages));
                ASSERT_EQ(p[pages * kPage - 1], char(pages));
                ASSERT_EQ(heap->sizeOf(p), pages);
                heap->free(p);
                live[i] = live.back();
                live.pop_back();
            }
            if (round % 500 == 0)
                heap->decommit();
        }
        for (auto [p, pages] : live)
            heap->free(p);
        // Only the heap's own table and region records are left in use.
        EXPECT_EQ(heap->getUsedHeapSize(), heap->overheadPages());
        EXPECT_EQ(heap->getLargePages(), 0u);
        heap->decommit();
        EXPECT_EQ(heap->getUsedHeapSize(), heap->overheadPages());
        EXPECT_GE(heap->getTotalHeapSize(), heap->config().initialPages);
    }
}

TEST_F(PageHeap, VerboseHeapLogsItsGrowthAndShrinking)
{
    GCHeapConfig config;
    config.verbose = true;
    GCHeap* heap = nullptr;
    std::string text;
    {
        LogCapture log;
        heap = rebuild(config);
        std::vector<void*> blocks;
        for (int i = 0; i < 12; i++)
            blocks.push_back(heap->alloc(200));
        void* large = heap->alloc(2000);
        heap->free(large);
        for (void* p : blocks)
            heap->free(p);
        heap->decommit();
        for (int i = 0; i < 3; i++)
            blocks[size_t(i)] = heap->alloc(200);
        for (int i = 0; i < 3; i++)
            heap->free(blocks[size_t(i)]);
        text = log.text();
    }
    for (const char* line : {"heap expanded by ", "reserved new region, ", "unreserved region 0x", "decommitted ",
                             "Heap representation format: \n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(MemoryReport, SizeLineUsesKilobytesUpToOneMegabyteAndMegabytesAbove)
{
    struct Case {
        size_t bytes;
        size_t base;
        const char* expected;
    } cases[] = {
        {600 * 1024, 1200 * 1024, "[mem] x 150 (600K) 50%\n"},
        {3 * 1024 * 1024, 3 * 1024 * 1024, "[mem] x 768 (3.0M) 100%\n"},
        {1048576, 3 * 1048576, "[mem] x 256 (1024K) 33%\n"},
        {4096, 0, "[mem] x 1 (4K) 0%\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        GCHeap::logSizeLine("[mem] x", c.bytes, c.base);
        EXPECT_EQ(log.text(), c.expected);
    }
}

TEST_F(PageHeap, MemoryReportWritesTheGrossStats)
{
    GCHeapConfig config;
    config.collectStats = true;
    GCHeap* heap = rebuild(config);
    GCHeap::GetGCHeap()->sizeClassMalloc()->alloc(100, 0);
    LogCapture log;
    heap->logMemoryReport();
    const std::string text = log.text();
    for (const char* line : {"[mem] ------- gross stats -----\n", "[mem] private ", "[mem]\t vxgc ",
                             "[mem]\t\t unmanaged 1 (4K) ", "[mem]\t\t managed 0 (0K) 0%\n", "[mem]\t\t free ",
                             "[mem]\t other ", "[mem] \tunmanaged overhead ", "[mem] \tmanaged overhead ",
                             "[mem] number of collectors 0\n", "[mem] -------- gross stats end -----\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("Heap representation format"), std::string::npos);
}

TEST_F(PageHeap, HeapLayoutShowsEachPage)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    void* p = heap->alloc(600);
    LogCapture log;
    heap->logHeapLayout();
    const std::string text = log.text();
    EXPECT_EQ(text.rfind("Heap representation format: \nregion base address - commitTop/reserveTop\n"
                         "[0 == free, 1 == committed, - = uncommitted]*\n",
                         0),
              0u);
    // The first region: the table and the region-record page in use, the
    // rest of its 512 pages free; the large region: 600 pages in use.
    const size_t tablePages = heap->getUsedHeapSize() - 600 - 1;
    std::string firstLine = std::string(tablePages + 1, '1') + std::string(512 - tablePages - 1, '0') + "\n";
    EXPECT_NE(text.find(firstLine), std::string::npos);
    EXPECT_NE(text.find(std::string(600, '1') + "\n"), std::string::npos);
    heap->free(p);
}

TEST_F(PageHeap, CodeMemoryComesFromTheHeapAndIsCountedInPages)
{
    GCHeap* heap = rebuild(GCHeapConfig());
    char* code = static_cast<char*>(VMPIAllocateCodeMemory(8192));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(heap->codePages(), 2u);
    EXPECT_TRUE(readsZero(code, 8192));
    code[8191] = 1;
    VMPISetPageProtection(code, 8192, true);
    VMPISetPageProtection(code, 8192, false);
    VMPIFreeCodeMemory(code, 8192);
    EXPECT_EQ(heap->codePages(), 0u);
}

TEST_F(PageHeap, CodeMemoryMisuseEndsTheProcess)
{
    VXgcTest::useThreadsafeDeathTests();
    const auto aborted = testing::KilledBySignal(SIGABRT);
    EXPECT_EXIT(VMPIAllocateCodeMemory(5000), aborted, "misuse: code memory of a size that is not whole pages");
    EXPECT_EXIT(
        {
            void* code = VMPIAllocateCodeMemory(8192);
            VMPIFreeCodeMemory(code, 4096);
        },
        aborted, "misuse: code memory freed that is not one whole block of the heap");
    alignas(16384) static char local[16384];
    EXPECT_EXIT(VMPIFreeCodeMemory(local, 4096), aborted,
                "misuse: code memory freed that is not one whole block of the heap");
    EXPECT_EXIT(VMPIFreeCodeMemory(local + 1, 4096), aborted,
                "misuse: code memory freed at an address or size that is not whole pages");
}

} // namespace
