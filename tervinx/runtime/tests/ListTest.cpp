// Lists: growth, moves, the per-kind store and release rules, tracing of
// long lists through a collected owner, and the limits.

#include "tervinx/runtime/DataList.h"
#include "tervinx/runtime/GCList.h"
#include "tervinx/base/ScriptLimits.h"
#include "tervinx/runtime/String.h"
#include "vxgc/GCRoot.h"

#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

#include <vector>

using namespace tervinx;
using namespace tervinxTest;
using VXgc::GC;

namespace {

struct Counted : VXgc::RCObject {
    int id = 0;
};

// Counts destructor runs (collected objects without pointers).
struct Tracked : VXgc::GCFinalizedObject {
    explicit Tracked(int* deaths)
        : deaths(deaths)
    {
    }
    ~Tracked() override { (*deaths)++; }
    int* deaths;
};

// A collected object that holds lists and traces them exactly.
struct ListOwner : VXgc::GCTraceableObject {
    bool gcTrace(GC* gc, size_t) override
    {
        traced.gcTrace(gc);
        weak.gcTrace(gc);
        return false;
    }
    GCList<Tracked> traced;
    WeakRefList<Tracked> weak;
};

struct Holder {
    void* slots[4] = {};
};

class ListTest : public VMTest {
protected:
    int deaths = 0; // outlives the objects: the collector's teardown finalizes the rest
};

Tracked* newTracked(GC* gc, int* deaths) { return new (gc) Tracked(deaths); }

} // namespace

TEST_F(ListTest, CreationCapacityAndGrowth)
{
    inGC(gc, [&] {
        GCList<Tracked> empty(gc, 0);
        EXPECT_EQ(empty.length(), 0u);
        EXPECT_GE(empty.capacity(), 4u);

        Tracked* items[5];
        for (Tracked*& t : items)
            t = newTracked(gc, &deaths);
        GCList<Tracked> five(gc, 5, items);
        EXPECT_EQ(five.length(), 5u);
        EXPECT_GE(five.capacity(), 5u);
        for (uint32_t i = 0; i < 5; i++)
            EXPECT_EQ(five[i], items[i]);

        // Fill to the block's capacity, then one more: the new block has
        // room for n + n/4 where n is the count needed.
        while (five.length() < five.capacity())
            five.add(items[0]);
        const uint32_t full = five.length();
        five.add(items[1]);
        EXPECT_GE(five.capacity(), (full + 1) + (full + 1) / 4);
        EXPECT_EQ(five.last(), items[1]);
        EXPECT_EQ(five[4], items[4]); // items survive the move

        empty.destroy();
        five.destroy();
        EXPECT_TRUE(five.hasNoBlock());
        EXPECT_EQ(five.length(), 0u);
    });
}

TEST_F(ListTest, InsertRemoveAndClear)
{
    inGC(gc, [&] {
        Tracked* a = newTracked(gc, &deaths);
        Tracked* b = newTracked(gc, &deaths);
        Tracked* c = newTracked(gc, &deaths);
        GCList<Tracked> list(gc, 0);
        list.add(a);
        list.add(c);
        list.insert(1, b);       // a b c
        list.insert(99, a, 2);   // beyond the length: appended, a b c a a
        ASSERT_EQ(list.length(), 5u);
        const Tracked* expect[] = {a, b, c, a, a};
        for (uint32_t i = 0; i < 5; i++)
            EXPECT_EQ(list[i], expect[i]) << i;

        EXPECT_EQ(list.removeAt(1), b); // a c a a
        EXPECT_EQ(list[1], c);
        EXPECT_EQ(list.removeLast(), a); // a c a
        EXPECT_EQ(list.length(), 3u);
        // Vacated items are zero, so a later trace never sees stale words.
        EXPECT_EQ(list.data()->entries[3], nullptr);
        EXPECT_EQ(list.data()->entries[4], nullptr);

        for (int i = 0; i < 20; i++)
            list.add(b);
        ASSERT_GE(list.capacity(), 16u);
        list.clear();
        EXPECT_EQ(list.length(), 0u);
        EXPECT_LT(list.capacity(), 8u); // back to a 4-item block
        const uint32_t small = list.capacity();
        list.clear();
        EXPECT_EQ(list.capacity(), small);
        list.destroy();
    });
}

