#include "platform/MainLoopTimers.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <thread>

namespace {

// A timer's callback state: counts its calls, stops after a number of calls
// (returning false), and can quit the loop or remove its own timer.
struct Ticker {
    int calls = 0;
    int stopAfter = 0;       // 0: keeps running
    int quitAfter = 0;       // 0: never quits the loop
    bool removeSelf = false; // removes its own timer on the first call
    GMainLoop* loop = nullptr;
    MainLoopTimer* timer = nullptr;
};

gboolean Tick(gpointer data)
{
    Ticker* t = static_cast<Ticker*>(data);
    g_atomic_int_inc(&t->calls);
    if (t->removeSelf && t->calls == 1) {
        MainLoopTimers::Remove(t->timer);
        t->timer = nullptr;
    }
    if (t->quitAfter && t->calls == t->quitAfter)
        g_main_loop_quit(t->loop);
    return !(t->stopAfter && t->calls >= t->stopAfter);
}

class MainLoopTimersTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A GLib critical (removing a source twice, say) fails the test.
        m_oldFatalMask = g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
        m_loop = g_main_loop_new(nullptr, FALSE);
    }
    void TearDown() override
    {
        while (MainLoopTimers::UserCount() > 0)
            MainLoopTimers::Release();
        g_main_loop_unref(m_loop);
        g_log_set_always_fatal(m_oldFatalMask);
    }

    GMainLoop* m_loop = nullptr;
    GLogLevelFlags m_oldFatalMask = GLogLevelFlags(G_LOG_FATAL_MASK);
};

TEST_F(MainLoopTimersTest, AddNeedsARegistryAnIntervalAndACallback)
{
    Ticker t;
    EXPECT_EQ(MainLoopTimers::Add(10, Tick, &t), nullptr);
    MainLoopTimers::Acquire();
    EXPECT_EQ(MainLoopTimers::Add(0, Tick, &t), nullptr);
    EXPECT_EQ(MainLoopTimers::Add(10, nullptr, &t), nullptr);
    MainLoopTimer* timer = MainLoopTimers::Add(10, Tick, &t);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval, 10u);
    EXPECT_NE(timer->sourceId, 0u);
    EXPECT_EQ(MainLoopTimers::TimerCount(), 1);
    MainLoopTimers::Remove(timer);
    EXPECT_EQ(MainLoopTimers::TimerCount(), 0);
}

TEST_F(MainLoopTimersTest, FinishedRemovedAndSelfRemovingTimers)
{
    MainLoopTimers::Acquire();
    Ticker finishing;
    finishing.stopAfter = 3;
    Ticker selfRemoving;
    selfRemoving.removeSelf = true;
    Ticker cancelled;
    Ticker driver;
    driver.loop = m_loop;
    driver.quitAfter = 20;

    MainLoopTimer* f = MainLoopTimers::Add(1, Tick, &finishing);
    selfRemoving.timer = MainLoopTimers::Add(1, Tick, &selfRemoving);
    MainLoopTimer* c = MainLoopTimers::Add(1, Tick, &cancelled);
    MainLoopTimer* d = MainLoopTimers::Add(2, Tick, &driver);
    ASSERT_TRUE(f && selfRemoving.timer && c && d);
    guint cancelledId = c->sourceId;
    MainLoopTimers::Remove(c);
    MainLoopTimers::Remove(c); // already gone: left alone, not freed twice
    MainLoopTimers::Remove(nullptr);

    g_main_loop_run(m_loop);

    EXPECT_EQ(finishing.calls, 3);
    EXPECT_EQ(selfRemoving.calls, 1);
    EXPECT_EQ(cancelled.calls, 0);
    EXPECT_EQ(g_main_context_find_source_by_id(nullptr, cancelledId), nullptr);
    EXPECT_TRUE(f->finished.load());
    EXPECT_FALSE(d->finished.load());
    EXPECT_EQ(MainLoopTimers::TimerCount(), 2);

    // The finished source is not removed again (GLib would complain).
    MainLoopTimers::Remove(f);
    MainLoopTimers::Remove(d);
    EXPECT_EQ(MainLoopTimers::TimerCount(), 0);
}

TEST_F(MainLoopTimersTest, OnlyTheLastReleaseRemovesTheTimers)
{
    MainLoopTimers::Acquire();
    MainLoopTimers::Acquire();
    Ticker running;
    running.loop = m_loop;
    running.quitAfter = 2;
    MainLoopTimer* timer = MainLoopTimers::Add(1, Tick, &running);
    ASSERT_NE(timer, nullptr);
    guint id = timer->sourceId;

    MainLoopTimers::Release();
    EXPECT_EQ(MainLoopTimers::UserCount(), 1);
    EXPECT_EQ(MainLoopTimers::TimerCount(), 1);
    g_main_loop_run(m_loop); // still firing
    EXPECT_EQ(running.calls, 2);

    MainLoopTimers::Release();
    EXPECT_EQ(MainLoopTimers::UserCount(), 0);
    EXPECT_EQ(g_main_context_find_source_by_id(nullptr, id), nullptr);
    Ticker late;
    EXPECT_EQ(MainLoopTimers::Add(1, Tick, &late), nullptr);
}

TEST_F(MainLoopTimersTest, RemovalFromAnotherThreadWhileTheLoopRuns)
{
    MainLoopTimers::Acquire();
    Ticker busy;
    Ticker driver;
    driver.loop = m_loop;
    driver.quitAfter = 30;
    MainLoopTimer* timer = MainLoopTimers::Add(1, Tick, &busy);
    ASSERT_NE(MainLoopTimers::Add(1, Tick, &driver), nullptr);
    std::thread remover([&] {
        // Once the timer has fired, cancel it from this thread while the
        // main loop keeps dispatching.
        while (g_atomic_int_get(&busy.calls) == 0)
            g_usleep(100);
        MainLoopTimers::Remove(timer);
    });
    g_main_loop_run(m_loop);
    remover.join();
    int callsAfterRun = busy.calls;
    EXPECT_GE(callsAfterRun, 1);
    EXPECT_EQ(MainLoopTimers::TimerCount(), 1);
}

} // namespace
