// Atom hash tables: load factor and growth, deletion and rehash, DontEnum
// marks, enumeration order and its cache, reference counts, tracing, and the
// weak-key and weak-value holders.

#include "tervinx/runtime/HeapHashtable.h"
#include "tervinx/runtime/InlineHashtable.h"
#include "tervinx/base/ScriptLimits.h"
#include "tervinx/runtime/String.h"
#include "vxgc/GCRoot.h"

#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tervinx;
using namespace tervinxTest;
using VXgc::GC;

namespace {

// A counted script-object stand-in: answers an object atom.
struct TestObject : AtomSource {
    Atom toAtom() const override { return reinterpret_cast<Atom>(this) | kObjectType; }
};

Atom newObjectAtom(GC* gc) { return (new (gc) TestObject())->toAtom(); }

// Roots are not counted references: an object that only a root holds must
// be counted by hand or the zero-count reap frees it.
void pin(Atom a) { static_cast<VXgc::RCObject*>(atomPtr(a))->IncrementRef(); }
Atom intAtom(intptr_t v) { return intptrToAtomUnchecked(v); }

struct Holder {
    void* slots[8] = {};
};

using HashtableTest = VMTest;

std::vector<Atom> enumerateKeys(InlineHashtable* t)
{
    std::vector<Atom> keys;
    for (int32_t i = t->next(0); i; i = t->next(i))
        keys.push_back(t->keyAt(i));
    return keys;
}

} // namespace

TEST_F(HashtableTest, GrowsBeforeEightyPercentAndPurgesDeletedPairsAtTheSameSize)
{
    inGC(gc, [&] {
        InlineHashtable* t = HeapHashtableRC::create(gc, 2)->table();
        EXPECT_EQ(t->pairCount(), 2u);
        // Pairs after each put: 2 pairs hold 1, 4 hold 3, 8 hold 6.
        const uint32_t expectPairs[] = {2, 4, 4, 8, 8, 8, 16};
        for (int i = 0; i < 7; i++) {
            t->put(intAtom(i), intAtom(100 + i));
            EXPECT_EQ(t->pairCount(), expectPairs[i]) << i;
        }
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(t->get(intAtom(i)), intAtom(100 + i));
        EXPECT_EQ(t->get(intAtom(99)), undefinedAtom);

        // Replacing a key of a full table still rehashes first.
        InlineHashtable* full = HeapHashtableRC::create(gc, 2)->table();
        full->put(intAtom(1), intAtom(1));
        full->put(intAtom(1), intAtom(2));
        EXPECT_EQ(full->pairCount(), 4u);
        EXPECT_EQ(full->occupied(), 1u);
        EXPECT_EQ(full->get(intAtom(1)), intAtom(2));

        // remove leaves a deleted pair that still counts; put of the same
        // key takes a fresh slot; the next rehash keeps the size.
        EXPECT_EQ(t->remove(intAtom(3)), intAtom(103));
        EXPECT_EQ(t->remove(intAtom(3)), undefinedAtom);
        EXPECT_FALSE(t->contains(intAtom(3)));
        EXPECT_TRUE(t->hasDeletedItems());
        t->put(intAtom(3), intAtom(7));
        EXPECT_EQ(t->occupied(), 8u);
        EXPECT_TRUE(t->grow());
        EXPECT_EQ(t->pairCount(), 16u);
        EXPECT_EQ(t->occupied(), 7u);
        EXPECT_FALSE(t->hasDeletedItems());
        EXPECT_EQ(t->get(intAtom(3)), intAtom(7));
    });
}