// indexOf and lastIndexOf answer the same kind of number: the index itself,
// -1 when absent. A 1-based lastIndexOf would make a hit at 0 look like a
// hit at 1 to any caller that uses the answer.
TEST_F(ListTest, IndexOfAndLastIndexOfAnswerIndexes)
{
    inGC(gc, [&] {
        Tracked* o[3] = {newTracked(gc, &deaths), newTracked(gc, &deaths), newTracked(gc, &deaths)};
        struct Case {
            std::vector<int> items; // indexes into o
            int probe;
            int32_t first, last;
        } cases[] = {
            {{0}, 0, 0, 0},          // only at index 0
            {{0, 1, 0}, 0, 0, 2},
            {{1, 2, 2}, 2, 1, 2},
            {{1, 2}, 0, -1, -1},
            {{}, 1, -1, -1},
        };
        for (const Case& k : cases) {
            GCList<Tracked> list(gc, 0);
            for (int i : k.items)
                list.add(o[i]);
            EXPECT_EQ(list.indexOf(o[k.probe]), k.first);
            const int32_t last = list.lastIndexOf(o[k.probe]);
            EXPECT_EQ(last, k.last);
            if (last >= 0) { // the answer addresses the item
                EXPECT_EQ(list[uint32_t(last)], o[k.probe]);
            }
            list.destroy();
        }
        DataList<int32_t> ints(gc, 0);
        ints.add(7);
        ints.add(8);
        EXPECT_EQ(ints.lastIndexOf(7), 0);
        EXPECT_EQ(ints.lastIndexOf(9), -1);
        ints.destroy();
    });
}

TEST_F(ListTest, RCListKeepsCountsBalanced)
{
    inGC(gc, [&] {
        Counted* x = new (gc) Counted();
        Counted* y = new (gc) Counted();
        const uint32_t before = x->RefCount();
        RCList<Counted> list(gc, 0);
        list.add(x);
        EXPECT_EQ(x->RefCount(), before + 1);
        list.add(nullptr); // a null only takes a place
        EXPECT_EQ(list.length(), 2u);
        list.insert(0, x, 3);
        EXPECT_EQ(x->RefCount(), before + 4);
        list.set(0, y); // old released, new counted
        EXPECT_EQ(x->RefCount(), before + 3);
        EXPECT_EQ(y->RefCount(), 1u);
        EXPECT_EQ(list.removeAt(0), y);
        EXPECT_EQ(y->RefCount(), 0u);
        // Growth moves ownership without touching counts.
        for (int i = 0; i < 40; i++)
            list.add(y);
        EXPECT_EQ(y->RefCount(), 40u);
        EXPECT_EQ(x->RefCount(), before + 3);
        list.clear();
        EXPECT_EQ(x->RefCount(), before);
        EXPECT_EQ(y->RefCount(), 0u);
        list.add(x);
        list.destroy();
        EXPECT_EQ(x->RefCount(), before);
    });
}

// A long list reached only through an exactly traced owner keeps every item
// alive across a full collection (tracing runs in slices of 500); a weak
// list does not, and drops its dead entries on request, keeping order.
TEST_F(ListTest, TracingThroughOwnerAndWeakEntries)
{
    inGC(gc, [&] {
        Holder h;
        VXgc::GCRoot root(gc, &h, sizeof(h));
        ListOwner* owner = new (gc, VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced) ListOwner();
        h.slots[0] = owner;
        owner->traced.create(gc, 0);
        owner->weak.create(gc, 0);
        for (int i = 0; i < 1200; i++)
            owner->traced.add(newTracked(gc, &deaths));
        // Weak entries: first and last also held strongly, middle not.
        Tracked* first = newTracked(gc, &deaths);
        Tracked* last = newTracked(gc, &deaths);
        h.slots[1] = first;
        h.slots[2] = last;
        owner->weak.add(first);
        owner->weak.add(newTracked(gc, &deaths));
        owner->weak.add(last);
        owner->weak.add(nullptr);

        gc->collect(false, true);
        EXPECT_EQ(deaths, 1); // only the weakly held middle object
        EXPECT_EQ(owner->traced.length(), 1200u);
        EXPECT_EQ(owner->weak.get(1), nullptr);
        EXPECT_EQ(owner->weak.indexOf(nullptr), 1); // a collected entry matches null
        EXPECT_EQ(owner->weak.removeCollectedItems(), 2u);
        ASSERT_EQ(owner->weak.length(), 2u);
        EXPECT_EQ(owner->weak.get(0), first);
        EXPECT_EQ(owner->weak.get(1), last);
        EXPECT_EQ(owner->weak.removeCollectedItems(), 0u);

        WeakRefList<Tracked> copy(gc, 0);
        copy.add(owner->weak);
        EXPECT_EQ(copy.length(), 2u);
        EXPECT_EQ(copy.get(1), last);
        copy.destroy();

        h.slots[0] = nullptr;
        gc->collect(false, true);
        EXPECT_EQ(deaths, 1 + 1200);
    });
}

