// Object caches: bounded size with random eviction, unlimited caches,
// flush and resize, and what the cache keeps alive.

#include "tervinx/runtime/ObjectCache.h"
#include "vxgc/GCRoot.h"

#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace tervinx;
using namespace tervinxTest;
using VXgc::GC;

namespace {

struct Entry : ObjectCacheEntry {
    explicit Entry(int* deaths)
        : deaths(deaths)
    {
    }
    ~Entry() override { (*deaths)++; }
    int* deaths;
};

class ObjectCacheTest : public VMTest {
protected:
    Entry* newEntry() { return new (gc, VXgc::kZero | VXgc::kContainsPointers | VXgc::kExactlyTraced) Entry(&deaths); }
    uint32_t chainLength(ObjectCache* c)
    {
        uint32_t n = 0;
        for (ObjectCacheEntry* e = c->first(); e; e = e->next)
            n++;
        return n;
    }
    int deaths = 0;
};

} // namespace

TEST_F(ObjectCacheTest, SizeOneEvictsThePreviousEntry)
{
    inGC(gc, [&] {
        ObjectCache* c = ObjectCache::create(gc, 1);
        Entry* a = newEntry();
        Entry* b = newEntry();
        EXPECT_EQ(c->add(a), nullptr);
        EXPECT_EQ(c->add(b), a);
        EXPECT_EQ(a->next, nullptr); // free to be added again
        EXPECT_EQ(c->add(a), b);
        EXPECT_EQ(c->first(), a);
        EXPECT_EQ(c->count(), 1u);
    });
}

TEST_F(ObjectCacheTest, RandomEvictionKeepsTheChainAndCountInStep)
{
    inGC(gc, [&] {
        ObjectCache* c = ObjectCache::create(gc, 3);
        c->seedRandom(12345);
        std::set<ObjectCacheEntry*> inCache;
        for (int i = 0; i < 50; i++) {
            Entry* e = newEntry();
            ObjectCacheEntry* victim = c->add(e);
            EXPECT_EQ(victim != nullptr, i >= 3) << i;
            if (victim) {
                EXPECT_EQ(inCache.erase(victim), 1u); // only entries in the cache leave it
                EXPECT_EQ(victim->next, nullptr);
            }
            inCache.insert(e);
            EXPECT_EQ(c->first(), e);
            ASSERT_EQ(c->count(), chainLength(c));
        }
        EXPECT_EQ(c->count(), 3u);
        for (ObjectCacheEntry* e = c->first(); e; e = e->next)
            EXPECT_EQ(inCache.count(e), 1u);
    });
}

TEST_F(ObjectCacheTest, UnlimitedFlushAndResize)
{
    inGC(gc, [&] {
        ObjectCache* c = ObjectCache::create(gc, 0);
        EXPECT_EQ(c->size(), ObjectCache::kUnlimited);
        Entry* keep[40];
        for (Entry*& e : keep) {
            e = newEntry();
            EXPECT_EQ(c->add(e), nullptr);
        }
        EXPECT_EQ(c->count(), 40u);
        // Shrinking empties the cache first, so the resize evicts nothing
        // by itself and every entry comes out unlinked.
        c->resize(2);
        EXPECT_EQ(c->count(), 0u);
        EXPECT_EQ(c->first(), nullptr);
        for (Entry* e : keep)
            EXPECT_EQ(e->next, nullptr);
        EXPECT_EQ(c->add(keep[0]), nullptr);
        EXPECT_EQ(c->add(keep[1]), nullptr);
        EXPECT_NE(c->add(keep[2]), nullptr);
        c->resize(0);
        for (Entry* e : keep)
            c->add(e);
        EXPECT_EQ(c->count(), 40u);
        c->flush();
        EXPECT_EQ(c->count(), 0u);
        EXPECT_EQ(keep[39]->next, nullptr);
    });
}

// Entries in the cache survive a collection; evicted ones can be collected.
TEST_F(ObjectCacheTest, KeepsOnlyItsEntriesAlive)
{
    inGC(gc, [&] {
        void* holder[1] = {};
        VXgc::GCRoot root(gc, holder, sizeof(holder));
        ObjectCache* c = ObjectCache::create(gc, 4);
        holder[0] = c;
        for (int i = 0; i < 10; i++)
            c->add(newEntry());
        gc->collect(false, true);
        EXPECT_EQ(deaths, 6);
        EXPECT_EQ(chainLength(c), 4u);
        c->flush();
        gc->collect(false, true);
        EXPECT_EQ(deaths, 10);
    });
}
