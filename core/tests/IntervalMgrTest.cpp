// Script intervals: tick patterns, alignment, both firing passes, the
// same-pass rule of newer content, cancellation and purge, ids.

#include "core/tests/TestPlatformPlayer.h"

#include "core/IntervalMgr.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace coreTest;

namespace {

double s_now = 0;
double testClock() { return s_now; }

int s_destroyed = 0;

// Fires a callback of the test's choosing and counts.
class TestInterval : public ScriptInterval {
public:
    TestInterval(double period, CorePlayer* player, const void* ownerKey = nullptr, void* owner = nullptr)
        : ScriptInterval(period, true, player, ownerKey, owner)
    {
    }
    ~TestInterval() override { s_destroyed++; }
    void Fire() override
    {
        fired++;
        if (onFire)
            onFire(this);
    }
    int fired = 0;
    std::function<void(TestInterval*)> onFire;
};

class Intervals : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        SetIntervalClock(testClock);
        s_now = 1000;
        s_destroyed = 0;
        ASSERT_TRUE(makePlayer());
        mgr = player->m_intervalMgr;
        player->m_rootFramePeriod = 1000.0 / 30.0;
        player->m_rootSwfVersion = 10;
    }
    void TearDown() override
    {
        PlayerTest::TearDown();
        SetIntervalClock(nullptr);
    }
    TestInterval* add(double period, double* id = nullptr, void* owner = nullptr, const void* ownerKey = nullptr)
    {
        TestInterval* interval = new (gc) TestInterval(period, player, ownerKey, owner);
        double localId = 0;
        EXPECT_TRUE(mgr->AddInterval(interval, id ? id : &localId));
        return interval;
    }
    IntervalMgr* mgr = nullptr;
};

std::vector<int> firingTicks(const ScriptInterval* interval)
{
    std::vector<int> ticks;
    for (int k = 0; k < kTickPatternLength; k++) {
        if (interval->m_tickPattern[k])
            ticks.push_back(k);
    }
    return ticks;
}

TEST_F(Intervals, TickPatterns)
{
    inGC([&] {
        const std::vector<int> fifty = {2, 5, 8, 11, 14, 17, 20, 23, 26, 29};
        EXPECT_EQ(firingTicks(new (gc) TestInterval(50, player)), fifty);
        TestInterval* one = new (gc) TestInterval(1, player);
        EXPECT_EQ(one->EffectivePeriod(), kIntervalTickMs);
        EXPECT_EQ(firingTicks(one).size(), 32u);
        EXPECT_TRUE(firingTicks(new (gc) TestInterval(std::nan(""), player)).empty());
        player->m_limitFrameRate = false;
        TestInterval* raw = new (gc) TestInterval(1, player);
        EXPECT_EQ(firingTicks(raw).size(), 32u);
        EXPECT_EQ(raw->NextFireTime(), raw->m_lastFire + 1);
    });
}

TEST_F(Intervals, FastIntervalsAlignToTheTickGridAndToTheNextFrame)
{
    inGC([&] {
        // now + 1 = 1001 lies in tick 60; a 20 ms pattern's next firing tick
        // after it decides the aligned time.
        TestInterval* fast = add(20);
        ASSERT_TRUE(fast->IsFast());
        const int64_t n = int64_t(1001 * 0.06);
        int64_t i = n + 1;
        while (!fast->m_tickPattern[i % 32])
            i++;
        EXPECT_EQ(fast->m_alignedTime, double(i) * kIntervalTickMs);
        EXPECT_FALSE(fast->m_alignedToFrame);
        // The next frame due on that same tick: the frame time exactly.
        player->m_frameDueTime = double(i) * kIntervalTickMs + 3;
        fast->Reschedule();
        EXPECT_TRUE(fast->m_alignedToFrame);
        EXPECT_EQ(fast->m_alignedTime, player->m_frameDueTime);
        EXPECT_EQ(fast->NextFireTime(), player->m_frameDueTime);
        // Not fast: no grid, the period from the last firing.
        TestInterval* slow = add(40);
        EXPECT_FALSE(slow->IsFast());
        EXPECT_EQ(slow->NextFireTime(), 1040);
    });
}

TEST_F(Intervals, PerTickPassFiresOnlyFastIntervals)
{
    inGC([&] {
        TestInterval* fast = add(20);
        TestInterval* slow = add(40);
        EXPECT_TRUE(mgr->HasFastIntervals());
        s_now = 1100;
        mgr->ServiceIntervals();
        EXPECT_EQ(fast->fired, 1);
        EXPECT_EQ(slow->fired, 0);
        s_now = 1200;
        mgr->FireDueIntervals();
        EXPECT_EQ(fast->fired, 2);
        EXPECT_EQ(slow->fired, 1);
        // Not due again at the same time.
        mgr->FireDueIntervals();
        EXPECT_EQ(slow->fired, 1);
        // A slower movie makes no interval fast.
        player->m_rootFramePeriod = 10;
        EXPECT_FALSE(mgr->HasFastIntervals());
    });
}

