// Whole collections: what survives, what is finalized, weak references,
// hooks, roots scanned in pieces, exact tracers and the collector's modes.

#include "vxgc/GC.h"
#include "vxgc/GCLargeAlloc.h"
#include "vxgc/VXAlloc.h"

#include "GCTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sched.h>
#include <thread>

using namespace VXgc;
using namespace VXgcTest;

namespace {

struct Holder {
    void* slots[8] = {};
};

// A quiet collector whose rooted holder keeps what a test stores in it, and
// the log of the objects it finalized. The collector goes before the root,
// as the tests always had it.
class RootedCollector : public testing::Test {
protected:
    ~RootedCollector() override { delete gc; }

    GC* gc = newQuietGC();
    FinalizeLog log;
    Holder h;
    GCRoot root{gc, &h, sizeof(h)};
};

} // namespace

TEST_F(RootedCollector, RootedAndReferencedObjectsSurviveOthersAreFinalized)
{
    inGC(gc, [&] {
        Finalized* kept = new (gc, kContainsPointers) Finalized(&log, 1);
        Finalized* child = new (gc, kContainsPointers) Finalized(&log, 2);
        kept->refs[0] = child;
        h.slots[0] = kept;
        void* bigKept = gc->alloc(3 * kGCPageSize, kContainsPointers);
        static_cast<void**>(bigKept)[700] = new (gc, kContainsPointers) Finalized(&log, 3);
        h.slots[1] = bigKept;
        for (int i = 0; i < 100; i++)
            new (gc, kContainsPointers) Finalized(&log, 10);
        gc->collect(false, true);
        EXPECT_EQ(log.count[1] + log.count[2] + log.count[3], 0);
        EXPECT_EQ(log.count[10], 100);
        h.slots[0] = nullptr;
        h.slots[1] = nullptr;
        gc->collect(false, true);
        EXPECT_EQ(log.count[1], 1);
        EXPECT_EQ(log.count[2], 1);
        EXPECT_EQ(log.count[3], 1);
    });
}

namespace {
__attribute__((noinline)) Finalized* makeGarbage(GC* gc, FinalizeLog* log)
{
    return new (gc, kContainsPointers) Finalized(log, 7);
}
} // namespace

TEST(GCCollect, TheStackKeepsObjectsOnlyWhenScanned)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    inGC(gc, [&] {
        Finalized* volatile onStack = makeGarbage(gc, &log);
        gc->collect(true, true);
        EXPECT_EQ(log.count[7], 0);
        EXPECT_EQ(onStack->id, 7);
        gc->collect(false, true);
        EXPECT_EQ(log.count[7], 1);
        onStack = nullptr;
    });
    delete gc;
}

TEST_F(RootedCollector, WeakReferences)
{
    inGC(gc, [&] {
        Finalized* obj = new (gc, kContainsPointers) Finalized(&log, 1);
        h.slots[0] = obj;
        GCWeakRef* w = gc->getWeakRef(obj);
        EXPECT_EQ(gc->getWeakRef(obj), w);
        h.slots[1] = w;
        EXPECT_EQ(w->get(), obj);
        gc->collect(false, true);
        EXPECT_EQ(w->get(), obj); // the weak reference does not keep it; the root does
        h.slots[0] = nullptr;
        gc->collect(false, true);
        EXPECT_EQ(log.count[1], 1);
        EXPECT_EQ(w->get(), nullptr);
        // A new object at the same address gets a new reference.
        Finalized* again = new (gc, kContainsPointers) Finalized(&log, 2);
        h.slots[0] = again;
        EXPECT_NE(gc->getWeakRef(again), w);
        // Many references grow the table, their deaths shrink it again.
        for (int i = 0; i < 200; i++)
            gc->getWeakRef(gc->alloc(16, kContainsPointers));
        uint32_t grown = gc->weakRefTable().capacity;
        EXPECT_GE(grown, 256u);
        gc->collect(false, true);
        EXPECT_LT(gc->weakRefTable().capacity, grown);
    });
}

namespace {
struct OrderHooks : GCHooks {
    OrderHooks(GC* gc, std::string* trace, char name)
        : GCHooks(gc)
        , trace(trace)
        , name(name)
    {
    }
    void presweep() override { *trace += std::string("pre") + name + " "; }
    void postsweep() override
    {
        *trace += std::string("post") + name + " ";
        EXPECT_FALSE(gc->collecting());
    }
    void prereap() override { *trace += std::string("prereap") + name + " "; }
    void postreap() override { *trace += std::string("postreap") + name + " "; }
    std::string* trace;
    char name;
};
} // namespace

