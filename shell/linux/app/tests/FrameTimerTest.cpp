// The 10 ms frame timer: deadlines by frame rate, the late mark, heartbeats
// driven by the main loop, deletion after the callback, and movie loads
// delivered through the timer.

#include "shell/linux/app/tests/HostFixture.h"

#include "platform/PlatformFileRequest.h"

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace shellTest;

namespace {

using FrameTimer = HostTest;

TEST_F(FrameTimer, DeadlinesFollowTheFrameRateWithATenMillisecondFloor)
{
    struct Case {
        double framesPerSecond;
        int low, high;
    } cases[] = {{120.0, 9, 10}, {60.0, 15, 16}, {0.5, 1990, 2000}, {0.0, 9, 10}};
    for (const Case& c : cases) {
        player->m_rootFramePeriod = c.framesPerSecond > 0 ? 1000.0 / c.framesPerSecond : 0.0;
        player->StartFrameTimer(0, 400);
        player->FrameTimerTick();
        const int remaining = player->MillisecondsToNextFrame();
        EXPECT_GE(remaining, c.low) << c.framesPerSecond;
        EXPECT_LE(remaining, c.high) << c.framesPerSecond;
        EXPECT_LT(player->m_frameDeadline.tv_nsec, 1000000000L);
        player->StopFrameTimer();
    }
}

TEST_F(FrameTimer, LateOnlyAWholeMillisecondPastTheDeadline)
{
    player->m_frameDeadline = UnixPlatformPlayer::Now();
    player->m_frameLate = false;
    EXPECT_EQ(player->MillisecondsToNextFrame(), 0);
    EXPECT_FALSE(player->m_frameLate);
    timespec past = UnixPlatformPlayer::Now();
    past.tv_nsec -= 1500000;
    if (past.tv_nsec < 0) {
        past.tv_nsec += 1000000000L;
        past.tv_sec--;
    }
    player->m_frameDeadline = past;
    EXPECT_EQ(player->MillisecondsToNextFrame(), 0);
    EXPECT_TRUE(player->m_frameLate);
}

TEST_F(FrameTimer, CaretCheckIntervalFromThePeriod)
{
    player->m_rootFramePeriod = 1000.0 / 24;
    player->StartFrameTimer(0, 400);
    EXPECT_EQ(player->m_ticksPerCaretCheck, 9);
    player->m_rootFramePeriod = 0.0; // unchanged, no division by zero
    player->StartFrameTimer(0, 400);
    EXPECT_EQ(player->m_ticksPerCaretCheck, 9);
    player->m_rootFramePeriod = 500.0;
    player->StartFrameTimer(0, 400);
    EXPECT_EQ(player->m_ticksPerCaretCheck, 0);
    player->StopFrameTimer();
}

TEST_F(FrameTimer, MainLoopDrivesHeartbeatsUntilStopped)
{
    player->StartFrameTimer(0, 400);
    EXPECT_TRUE(IterateUntil([&] { return player->m_heartbeats >= 3; }));
    player->StopFrameTimer();
    EXPECT_EQ(UnixPlatformPlayer::TimerPlayer(), nullptr);
    const int beats = player->m_heartbeats;
    for (int i = 0; i < 5; i++)
        runInGC(gc, [] { g_main_context_iteration(nullptr, FALSE); });
    usleep(30000);
    runInGC(gc, [] { g_main_context_iteration(nullptr, FALSE); });
    EXPECT_EQ(player->m_heartbeats, beats);
}

TEST_F(FrameTimer, APlayerThatMustEndGoesAfterTheCallback)
{
    StandaloneApplication* application = StandaloneApplication::Instance(PlatformGlobals::Get(), player);
    player->StartFrameTimer(0, 400);
    player->m_terminateRequested = true;
    EXPECT_TRUE(IterateUntil([&] { return application->Player() == nullptr; }));
    EXPECT_EQ(UnixPlatformPlayer::TimerPlayer(), nullptr);
    // Ticks after the deletion find no timer.
    usleep(30000);
    runInGC(gc, [] { g_main_context_iteration(nullptr, FALSE); });
}

TEST_F(FrameTimer, LocalMovieArrivesThroughTheTimerAndRemoteLoadsFail)
{
    const std::string path = "/tmp/vireo-host-" + std::to_string(getpid()) + ".swf";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    const std::string bytes(PlatformFileRequest::kChunkSize + 100, 'F');
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    StandaloneApplication::Instance(PlatformGlobals::Get(), player);
    player->OpenMovie(("file://" + path).c_str());
    EXPECT_EQ(player->m_movieFilePath, path);
    EXPECT_TRUE(IterateUntil([&] { return player->m_movieStatus >= 0; }));
    EXPECT_EQ(player->m_movieStatus, kStreamOk);
    EXPECT_EQ(player->m_movieBytes, bytes.size());

    player->OpenMovie("http://example.invalid/movie.swf");
    EXPECT_TRUE(player->m_movieFilePath.empty());
    EXPECT_TRUE(IterateUntil([&] { return player->m_movieStatus >= 0; }));
    EXPECT_EQ(player->m_movieStatus, kStreamLoadError);
    EXPECT_FALSE(StandaloneApplication::Get()->QuitRequested());
    // A movie cleared before its first chunk reports nothing.
    player->OpenMovie(("file://" + path).c_str());
    player->ClearMovie();
    usleep(30000);
    runInGC(gc, [] { g_main_context_iteration(nullptr, FALSE); });
    EXPECT_EQ(player->m_movieStatus, -1);
    unlink(path.c_str());
}

TEST_F(FrameTimer, SmallOperationsOfTheUnixLayer)
{
    EXPECT_EQ(player->GetNativeWindowID(), 0u); // no drawing area yet
    EXPECT_FALSE(player->HasKeyboardFocus());
    bool pending = false;
    EXPECT_EQ(player->CreateStage3DDevice(nullptr, false, &pending, 0), nullptr);
    EXPECT_TRUE(pending);
    int context = 0;
    player->CreateStage3DDevice(&context, false, &pending, 0);
    EXPECT_FALSE(pending);
}

struct StackProbe {
    uintptr_t limit, here, bottom;
};

void* ProbeStack(void* data)
{
    StackProbe* probe = static_cast<StackProbe*>(data);
    char here;
    probe->here = reinterpret_cast<uintptr_t>(&here);
    probe->limit = UnixPlatformPlayer::GetStackLimit();
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    void* address;
    size_t size;
    pthread_attr_getstack(&attr, &address, &size);
    pthread_attr_destroy(&attr);
    probe->bottom = reinterpret_cast<uintptr_t>(address);
    return nullptr;
}

TEST(StackLimit, WithinTheThreadsOwnStackEvenWhenSmall)
{
    // A thread with less stack than the usual reserve: the limit still lies
    // inside its stack, between the bottom and the current position.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    StackProbe probe{};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, ProbeStack, &probe), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_LT(probe.limit, probe.here);
    EXPECT_GT(probe.limit, probe.bottom);
}

} // namespace
