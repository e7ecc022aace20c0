#pragma once

// An auto-resetting wait object on the monotonic clock, used between one
// waiting thread and any number of signalling threads. A signal given while
// nobody waits is kept and consumed by the next Wait.

#include <pthread.h>

class TThreadWait {
public:
    // The argument is unused (every caller passes 0).
    explicit TThreadWait(int unused = 0);
    ~TThreadWait();

    TThreadWait(const TThreadWait&) = delete;
    TThreadWait& operator=(const TThreadWait&) = delete;

    // Waits at most ms milliseconds (-1: no limit; any other negative value
    // counts as 0). Returns true when the wait
    // timed out, false when it was signalled or woke without a signal. The
    // wait is made once, not in a loop: callers treat false as a cue to look
    // at their state again. Every return clears the signal.
    bool Wait(int ms);
    // Sets the signal and wakes one waiter.
    void Signal();
    // Clears a pending signal.
    void Reset();

private:
    pthread_cond_t m_cond;
    pthread_mutex_t m_mutex;
    bool m_signaled;
};