TEST_F(ListTest, DataListSpliceSetLengthReverse)
{
    inGC(gc, [&] {
        auto contents = [](const DataList<int32_t>& l) {
            std::vector<int32_t> v;
            for (uint32_t i = 0; i < l.length(); i++)
                v.push_back(l[i]);
            return v;
        };
        struct Case {
            const char* name;
            uint32_t index, insert, del;
            std::vector<int32_t> expect;
        } cases[] = {
            {"equal counts replace in place", 1, 2, 2, {1, 90, 91, 4, 5}},
            {"more deleted: tail moves down", 1, 1, 3, {1, 90, 5}},
            {"more inserted: tail moves up", 4, 3, 1, {1, 2, 3, 4, 90, 91, 92}},
            {"pure insert at the end", 5, 2, 0, {1, 2, 3, 4, 5, 90, 91}},
            {"pure delete", 0, 0, 5, {}},
        };
        const int32_t src[] = {90, 91, 92};
        const int32_t init[] = {1, 2, 3, 4, 5};
        for (const Case& k : cases) {
            DataList<int32_t> l(gc, 5, init);
            EXPECT_TRUE(l.splice(k.index, k.insert, k.del, src));
            EXPECT_EQ(contents(l), k.expect) << k.name;
            l.destroy();
        }

        DataList<int32_t> l(gc, 5, init);
        EXPECT_TRUE(l.setLength(2));
        EXPECT_TRUE(l.setLength(4)); // regrown items read as zero
        EXPECT_EQ(contents(l), (std::vector<int32_t>{1, 2, 0, 0}));
        EXPECT_TRUE(l.setCapacity(2)); // at least 4 are kept
        EXPECT_EQ(l.length(), 4u);
        for (uint32_t n = 0; n <= 3; n++) {
            EXPECT_TRUE(l.setLength(n));
            for (uint32_t i = 0; i < n; i++)
                l.set(i, int32_t(i));
            l.reverse();
            for (uint32_t i = 0; i < n; i++)
                EXPECT_EQ(l[i], int32_t(n - 1 - i)) << n;
        }
        l.destroy();

        DataList<double> d(gc, 0);
        for (int i = 0; i < 100; i++)
            d.add(i + 0.5);
        EXPECT_EQ(d.removeAt(0), 0.5);
        EXPECT_EQ(d[98], 99.5);
        d.clear();
        EXPECT_LT(d.capacity(), 8u);
        d.destroy();
    });
}

namespace {
int g_limitCalls = 0;
uint64_t g_limitRequested = 0;
ScriptLimit g_limitWhat = ScriptLimit::kHashtableSize;
void recordLimit(ScriptLimit what, uint64_t requested, Toplevel*)
{
    g_limitCalls++;
    g_limitWhat = what;
    g_limitRequested = requested;
}
} // namespace

// A size near 2^32 from script content (a vector length, a splice) is
// refused through the limit hook and leaves the list as it was, instead of
// ending the process in the heap's abort.
TEST_F(ListTest, ScriptSizedRequestsBeyondTheLimitAreRefused)
{
    ScriptLimitHandler old = setScriptLimitHandler(recordLimit);
    inGC(gc, [&] {
        const int32_t init[] = {1, 2, 3};
        DataList<int32_t> l(gc, 3, init);
        g_limitCalls = 0;
        EXPECT_FALSE(l.setLength(0xFFFFFFF0u));
        EXPECT_EQ(g_limitWhat, ScriptLimit::kListLength);
        EXPECT_EQ(g_limitRequested, 0xFFFFFFF0u);
        EXPECT_FALSE(l.setCapacity(kListMaxItems + 1));
        EXPECT_FALSE(l.insert(1, 9, 0xFFFFFFFFu));
        EXPECT_FALSE(l.splice(3, 0xFFFFFFFEu, 0, nullptr));
        EXPECT_EQ(g_limitCalls, 4);
        EXPECT_EQ(l.length(), 3u);
        EXPECT_EQ(l[2], 3);
        // Within the limit nothing is reported.
        EXPECT_TRUE(l.setLength(10));
        EXPECT_EQ(g_limitCalls, 4);
        l.destroy();
    });
    setScriptLimitHandler(old);
}

