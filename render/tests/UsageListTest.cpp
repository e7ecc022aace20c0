// Usage lists: recency order, ageing by ticks, purging by age and bytes
// past records that may not be purged, and the byte totals.

#include "render/UsageList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TestRecord : public UsageRecord {
public:
    TestRecord(UsageList* l, int32_t size, bool purgeable = true) : m_size(size), m_purgeable(purgeable)
    {
        list = l;
    }
    ~TestRecord() override { Unlink(); }
    int32_t GetByteSize() override { return m_size; }
    bool CanPurge() override { return m_purgeable; }
    void Purge() override
    {
        purged++;
        Unlink(); // the block's owner unlinks when its memory goes
    }
    int purged = 0;
    int32_t m_size;
    bool m_purgeable;
};

TEST(UsageList, LinkTouchAndTotals)
{
    UsageList list;
    TestRecord a(&list, 100), b(&list, 50);
    a.Link();
    b.Link();
    EXPECT_EQ(list.head, &b);
    EXPECT_EQ(list.tail, &a);
    EXPECT_EQ(list.bytes[kUsageAll], 150);
    EXPECT_EQ(list.counts[kUsageCore], 2);
    a.Link(); // moves, not counted twice
    EXPECT_EQ(list.head, &a);
    EXPECT_EQ(list.bytes[kUsageAll], 150);
    b.Touch();
    EXPECT_EQ(list.head, &b);
    EXPECT_EQ(list.tail, &a);
    a.m_size = 7; // the block shrank while linked: totals stay consistent
    a.Unlink();
    b.Unlink();
    EXPECT_EQ(list.bytes[kUsageAll], 0);
    EXPECT_EQ(list.counts[kUsageCore], 0);
    EXPECT_STREQ(UsageKindLabel(kUsageMipMap), "MipMap");
    EXPECT_STREQ(UsageKindLabel(kUsageThreeD), "3D");
}

TEST(UsageList, TickPurgesAfterTheAgeLimit)
{
    UsageList list;
    TestRecord stale(&list, 10), fresh(&list, 10);
    stale.Link();
    fresh.Link();
    for (int i = 0; i < 300; i++) {
        list.Tick();
        fresh.Touch();
    }
    EXPECT_EQ(stale.purged, 0); // exactly 300 old
    list.Tick();
    fresh.Touch();
    EXPECT_EQ(stale.purged, 1);
    EXPECT_EQ(fresh.purged, 0);
}

TEST(UsageList, PurgeWalksPastPinnedRecords)
{
    UsageList list;
    TestRecord oldest(&list, 10), pinned(&list, 20, false), newer(&list, 30);
    oldest.Link();
    pinned.Link();
    newer.Link();
    EXPECT_EQ(list.PurgeOlderThan(0xFFFFFFFF), 40);
    EXPECT_EQ(pinned.purged, 0);
    EXPECT_EQ(list.head, &pinned);
    EXPECT_EQ(list.cursor, nullptr);
}

TEST(UsageList, PurgeBytes)
{
    UsageList list;
    TestRecord a(&list, 10), b(&list, 20), c(&list, 30);
    a.Link();
    b.Link();
    c.Link();
    EXPECT_EQ(list.PurgeBytes(0), 0);
    EXPECT_EQ(list.PurgeBytes(15), 30); // a, then b reaches the goal
    EXPECT_EQ(c.purged, 0);
    EXPECT_EQ(list.PurgeBytes(1000), 30);
    EXPECT_EQ(list.head, nullptr);
}

TEST(UsageList, WrappedTickPurgesEverything)
{
    UsageList list;
    TestRecord a(&list, 10);
    list.tick = 0xFFFFFFFE;
    a.Link();
    list.Tick(); // 0xFFFFFFFF: a is 1 old
    EXPECT_EQ(a.purged, 0);
    list.Tick(); // wraps to 0
    EXPECT_EQ(a.purged, 1);
}

} // namespace