TEST_F(HashtableTest, TablesWithoutABlockAndNonKeys)
{
    inGC(gc, [&] {
        ScriptHashtable* h = ScriptHashtable::create(gc);
        InlineHashtable* t = h->table();
        t->destroy();
        EXPECT_EQ(t->block(), nullptr);
        // Reads of a table without pairs answer "absent".
        EXPECT_EQ(t->get(intAtom(1)), undefinedAtom);
        EXPECT_EQ(t->remove(intAtom(1)), undefinedAtom);
        EXPECT_FALSE(t->contains(intAtom(1)));
        // next installs a block of just the cache words.
        EXPECT_EQ(t->next(0), 0);
        EXPECT_NE(t->block(), nullptr);
        EXPECT_EQ(t->pairCount(), 0u);
        EXPECT_EQ(t->keyAt(1), nullStringAtom);
        EXPECT_EQ(t->valueAt(1), undefinedAtom);
        // The first put gives one pair; the table still finds everything
        // afterwards, also a key that is absent from the full one-pair table.
        t->put(intAtom(5), intAtom(6));
        EXPECT_EQ(t->pairCount(), 1u);
        EXPECT_EQ(t->get(intAtom(5)), intAtom(6));
        EXPECT_EQ(t->get(intAtom(9)), undefinedAtom);
        t->put(intAtom(9), intAtom(10));
        EXPECT_EQ(t->get(intAtom(9)), intAtom(10));
        // 0 and undefined would read as an empty or deleted slot: not keys.
        t->put(0, intAtom(1));
        t->put(undefinedAtom, intAtom(1));
        EXPECT_EQ(t->occupied(), 2u);
        EXPECT_EQ(t->remove(undefinedAtom), undefinedAtom);
    });
}

TEST_F(HashtableTest, EnumerationOrderAndDontEnumMarks)
{
    withCore([&](AvmCore* core) {
        Atom s = core->internStringLatin1("name")->toAtom();
        Atom u = core->internStringLatin1("other")->toAtom();
        ScriptHashtable* h = ScriptHashtable::create(gc, 8, true);
        InlineHashtable* t = h->table();
        t->put(s, intAtom(1));
        t->put(intAtom(5), intAtom(2));
        t->put(intAtom(1), intAtom(3));
        t->put(u, intAtom(4));
        std::vector<Atom> keys = enumerateKeys(t);
        ASSERT_EQ(keys.size(), 4u);
        // Integer keys first (in position order: 1 hashes before 5), then
        // the strings.
        EXPECT_EQ(keys[0], intAtom(1));
        EXPECT_EQ(keys[1], intAtom(5));
        EXPECT_TRUE(keys[2] == s || keys[2] == u);
        EXPECT_TRUE(keys[3] == s || keys[3] == u);
        EXPECT_EQ(t->keyAt(5), nullStringAtom);
        EXPECT_EQ(t->valueAt(5), undefinedAtom);

        // Hidden keys: gone from enumeration and get, still seen by
        // contains and put (which keeps the mark).
        t->setEnumerable(s, false);
        t->setEnumerable(intAtom(5), false);
        EXPECT_FALSE(t->isEnumerable(s));
        EXPECT_EQ(t->get(s), undefinedAtom);
        EXPECT_TRUE(t->contains(s));
        t->put(s, intAtom(9));
        EXPECT_EQ(t->occupied(), 4u);
        keys = enumerateKeys(t);
        EXPECT_EQ(keys, (std::vector<Atom>{intAtom(1), u}));
        // Marked keys survive a collection and a rehash (the tracer masks the
        // mark, so a marked integer key is never read as a pointer).
        gc->collect(true, true);
        EXPECT_TRUE(t->grow());
        t->setEnumerable(s, true);
        t->setEnumerable(intAtom(5), true);
        EXPECT_EQ(t->get(s), intAtom(9));
        EXPECT_EQ(enumerateKeys(t).size(), 4u);

        // removeAt during an enumeration; next(0) of an empty table is 0.
        for (int32_t i = t->next(0); i; i = t->next(i))
            t->removeAt(i);
        EXPECT_EQ(t->next(0), 0);
        EXPECT_EQ(t->get(intAtom(1)), undefinedAtom);
    });
}