// Growing a list inside an owner the marker has already finished with
// must not lose the new block: the list word is stored through the barrier.
// An owner finalized by the sweep may destroy its lists there.
TEST_F(ListTest, GrowthDuringIncrementalMarkingAndDestructionInTheSweep)
{
    inGC(gc, [&] {
        Holder h;
        VXgc::GCRoot root(gc, &h, sizeof(h));
        ListOwner* owner = new (gc, VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced) ListOwner();
        h.slots[0] = owner;
        owner->traced.create(gc, 0);
        owner->traced.add(newTracked(gc, &deaths));

        gc->startIncrementalMark();
        uint8_t* bits = VXgc::GetBitsByte(owner);
        *bits = uint8_t((*bits & ~VXgc::kFreeBits) | VXgc::kMark); // black
        for (int i = 0; i < 100; i++)
            owner->traced.add(newTracked(gc, &deaths));
        gc->finishIncrementalMark(false, true);
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(owner->traced.length(), 101u);

        struct Dying : VXgc::GCTraceableObject {
            ~Dying() override
            {
                rc.destroy();
                plain.destroy();
            }
            bool gcTrace(GC* g, size_t) override
            {
                rc.gcTrace(g);
                plain.gcTrace(g);
                return false;
            }
            RCList<Counted> rc;
            GCList<Tracked> plain;
        };
        Counted* survivor = new (gc) Counted();
        survivor->IncrementRef(); // held by a counted reference elsewhere
        h.slots[1] = survivor;
        for (int i = 0; i < 50; i++) {
            Dying* d = new (gc, VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced) Dying();
            d->rc.create(gc, 0);
            d->plain.create(gc, 0);
            d->rc.add(survivor);
            d->rc.add(new (gc) Counted());
            for (int j = 0; j < 10; j++)
                d->plain.add(newTracked(gc, &deaths));
        }
        EXPECT_EQ(survivor->RefCount(), 51u);
        gc->collect(false, true);
        gc->collect(false, true);
        EXPECT_EQ(deaths, 500);
        EXPECT_EQ(survivor->RefCount(), 1u); // each dead list released it
    });
}

// Atom lists count the strings they hold through every move, splice,
// length change and capacity change; new items read as the null object.
TEST_F(ListTest, AtomListCountsAndNulls)
{
    withCore([&](AvmCore* core) {
        String* s[4];
        for (int i = 0; i < 4; i++)
            s[i] = core->newStringLatin1("abcd" + i, 1);
        uint32_t base[4] = {};
        auto counts = [&] { // references added since the start
            std::vector<uint32_t> v;
            for (int i = 0; i < 4; i++)
                v.push_back(s[i]->RefCount() - base[i]);
            return v;
        };
        for (int i = 0; i < 4; i++)
            base[i] = s[i]->RefCount();
        const Atom a[] = {s[0]->toAtom(), s[1]->toAtom(), s[2]->toAtom(), s[3]->toAtom()};
        AtomList l(gc, 2, a);
        EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 1, 0, 0}));
        EXPECT_TRUE(l.setLength(5));
        for (uint32_t i = 2; i < 5; i++)
            EXPECT_EQ(l[i], nullObjectAtom);
        EXPECT_TRUE(l.setLength(1));
        EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 0, 0, 0}));

        // [s0] -> insert s1 s2 s3 at 0 -> [s1 s2 s3 s0]
        EXPECT_TRUE(l.insert(0, a + 1, 3));
        EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 1, 1, 1}));
        // delete 3 at 1, insert s0: [s1 s0]
        EXPECT_TRUE(l.splice(1, 1, 3, a));
        EXPECT_EQ(l.length(), 2u);
        EXPECT_EQ(l[1], a[0]);
        EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 1, 0, 0}));
        // delete 1 at 0, insert s2 s3 s3: [s2 s3 s3 s0]
        const Atom more[] = {a[2], a[3], a[3]};
        EXPECT_TRUE(l.splice(0, 3, 1, more));
        EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 0, 1, 2}));
        l.reverse(); // [s0 s3 s3 s2]
        EXPECT_EQ(l[0], a[0]);
        EXPECT_EQ(l[3], a[2]);
        EXPECT_EQ(l.lastIndexOf(a[3]), 2);
        // Shrinking the capacity releases what it cuts off.
        for (int i = 0; i < 20; i++)
            l.add(a[1]);
        EXPECT_TRUE(l.setCapacity(3));
        EXPECT_EQ(l.length(), 4u);
        EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 0, 1, 2}));
        EXPECT_EQ(l.removeAt(1), a[3]);
        l.destroy();
        EXPECT_EQ(counts(), (std::vector<uint32_t>{0, 0, 0, 0}));
    });
}

// Slot bounds are checked in the test builds: an index past the length ends
// the process with the failed condition, instead of reading past the items.
TEST_F(ListTest, IndexesPastTheLengthFailTheBoundsCheck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    inGC(gc, [&] {
        const int32_t init[] = {1, 2, 3};
        DataList<int32_t> ints(gc, 3, init);
        AtomList atoms(gc, 0);
        const auto aborted = testing::KilledBySignal(SIGABRT);
        EXPECT_EXIT(ints.get(3), aborted, "assertion failed: index < m_data->len");
        EXPECT_EXIT(ints.set(7, 0), aborted, "assertion failed: index < m_data->len");
        EXPECT_EXIT(atoms.get(0), aborted, "assertion failed: index < m_data->len");
        ints.destroy();
        atoms.destroy();
    });
}
