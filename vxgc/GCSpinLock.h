#pragma once

// The memory manager's locks: an exchange loop with a pause instruction.
// They are held only for short, non-blocking steps, so a waiter spins; after
// a long spin it yields the processor so that a preempted holder can run.

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sched.h>

namespace VXgc {

inline void spinPause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

class GCSpinLock {
public:
    void acquire()
    {
        if (!m_word.exchange(1, std::memory_order_acquire))
            return;
        acquireSlow();
    }

    bool tryAcquire() { return !m_word.exchange(1, std::memory_order_acquire); }

    void release() { m_word.store(0, std::memory_order_release); }

    bool isHeld() const { return m_word.load(std::memory_order_relaxed) != 0; }

    // Leaves the lock free (initialisation and teardown).
    void reset() { m_word.store(0, std::memory_order_relaxed); }

private:
    void acquireSlow()
    {
        unsigned spins = 0;
        do {
            // Test before exchanging so waiters do not bounce the line.
            while (m_word.load(std::memory_order_relaxed)) {
                if (++spins < 1024)
                    spinPause();
                else
                    sched_yield();
            }
        } while (m_word.exchange(1, std::memory_order_acquire));
    }

    std::atomic<uint32_t> m_word{0};
};

// A spin lock that knows which thread holds it, so that the heap can let its
// own notification thread through and the abort can tell whether the
// aborting thread must set the lock free.
class GCOwnedSpinLock {
public:
    static uintptr_t self() { return uintptr_t(pthread_self()); }

    void acquire()
    {
        m_lock.acquire();
        m_owner.store(self(), std::memory_order_relaxed);
    }

    // Takes the lock unless the calling thread already holds it; answers
    // whether it was taken (and so must be released by the caller).
    bool acquireUnlessHeld()
    {
        if (heldByCaller())
            return false;
        acquire();
        return true;
    }

    void release()
    {
        m_owner.store(0, std::memory_order_relaxed);
        m_lock.release();
    }

    bool heldByCaller() const { return m_lock.isHeld() && m_owner.load(std::memory_order_relaxed) == self(); }

    bool isHeld() const { return m_lock.isHeld(); }

    void reset()
    {
        m_owner.store(0, std::memory_order_relaxed);
        m_lock.reset();
    }

private:
    GCSpinLock m_lock;
    std::atomic<uintptr_t> m_owner{0};
};

class GCAcquireSpinlock {
public:
    explicit GCAcquireSpinlock(GCSpinLock& lock)
        : m_lock(lock)
    {
        m_lock.acquire();
    }
    ~GCAcquireSpinlock() { m_lock.release(); }
    GCAcquireSpinlock(const GCAcquireSpinlock&) = delete;
    GCAcquireSpinlock& operator=(const GCAcquireSpinlock&) = delete;

private:
    GCSpinLock& m_lock;
};

} // namespace VXgc