TEST(GCCollect, HooksAreToldNewestFirst)
{
    GC* gc = newQuietGC();
    std::string trace;
    OrderHooks* a = new OrderHooks(gc, &trace, 'A');
    OrderHooks* b = new OrderHooks(gc, &trace, 'B');
    inGC(gc, [&] { gc->collect(false, true); });
    EXPECT_EQ(trace, "preB preA postB postA ");
    a->unregister();
    delete gc;
    delete a; // unregistered: must not touch the collector
    delete b; // detached by the collector's destruction
}

TEST(GCCollect, CollectFromAFinalizerIsIgnoredAndItsLargeAllocationSurvives)
{
    struct Reentrant : GCFinalizedObject {
        GC* gc;
        void** out;
        ~Reentrant() override
        {
            gc->collect(true, true); // collecting: ignored
            *out = gc->alloc(2 * kGCPageSize, kContainsPointers);
            memset(*out, 0x5A, 16);
        }
    };
    GC* gc = newQuietGC();
    void* made = nullptr;
    inGC(gc, [&] {
        Reentrant* r = new (gc, kContainsPointers) Reentrant;
        r->gc = gc;
        r->out = &made;
        r = nullptr;
        uint32_t sweeps = gc->sweeps();
        gc->collect(false, true);
        EXPECT_EQ(gc->sweeps(), sweeps + 1);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(gc->findObjectStart(made), made);
        EXPECT_EQ(static_cast<uint8_t*>(made)[0], 0x5A);
        EXPECT_FALSE(gc->isMarked(made)); // marks never outlive the sweep
    });
    delete gc;
}

TEST(GCCollect, DestroyingTheCollectorFinalizesEverything)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    Holder h;
    GCRoot root(gc, &h, sizeof(h));
    inGC(gc, [&] {
        h.slots[0] = new (gc, kContainsPointers) Finalized(&log, 1);
        h.slots[1] = new (gc, kContainsPointers) Finalized(&log, 2);
        struct BigFinalized : Finalized {
            using Finalized::Finalized;
            char pad[5000];
        };
        new (gc, kContainsPointers) BigFinalized(&log, 3);
    });
    size_t before = VXgc::GCHeap::GetGCHeap()->getUsedHeapSize();
    delete gc;
    EXPECT_EQ(log.total, 3);
    EXPECT_LT(VXgc::GCHeap::GetGCHeap()->getUsedHeapSize(), before);
    EXPECT_EQ(root.gc, nullptr);
}

TEST(GCCollect, ModesDecideWhenCollectionsRun)
{
    FinalizeLog log;
    GC* never = new GC(GCHeap::GetGCHeap(), GC::kNoCollection, nullptr);
    inGC(never, [&] {
        for (int i = 0; i < 10; i++)
            new (never, kContainsPointers) Finalized(&log, 1);
        never->collect(false, true);
        EXPECT_EQ(never->sweeps(), 0u);
        EXPECT_FALSE(never->referenceCounting());
    });
    delete never;
    GC* greedy = new GC(GCHeap::GetGCHeap(), GC::kGreedy, nullptr);
    inGC(greedy, [&] {
        uint32_t sweeps = greedy->sweeps();
        for (int i = 0; i < 5; i++)
            greedy->alloc(32, kContainsPointers);
        EXPECT_EQ(greedy->sweeps(), sweeps + 5);
    });
    delete greedy;
}

TEST(GCCollect, QueuedCollectionRunsWhenTheOutermostScopeIsLeft)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    inGC(gc, [&] {
        makeGarbage(gc, &log);
        gc->policy.queueFullCollection = true;
    });
    EXPECT_EQ(log.count[7], 1);
    EXPECT_FALSE(gc->policy.queueFullCollection);
    delete gc;
}

namespace {
struct BigRootedMemory {
    void* words[600] = {};
};
} // namespace

