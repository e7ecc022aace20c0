#include "vxgc/GCPolicy.h"

#include "vxgc/GC.h"

#include <gtest/gtest.h>

using namespace VXgc;

TEST(GCPolicy, FirstBudgetDependsOnMode)
{
    GCPolicyParams params;
    GCPolicy incremental(nullptr, params, nullptr, true, false);
    EXPECT_EQ(incremental.remainingMinorAllocationBudget, 629145);
    GCPolicy stopTheWorld(nullptr, params, nullptr, false, false);
    EXPECT_EQ(stopTheWorld.remainingMinorAllocationBudget, 1048576);
    GCConfig zero;
    zero.minimumBudget = 0;
    GCPolicy zeroMeansDefault(nullptr, params, &zero, false, false);
    EXPECT_EQ(zeroMeansDefault.remainingMinorAllocationBudget, 1048576);
    GCConfig big;
    big.minimumBudget = 768;
    GCPolicy configured(nullptr, params, &big, false, false);
    EXPECT_EQ(configured.remainingMinorAllocationBudget, 768 * 4096);
    GCPolicy greedy(nullptr, params, nullptr, false, true);
    EXPECT_EQ(greedy.remainingMinorAllocationBudget, GCPolicy::kGreedyBudget);
}

TEST(GCPolicy, LoadFactorBandsAreExclusive)
{
    GCPolicyParams params;
    GCPolicy p(nullptr, params, nullptr, true, false);
    const struct {
        double mb;
        double factor;
    } cases[] = {{0, 2.5}, {9.99, 2.5}, {10, 2.0}, {24.9, 2.0}, {25, 1.75}, {50, 1.5}, {75, 1.25}, {150, 1.2}, {300, 1.125}, {5000, 1.125}};
    for (const auto& c : cases)
        EXPECT_EQ(p.idealLoadFactor(c.mb * 1048576.0), c.factor) << c.mb;
}

namespace {
int64_t g_fakeNow;
int64_t fakeClock() { return g_fakeNow; }
} // namespace

TEST(GCPolicy, SlowMarkRateIsRaisedToTheFloor)
{
    GCPolicyParams params;
    GCPolicy p(nullptr, params, nullptr, true, false);
    p.now = fakeClock;
    g_fakeNow = 0;
    // One cycle marks 5 MB in one second.
    p.signal(GCPolicy::kStartIncrementalMark);
    for (int i = 0; i < 5; i++)
        p.signalConservativeMark(1 << 20);
    g_fakeNow = 1000000;
    p.signal(GCPolicy::kEndStartIncrementalMark);
    p.signal(GCPolicy::kStartIncrementalMark); // the counters reach the totals
    g_fakeNow = 2000000;
    p.signal(GCPolicy::kEndStartIncrementalMark);
    EXPECT_EQ(p.markRate(), 10485760.0);
}

TEST(GCPolicy, IncrementLengthFollowsTheAllocationSinceTheLastStep)
{
    GCPolicyParams params;
    GCPolicy p(nullptr, params, nullptr, true, false);
    p.now = fakeClock;
    g_fakeNow = 0;
    p.signal(GCPolicy::kStartIncrementalMarkStep);
    p.signal(GCPolicy::kEndIncrementalMarkStep);
    int32_t budget = p.incrementBudget();
    ASSERT_GT(budget, 0);
    p.remainingMinorAllocationBudget = 0;
    EXPECT_EQ(p.incrementTimeLimitMs(), 5u);
    p.remainingMinorAllocationBudget = -budget;
    EXPECT_EQ(p.incrementTimeLimitMs(), 10u);
}

TEST(GCPolicy, GrowingLoadFactorIsCappedButAveragingIsNot)
{
    GCPolicyParams params;
    GCPolicy p(nullptr, params, nullptr, true, false);
    p.now = fakeClock;
    // A cycle where the collector took all of the time: L grows, capped at
    // 1.15 x the ideal factor of a 100 MB heap (1.25).
    g_fakeNow = 0;
    p.signal(GCPolicy::kStartIncrementalMark);
    g_fakeNow = 1000;
    p.signal(GCPolicy::kEndStartIncrementalMark);
    p.signal(GCPolicy::kStartFinalizeAndSweep);
    g_fakeNow = 2000;
    p.adjustForNextCycle(100.0 * 1048576, false);
    EXPECT_DOUBLE_EQ(p.loadFactor(), 1.15 * 1.25);
    // Without collector time the factor moves half-way to the ideal one.
    GCPolicy q(nullptr, params, nullptr, true, false);
    q.adjustForNextCycle(100.0 * 1048576, false);
    EXPECT_DOUBLE_EQ(q.loadFactor(), (2.5 + 1.25) / 2);
}

TEST(GCPolicy, BudgetFractionUsedStaysInRange)
{
    GCPolicyParams params;
    GCPolicy p(nullptr, params, nullptr, false, false);
    EXPECT_DOUBLE_EQ(p.budgetFractionUsed(), 0.0);
    p.remainingMinorAllocationBudget = -100000000;
    EXPECT_DOUBLE_EQ(p.budgetFractionUsed(), 1.0);
    p.remainingMinorAllocationBudget = 100000000;
    EXPECT_DOUBLE_EQ(p.budgetFractionUsed(), 0.0);
    p.remainingMinorAllocationBudget = 1048576 / 4;
    EXPECT_DOUBLE_EQ(p.budgetFractionUsed(), 0.75);
}

TEST(GCPolicy, IncrementSliceIsThePacingCappedAtFiveMilliseconds)
{
    GCPolicyParams params;
    GCPolicy p(nullptr, params, nullptr, true, false);
    p.now = fakeClock;
    p.signal(GCPolicy::kStartIncrementalMarkStep);
    p.signal(GCPolicy::kEndIncrementalMarkStep);
    const int32_t budget = p.incrementBudget();
    ASSERT_GT(budget, 0);
    const struct {
        int64_t allocated; // since the last step
        uint32_t limitMs;
        int64_t sliceMicros;
    } cases[] = {
        {0, 0, 0},
        {budget / 2, 2, 2000},
        {budget, 5, 5000},
        {2 * int64_t(budget), 10, 5000},
        {20 * int64_t(budget), 100, 5000},
    };
    for (const auto& c : cases) {
        p.remainingMinorAllocationBudget = int32_t(budget - c.allocated);
        EXPECT_EQ(p.incrementTimeLimitMs(), c.limitMs) << c.allocated;
        EXPECT_EQ(p.incrementSliceMicros(), c.sliceMicros) << c.allocated;
    }
}
