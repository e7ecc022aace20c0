// Write barriers, the weak-reference read barrier, and marking that runs out
// of mark-stack segments.

#include "vxgc/GC.h"
#include "vxgc/GCLargeAlloc.h"

#include "GCTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VXgc;
using namespace VXgcTest;

namespace {
struct Node : GCObject {
    GCMember<Node> next;
    GCMember<Node> other;
    int id = 0;
};

uint8_t colour(const void* p) { return *GetBitsByte(p) & kFreeBits; }
} // namespace

TEST(GCBarrier, StoreIntoABlackObjectRegraysItOnlyWhileMarking)
{
    GC* gc = newQuietGC(GC::kNonIncremental);
    inGC(gc, [&] {
        Node* container = new (gc, kContainsPointers) Node;
        Node* value = new (gc, kContainsPointers) Node;
        container->next = value; // not marking: a plain store
        EXPECT_EQ(colour(container), 0);

        gc->startIncrementalMark();
        // White and gray containers keep their colour.
        container->other = value;
        EXPECT_EQ(colour(container), 0);
        *GetBitsByte(container) |= kQueued;
        container->other = value;
        EXPECT_EQ(colour(container), kQueued);
        // A black container turns gray and goes on the barrier stack.
        *GetBitsByte(container) = uint8_t((*GetBitsByte(container) & ~kFreeBits) | kMark);
        size_t queued = gc->barrierStack.count();
        container->other = value;
        EXPECT_EQ(colour(container), kQueued);
        EXPECT_EQ(gc->barrierStack.count(), queued + 1);
        EXPECT_EQ(colour(value), 0); // the value itself is not marked
        // Null and small values never reach the collector.
        *GetBitsByte(container) = uint8_t((*GetBitsByte(container) & ~kFreeBits) | kMark);
        writeBarrier(&container->other.t, reinterpret_cast<Node*>(4));
        EXPECT_EQ(colour(container), kMark);
        container->other = nullptr;
        gc->abandonMarking();
    });
    delete gc;
}

TEST(GCBarrier, DuringTheSweepABlackContainerStaysBlack)
{
    struct Storer : GCHooks {
        using GCHooks::GCHooks;
        void presweep() override
        {
            *GetBitsByte(container) |= kMark;
            container->next = value;
            colourAfter = colour(container);
            queuedAfter = gc->barrierStack.count() + gc->markStack.count();
        }
        Node* container = nullptr;
        Node* value = nullptr;
        uint8_t colourAfter = 0xFF;
        size_t queuedAfter = 99;
    };
    GC* gc = newQuietGC();
    Storer hooks(gc);
    inGC(gc, [&] {
        hooks.container = new (gc, kContainsPointers) Node;
        hooks.value = new (gc, kContainsPointers) Node;
        gc->collect(false, true);
    });
    EXPECT_EQ(hooks.colourAfter, kMark);
    EXPECT_EQ(hooks.queuedAfter, 0u);
    hooks.unregister();
    delete gc;
}

TEST(GCBarrier, MembersOutsideCollectedMemoryAreLeftAlone)
{
    // A barriered member in ordinary memory (a root object) while marking:
    // there is no container to re-scan, and nothing else is touched.
    GC* gc = newQuietGC(GC::kNonIncremental);
    inGC(gc, [&] {
        struct OnTheSide {
            char before[64];
            GCMember<Node> member;
            char after[64];
        };
        OnTheSide* side = new OnTheSide;
        memset(side->before, 0x7E, sizeof(side->before));
        memset(side->after, 0x7E, sizeof(side->after));
        Node* value = new (gc, kContainsPointers) Node;
        gc->startIncrementalMark();
        side->member = value;
        EXPECT_EQ(side->member.t, value);
        for (char c : side->before)
            ASSERT_EQ(c, 0x7E);
        for (char c : side->after)
            ASSERT_EQ(c, 0x7E);
        EXPECT_EQ(gc->barrierStack.count(), 0u);
        gc->abandonMarking();
        delete side;
    });
    delete gc;
}

TEST(GCBarrier, BulkMovesRequeueOnlyLargeContainers)
{
    GC* gc = newQuietGC(GC::kNonIncremental);
    inGC(gc, [&] {
        void** small = static_cast<void**>(gc->alloc(64, kContainsPointers | kZero));
        void** large = static_cast<void**>(gc->alloc(8000, kContainsPointers | kZero));
        small[0] = small;
        large[0] = large;
        gc->startIncrementalMark();
        *GetBitsByte(small) = kMark;
        *GetBitsByte(large) = kMark;
        gc->movePointersInObject(small, sizeof(void*), 0, 1, true);
        gc->movePointersInObject(large, sizeof(void*), 0, 1, true);
        EXPECT_EQ(colour(small), kMark);
        EXPECT_EQ(colour(large), kQueued);
        EXPECT_EQ(small[1], small);
        EXPECT_EQ(small[0], nullptr);
        gc->reversePointersInObject(large, 0, 2);
        EXPECT_EQ(large[0], large);
        gc->abandonMarking();
    });
    delete gc;
}

