#pragma once

// The process context of the Linux build, as far as the platform primitives
// rely on it: the per-thread nesting count of the LocalConnection lock. The
// count lives in a thread-local-storage key of the process, so every
// LocalConnection transport of a process shares one count per thread and the
// lock is recursive within a thread.

#include <cstdint>
#include <pthread.h>

class PlatformGlobals {
public:
    // The process's context, made on first use and kept for the life of the
    // process (the thread-local key must outlive every thread that used it).
    static PlatformGlobals* Get();

    // The calling thread's nesting count of the LocalConnection lock; 0 when
    // the thread does not hold it.
    intptr_t LocalConnectionLockCount() const;
    void SetLocalConnectionLockCount(intptr_t count);

private:
    PlatformGlobals();

    pthread_key_t m_lcLockCountKey;
    bool m_lcLockCountKeyValid;
};