TEST(GCCollect, LongRootsAreScannedInPiecesAndMayGoAway)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    inGC(gc, [&] {
        // Exactly 1968 bytes: one piece, no protector.
        void* exact[kLargestSmallObject / sizeof(void*)] = {};
        GCRoot onePiece(gc, exact, sizeof(exact));
        exact[0] = new (gc, kContainsPointers) Finalized(&log, 1);
        gc->startIncrementalMark();
        EXPECT_EQ(onePiece.markStackSentinel, nullptr);
        gc->abandonMarking();

        // Work queued above the long roots, so that the first increment,
        // given no time, stops before reaching them.
        BigRootedMemory* bulk = new BigRootedMemory;
        GCRoot bulkRoot(gc, bulk, sizeof(*bulk));
        for (int i = 0; i < 300; i++)
            bulk->words[i] = gc->alloc(kGCPageSize, kContainsPointers);
        BigRootedMemory* big = new BigRootedMemory;
        big->words[599] = new (gc, kContainsPointers) Finalized(&log, 2);
        GCRoot* pieces = new GCRoot(gc, big, sizeof(*big));
        BigRootedMemory* dropped = new BigRootedMemory;
        dropped->words[599] = new (gc, kContainsPointers) Finalized(&log, 3);
        GCRoot* doomed = new GCRoot(gc, dropped, sizeof(*dropped));
        gc->policy.remainingMinorAllocationBudget = gc->policy.incrementBudget();
        gc->startIncrementalMark();
        ASSERT_NE(doomed->markStackSentinel, nullptr);
        ASSERT_NE(pieces->markStackSentinel, nullptr);
        delete doomed; // its remaining pieces must never be scanned
        gc->finishIncrementalMark(false, true);
        EXPECT_EQ(log.count[1] + log.count[2], 0);
        EXPECT_EQ(log.count[3], 1);
        EXPECT_EQ(pieces->markStackSentinel, nullptr);
        delete bulk;
        delete pieces;
        delete big;
        delete dropped;
    });
    delete gc;
}

namespace {
// An exactly traced object that marks one referent per piece.
class Traced : public GCTraceableObject {
public:
    explicit Traced(size_t n)
        : n(n)
    {
    }
    bool gcTrace(GC* gc, size_t cursor) override
    {
        calls++;
        if (cursor < n)
            gc->markExactPointer(refs[cursor]);
        return cursor + 1 < n;
    }
    size_t n;
    size_t calls = 0;
    void* refs[1];
};
} // namespace

TEST_F(RootedCollector, ExactTracersRunPieceByPiece)
{
    inGC(gc, [&] {
        for (size_t n : {size_t(3), size_t(1200)}) {
            size_t bytes = sizeof(Traced) + (n - 1) * sizeof(void*);
            Traced* t = ::new (gc->alloc(bytes, kContainsPointers | kExactlyTraced | kFinalize | kZero)) Traced(n);
            for (size_t i = 0; i < n; i++)
                t->refs[i] = new (gc, kContainsPointers) Finalized(&log, int(i % 4000));
            h.slots[0] = t;
            gc->collect(false, true);
            EXPECT_EQ(log.total, 0) << n;
            EXPECT_EQ(t->calls, n) << n;
            h.slots[0] = nullptr;
            gc->collect(false, true);
            EXPECT_EQ(log.total, int(n)) << n;
            log = FinalizeLog();
        }
    });
}

