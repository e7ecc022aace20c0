// Allocation: size classes, block layout, object starts, large objects,
// explicit frees and the alloca area.

#include "vxgc/GC.h"
#include "vxgc/GCLargeAlloc.h"

#include "GCTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace VXgc;
using namespace VXgcTest;

TEST(GCAlloc, EveryRequestGetsTheSmallestFittingClass)
{
    for (unsigned n = 1; n <= kLargestSmallObject; n++) {
        unsigned c = GC::kSizeClassIndex[(n - 1) >> 3];
        ASSERT_GE(GC::kSizeClasses[c], n) << n;
        if (c > 0) {
            ASSERT_LT(GC::kSizeClasses[c - 1], n) << n;
        }
    }
}

TEST(GCAlloc, ItemIndexByMultiplyIsExactForEveryOffset)
{
    GC* gc = newQuietGC();
    for (unsigned c = 0; c < kNumSizeClasses; c++) {
        SmallObjectAllocator* a = gc->allocator(GC::kPointerSet, c);
        uint32_t size = a->itemSize();
        uint32_t span = a->itemsPerBlock() * size;
        for (uint32_t off = 0; off < span; off++) {
            uint32_t index = uint32_t((uint64_t(off) * a->multiplier()) >> a->shift());
            ASSERT_EQ(index, off / size) << "size " << size << " offset " << off;
        }
    }
    delete gc;
}

TEST(GCAlloc, BlockLayoutKeepsBitsInsideOnlyWhenTheyFit)
{
    GC* gc = newQuietGC();
    const uint32_t space = uint32_t(kGCPageSize - sizeof(GCBlock));
    SmallObjectAllocator* tiny = gc->allocator(GC::kPointerSet, 0);
    EXPECT_EQ(tiny->itemsPerBlock(), space / 8);
    EXPECT_FALSE(tiny->bitsInline());
    EXPECT_EQ(tiny->bitsSize(), 512u);
    SmallObjectAllocator* biggest = gc->allocator(GC::kPointerSet, 39);
    EXPECT_EQ(biggest->itemsPerBlock(), 2u);
    EXPECT_TRUE(biggest->bitsInline());
    // Four bytes of bits would do, but a released array keeps its free-list
    // link in its first word.
    EXPECT_EQ(biggest->bitsSize(), std::max<uint32_t>(4u, sizeof(void*)));
    for (unsigned c = 0; c < kNumSizeClasses; c++) {
        EXPECT_FALSE(gc->allocator(GC::kPointerFreeSet, c)->bitsInline()) << c;
        EXPECT_GE(gc->allocator(GC::kPointerFreeSet, c)->bitsSize(), sizeof(void*)) << c;
    }
    delete gc;
}

// Blocks of the largest classes come and go with their out-of-line bits
// arrays: released arrays are reused without spilling into their neighbours.
TEST(GCAlloc, BitsArraysOfTheLargestClassesAreRecycled)
{
    GC* gc = newQuietGC();
    inGC(gc, [&] {
        for (int round = 0; round < 4; round++) {
            void* items[8];
            for (void*& p : items) {
                p = gc->alloc(1968, 0);
                memset(p, 0xA5, 1968);
            }
            for (void* p : items)
                GC::freeObject(p);
        }
        void* a = gc->alloc(1968, 0);
        void* b = gc->alloc(1024, 0);
        EXPECT_FALSE(IsLargeObject(a));
        EXPECT_FALSE(IsLargeObject(b));
    });
    delete gc;
}

TEST(GCAlloc, SizeBoundariesAndFlags)
{
    GC* gc = newQuietGC();
    inGC(gc, [&] {
        void* a = gc->alloc(1968, kContainsPointers);
        EXPECT_FALSE(IsLargeObject(a));
        EXPECT_EQ(GetBlockHeader(a)->size, 1968u);
        const struct {
            size_t request;
            size_t pages;
        } large[] = {
            {1969, 1},
            {kGCPageSize - kLargeHeaderSize, 1},
            {kGCPageSize - kLargeHeaderSize + 1, 2},
        };
        for (const auto& c : large) {
            void* p = gc->alloc(c.request, kContainsPointers);
            ASSERT_TRUE(IsLargeObject(p)) << c.request;
            EXPECT_EQ(GetBlockHeader(p)->size, c.pages * kGCPageSize - kLargeHeaderSize) << c.request;
            EXPECT_EQ(GetBlockHeader(p)->gc, gc);
        }
        // Every collector page starts with its owner; the bits byte holds the
        // finalizable and exactly traced flags only.
        void* f = gc->alloc(40, kFinalize | kExactlyTraced | kContainsPointers | kZero);
        EXPECT_EQ(GetBlockHeader(f)->gc, gc);
        EXPECT_EQ(*GetBitsByte(f), kFinalizableBit | kExactlyTracedBit);
        uint8_t* z = static_cast<uint8_t*>(gc->alloc(64, kZero));
        for (int i = 0; i < 64; i++)
            ASSERT_EQ(z[i], 0);
    });
    delete gc;
}

// A caller that accepts failure gets null for a request of any size, never
// the too-large abort.
TEST(GCAlloc, MayFailRequestsOfAnySizeGetNull)
{
    GC* gc = newQuietGC();
    inGC(gc, [&] {
        for (size_t size : {size_t(0xFFFFF000u), size_t(0xFFFFFFF9u), size_t(0xFFFFFFFFu), SIZE_MAX}) {
            EXPECT_EQ(gc->alloc(size, kCanFail), nullptr) << size;
            EXPECT_EQ(gc->allocExtra(size, 16, kCanFail), nullptr) << size;
        }
        EXPECT_EQ(gc->allocExtra(SIZE_MAX, SIZE_MAX, kCanFail), nullptr);
    });
    delete gc;
}