TEST_F(Intervals, NewerContentNeverFiresAnIntervalInThePassThatAddedIt)
{
    for (int version : {12, 13}) {
        inGC([&] {
            player->m_rootSwfVersion = version;
            player->m_limitFrameRate = false;
            TestInterval* added = nullptr;
            TestInterval* first = add(10);
            first->onFire = [&](TestInterval* self) {
                if (!added)
                    added = add(0);
                self->m_cancelled = true;
            };
            s_now += 50;
            mgr->FireDueIntervals();
            ASSERT_NE(added, nullptr);
            EXPECT_EQ(added->fired, version <= 12 ? 1 : 0) << version;
            s_now += 1;
            mgr->FireDueIntervals();
            EXPECT_GE(added->fired, 1) << version;
            mgr->RemoveAll();
        });
    }
}

TEST_F(Intervals, ClearingFromInsideItsCallbackStopsItAndThePassPurgesIt)
{
    inGC([&] {
        double id = 0;
        TestInterval* self = add(10, &id);
        self->onFire = [&](TestInterval*) { EXPECT_TRUE(mgr->ClearInterval(id)); };
        s_now += 100;
        mgr->FireDueIntervals();
        EXPECT_EQ(s_destroyed, 1);
        ScriptInterval* found = nullptr;
        EXPECT_FALSE(mgr->LookupInterval(id, &found));
        EXPECT_FALSE(mgr->ClearInterval(id));
        // Cleared outside a pass: stays registered until the next purge.
        double other = 0;
        add(10, &other);
        EXPECT_TRUE(mgr->ClearInterval(other));
        EXPECT_FALSE(mgr->ClearInterval(other));
        EXPECT_TRUE(mgr->LookupInterval(other, &found));
        mgr->ServiceIntervals(); // the per-tick pass does not purge
        EXPECT_TRUE(mgr->LookupInterval(other, &found));
        mgr->FireDueIntervals();
        EXPECT_FALSE(mgr->LookupInterval(other, &found));
    });
}

TEST_F(Intervals, CancelByOwnerOutsideAPassDestroysAtOnce)
{
    inGC([&] {
        int movieA = 0, movieB = 0;
        double a1 = 0, b1 = 0;
        add(100, &a1, nullptr, &movieA);
        add(100, nullptr, nullptr, &movieA);
        add(100, &b1, nullptr, &movieB);
        mgr->CancelIntervalsOf(&movieA);
        EXPECT_EQ(s_destroyed, 2);
        ScriptInterval* found = nullptr;
        EXPECT_FALSE(mgr->LookupInterval(a1, &found));
        EXPECT_TRUE(mgr->LookupInterval(b1, &found));
    });
}

TEST_F(Intervals, IdsStayInTheIntegerRange)
{
    inGC([&] {
        double id = 0;
        add(100, &id);
        EXPECT_EQ(id, 1);
        add(100, &id);
        EXPECT_EQ(id, 2);
        mgr->m_nextId = IntervalMgr::kMaxId;
        add(100, &id);
        EXPECT_EQ(id, IntervalMgr::kMaxId);
        TestInterval* refused = new (gc) TestInterval(100, player);
        EXPECT_FALSE(mgr->AddInterval(refused, &id));
        EXPECT_EQ(id, 0);
        ScriptInterval* found = nullptr;
        EXPECT_TRUE(mgr->LookupInterval(IntervalMgr::kMaxId, &found));
        EXPECT_FALSE(mgr->LookupInterval(1e300, &found));
        EXPECT_FALSE(mgr->LookupInterval(std::nan(""), &found));
        EXPECT_FALSE(mgr->LookupInterval(-1, &found));
        EXPECT_FALSE(mgr->ClearInterval(4294967297.0)); // would truncate to 1
        EXPECT_TRUE(mgr->LookupInterval(1, &found));
    });
}

TEST_F(Intervals, ClearingAnOwnedIntervalOfAnotherMovieIsDenied)
{
    inGC([&] {
        // Movies are collected objects.
        void* movieA = gc->alloc(32, 0);
        void* movieB = gc->alloc(32, 0);
        double owned = 0, unowned = 0;
        add(100, &owned, movieA);
        add(100, &unowned);
        EXPECT_TRUE(mgr->IsClearDenied(owned, movieB));
        EXPECT_FALSE(mgr->IsClearDenied(owned, movieA));
        EXPECT_FALSE(mgr->IsClearDenied(unowned, movieB)); // older content has no owner
        EXPECT_FALSE(mgr->IsClearDenied(99, movieB));
        mgr->ClearInterval(owned);
        EXPECT_FALSE(mgr->IsClearDenied(owned, movieB));
    });
}

TEST_F(Intervals, AResetInsideACallbackWaitsForThePassToEnd)
{
    inGC([&] {
        int fired = 0;
        TestInterval* a = add(10);
        TestInterval* b = add(10);
        a->onFire = [&](TestInterval*) {
            fired++;
            mgr->RemoveAll();
        };
        b->onFire = a->onFire;
        s_now += 100;
        mgr->FireDueIntervals();
        EXPECT_EQ(s_destroyed, 2);
        EXPECT_EQ(fired, 1); // the other was cancelled before its turn
    });
}

} // namespace
