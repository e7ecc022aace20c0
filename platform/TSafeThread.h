#pragma once

// The thread object through which the player starts its worker threads.
// Each start creates a detached thread that runs the work function inside an
// entry frame of the memory manager, so a heap abort during the work ends
// the work (and the object can be started again) instead of the process.

#include "platform/PlatformMutex.h"

#include <atomic>
#include <pthread.h>

typedef void (*TSafeThreadProc)(void* userData);

class TSafeThread {
public:
    // kind identifies the worker for its creator; it is not interpreted here.
    explicit TSafeThread(int kind);
    // Asks the work to stop and waits 2 s for it; when it still runs, keeps
    // waiting until it has returned, since the thread uses this object to
    // the end.
    ~TSafeThread();

    TSafeThread(const TSafeThread&) = delete;
    TSafeThread& operator=(const TSafeThread&) = delete;

    // Starts a detached thread that runs proc(userData); read IsRunning
    // afterwards. A null proc runs the previously stored work again. While
    // the object's work still runs, Start does nothing (one thread per
    // object at a time): stop the previous run first. In a blocked host
    // process no thread is ever created.
    void Start(TSafeThreadProc proc, void* userData);

    // Asks the work to end (it polls StopRequested) and waits up to timeoutMs
    // (negative: no limit) for it, polling every 20 ms. True when the work
    // has ended; false when it still runs at the deadline. Never cancels
    // the thread.
    bool Stop(int timeoutMs);

    // Unlocked reads; may be one step old.
    bool IsRunning() const { return m_running.load(std::memory_order_acquire) != 0; }
    bool StopRequested() const { return m_stopRequested.load(std::memory_order_acquire) != 0; }

    int Kind() const { return m_kind; }

    // The pthread entry point, given the thread object.
    static void* ThreadMain(void* arg);

    // Whether this process is a blocked host process, in which threads never
    // run their work. Decided once, on the first call.
    static bool IsBlockedHostProcess();

private:
    void RunBody();

    int m_kind;
    std::atomic<int> m_stopRequested;
    PlatformMutex m_lock; // guards the state changes of the fields below
    std::atomic<int> m_running;
    TSafeThreadProc m_proc;
    void* m_userData;
    pthread_t m_thread;
};

// Sleeps ms milliseconds (nothing for ms <= 0); an interrupted sleep is not
// resumed.
void PlatformSleep(int ms);

// Gives the processor to another ready thread.
void PlatformYield();
