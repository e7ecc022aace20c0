#include "platform/TSafeThread.h"

#include "platform/PlatformClock.h"
#include "platform/PlatformProcess.h"
#include "platform/ProfilerLog.h"
#include "vxgc/GCEntryFrame.h"

#include <cstdint>
#include <ctime>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr int kStopPollMs = 20;

bool ComputeBlockedHostProcess()
{
    pid_t self = getpid();
    return PlatformIsProcessNamed(self, "netscape")
        && !PlatformIsProcessNamed(self, "netscape-bin")
        && !PlatformIsProcessNamed(self, "mozilla-bin");
}

} // namespace

bool TSafeThread::IsBlockedHostProcess()
{
    // Decided on the first thread start of the process, once; the verdict
    // lasts for the process's life.
    static const bool blocked = ComputeBlockedHostProcess();
    return blocked;
}

TSafeThread::TSafeThread(int kind)
    : m_kind(kind)
    , m_stopRequested(0)
    , m_running(0)
    , m_proc(nullptr)
    , m_userData(nullptr)
    , m_thread()
{
    m_lock.InitRecursive();
}

TSafeThread::~TSafeThread()
{
    if (!Stop(2000)) {
        // The detached thread still runs ThreadMain on this object: returning
        // now would let it write freed memory. Wait for the work to return.
        Stop(-1);
    }
    m_lock.Destroy();
}

void TSafeThread::Start(TSafeThreadProc proc, void* userData)
{
    m_lock.Lock();
    WriteProfilerLogFile(kProfilerLogPlayerLifeEvents, "Thread Start: id=%x, instance=%x\n",
        static_cast<unsigned>(pthread_self()),
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    if (m_running.load(std::memory_order_relaxed)) {
        // A second thread on the same object would share its flags and its
        // end-of-work bookkeeping with the first.
        m_lock.Unlock();
        return;
    }
    m_stopRequested.store(0, std::memory_order_release);
    if (proc) {
        m_proc = proc;
        m_userData = userData;
    }
    if (!m_proc || IsBlockedHostProcess()) {
        m_running.store(0, std::memory_order_release);
        m_lock.Unlock();
        return;
    }
    pthread_attr_t attr;
    bool created = false;
    if (pthread_attr_init(&attr) == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        // Marked running before the thread exists, so that a fast work
        // function cannot finish (and clear the flag) before it is set.
        m_running.store(1, std::memory_order_release);
        pthread_t thread;
        created = pthread_create(&thread, &attr, &TSafeThread::ThreadMain, this) == 0;
        if (created)
            m_thread = thread;
        pthread_attr_destroy(&attr);
    }
    if (!created)
        m_running.store(0, std::memory_order_release);
    m_lock.Unlock();
}

void* TSafeThread::ThreadMain(void* arg)
{
    if (!arg)
        return nullptr;
    TSafeThread* self = static_cast<TSafeThread*>(arg);
    self->RunBody();
    self->m_lock.Lock();
    self->m_running.store(0, std::memory_order_release);
    self->m_stopRequested.store(0, std::memory_order_release);
    self->m_lock.Unlock();
    return nullptr;
}

void TSafeThread::RunBody()
{
    m_lock.Lock();
    TSafeThreadProc proc = m_proc;
    void* userData = m_userData;
    m_lock.Unlock();
    // A heap abort during the work jumps back into the frame and abandons
    // the work; when the heap has already aborted, the work does not run.
    VXgc::runInEntryFrame([proc, userData] { proc(userData); }, [] {});
}

bool TSafeThread::Stop(int timeoutMs)
{
    // Measured as elapsed ticks, so a deadline that lies across the wrap of
    // the 32-bit tick count is still reached.
    int start = PlatformGetTickCount();
    m_lock.Lock();
    m_stopRequested.store(1, std::memory_order_release);
    m_lock.Unlock();
    for (;;) {
        m_lock.Lock();
        bool running = m_running.load(std::memory_order_acquire) != 0;
        m_lock.Unlock();
        if (!running)
            return true;
        PlatformSleep(kStopPollMs);
        if (timeoutMs >= 0 && PlatformTickDiff(PlatformGetTickCount(), start) >= timeoutMs)
            return false;
    }
}

void PlatformSleep(int ms)
{
    if (ms <= 0)
        return;
    timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    nanosleep(&t, nullptr);
}

void PlatformYield()
{
    sched_yield();
}
