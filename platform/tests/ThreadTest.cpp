#include "platform/PlatformCriticalSection.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformMutex.h"
#include "platform/ProfilerLog.h"
#include "platform/TSafeThread.h"
#include "platform/TThreadWait.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Failure injection for mutex set-up: while the counter is positive, the
// attribute initialisation fails. Everything else in the program reaches the
// real function.
static std::atomic<int> g_failMutexAttrInits{0};

extern "C" int pthread_mutexattr_init(pthread_mutexattr_t* attr)
{
    if (g_failMutexAttrInits.load() > 0) {
        g_failMutexAttrInits.fetch_sub(1);
        return ENOMEM;
    }
    using Fn = int (*)(pthread_mutexattr_t*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_mutexattr_init"));
    return real(attr);
}

namespace {

// Whether another thread finds the mutex held.
bool HeldElsewhere(pthread_mutex_t* mutex)
{
    bool busy = false;
    std::thread other([&] {
        int rc = pthread_mutex_trylock(mutex);
        if (rc == 0)
            pthread_mutex_unlock(mutex);
        busy = rc == EBUSY;
    });
    other.join();
    return busy;
}

// Polls until the condition holds; false after about five seconds.
template <class Condition>
bool Eventually(Condition condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        PlatformSleep(10);
    }
    return condition();
}

// ---- PlatformMutex ---------------------------------------------------------

TEST(PlatformMutex, NeverInitialisedMutexDoesNothing)
{
    PlatformMutex mutex; // as zero-filled memory: invalid
    EXPECT_FALSE(mutex.fMutexValid);
    mutex.Lock();
    std::thread other([&] {
        mutex.Lock(); // would block if the first Lock had locked
        mutex.Unlock();
    });
    other.join();
    mutex.Unlock();
    EXPECT_EQ(mutex.Destroy(), 0);
}

TEST(PlatformMutex, IsRecursiveAndExcludesOtherThreads)
{
    PlatformMutex mutex;
    mutex.InitRecursive();
    ASSERT_TRUE(mutex.fMutexValid);
    mutex.Lock();
    mutex.Lock();
    EXPECT_TRUE(HeldElsewhere(&mutex.fMutex));
    mutex.Unlock();
    EXPECT_TRUE(HeldElsewhere(&mutex.fMutex)) << "still held once";
    mutex.Unlock();
    EXPECT_FALSE(HeldElsewhere(&mutex.fMutex));

    mutex.EnsureInit(); // already valid: keeps the mutex
    EXPECT_TRUE(mutex.fMutexValid);
    EXPECT_EQ(mutex.Destroy(), 0);
    EXPECT_FALSE(mutex.fMutexValid);
    EXPECT_EQ(mutex.Destroy(), 0) << "destroying twice is harmless";
    mutex.EnsureInit();
    EXPECT_TRUE(mutex.fMutexValid);
    mutex.Destroy();
}

TEST(PlatformMutex, FailedSetUpStillGivesALockingRecursiveMutex)
{
    struct Case {
        const char* how;
        int failures;
        void (*init)(PlatformMutex&);
    };
    const Case cases[] = {
        {"InitRecursive, both attempts fail", 2, [](PlatformMutex& m) { m.InitRecursive(); }},
        {"InitRecursiveChecked", 1,
            [](PlatformMutex& m) { EXPECT_EQ(m.InitRecursiveChecked(), ENOMEM); }},
        {"EnsureInit", 1, [](PlatformMutex& m) { m.EnsureInit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        PlatformMutex mutex;
        g_failMutexAttrInits = c.failures;
        c.init(mutex);
        EXPECT_EQ(g_failMutexAttrInits.load(), 0);
        g_failMutexAttrInits = 0;
        ASSERT_TRUE(mutex.fMutexValid);
        mutex.Lock();
        mutex.Lock();
        EXPECT_TRUE(HeldElsewhere(&mutex.fMutex));
        mutex.Unlock();
        mutex.Unlock();
        EXPECT_FALSE(HeldElsewhere(&mutex.fMutex));
        mutex.Destroy();
    }
}

// ---- TThreadWait -----------------------------------------------------------

TEST(TThreadWait, KeepsASignalForTheNextWait)
{
    TThreadWait wait(0);
    wait.Signal();
    EXPECT_FALSE(wait.Wait(5000)) << "signalled: no time-out";
    EXPECT_TRUE(wait.Wait(0)) << "the signal was consumed";
}

TEST(TThreadWait, TimesOutWithoutASignal)
{
    TThreadWait wait(0);
    EXPECT_TRUE(wait.Wait(0));
    EXPECT_TRUE(wait.Wait(30));
    // A deadline already passed times out like 0 rather than failing as an
    // invalid time.
    EXPECT_TRUE(wait.Wait(-5));
    // Needs the nanosecond carry into the seconds of the deadline.
    EXPECT_TRUE(wait.Wait(999));
}

TEST(TThreadWait, ResetDropsAPendingSignal)
{
    TThreadWait wait(0);
    wait.Signal();
    wait.Reset();
    EXPECT_TRUE(wait.Wait(20));
}

TEST(TThreadWait, SignalFromAnotherThreadEndsTheWait)
{
    struct Case {
        int ms;
    };
    for (Case c : {Case{-1}, Case{60000}}) {
        SCOPED_TRACE(c.ms);
        TThreadWait wait(0);
        std::thread signaller([&] {
            PlatformSleep(20);
            wait.Signal();
        });
        EXPECT_FALSE(wait.Wait(c.ms));
        signaller.join();
    }
}

// ---- TSafeThread -----------------------------------------------------------

// Work that counts its runs and, while held, waits for release (ignoring
// stop requests unless told to honour them).
struct Work {
    std::atomic<int> runs{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> honourStop{false};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> inEntryFrame{false};
    std::atomic<void*> lastUserData{nullptr};
    TSafeThread* thread = nullptr;

    static void Run(void* userData)
    {
        Work* w = static_cast<Work*>(userData);
        w->lastUserData = userData;
        VXgc::GCEntryFrame* frame = VXgc::GCEntryFrame::current();
        w->inEntryFrame = frame && frame->isActive();
        w->runs.fetch_add(1);
        while (w->hold) {
            if (w->honourStop && w->thread && w->thread->StopRequested()) {
                w->sawStop = true;
                return;
            }
            PlatformSleep(5);
        }
    }
};

TEST(TSafeThread, RunsTheWorkInsideAnEntryFrame)
{
    Work work;
    TSafeThread thread(7);
    EXPECT_EQ(thread.Kind(), 7);
    EXPECT_FALSE(thread.IsRunning());
    thread.Start(&Work::Run, &work);
    EXPECT_TRUE(thread.Stop(-1));
    EXPECT_EQ(work.runs.load(), 1);
    EXPECT_EQ(work.lastUserData.load(), &work);
    EXPECT_TRUE(work.inEntryFrame.load());
    EXPECT_FALSE(thread.IsRunning());
}

TEST(TSafeThread, NullProcRunsTheStoredWorkAgain)
{
    Work work;
    TSafeThread thread(0);
    thread.Start(&Work::Run, &work);
    ASSERT_TRUE(thread.Stop(-1));
    work.lastUserData = nullptr;
    thread.Start(nullptr, nullptr);
    ASSERT_TRUE(thread.Stop(-1));
    EXPECT_EQ(work.runs.load(), 2);
    EXPECT_EQ(work.lastUserData.load(), &work);

    TSafeThread fresh(0);
    fresh.Start(nullptr, nullptr); // nothing stored: nothing to run
    EXPECT_FALSE(fresh.IsRunning());
}

TEST(TSafeThread, StopOfAnIdleObjectSucceedsAtOnce)
{
    TSafeThread thread(0);
    EXPECT_TRUE(thread.Stop(0));
    EXPECT_TRUE(thread.Stop(-1));
}

TEST(TSafeThread, StopWithoutLimitWaitsForAWorkThatPolls)
{
    Work work;
    TSafeThread thread(0);
    work.thread = &thread;
    work.hold = true;
    work.honourStop = true;
    thread.Start(&Work::Run, &work);
    ASSERT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.Stop(-1));
    EXPECT_TRUE(work.sawStop.load());
    EXPECT_FALSE(thread.StopRequested()) << "cleared when the work returned";
}

TEST(TSafeThread, StopGivesUpOnAWorkThatIgnoresIt)
{
    Work work;
    TSafeThread thread(0);
    work.hold = true;
    thread.Start(&Work::Run, &work);
    EXPECT_FALSE(thread.Stop(100));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.StopRequested());
    work.hold = false;
    EXPECT_TRUE(thread.Stop(-1));
    EXPECT_FALSE(thread.StopRequested());
}

TEST(TSafeThread, StopDeadlineHoldsAcrossTheTickWrap)
{
    Work work;
    TSafeThread thread(0);
    work.hold = true;
    thread.Start(&Work::Run, &work);
    // The deadline lies beyond the largest tick: it must still come.
    PlatformSetTickCountForTesting(INT_MAX - 50);
    int before = PlatformGetTickCount();
    EXPECT_FALSE(thread.Stop(200));
    int after = PlatformGetTickCount();
    EXPECT_LT(after, before) << "the tick wrapped during the wait";
    EXPECT_GE(PlatformTickDiff(after, before), 200);
    work.hold = false;
    EXPECT_TRUE(thread.Stop(-1));
    PlatformSetTickCountForTesting(0);
}

TEST(TSafeThread, StartingARunningObjectStartsNoSecondThread)
{
    Work work;
    TSafeThread thread(0);
    work.hold = true;
    thread.Start(&Work::Run, &work);
    ASSERT_TRUE(Eventually([&] { return work.runs.load() == 1; }));
    thread.Start(&Work::Run, &work);
    EXPECT_TRUE(thread.IsRunning());
    PlatformSleep(50); // room for a wrongly started second thread to show
    EXPECT_EQ(work.runs.load(), 1);
    work.hold = false;
    EXPECT_TRUE(thread.Stop(-1));
    EXPECT_EQ(work.runs.load(), 1);
}

TEST(TSafeThread, DestructorOutwaitsAWorkThatIgnoresTheStop)
{
    // The work runs past the destructor's 2 s of polling; ThreadMain still
    // writes the object afterwards, so the destructor must not return first
    // (under AddressSanitizer a premature free shows as a use after free).
    struct SlowWork {
        std::atomic<bool> started{false};
        std::atomic<bool> returned{false};
        static void Run(void* p)
        {
            SlowWork* w = static_cast<SlowWork*>(p);
            w->started = true;
            PlatformSleep(2300);
            w->returned = true;
        }
    };
    SlowWork work;
    auto thread = std::make_unique<TSafeThread>(0);
    thread->Start(&SlowWork::Run, &work);
    ASSERT_TRUE(Eventually([&] { return work.started.load(); }));
    thread.reset();
    EXPECT_TRUE(work.returned.load());
}

// Captures what the profiler log receives.
std::vector<std::string> g_profilerLines;
std::vector<int> g_profilerFeatures;

void CaptureProfilerLine(int feature, const char* format, va_list args)
{
    char line[256];
    vsnprintf(line, sizeof(line), format, args);
    g_profilerLines.push_back(line);
    g_profilerFeatures.push_back(feature);
}

TEST(TSafeThread, StartIsLoggedToThePlayerLifeEventsLog)
{
    g_profilerLines.clear();
    g_profilerFeatures.clear();
    Work work;
    TSafeThread thread(0);

    SetProfilerLogSink(&CaptureProfilerLine);
    SetProfilerLogFeatureMask(~(1u << kProfilerLogPlayerLifeEvents));
    thread.Start(&Work::Run, &work);
    ASSERT_TRUE(thread.Stop(-1));
    EXPECT_TRUE(g_profilerLines.empty()) << "feature disabled";

    SetProfilerLogFeatureMask(1u << kProfilerLogPlayerLifeEvents);
    thread.Start(&Work::Run, &work);
    ASSERT_TRUE(thread.Stop(-1));
    char expected[128];
    snprintf(expected, sizeof(expected), "Thread Start: id=%x, instance=%x\n",
        static_cast<unsigned>(pthread_self()),
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(&thread)));
    ASSERT_EQ(g_profilerLines.size(), 1u);
    EXPECT_EQ(g_profilerLines[0], expected);
    EXPECT_EQ(g_profilerFeatures[0], kProfilerLogPlayerLifeEvents);

    SetProfilerLogFeatureMask(0xFFFFFFFFu);
    WriteProfilerLogFile(32, "out of range");
    WriteProfilerLogFile(-1, "out of range");
    SetProfilerLogSink(nullptr);
    thread.Start(&Work::Run, &work); // no sink: nothing written anywhere
    ASSERT_TRUE(thread.Stop(-1));
    SetProfilerLogFeatureMask(0);
    EXPECT_EQ(g_profilerLines.size(), 1u);
}

// The body of the host-process check, run only in the child processes that
// the next test starts with a chosen command line.
TEST(TSafeThreadHostCheck, DISABLED_ChildStartsAThread)
{
    if (!getenv("VIREO_HOST_CHECK_CHILD"))
        GTEST_SKIP();
    Work work;
    TSafeThread thread(0);
    thread.Start(&Work::Run, &work);
    bool runningAfterStart = thread.IsRunning();
    thread.Stop(-1);
    int ran = work.runs.load();
    _exit(ran == 1 && TSafeThread::IsBlockedHostProcess() == false ? 10
            : ran == 0 && !runningAfterStart && TSafeThread::IsBlockedHostProcess() ? 11
                                                                                      : 1);
}

TEST(TSafeThreadHostCheck, BlockedHostProcessNeverRunsWork)
{
    struct Case {
        std::vector<std::string> commandLine;
        bool blocked;
    };
    const Case cases[] = {
        {{"netscape"}, true},
        {{"netscape", "mozilla-bin"}, false},
        {{"netscape-bin"}, false},
        {{"vireoplayer"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine[0] + (c.commandLine.size() > 1 ? " " + c.commandLine[1] : ""));
        std::vector<std::string> args = {c.commandLine[0],
            "--gtest_filter=TSafeThreadHostCheck.DISABLED_ChildStartsAThread",
            "--gtest_also_run_disabled_tests"};
        args.insert(args.end(), c.commandLine.begin() + 1, c.commandLine.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string marker = "VIREO_HOST_CHECK_CHILD=1";
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        envp.push_back(marker.data());
        envp.push_back(nullptr);

        fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            execve("/proc/self/exe", argv.data(), envp.data());
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.blocked ? 11 : 10);
    }
}

TEST(TSafeThreadDeathTest, HeapAbortInTheWorkEndsOnlyTheWork)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<int> reached{0};
            static std::atomic<int> passed{0};
            struct Aborting {
                static void Run(void*)
                {
                    reached.fetch_add(1);
                    VXgc::GCHeap::abortOutOfMemory();
                    passed = 1;
                }
            };
            TSafeThread thread(0);
            thread.Start(&Aborting::Run, nullptr);
            bool stopped = thread.Stop(-1);
            bool ok = stopped && !thread.IsRunning() && reached == 1 && passed == 0;
            // The heap stays aborted: a new start creates a thread that skips
            // the work.
            thread.Start(&Aborting::Run, nullptr);
            ok = ok && thread.Stop(-1) && reached == 1;
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// ---- PlatformCriticalSection -----------------------------------------------

TEST(PlatformCriticalSection, OutsideAnEntryFrameOnlyLocks)
{
    PlatformCriticalSection lock;
    lock.Enter();
    lock.Enter();
    EXPECT_EQ(lock.m_enterCount, 0u);
    EXPECT_TRUE(HeldElsewhere(&lock.m_mutex.fMutex));
    lock.Leave();
    lock.Leave();
    EXPECT_FALSE(HeldElsewhere(&lock.m_mutex.fMutex));
}

TEST(PlatformCriticalSection, RegistersOnceWithTheEntryFrame)
{
    PlatformCriticalSection lock;
    bool ran = false;
    bool entered = VXgc::runInEntryFrame(
        [&] {
            VXgc::GCEntryFrame* frame = VXgc::GCEntryFrame::current();
            ASSERT_NE(frame, nullptr);
            lock.Enter();
            EXPECT_EQ(lock.m_enterCount, 1u);
            EXPECT_EQ(frame->abortUnwindList(), &lock);
            lock.Enter();
            EXPECT_EQ(lock.m_enterCount, 2u);
            EXPECT_EQ(frame->abortUnwindList(), &lock);
            EXPECT_EQ(lock.next, nullptr) << "registered once";
            lock.Leave();
            EXPECT_EQ(lock.m_enterCount, 1u);
            EXPECT_EQ(frame->abortUnwindList(), &lock);
            lock.Leave();
            EXPECT_EQ(lock.m_enterCount, 0u);
            EXPECT_EQ(frame->abortUnwindList(), nullptr);
            ran = true;
        },
        [] {});
    EXPECT_TRUE(entered);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(HeldElsewhere(&lock.m_mutex.fMutex));
}

TEST(PlatformCriticalSection, FailedMutexSetUpStillLocks)
{
    g_failMutexAttrInits = 1;
    PlatformCriticalSection lock;
    g_failMutexAttrInits = 0;
    EXPECT_TRUE(lock.m_mutex.fMutexValid);
    lock.Enter();
    EXPECT_TRUE(HeldElsewhere(&lock.m_mutex.fMutex));
    lock.Leave();
    EXPECT_FALSE(HeldElsewhere(&lock.m_mutex.fMutex));
}

TEST(PlatformCriticalSectionDeathTest, HeapAbortReleasesEveryEnter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static PlatformCriticalSection lock;
            static bool aborted = false;
            VXgc::runInEntryFrame(
                [] {
                    lock.Enter();
                    lock.Enter();
                    lock.Enter();
                    VXgc::GCHeap::abortOutOfMemory();
                },
                [] { aborted = true; });
            bool ok = aborted && lock.m_enterCount == 0 && !HeldElsewhere(&lock.m_mutex.fMutex);
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
