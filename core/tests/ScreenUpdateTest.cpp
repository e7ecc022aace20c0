// The screen update of a view and the player's update step and frame clock.

#include "core/tests/ViewTestDoubles.h"

#include "platform/PlatformClock.h"
#include "platform/PlatformGlobals.h"

#include <gtest/gtest.h>

#include <climits>

namespace coreTest {
namespace {

class ScreenUpdateTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        inGC([&] { ASSERT_TRUE(view->EnsureDisplayContext(false)); });
        // A new surface is dirty as a whole; the cases start clean.
        list->ClearViewDirtyRects();
        context()->blits.clear();
    }
    // Marks a window rectangle dirty exactly (the display list's own
    // invalidation grows rectangles by the anti-aliasing margin).
    void invalidate(const SRECT& r) { list->InvalidateWindowRect(r); }
    void update() { inGC([&] { view->UpdateScreen(); }); }
    int dirtyCount()
    {
        SRECT rects[DisplayList::kMaxDirtyRects];
        return list->GetDirtyRects(rects);
    }
};

TEST_F(ScreenUpdateTest, BlitsEachDirtyRectangleAndPresentsOnce)
{
    invalidate({10, 30, 5, 25});
    invalidate({100, 150, 50, 90});
    update();
    EXPECT_EQ(context()->blits, (std::vector<Blit>{{10, 5, 20, 20}, {100, 50, 50, 40}}));
    EXPECT_EQ(context()->presents, 1);
    EXPECT_EQ(client->beginUpdates, 1);
    EXPECT_EQ(dirtyCount(), 0);
    EXPECT_FALSE(player->m_firstPaint);

    // Nothing dirty: nothing painted or presented.
    update();
    EXPECT_EQ(context()->blits.size(), 2u);
    EXPECT_EQ(context()->presents, 1);
}

TEST_F(ScreenUpdateTest, PendingFrameWithNothingDirtyIsPresentedWithoutPainting)
{
    context()->pendingFrame = true;
    update();
    EXPECT_EQ(context()->pendingFlushes, 1);
    EXPECT_TRUE(context()->blits.empty());
    EXPECT_EQ(context()->presents, 1);
}

TEST_F(ScreenUpdateTest, HostDrivenPaintingOnlyRequestsAHostPaint)
{
    client->hostDriven = true;
    invalidate({0, 10, 0, 10});
    update();
    EXPECT_EQ(client->hostPaints, 1);
    EXPECT_TRUE(context()->blits.empty());
    // InvalidateDirtyRects hands the rectangles to the host instead.
    inGC([&] { view->InvalidateDirtyRects(); });
    ASSERT_EQ(client->invalidated.size(), 1u);
    EXPECT_EQ(client->invalidated[0].xmax, 10);
    EXPECT_EQ(dirtyCount(), 0);
}

TEST_F(ScreenUpdateTest, PausedPlayerInvalidatesOnlyBeforeItsFirstPaint)
{
    player->m_paused = true;
    player->m_firstPaint = true;
    invalidate({0, 10, 0, 10});
    invalidate({20, 30, 0, 10});
    inGC([&] { view->InvalidateDirtyRects(); });
    EXPECT_EQ(client->invalidated.size(), 1u);
    player->m_paused = false;
}

TEST_F(ScreenUpdateTest, PaintingSuspendedDoesNothing)
{
    player->m_paintingSuspended = 1;
    invalidate({0, 10, 0, 10});
    update();
    EXPECT_TRUE(context()->blits.empty());
    EXPECT_EQ(dirtyCount(), 1);
    player->m_paintingSuspended = 0;
}

TEST_F(ScreenUpdateTest, ExposeLargerThanTheSurfacePaintsTheSurfacesPart)
{
    struct Case {
        bool whole;
        SRECT rect;
        std::vector<Blit> blits;
        bool painted;
    } cases[] = {
        {true, {}, {{0, 0, 200, 100}}, true},
        {false, {-50, 500, -20, 400}, {{0, 0, 200, 100}}, true},
        {false, {150, 260, 80, 120}, {{150, 80, 50, 20}}, true},
        {false, {300, 400, 0, 10}, {}, false},
        {false, {kRectEmptyCoord, 0, 0, 0}, {}, false},
    };
    for (const Case& c : cases) {
        context()->blits.clear();
        const int presents = context()->presents;
        bool painted = false;
        inGC([&] { painted = view->Paint(c.whole ? nullptr : &c.rect, true); });
        EXPECT_EQ(painted, c.painted);
        EXPECT_EQ(context()->blits, c.blits);
        EXPECT_EQ(context()->presents, presents + 1);
    }
}

