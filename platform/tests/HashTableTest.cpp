#include "platform/HashTable.h"

#include "platform/StringHelpers.h"
#include "vxgc/VXAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

using Key = HashTable::Key;

void* V(uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// Records what the table disposes of, and can refuse nodes or bucket arrays.
class ProbeTable : public HashTable {
public:
    explicit ProbeTable(int size) : HashTable(size) {}
    ~ProbeTable() override { RemoveAll(); }

    Bucket** Buckets() const { return m_buckets; }

    std::vector<std::pair<Key, void*>> disposed;
    bool failNodes = false;
    bool failBuckets = false;

protected:
    Bucket* AllocNode() override { return failNodes ? nullptr : HashTable::AllocNode(); }
    Bucket** AllocBuckets(int n) override { return failBuckets ? nullptr : HashTable::AllocBuckets(n); }
    void DisposeEntry(Key key, void* value) override { disposed.emplace_back(key, value); }
};

TEST(HashTable, BehavesLikeAMapThroughManyInsertsReplacesAndRemoves)
{
    HashTable table(15);
    std::map<Key, void*> model;
    uint32_t rng = 2463534242u;
    for (int step = 0; step < 20000; ++step) {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        Key key = rng % 600; // small key space: plenty of replaces and removes
        switch ((rng >> 16) % 3) {
        case 0:
        case 1:
            ASSERT_TRUE(table.InsertItem(key, V(step + 1)));
            model[key] = V(step + 1);
            break;
        case 2:
            ASSERT_EQ(table.RemoveItem(key), model.erase(key) == 1);
            break;
        }
        ASSERT_EQ(table.Count(), static_cast<int>(model.size()));
        ASSERT_LT(table.Count(), table.BucketCount() / 2); // growth keeps the load below one half
    }
    for (Key key = 0; key < 600; ++key) {
        void* value = V(0xDEAD);
        bool found = table.LookupItem(key, &value);
        auto it = model.find(key);
        ASSERT_EQ(found, it != model.end()) << key;
        if (found) {
            EXPECT_EQ(value, it->second);
        }
    }
}

TEST(HashTable, GrowsWhenHalfFull)
{
    struct Case {
        int initial;
        int inserts;
        int expectedSize;
    };
    const Case cases[] = {
        {15, 6, 15}, {15, 7, 30}, {15, 14, 30}, {15, 15, 60}, {1, 1, 2}, {127, 63, 254},
    };
    for (const Case& c : cases) {
        HashTable table(c.initial);
        for (int i = 0; i < c.inserts; ++i)
            table.InsertItem(static_cast<Key>(i * 7919), V(i + 1));
        EXPECT_EQ(table.BucketCount(), c.expectedSize) << c.initial << "+" << c.inserts;
        for (int i = 0; i < c.inserts; ++i) {
            void* v = nullptr;
            EXPECT_TRUE(table.LookupItem(static_cast<Key>(i * 7919), &v));
            EXPECT_EQ(v, V(i + 1));
        }
    }
}

TEST(HashTable, WordSizedKeysKeepTheirHighBits)
{
    HashTable table(15);
    Key low = 0x1234;
    Key high = static_cast<Key>(UINTPTR_MAX) - 0x1234;
    ASSERT_TRUE(table.InsertItem(low, V(1)));
    ASSERT_TRUE(table.InsertItem(high, V(2)));
    void* v = nullptr;
    ASSERT_TRUE(table.LookupItem(high, &v));
    EXPECT_EQ(v, V(2));
    ASSERT_TRUE(table.LookupItem(low, &v));
    EXPECT_EQ(v, V(1));
}

TEST(HashTable, TableWithoutBucketsRefusesEverything)
{
    HashTable table(0);
    void* untouched = V(0x5A5A);
    EXPECT_FALSE(table.LookupItem(1, &untouched));
    EXPECT_EQ(untouched, V(0x5A5A));
    EXPECT_FALSE(table.InsertItem(1, V(1)));
    EXPECT_FALSE(table.RemoveItem(1));
    EXPECT_FALSE(table.Grow());
    EXPECT_EQ(table.Count(), 0);
    HashTable negative(-3);
    EXPECT_EQ(negative.BucketCount(), 0);
    EXPECT_FALSE(negative.InsertItem(1, V(1)));
}

TEST(HashTable, HooksSeeReplacementsRemovalsAndFailures)
{
    ProbeTable table(15);
    ASSERT_TRUE(table.InsertItem(5, V(50)));
    ASSERT_TRUE(table.InsertItem(5, V(51))); // replace: old pair disposed, count unchanged
    EXPECT_EQ(table.Count(), 1);
    ASSERT_EQ(table.disposed.size(), 1u);
    EXPECT_EQ(table.disposed[0], (std::pair<Key, void*>(5, V(50))));

    ASSERT_TRUE(table.InsertItem(5, V(51))); // the very same pair: nothing to dispose of
    EXPECT_EQ(table.disposed.size(), 1u);

    table.failNodes = true;
    EXPECT_FALSE(table.InsertItem(6, V(60)));
    EXPECT_EQ(table.Count(), 1);
    EXPECT_TRUE(table.InsertItem(5, V(52))); // a replace needs no node
    table.failNodes = false;

    table.failBuckets = true;
    int size = table.BucketCount();
    EXPECT_FALSE(table.Grow());
    EXPECT_EQ(table.BucketCount(), size);
    for (Key k = 10; k < 40; ++k) // growth keeps failing: inserts still work
        ASSERT_TRUE(table.InsertItem(k, V(k)));
    EXPECT_EQ(table.BucketCount(), size);
    table.failBuckets = false;

    table.disposed.clear();
    EXPECT_TRUE(table.RemoveItem(5));
    EXPECT_FALSE(table.RemoveItem(5));
    ASSERT_EQ(table.disposed.size(), 1u);
    EXPECT_EQ(table.disposed[0], (std::pair<Key, void*>(5, V(52))));
}

TEST(HashTable, RemoveAllDisposesEachEntryOnceAndKeepsTheBuckets)
{
    ProbeTable table(15);
    for (Key k = 1; k <= 6; ++k)
        table.InsertItem(k, V(k * 10));
    HashTable::Bucket** buckets = table.Buckets();
    table.RemoveAll();
    EXPECT_EQ(table.Count(), 0);
    ASSERT_EQ(table.disposed.size(), 6u);
    std::map<Key, void*> seen(table.disposed.begin(), table.disposed.end());
    EXPECT_EQ(seen.size(), 6u);
    for (Key k = 1; k <= 6; ++k)
        EXPECT_EQ(seen[k], V(k * 10));

    table.RemoveAll(); // nothing left: no further disposals
    EXPECT_EQ(table.disposed.size(), 6u);
    for (Key k = 1; k <= 6; ++k)
        table.InsertItem(k, V(k));
    EXPECT_EQ(table.Buckets(), buckets);
    EXPECT_EQ(table.Count(), 6);
}

TEST(HashTable, ForEachVisitsEveryEntryAndUntilStops)
{
    HashTable table(7);
    for (Key k = 1; k <= 20; ++k)
        table.InsertItem(k, V(k));
    uintptr_t sum = 0;
    table.ForEach([](void* v, void* user) { *static_cast<uintptr_t*>(user) += reinterpret_cast<uintptr_t>(v); },
                  &sum);
    EXPECT_EQ(sum, 210u);

    uintptr_t keySum = 0;
    table.ForEachKeyValue(
        [](Key k, void* v, void* user) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(v), k);
            *static_cast<uintptr_t*>(user) += k;
        },
        &keySum);
    EXPECT_EQ(keySum, 210u);

    int visits = 0;
    table.ForEachUntil([](void*, void* user) { return ++*static_cast<int*>(user) < 3; }, &visits);
    EXPECT_EQ(visits, 3);
    visits = 0;
    table.ForEachKeyValueUntil([](Key, void*, void* user) { return ++*static_cast<int*>(user) < 5; }, &visits);
    EXPECT_EQ(visits, 5);
}