TEST(GCAlloc, FindObjectStart)
{
    GC* gc = newQuietGC();
    inGC(gc, [&] {
        char* small = static_cast<char*>(gc->alloc(24, kContainsPointers));
        char* large = static_cast<char*>(gc->alloc(3 * kGCPageSize, kContainsPointers));
        GCBlock* block = static_cast<GCBlock*>(GetBlockHeader(small));
        char* page = reinterpret_cast<char*>(GetBlockHeader(large));
        const struct {
            const void* p;
            const void* start;
        } cases[] = {
            {small, small},
            {small + 23, small},
            {small + 24, small + 24},
            {static_cast<char*>(block->items) - 1, nullptr},
            {page + 4, nullptr},
            {large, large},
            {large + kGCPageSize * 2, large},
            {large + GetBlockHeader(large)->size - 1, large},
            {reinterpret_cast<void*>(gc->pageMap.highest), nullptr},
            {reinterpret_cast<void*>(8), nullptr},
        };
        for (const auto& c : cases)
            EXPECT_EQ(gc->findObjectStart(c.p), c.start) << c.p;
    });
    delete gc;
}

TEST(GCAlloc, ExplicitFreeReusesTheItemAndRestoresTheBudget)
{
    GC* gc = newQuietGC();
    inGC(gc, [&] {
        void* a = gc->alloc(48, kContainsPointers);
        memset(a, 0x55, 48);
        int32_t before = gc->policy.remainingMinorAllocationBudget;
        GC::freeObject(a);
        EXPECT_EQ(gc->policy.remainingMinorAllocationBudget, before + 48);
        EXPECT_EQ(*GetBitsByte(a) & kFreeBits, kFreeBits);
        void* b = gc->alloc(48, kContainsPointers);
        EXPECT_EQ(a, b);
        EXPECT_EQ(static_cast<uint8_t*>(b)[8], 0); // cleared on free
    });
    delete gc;
}

TEST(GCAlloc, FreeingAQueuedObjectDuringMarkingOnlyClearsIt)
{
    GC* gc = newQuietGC(GC::kNonIncremental);
    FinalizeLog log;
    inGC(gc, [&] {
        char* big = static_cast<char*>(gc->alloc(2 * kGCPageSize, kContainsPointers));
        char* small = static_cast<char*>(gc->alloc(64, kContainsPointers));
        Finalized* fin = new (gc, kContainsPointers) Finalized(&log, 1);
        memset(big, 0x11, 64);
        memset(small, 0x22, 64);
        gc->startIncrementalMark();
        gc->markExactPointer(big);
        gc->markExactPointer(small);
        gc->markExactPointer(fin);
        ASSERT_TRUE(gc->isQueued(big));
        ASSERT_TRUE(gc->isQueued(small));
        GC::freeObject(big);
        GC::freeObject(small);
        GC::freeObject(fin);
        // Still allocated; zeroed from the second byte, or past the virtual
        // table of a finalizable object, whose destructor will not run.
        EXPECT_EQ(gc->findObjectStart(big), big);
        EXPECT_EQ(big[0], 0x11);
        EXPECT_EQ(big[1], 0);
        EXPECT_EQ(small[0], 0x22);
        EXPECT_EQ(small[1], 0);
        EXPECT_NE(*reinterpret_cast<void**>(fin), nullptr);
        EXPECT_EQ(fin->log, nullptr);
        gc->abandonMarking();
        gc->collect(false, true);
        EXPECT_EQ(log.total, 0);
    });
    delete gc;
}

TEST(GCAlloc, AllocaIsAStackOfSegments)
{
    GC* gc = newQuietGC();
    inGC(gc, [&] {
        GC::AllocaMarker m0, m1, m2;
        void* a = gc->allocaPush(0, m0);
        void* b = gc->allocaPush(0, m1);
        EXPECT_EQ(a, b); // zero bytes do not move the top
        void* c = gc->allocaPush(1500, m2); // a segment of exactly its size
        EXPECT_NE(c, a);
        gc->allocaPop(m2.top);
        GC::AllocaMarker m3;
        EXPECT_EQ(gc->allocaPush(16, m3), a);
        gc->allocaPop(m0.top);
    });
    delete gc;
}

TEST(GCAlloc, SweepLeavesFreeItemsFreeAndLiveItemsWhiteInEveryClass)
{
    GC* gc = newQuietGC();
    inGC(gc, [&] {
        for (unsigned c = 0; c < kNumSizeClasses; c++) {
            for (int flags : {int(kContainsPointers), 0}) {
                const uint32_t size = GC::kSizeClasses[c];
                const size_t count = 3 * SmallObjectAllocator::kBlockSpace / size;
                std::vector<void*> items(count);
                GCRoot root(gc, items.data(), count * sizeof(void*));
                for (void*& p : items)
                    p = gc->alloc(size, flags);
                // Blocks whose items are all live or free: their marks are
                // cleared in place, and their free items stay free.
                size_t freed = 0;
                for (size_t i = 0; i < count; i += 3, freed++) {
                    GC::freeObject(items[i]);
                    items[i] = nullptr;
                }
                for (int round = 0; round < 2; round++) {
                    gc->collect(false, true);
                    for (void* p : items) {
                        if (p) {
                            ASSERT_EQ(*GetBitsByte(p) & kFreeBits, 0) << size << " live item after collection " << round;
                        }
                    }
                }
                std::sort(items.begin(), items.end());
                for (size_t i = 0; i < freed; i++) {
                    void* p = gc->alloc(size, flags);
                    ASSERT_FALSE(std::binary_search(items.begin(), items.end(), p)) << size << " handed out a live item";
                }
                items.assign(count, nullptr);
                gc->collect(false, true);
            }
        }
    });
    delete gc;
}