TEST_F(ScreenUpdateTest, WithoutAContextTheWindowShowsTheMovieBackground)
{
    view->FreeDisplayContext();
    client->failKinds = 1;
    list->m_backgroundColor = 0x336699;
    invalidate({0, 10, 0, 10});
    TraceCapture log;
    update();
    EXPECT_EQ(client->backgrounds, (std::vector<uint32_t>{0x336699}));
    EXPECT_EQ(dirtyCount(), 0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"FAILED to create a display context\n"}));
}

TEST_F(ScreenUpdateTest, ReenteredUpdateKeepsItsAreaForTheNextUpdate)
{
    invalidate({0, 20, 0, 20});
    int nested = 0;
    context()->duringBlit = [&] {
        if (nested++)
            return;
        // An input handler changes the stage and asks for an update, and an
        // expose arrives, both while the blit runs.
        invalidate({50, 60, 50, 60});
        view->UpdateScreen();
        SRECT expose = {70, 80, 0, 10};
        EXPECT_FALSE(view->Paint(&expose, true));
    };
    update();
    EXPECT_EQ(context()->blits, (std::vector<Blit>{{0, 0, 20, 20}}));
    EXPECT_EQ(context()->presents, 1);
    ASSERT_EQ(dirtyCount(), 1);
    context()->blits.clear();
    update();
    // The union of what was dirty during the nested calls (the running
    // update's own rectangle included: it is drawn again, never lost).
    EXPECT_EQ(context()->blits, (std::vector<Blit>{{0, 0, 80, 60}}));
}

TEST_F(ScreenUpdateTest, ContextReplacedDuringItsBlitIsFreedAfterTheUpdate)
{
    invalidate({0, 20, 0, 20});
    invalidate({30, 40, 0, 20});
    TestDisplayContext* first = context();
    const int live = TestDisplayContext::live;
    bool replaced = false;
    first->duringBlit = [&] {
        if (replaced)
            return;
        replaced = true;
        first->Invalidate();
        EXPECT_TRUE(view->EnsureDisplayContext(false));
        // The old one is kept alive while its blit is on the stack.
        EXPECT_EQ(TestDisplayContext::live, live + 1);
    };
    update();
    EXPECT_EQ(TestDisplayContext::live, live);
    ASSERT_NE(context(), nullptr);
    // The second rectangle went to the new context, which presented.
    EXPECT_EQ(context()->blits, (std::vector<Blit>{{30, 0, 10, 20}}));
    EXPECT_EQ(context()->presents, 1);
}

TEST_F(ScreenUpdateTest, NonPreservingContextPresentsEveryUpdateWithADirtyRectangle)
{
    context()->preserves = false;
    for (int i = 0; i < 3; i++) {
        invalidate({0, 5, 0, 5});
        update();
    }
    EXPECT_EQ(context()->presents, 3);
    EXPECT_EQ(context()->blits.size(), 3u);
}

TEST(RunningAverageTest, SampleRule)
{
    RunningAverage average = {0, 8, {}};
    CorePlayer::AddTimingSample(average, 30001);
    EXPECT_EQ(average.qt, 8);
    CorePlayer::AddTimingSample(average, -5); // a tick that went backwards
    EXPECT_EQ(average.qt, 8);
    CorePlayer::AddTimingSample(average, 12);
    EXPECT_EQ(average.sum / 8, 12);
    EXPECT_EQ(average.qt, 0);
    CorePlayer::AddTimingSample(average, 20);
    EXPECT_EQ(average.sum, 12 * 7 + 20);
    EXPECT_EQ(average.qt, 1);
    for (int i = 0; i < 7; i++)
        CorePlayer::AddTimingSample(average, 30000);
    EXPECT_EQ(average.qt, 0);
    EXPECT_EQ(average.sum, 20 + 7 * 30000);
}