TEST(GCBarrier, ContainerEndsWhiteWhenNoStackCanGrow)
{
    GC* gc = newQuietGC(GC::kNonIncremental);
    inGC(gc, [&] {
        Node* container = new (gc, kContainsPointers) Node;
        gc->startIncrementalMark();
        gc->markStack.failNewSegments = true;
        gc->barrierStack.failNewSegments = true;
        // Fill both top segments.
        while (gc->barrierStack.push(1 << 3)) {
        }
        while (gc->markStack.push(0)) {
        }
        *GetBitsByte(container) = kMark;
        container->next = container;
        EXPECT_EQ(colour(container), 0);
        EXPECT_TRUE(gc->markStackOverflow());
        gc->markStack.failNewSegments = false;
        gc->barrierStack.failNewSegments = false;
        gc->abandonMarking();
    });
    delete gc;
}

TEST(GCBarrier, MarkStackOverflowIsRecoveredNeverDropped)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    void* slots[2] = {};
    GCRoot root(gc, slots, sizeof(slots));
    inGC(gc, [&] {
        // A wide fan-out: one object pointing at more large objects than one
        // segment holds.
        const int n = int(MarkStack::kItemsPerSegment) + 200;
        void** fan = static_cast<void**>(gc->alloc(n * sizeof(void*), kContainsPointers | kZero));
        for (int i = 0; i < n; i++) {
            fan[i] = gc->alloc(2500, kContainsPointers | kZero);
            static_cast<void**>(fan[i])[1] = new (gc, kContainsPointers) Finalized(&log, i % 4096);
        }
        slots[0] = fan;
        gc->markStack.failNewSegments = true;
        gc->barrierStack.failNewSegments = true;
        gc->collect(false, true);
        gc->markStack.failNewSegments = false;
        gc->barrierStack.failNewSegments = false;
        EXPECT_EQ(log.total, 0); // every reachable object survived
        slots[0] = nullptr;
        gc->collect(false, true);
        EXPECT_EQ(log.total, n);
    });
    delete gc;
}

TEST(GCBarrier, PushMarkItemWithoutSegmentsStillKeepsTheItem)
{
    // A pre-sweep hook keeps an object that nothing else references, as the
    // VM does for objects it must not lose. With no segment to queue it on,
    // the push must not drop it.
    struct Keeper : GCHooks {
        using GCHooks::GCHooks;
        void presweep() override
        {
            gc->markStack.failNewSegments = true;
            while (gc->markStack.push(0)) {
            }
            gc->pushMarkItem(reinterpret_cast<MarkStack::Item>(kept));
            gc->markStack.failNewSegments = false;
        }
        Finalized* kept = nullptr;
    };
    GC* gc = newQuietGC();
    FinalizeLog log;
    Keeper keeper(gc);
    inGC(gc, [&] {
        Finalized* child = new (gc, kContainsPointers) Finalized(&log, 2);
        keeper.kept = new (gc, kContainsPointers) Finalized(&log, 1);
        keeper.kept->refs[0] = child;
        child = nullptr;
        gc->collect(false, true);
        EXPECT_EQ(log.count[1], 0);
        EXPECT_EQ(log.count[2], 0);
        keeper.kept = nullptr;
    });
    keeper.unregister();
    delete gc;
}

TEST(GCBarrier, WeakRefReadBarrierActsOnlyBeforeTheSweep)
{
    struct Reader : GCHooks {
        using GCHooks::GCHooks;
        void presweep() override { got = ref->get(); }
        GCWeakRef* ref = nullptr;
        void* got = nullptr;
    };
    GC* gc = newQuietGC();
    FinalizeLog log;
    Reader reader(gc);
    void* slots[1] = {};
    GCRoot root(gc, slots, sizeof(slots));
    inGC(gc, [&] {
        Finalized* obj = new (gc, kContainsPointers) Finalized(&log, 1);
        reader.ref = gc->getWeakRef(obj);
        slots[0] = reader.ref;
        obj = nullptr;
        gc->collect(false, true); // read in presweep: the referent is kept
        EXPECT_NE(reader.got, nullptr);
        EXPECT_EQ(log.count[1], 0);
        reader.unregister();
        EXPECT_NE(reader.ref->get(), nullptr); // outside the window: nothing marked
        gc->collect(false, true);
        EXPECT_EQ(log.count[1], 1);
        EXPECT_EQ(reader.ref->get(), nullptr);
    });
    delete gc;
}
