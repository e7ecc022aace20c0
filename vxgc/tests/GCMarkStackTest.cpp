// The segmented mark stack: groups stay within one segment, transfers move
// every item exactly once, and a withdrawn root's pending work is erased.

#include "vxgc/GCMarkStack.h"

#include "vxgc/GCHeap.h"
#include "vxgc/GCRoot.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace VXgc;

namespace {
std::multiset<MarkStack::Item> drain(MarkStack& s)
{
    std::multiset<MarkStack::Item> out;
    while (!s.isEmpty()) {
        s.normalize();
        out.insert(s.pop());
    }
    return out;
}
} // namespace

TEST(GCMarkStack, TransfersMoveEveryItemExactlyOnce)
{
    MarkStack mark, barrier;
    mark.init(GCHeap::GetGCHeap());
    barrier.init(GCHeap::GetGCHeap());
    std::multiset<MarkStack::Item> expected;
    const size_t n = MarkStack::kItemsPerSegment * 10 + 7;
    for (size_t i = 0; i < n; i++) {
        MarkStack::Item w = (i + 1) * 8;
        ASSERT_TRUE(barrier.push(w));
        expected.insert(w);
    }
    ASSERT_TRUE(mark.push(8 * (n + 1)));
    expected.insert(8 * (n + 1));
    EXPECT_EQ(barrier.hiddenSegments(), 10u);
    mark.transferSegment(barrier);
    EXPECT_EQ(mark.count() + barrier.count(), n + 1);
    mark.transferOne(barrier);
    EXPECT_EQ(mark.count() + barrier.count(), n + 1);
    ASSERT_TRUE(mark.transferAll(barrier));
    EXPECT_TRUE(barrier.isEmpty());
    EXPECT_EQ(mark.count(), n + 1);
    EXPECT_EQ(drain(mark), expected);
    mark.destroy();
    barrier.destroy();
}

TEST(GCMarkStack, GroupsNeverStraddleSegmentsAndWithdrawnRootsLeaveOnlyFiller)
{
    MarkStack s;
    s.init(GCHeap::GetGCHeap());
    s.filler = 0x1000;
    GCRoot* root = reinterpret_cast<GCRoot*>(uintptr_t(0x4000));
    // Fill the top segment up to one free slot: a 2-word group must start a
    // new segment.
    while (s.topSegmentCount() < MarkStack::kItemsPerSegment - 1)
        ASSERT_TRUE(s.push(0x2000));
    MarkStack::Item protector[2] = {MarkStack::Item(root) | 1, MarkStack::kRootProtector};
    ASSERT_TRUE(s.pushGroup(protector, 2));
    EXPECT_EQ(s.topSegmentCount(), 2u);
    MarkStack::Item* sentinel = s.topAddress();
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(s.push(0x3000));
    MarkStack::Item range[4] = {MarkStack::Item(root) | 1, 4000 | 3, 0x8000 | 3, MarkStack::kRootRange};
    ASSERT_TRUE(s.pushGroup(range, 4));
    s.removeSentinel(sentinel, root);
    size_t fillers = 0;
    while (!s.isEmpty()) {
        s.normalize();
        MarkStack::Item w = s.pop();
        EXPECT_FALSE(MarkStack::isSentinel(w)) << w;
        fillers += w == 0x1000;
    }
    EXPECT_EQ(fillers, 6u);
    s.destroy();
}
