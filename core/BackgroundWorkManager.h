#pragma once

// A player's worker thread with a job queue, for slow work (such as decoding
// a loaded bitmap) away from the main thread. Jobs run one at a time in
// arrival order; their completions come back to the main thread as messages
// in the player's queue. A manager with nothing to do for its wait time-out
// asks the main thread to close it; the next request makes a new one.
//
// The queue lock is the abort-safe critical section; the worker never waits
// while holding it. Waiting uses a plain mutex and condition of its own with
// a wake count, so no wake is lost between the two.

#include "core/AsyncRequest.h"
#include "platform/TSafeThread.h"

#include <pthread.h>

class PlatformFileManager;
class BackgroundWorkManager;

// What a job's Run receives on the worker thread.
class BackgroundJobContext {
public:
    BackgroundJobContext() = default;
    ~BackgroundJobContext();
    BackgroundJobContext(const BackgroundJobContext&) = delete;
    BackgroundJobContext& operator=(const BackgroundJobContext&) = delete;

    // The worker's own file manager, made on first use.
    PlatformFileManager* GetFileManager();

private:
    PlatformFileManager* m_fileManager = nullptr;
};

class BackgroundJob {
public:
    virtual ~BackgroundJob() = default;
    // Worker thread.
    virtual void Run(BackgroundJobContext& context) = 0;
    // Main thread, after Run.
    virtual void Complete(CorePlayer* player) = 0;
    // The manager stops: a queued job is destroyed after this without
    // running; a running one still finishes and is completed.
    virtual void Cancel() {}

    BackgroundJob* m_next = nullptr;
};

class BackgroundWorkManager : public AsyncRequest {
public:
    static constexpr int kThreadKind = 98;
    static constexpr uint32_t kDefaultWaitMs = 10000;
    static constexpr uint32_t kWaitForever = 0xFFFFFFFF;

    // playerSlot: the player's pointer to its manager, cleared by Stop.
    BackgroundWorkManager(AsyncRequestList& list, CorePlayer* player, BackgroundWorkManager** playerSlot);
    // The thread object goes first: it waits until the thread has ended.
    ~BackgroundWorkManager() override;

    // Starts the worker thread.
    void Start();
    void Enqueue(BackgroundJob* job);
    void Wake();
    bool IsQueueEmpty();
    void CloseIfIdle();
    // Clears the player's pointer, cancels the current and the queued jobs
    // (destroying the queued ones) and tells the worker to end.
    virtual void Stop();
    // Closes the request, then stops.
    virtual void Close();
    virtual void OnIdleWait() {}
    virtual void OnThreadExit() {}

    // Polls until the worker thread has ended (or timeoutMs, negative: no
    // limit, has passed); true when it has.
    bool WaitForThreadEnd(int timeoutMs);

    // Tunables and state, guarded by m_queueLock.
    uint32_t m_waitTimeout = kDefaultWaitMs;
    PlatformCriticalSection m_queueLock;
    BackgroundJob* m_queueHead = nullptr;
    BackgroundJob* m_queueTail = nullptr;
    BackgroundJob* m_currentJob = nullptr;
    bool m_stopRequested = false;
    bool m_idle = false;
    int32_t m_outstanding = 0; // run, completion not yet delivered

private:
    static void WorkerMain(void* self);
    void WorkerLoop();
    // Waits for a wake after the count seen; false on time-out.
    bool WaitForWake(uint64_t seen);
    uint64_t WakeCount();
    void Broadcast();
    void PostIdleMessage();
    void PostDoneMessage(BackgroundJob* job);
    friend class BackgroundIdleMessage;
    friend class BackgroundDoneMessage;

    BackgroundWorkManager** m_playerSlot;
    pthread_mutex_t m_wakeMutex;
    pthread_cond_t m_wakeCond;
    bool m_condValid = false;
    uint64_t m_wakes = 0; // under m_wakeMutex
    // Last, so that it is destroyed first.
    TSafeThread m_thread;
};
