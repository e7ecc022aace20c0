// Deferred reference counting: counts, the zero-count table, pinning by the
// stack and reaping.

#include "vxgc/GC.h"
#include "vxgc/RCObject.h"

#include "GCTestSupport.h"

#include <gtest/gtest.h>

using namespace VXgc;
using namespace VXgcTest;

namespace {

class RCNode : public RCObject {
public:
    RCNode(FinalizeLog* log, int id)
        : log(log)
        , id(id)
    {
    }
    ~RCNode() override
    {
        log->count[id]++;
        log->total++;
    }
    WriteBarrierRC<RCNode> child;
    FinalizeLog* log;
    int id;
};

// Makes an object and leaves no pointer to it on the stack.
__attribute__((noinline)) uintptr_t makeUnreferenced(GC* gc, FinalizeLog* log, int id)
{
    RCNode* n = new (gc) RCNode(log, id);
    return reinterpret_cast<uintptr_t>(n) ^ 0x5A5A5A5Au;
}

RCNode* fromHidden(uintptr_t h) { return reinterpret_cast<RCNode*>(h ^ 0x5A5A5A5Au); }

} // namespace

TEST(RCObject, AnObjectNeverStoredIsReapedUnlessTheStackPinsIt)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    inGC(gc, [&] {
        uintptr_t hidden = makeUnreferenced(gc, &log, 1);
        EXPECT_TRUE(fromHidden(hidden)->InZCT());
        EXPECT_EQ(fromHidden(hidden)->RefCount(), 0u);
        gc->zct.reap(false);
        EXPECT_EQ(log.count[1], 1);

        RCNode* volatile pinned = new (gc) RCNode(&log, 2);
        gc->zct.reap(true);
        EXPECT_EQ(log.count[2], 0);
        // Still in the table with a new index, no longer pinned: the next
        // reap frees it unless the stack still points at it.
        EXPECT_TRUE(pinned->InZCT());
        EXPECT_FALSE(pinned->IsPinned());
        EXPECT_EQ(gc->zct.entryAt(pinned->getZCTIndex()), pinned);
        pinned = nullptr;
    });
    delete gc;
}

TEST(RCObject, CountsFollowCountedStores)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    inGC(gc, [&] {
        RCNode* volatile parent = new (gc) RCNode(&log, 1);
        void* holder = gc->addRCHolder(parent); // counts and roots it
        RCNode* child = fromHidden(makeUnreferenced(gc, &log, 2));
        uint32_t tableCount = gc->zct.count();
        uint32_t index = child->getZCTIndex();
        parent->child = child;
        // Taken out of the table in place: the entry is nulled, the table's
        // count does not go down.
        EXPECT_EQ(child->RefCount(), 1u);
        EXPECT_FALSE(child->InZCT());
        EXPECT_EQ(gc->zct.entryAt(index), nullptr);
        EXPECT_EQ(gc->zct.count(), tableCount);
        child = nullptr;
        gc->zct.reap(true);
        EXPECT_EQ(log.count[2], 0); // counted by the parent
        // Dropping the last counted reference: reaped by the next reap, and
        // a destructor's releases are reaped in the same pass.
        RCNode* grandchild = new (gc) RCNode(&log, 3);
        parent->child.t->child = grandchild;
        grandchild = nullptr;
        parent->child = nullptr;
        gc->zct.reap(false);
        EXPECT_EQ(log.count[2], 1);
        EXPECT_EQ(log.count[3], 1);
        EXPECT_EQ(log.count[1], 0);
        gc->removeFromRCList(holder);
        parent = nullptr;
        gc->zct.reap(false);
        EXPECT_EQ(log.count[1], 1);
    });
    delete gc;
}

TEST(RCObject, ACountOf254IsSticky)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    inGC(gc, [&] {
        RCNode* n = fromHidden(makeUnreferenced(gc, &log, 1));
        for (int i = 0; i < 254; i++)
            n->IncrementRef();
        EXPECT_TRUE(n->Sticky());
        uint32_t word = n->composite;
        n->IncrementRef();
        for (int i = 0; i < 300; i++)
            n->DecrementRef();
        EXPECT_EQ(n->composite, word);
        EXPECT_FALSE(n->InZCT());
        gc->zct.reap(false);
        EXPECT_EQ(log.count[1], 0); // only the tracing collector frees it now
        gc->collect(false, true);
        EXPECT_EQ(log.count[1], 1);
    });
    delete gc;
}

TEST(RCObject, TheTracingCollectorLeavesANullEntryBehind)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    inGC(gc, [&] {
        RCNode* n = fromHidden(makeUnreferenced(gc, &log, 1));
        uint32_t index = n->getZCTIndex();
        n = nullptr;
        gc->startIncrementalMark();
        gc->finishIncrementalMark(false, true); // no reap first
        EXPECT_EQ(log.count[1], 1);
        EXPECT_EQ(gc->zct.entryAt(index), nullptr);
    });
    delete gc;
}

TEST(RCObject, AFullSegmentReapsBeforeTheTableGrowsAgain)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    inGC(gc, [&] {
        const int n = int(ZeroRefTable::kEntriesPerSegment) * 3;
        for (int i = 0; i < n; i++)
            makeUnreferenced(gc, &log, 1);
        // The table never holds more than two segments' worth.
        EXPECT_LE(gc->zct.count(), 2 * ZeroRefTable::kEntriesPerSegment);
        EXPECT_GE(log.count[1], int(ZeroRefTable::kEntriesPerSegment));
        gc->zct.reap(false);
        EXPECT_EQ(log.count[1], n);
    });
    delete gc;
}

TEST(RCObject, WithoutReferenceCountingNothingEntersTheTable)
{
    GCConfig config;
    config.minimumBudget = 1u << 18;
    config.referenceCounting = false;
    GC* gc = new GC(GCHeap::GetGCHeap(), GC::kIncremental, &config);
    FinalizeLog log;
    inGC(gc, [&] {
        RCNode* n = fromHidden(makeUnreferenced(gc, &log, 1));
        EXPECT_FALSE(n->InZCT());
        n = nullptr;
        gc->zct.reap(false);
        EXPECT_EQ(log.count[1], 0);
        gc->collect(false, true);
        EXPECT_EQ(log.count[1], 1);
    });
    delete gc;
}