TEST(GCCollect, StatisticsLinesGoToTheLogWhenSwitchedOn)
{
    GCHeapConfig& config = GCHeap::GetGCHeap()->config();
    const bool saved = config.collectStats;
    config.collectStats = true;
    GC* gc = newQuietGC();
    FinalizeLog log;
    testing::internal::CaptureStdout();
    inGC(gc, [&] {
        void* slots[4] = {};
        GCRoot root(gc, slots, sizeof(slots));
        slots[0] = gc->alloc(64, kContainsPointers);
        slots[1] = gc->alloc(5000, kContainsPointers); // queued: an increment has work
        struct Plain : RCObject {};
        new (gc) Plain;
        gc->collect(false, true);
    });
    std::string out = testing::internal::GetCapturedStdout();
    config.collectStats = saved;
    for (const char* line : {"[mem] DRC reaped 1 objects", "[mem] mark(1) ", "[mem] sweep-start\n", "[mem] sweep(1) reclaimed ",
             "[mem] ------- gross stats -----\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    delete gc;
}

namespace {
struct AbortInPresweep : GCHooks {
    using GCHooks::GCHooks;
    void presweep() override { GCHeap::abortOutOfMemory(); }
};
} // namespace

TEST(GCCollectDeathTest, AnAbortDuringACollectionLeavesTheCollectorIdle)
{
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            GCHeap::GetGCHeap()->addKeepAlive(); // the heap outlives the aborted frame
            GC* gc = newQuietGC();
            AbortInPresweep hooks(gc);
            void* kept = nullptr;
            bool aborted = false;
            runInEntryFrame(
                [&] {
                    GCEnterScope scope(gc);
                    kept = gc->alloc(64, kContainsPointers);
                    gc->collect(false, true);
                },
                [&] { aborted = true; });
            bool idle = aborted && !gc->marking() && !gc->collecting() && !gc->isOwnedByCaller() &&
                gc->markStack.isEmpty() && !gc->isMarked(kept) && !gc->isQueued(kept);
            exit(idle ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

namespace {
struct BlockedArgs {
    std::atomic<int>* step;
};
void waitForOtherThread(void* arg)
{
    std::atomic<int>* step = static_cast<BlockedArgs*>(arg)->step;
    step->store(1);
    while (step->load() != 2)
        sched_yield();
}
} // namespace

TEST(GCCollect, AThreadBlockedOutsideTheCollectorKeepsItsStackAsARoot)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    std::atomic<int> step {0};
    std::thread other([&] {
        while (step.load() != 1)
            sched_yield();
        GCEnterScope scope(gc); // the blocked thread has left: this enters
        gc->collect(false, true);
        step.store(2);
    });
    inGC(gc, [&] {
        Finalized* volatile onMyStack = makeGarbage(gc, &log);
        BlockedArgs args {&step};
        runWithRegistersOnStack(gc, waitForOtherThread, &args);
        EXPECT_EQ(log.count[7], 0);
        EXPECT_EQ(onMyStack->id, 7);
        EXPECT_TRUE(gc->isOwnedByCaller());
        onMyStack = nullptr;
    });
    other.join();
    delete gc;
}

TEST(GCCollect, TryOnlyEntryGivesUpWhileAnotherThreadIsInside)
{
    GC* gc = newQuietGC();
    std::atomic<int> step {0};
    bool entered = true;
    inGC(gc, [&] {
        std::thread other([&] {
            GCEnterScope scope(gc, 1);
            entered = scope.entered();
            step.store(1);
        });
        other.join();
        // A nested scope for the current collector does nothing.
        GCEnterScope nested(gc);
        EXPECT_FALSE(nested.entered());
    });
    EXPECT_EQ(step.load(), 1);
    EXPECT_FALSE(entered);
    delete gc;
}

namespace {
// A root whose members are scanned because it covers its own block.
struct SelfRoot : GCRoot {
    explicit SelfRoot(GC* gc)
        : GCRoot(gc)
    {
    }
    void* member = nullptr;
};
} // namespace

TEST(GCCollect, ARootInGeneralMemoryCoversItsOwnMembers)
{
    GC* gc = newQuietGC();
    FinalizeLog log;
    SelfRoot* root = ::new (vxAlloc(sizeof(SelfRoot))) SelfRoot(gc);
    ASSERT_NE(root->object, nullptr);
    inGC(gc, [&] {
        root->member = new (gc, kContainsPointers) Finalized(&log, 1);
        gc->collect(false, true);
        EXPECT_EQ(log.count[1], 0);
        root->member = nullptr;
        gc->collect(false, true);
        EXPECT_EQ(log.count[1], 1);
    });
    root->~SelfRoot();
    vxFree(root);
    delete gc;
}

namespace {
// A finalizable object of any size: the counting Finalized with room after.
Finalized* makeSized(GC* gc, FinalizeLog* log, size_t size, int id)
{
    return ::new (gc->alloc(size, kContainsPointers | kFinalize | kZero)) Finalized(log, id);
}
} // namespace

TEST(GCCollect, SweepCountsEveryItemOfEverySizeClass)
{
    // Per size class the sweep reads the items' bits bytes in bulk; every
    // item must be seen: the kept ones survive, each of the others is
    // finalized once, and wholly dead blocks are given back.
    GC* gc = newQuietGC();
    FinalizeLog log;
    inGC(gc, [&] {
        for (size_t size : {size_t(56), size_t(64), size_t(176), size_t(488), size_t(984), size_t(1312), size_t(1968)}) {
            const int kCount = 300; // several blocks of every class
            void** kept = static_cast<void**>(gc->alloc(kCount * sizeof(void*), kContainsPointers | kZero));
            GCRoot root(gc, &kept, sizeof(kept));
            for (int i = 0; i < kCount; i++) {
                Finalized* f = makeSized(gc, &log, size, i);
                if (i % 3 == 0)
                    kept[i] = f;
            }
            gc->collect(false, true);
            int finalized = 0;
            for (int i = 0; i < kCount; i++) {
                EXPECT_EQ(log.count[i], i % 3 == 0 ? 0 : 1) << size << " item " << i;
                finalized += log.count[i];
            }
            EXPECT_EQ(finalized, log.total) << size;
            for (int i = 0; i < kCount; i += 3)
                EXPECT_EQ(static_cast<Finalized*>(kept[i])->id, i) << size;
            kept = nullptr;
            gc->collect(false, true);
            EXPECT_EQ(log.total, kCount) << size;
            log = FinalizeLog();
        }
    });
    EXPECT_LT(gc->getBytesInUse(), size_t(64) * 1024);
    delete gc;
}

namespace {
// A clock that runs with the marking work (1 us per 16 bytes marked), so
// that an increment's length is the work it did, whatever the machine.
GC* g_clockedGC;
int64_t workClock() { return int64_t(g_clockedGC->policy.totalBytesMarked() / 16); }

// A chain far longer than a few increments can mark; ids count down from
// the head.
constexpr int kChainLength = 8000;
Finalized* newChain(GC* gc, FinalizeLog* log)
{
    Finalized* head = nullptr;
    for (int i = 0; i < kChainLength; i++) {
        Finalized* f = new (gc, kContainsPointers) Finalized(log, i % 4096);
        f->refs[0] = head;
        head = f;
    }
    return head;
}
} // namespace

TEST_F(RootedCollector, IncrementsStopAtTheirSliceAndCarryTheRest)
{
    g_clockedGC = gc;
    inGC(gc, [&] {
        const int kLength = kChainLength;
        h.slots[0] = newChain(gc, &log);
        int64_t (*savedClock)() = gc->policy.now;
        gc->policy.now = workClock;
        gc->startIncrementalMark();
        // The pacing asks for less than the cap (half a budget allocated
        // since the last step), then for far more (ten budgets). The longest
        // increment so far can only grow, hence this order.
        const struct {
            double budgetsAllocated;
            int64_t slice;
        } steps[] = {{0.5, 2000}, {10.0, GCPolicy::kMaxIncrementMicros}};
        for (const auto& s : steps) {
            const int64_t budget = gc->policy.incrementBudget();
            gc->policy.remainingMinorAllocationBudget = int32_t(budget - int64_t(s.budgetsAllocated * double(budget)));
            ASSERT_EQ(gc->policy.incrementSliceMicros(), s.slice);
            uint64_t before = gc->policy.totalBytesMarked();
            gc->incrementalMark();
            EXPECT_GT(gc->policy.totalBytesMarked(), before);
            EXPECT_LE(int64_t(gc->policy.longestRun(GCPolicy::kPhaseIncrement)), s.slice);
            EXPECT_FALSE(gc->markStack.isEmpty()) << "the rest waits for the next increment";
        }
        gc->collect(false, true);
        gc->policy.now = savedClock;
        EXPECT_EQ(log.total, 0);
        int length = 0;
        for (Finalized* f = static_cast<Finalized*>(h.slots[0]); f; f = static_cast<Finalized*>(f->refs[0]))
            EXPECT_EQ(f->id, (kLength - 1 - length++) % 4096);
        EXPECT_EQ(length, kLength);
        h.slots[0] = nullptr;
        gc->collect(false, true);
        EXPECT_EQ(log.total, kChainLength);
    });
}

TEST_F(RootedCollector, MarkingCatchesUpWithRootsBeforeTheFinalStop)
{
    g_clockedGC = gc;
    inGC(gc, [&] {
        int64_t (*savedClock)() = gc->policy.now;
        gc->policy.now = workClock;
        gc->startIncrementalMark();
        while (!gc->markStack.isEmpty())
            gc->incrementalMark();
        // Built while marking and held by a root only: all of it white.
        h.slots[0] = newChain(gc, &log);
        const uint32_t sweeps = gc->sweeps();
        int steps = 0;
        while (gc->sweeps() == sweeps) {
            ASSERT_LT(steps++, 100) << "the catching up is bounded";
            // Whole slices: ten budgets allocated since the last step.
            const int64_t budget = gc->policy.incrementBudget();
            gc->policy.remainingMinorAllocationBudget = int32_t(budget - 10 * budget);
            gc->finishMarkWhenCaughtUp();
        }
        gc->policy.now = savedClock;
        EXPECT_GT(steps, 3) << "the chain was marked by increments";
        EXPECT_LE(int64_t(gc->policy.longestRun(GCPolicy::kPhaseIncrement)), GCPolicy::kMaxIncrementMicros);
        // The stop rescanned roots and stack and found them marked.
        EXPECT_LT(int64_t(gc->policy.longestRun(GCPolicy::kPhaseFinalScan)), GCPolicy::kMaxIncrementMicros / 4);
        EXPECT_EQ(log.total, 0);
        h.slots[0] = nullptr;
        gc->collect(false, true);
        EXPECT_EQ(log.total, kChainLength);
    });
}
