#include "core/LoaderContainers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PointerArray, InsertRemoveAndBounds)
{
    PointerArray a;
    int items[4];
    EXPECT_EQ(a.Append(&items[0]), 0);
    EXPECT_EQ(a.Append(&items[2]), 1);
    EXPECT_TRUE(a.InsertAt(1, &items[1]));
    EXPECT_TRUE(a.InsertAt(3, &items[3])); // at count: appends
    EXPECT_FALSE(a.InsertAt(5, &items[0])); // past count: refused
    ASSERT_EQ(a.Count(), 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(a.At(i), &items[i]);
    EXPECT_EQ(a.At(4), nullptr);
    EXPECT_EQ(a.At(-1), nullptr);
    EXPECT_EQ(a.IndexOf(&items[2]), 2);
    EXPECT_EQ(a.RemoveAt(0), &items[0]);
    EXPECT_EQ(a.At(0), &items[1]);
    EXPECT_EQ(a.RemoveAt(-1), nullptr);
    EXPECT_EQ(a.Set(7, &items[0]), nullptr);
    // Growth: (max(n, capacity x 7/4) + 8) rounded down to a multiple of 8.
    EXPECT_EQ(a.Capacity(), 8);
    for (int i = 0; i < 6; i++)
        a.Append(&items[0]);
    EXPECT_EQ(a.Capacity(), 16); // 8 x 7/4 = 14, + 8 = 22 -> 16
}

// Names with their case-folded twins: "Name" and "NAME" fold to "name".
struct Names {
    NameString folded{nullptr, "name"};
    NameString mixed{&folded, "Name"};
    NameString upper{&folded, "NAME"};
};

TEST(AtomHashTable, CaseFoldingAndExactMatches)
{
    Names n;
    AtomHashTable t;
    ASSERT_TRUE(t.Init(8));
    ASSERT_TRUE(t.Insert(&n.mixed, 42, false));
    AtomHashTable::Value v = 0;
    EXPECT_TRUE(t.Find(&n.upper, false, &v));
    EXPECT_EQ(v, 42u);
    EXPECT_FALSE(t.Find(&n.upper, true, &v));
    EXPECT_TRUE(t.Find(&n.mixed, true, &v));
    // A case-insensitive insert of the twin overwrites the one entry.
    ASSERT_TRUE(t.Insert(&n.upper, 7, false));
    EXPECT_EQ(t.Count(), 1);
    EXPECT_TRUE(t.Find(&n.mixed, false, &v));
    EXPECT_EQ(v, 7u);
}

TEST(AtomHashTable, GrowthAndRemovedSlots)
{
    std::vector<NameString> names(40);
    for (auto& n : names)
        n = NameString{nullptr, "x"};
    AtomHashTable t;
    ASSERT_TRUE(t.Init(8));
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(t.Insert(&names[i], i, true));
    EXPECT_EQ(t.Capacity(), 8);
    // The insertion that finds 6 used slots grows: 6 x 5 + 5 >= 32.
    ASSERT_TRUE(t.Insert(&names[5], 5, true));
    EXPECT_EQ(t.Capacity(), 8);
    ASSERT_TRUE(t.Insert(&names[6], 6, true));
    EXPECT_EQ(t.Capacity(), 16);

    // Removing and inserting again takes a new slot; the removed one stays.
    ASSERT_TRUE(t.Remove(&names[0], true));
    const int32_t used = t.Count();
    ASSERT_TRUE(t.Insert(&names[0], 99, true));
    EXPECT_EQ(t.Count(), used + 1);
    EXPECT_EQ(t.Deleted(), 1);
    AtomHashTable::Value v = 0;
    EXPECT_TRUE(t.Find(&names[0], true, &v));
    EXPECT_EQ(v, 99u);
    int live = 0;
    t.ForEachValue([&](AtomHashTable::Value) { live++; });
    EXPECT_EQ(live, 7);
    // Every name is still found after many inserts and rebuilds.
    for (int i = 7; i < 40; i++)
        ASSERT_TRUE(t.Insert(&names[i], i, true));
    for (int i = 1; i < 40; i++) {
        ASSERT_TRUE(t.Find(&names[i], true, &v));
        EXPECT_EQ(v, static_cast<AtomHashTable::Value>(i));
    }
}

TEST(SortedIntMap, OrderAndSearches)
{
    SortedIntMap m;
    ASSERT_TRUE(m.Init(0));
    EXPECT_EQ(m.IndexOf(4), 0);
    EXPECT_EQ(m.FloorIndex(4), -1);
    m.Put(5, 50);
    m.Put(1, 10);
    m.Put(3, 30);
    EXPECT_EQ(m.KeyAt(0), 1);
    EXPECT_EQ(m.KeyAt(1), 3);
    EXPECT_EQ(m.KeyAt(2), 5);
    EXPECT_EQ(m.KeyAt(3), -1);
    EXPECT_EQ(m.IndexOf(4), 2);
    EXPECT_EQ(m.FloorIndex(4), 1);
    EXPECT_EQ(m.Put(3, 33), 30);
    EXPECT_EQ(m.Find(3), 33);
    EXPECT_TRUE(m.Contains(5));
    EXPECT_EQ(m.Remove(1), 10);
    EXPECT_EQ(m.Remove(1), 0);
    EXPECT_EQ(m.Count(), 2);
    for (int i = 100; i < 200; i++)
        m.Put(i, i);
    EXPECT_EQ(m.Find(150), 150);
}

} // namespace