TEST_F(HashtableTest, CountsFollowKeysAndValues)
{
    withCore([&](AvmCore* core) {
        String* k = core->internStringLatin1("key");
        String* v = core->newStringLatin1("value");
        const uint32_t k0 = k->RefCount();
        const uint32_t v0 = v->RefCount();
        ScriptHashtable* h = ScriptHashtable::create(gc);
        h->add(k->toAtom(), v->toAtom());
        EXPECT_EQ(k->RefCount(), k0 + 1);
        EXPECT_EQ(v->RefCount(), v0 + 1);
        h->add(k->toAtom(), intAtom(1)); // value replaced: released
        EXPECT_EQ(v->RefCount(), v0);
        h->add(intAtom(2), v->toAtom());
        for (int i = 10; i < 40; i++) // rehashes move without counting
            h->add(intAtom(i), intAtom(i));
        EXPECT_EQ(k->RefCount(), k0 + 1);
        EXPECT_EQ(v->RefCount(), v0 + 1);
        EXPECT_EQ(h->remove(k->toAtom()), intAtom(1));
        EXPECT_EQ(k->RefCount(), k0);
        h->table()->destroy();
        EXPECT_EQ(v->RefCount(), v0);
        EXPECT_EQ(h->bytesUsed(), VXgc::GetBlockHeader(h)->size);
    });
}

// A table reached only through its holder keeps its keys and values alive,
// also when it has more words than one tracing step covers.
TEST_F(HashtableTest, HolderTracesItsPairs)
{
    inGC(gc, [&] {
        Holder h;
        VXgc::GCRoot root(gc, &h, sizeof(h));
        ScriptHashtable* table = ScriptHashtable::create(gc);
        h.slots[0] = table;
        for (int i = 0; i < 600; i++)
            table->add(intAtom(i), allocDoubleAtom(gc, i + 0.25));
        gc->collect(false, true);
        for (int i = 0; i < 600; i += 37) {
            Atom v = table->get(intAtom(i));
            ASSERT_TRUE(atomIsDouble(v));
            EXPECT_EQ(atomGetDouble(v), i + 0.25);
        }
        // The doubles were not freed: a fresh allocation does not reuse them.
        Atom fresh = allocDoubleAtom(gc, -1);
        for (int i = 0; i < 600; i++)
            ASSERT_NE(atomPtr(table->get(intAtom(i))), atomPtr(fresh));
    });
}

TEST_F(HashtableTest, WeakKeysDisappearWithTheirObjects)
{
    inGC(gc, [&] {
        Holder h;
        VXgc::GCRoot root(gc, &h, sizeof(h));
        WeakKeyScriptHashtable* t = WeakKeyScriptHashtable::create(gc);
        h.slots[0] = t;
        Atom live = newObjectAtom(gc);
        h.slots[1] = atomPtr(live);
        pin(live);
        t->add(live, intAtom(1));
        t->add(newObjectAtom(gc), intAtom(2)); // held by nothing else
        t->add(intAtom(7), intAtom(3));        // immediates stay themselves
        EXPECT_TRUE(t->weakKeys());
        EXPECT_EQ(t->get(live), intAtom(1));
        gc->collect(false, true);
        EXPECT_EQ(t->get(live), intAtom(1));
        EXPECT_EQ(t->get(intAtom(7)), intAtom(3));
        std::vector<Atom> keys;
        for (int32_t i = t->next(0); i; i = t->next(i))
            keys.push_back(ScriptHashtable::weakUnmap(t->table()->keyAt(i)));
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0], intAtom(7));
        EXPECT_EQ(keys[1], live);
        EXPECT_TRUE(t->table()->hasDeletedItems()); // the dead pair went on the way
        EXPECT_TRUE(t->remove(live) == intAtom(1));
        EXPECT_FALSE(t->contains(live));
    });
}