TEST(StringHashTable, CaseRulesFollowTheFlags)
{
    StringHashTable table(15);
    table.InsertItem("Content-Type", V(1));
    void* v = nullptr;
    EXPECT_TRUE(table.LookupItem("content-type", &v));
    EXPECT_EQ(v, V(1));
    EXPECT_FALSE(table.LookupItem(nullptr, &v));

    StringHashTable exact(15);
    exact.m_flags = StringHashTable::kCaseSensitive;
    exact.InsertItem("Content-Type", V(1));
    EXPECT_FALSE(exact.LookupItem("content-type", &v));
    EXPECT_TRUE(exact.LookupItem("Content-Type", &v));

    // Only ASCII letters fold: bytes above 0x7F are distinct keys.
    table.InsertItem("\xC9t\xC9", V(2));
    EXPECT_FALSE(table.LookupItem("\xE9t\xE9", &v));

    EXPECT_EQ(HashStringNoCase("Content-Type"), HashStringNoCase("CONTENT-type"));
    EXPECT_EQ(HashStringNoCase("ab"), 0x452u); // (rotl('A', 4)) ^ 'B'
    EXPECT_EQ(HashStringNoCase(nullptr), 0u);
}

TEST(StringHashTable, OwnedKeysAreFreedWhenReplacedRemovedOrDestroyed)
{
    // Under the leak and address sanitizers a key freed twice, kept after
    // being freed, or never freed fails the test.
    auto* table = new StringHashTable(15);
    table->m_flags = StringHashTable::kOwnsKeys;
    table->InsertItem(StrDup("alpha"), V(1));
    char* second = StrDup("ALPHA");
    table->InsertItem(second, V(2)); // the first key is freed, the new one kept
    EXPECT_EQ(table->Count(), 1);
    table->InsertItem(second, V(3)); // the key the entry already owns
    void* v = nullptr;
    ASSERT_TRUE(table->LookupItem("alpha", &v));
    EXPECT_EQ(v, V(3));
    table->InsertItem(StrDup("beta"), V(4));
    EXPECT_TRUE(table->RemoveItem("BETA"));
    table->InsertItem(StrDup("gamma"), V(5));
    delete table; // frees "ALPHA" and "gamma"
}

} // namespace