TEST_F(ScreenUpdateTest, MinimumIntervalUpdatesOnOneTickInTen)
{
    // The tick count is process-wide: later tests get back the count they
    // would have read.
    struct RestoreTicks {
        int saved = PlatformGetTickCount();
        ~RestoreTicks() { PlatformSetTickCountForTesting(saved); }
    } restore;
    for (int start : {1000, INT_MAX - 95}) {
        SCOPED_TRACE(start);
        PlatformSetTickCountForTesting(start);
        player->m_lastUpdateTime = start;
        player->m_minUpdateInterval = 100;
        player->m_skippedUpdates = 0;
        player->m_frameTimes.qt = 8;
        int updates = 0;
        for (int i = 1; i <= 20; i++) {
            invalidate({0, 1, 0, 1});
            PlatformSetTickCountForTesting(WrapAdd(start, 10 * i));
            player->m_frameStartTime = WrapAdd(start, 10 * i - 4);
            const int presents = context()->presents;
            inGC([&] { player->UpdateScreens(); });
            updates += context()->presents - presents;
        }
        EXPECT_EQ(updates, 2);
        EXPECT_EQ(player->m_skippedUpdates, 18);
        // Every call adds its frame time (4 ms, plus the real time the loop
        // takes), across the wrap too.
        EXPECT_GE(player->m_frameTimes.sum / 8, 4);
        EXPECT_LE(player->m_frameTimes.sum / 8, 9);
        EXPECT_LE(player->m_updateTimes.sum / 8, 1000);
    }
}

TEST_F(PlayerTest, FrameClockStartsOnceWithAWholePeriod)
{
    ASSERT_TRUE(makePlayer());
    player->m_playing = true;
    player->m_rootFramePeriod = 0.4;
    player->StartFrameClock();
    EXPECT_TRUE(player->m_frameClockRunning);
    EXPECT_EQ(player->m_framePeriodMs, 1);
    EXPECT_EQ(player->frameTimerStarts, 1);
    EXPECT_EQ(player->m_frameTimerStarts, 1);
    EXPECT_DOUBLE_EQ(player->m_frameDueTime, player->m_frameStartTime + 1.0);
    EXPECT_EQ(player->m_frameDueTime2, player->m_frameDueTime);
    EXPECT_EQ(player->m_nextRateCheckTime, player->m_clockStartTime + 500);
    player->StartFrameClock();
    EXPECT_EQ(player->frameTimerStarts, 1);
    player->StopFrameClock();
    EXPECT_FALSE(player->m_frameClockRunning);
    EXPECT_EQ(player->frameTimerStops, 1);
    EXPECT_EQ(player->m_frameTimerStarts, 0);
}

class FailingTimerPlayer : public TestPlatformPlayer {
public:
    using TestPlatformPlayer::TestPlatformPlayer;
    bool StartFrameTimer(int interval, int blink) override
    {
        TestPlatformPlayer::StartFrameTimer(interval, blink);
        return succeed;
    }
    bool succeed = false;
};

TEST_F(PlayerTest, FailedTimerStartLeavesTheClockStoppedForTheNextTry)
{
    FailingTimerPlayer* p = nullptr;
    inGC([&] { p = CorePlayer::Create<FailingTimerPlayer>(PlatformGlobals::Get(), gc); });
    ASSERT_NE(p, nullptr);
    p->m_playing = true;
    p->m_rootFramePeriod = 1000.0 / 24;
    p->StartFrameClock();
    EXPECT_FALSE(p->m_frameClockRunning);
    EXPECT_EQ(p->m_frameTimerStarts, 0);
    p->succeed = true;
    p->StartFrameClock();
    EXPECT_TRUE(p->m_frameClockRunning);
    EXPECT_EQ(p->m_framePeriodMs, 42);
    EXPECT_EQ(p->frameTimerStarts, 2);
    inGC([&] { delete p; });
}

} // namespace
} // namespace coreTest