// A weak-value read answers the value's own atom or undefined, never the
// weak reference's address: a counted referent through its toAtom, a boxed
// double as a double atom of the same number.
TEST_F(HashtableTest, WeakValuesReadBackAsValuesOrUndefined)
{
    withCore([&](AvmCore* core) {
        Holder h;
        VXgc::GCRoot root(gc, &h, sizeof(h));
        WeakValueScriptHashtable* t = WeakValueScriptHashtable::create(gc);
        h.slots[0] = t;
        Atom obj = newObjectAtom(gc);
        Atom str = core->newStringLatin1("text")->toAtom();
        Atom dbl = allocDoubleAtom(gc, 2.5);
        h.slots[1] = atomPtr(obj);
        h.slots[2] = atomPtr(str);
        h.slots[3] = atomPtr(dbl);
        pin(obj);
        pin(str);
        t->add(intAtom(1), obj);
        t->add(intAtom(2), str);
        t->add(intAtom(3), dbl);
        t->add(intAtom(4), trueAtom);
        t->add(intAtom(5), newObjectAtom(gc)); // held by nothing else
        t->add(intAtom(6), allocDoubleAtom(gc, 9.5));
        EXPECT_TRUE(t->weakValues());
        gc->collect(false, true);

        EXPECT_EQ(t->get(intAtom(1)), obj);
        EXPECT_EQ(t->get(intAtom(2)), str);
        const Atom d = t->get(intAtom(3));
        ASSERT_TRUE(atomIsDouble(d));
        EXPECT_EQ(atomGetDouble(d), 2.5);
        EXPECT_EQ(t->get(intAtom(4)), trueAtom);
        // Gone: undefined, and the pair is removed.
        EXPECT_EQ(t->get(intAtom(5)), undefinedAtom);
        EXPECT_FALSE(t->contains(intAtom(5)));
        EXPECT_EQ(t->get(intAtom(6)), undefinedAtom);
        EXPECT_EQ(t->remove(intAtom(3)), d);
        EXPECT_EQ(t->remove(intAtom(3)), undefinedAtom);
    });
}

// The rehash sizes up to the limit, where a refusal (not a wrapped or
// negative size) is what grow reports.
TEST(HashtableLimits, RehashWordCountStopsAtTheLimit)
{
    struct Case {
        uint32_t words;
        bool hasDeleted;
        uint32_t expect;
    } cases[] = {
        {0, false, 2},
        {0, true, 2},
        {2, false, 4},
        {16, true, 16},
        {InlineHashtable::kMaxWords / 2, false, InlineHashtable::kMaxWords},
        {InlineHashtable::kMaxWords, true, InlineHashtable::kMaxWords},
        {InlineHashtable::kMaxWords, false, 0},
        {0x80000000u, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InlineHashtable::rehashWordCount(c.words, c.hasDeleted), c.expect) << c.words;
}

// Holders finalized by the sweep release what survives and leave the rest
// (and their blocks) to the sweep.
TEST_F(HashtableTest, HoldersDyingInTheSweep)
{
    withCore([&](AvmCore* core) {
        Holder h;
        VXgc::GCRoot root(gc, &h, sizeof(h));
        String* kept = core->newStringLatin1("kept");
        kept->IncrementRef();
        h.slots[0] = kept;
        const uint32_t base = kept->RefCount();
        for (int i = 0; i < 40; i++) {
            ScriptHashtable* t = (i % 2) ? ScriptHashtable::create(gc) : WeakValueScriptHashtable::create(gc);
            t->add(intAtom(1), kept->toAtom());
            t->add(kept->toAtom(), newObjectAtom(gc));
            for (int j = 2; j < 20; j++)
                t->add(intAtom(j), allocDoubleAtom(gc, j));
        }
        // Strong tables count the value and the key; weak-value ones the key.
        EXPECT_EQ(kept->RefCount(), base + 20 * 2 + 20);
        gc->collect(false, true);
        gc->collect(false, true);
        EXPECT_EQ(kept->RefCount(), base);
    });
}
