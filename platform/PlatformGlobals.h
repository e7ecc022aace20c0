#pragma once

// The process context of the Linux build, as far as the platform primitives
// and the sound decoders rely on it: the per-thread nesting count of the
// LocalConnection lock, the process critical section and the head of the
// resampling-filter cache. The count lives in a thread-local-storage key of
// the process, so every LocalConnection transport of a process shares one
// count per thread and the lock is recursive within a thread.

#include "platform/PlatformCriticalSection.h"

#include <cstdint>
#include <pthread.h>

struct ResampleFilter;

class PlatformGlobals {
public:
    // The process's context, made on first use and kept for the life of the
    // process (the thread-local key must outlive every thread that used it).
    static PlatformGlobals* Get();

    // The process has the one from Get(); tests make their own to see what a
    // context owns freed when it goes.
    PlatformGlobals();
    ~PlatformGlobals();
    PlatformGlobals(const PlatformGlobals&) = delete;
    PlatformGlobals& operator=(const PlatformGlobals&) = delete;

    // Guards the resampling-filter cache: lookup, insertion and building all
    // happen inside it, so no thread sees a half-built table.
    PlatformCriticalSection m_processCriticalSection;

    // The resampling-filter cache, newest first; entries live as long as the
    // context. The sound library that makes them also installs the function
    // that frees the list, so this layer frees them without knowing them.
    ResampleFilter* m_pResampleFilters;
    void (*m_freeResampleFilters)(ResampleFilter* head);

    // The calling thread's nesting count of the LocalConnection lock; 0 when
    // the thread does not hold it.
    intptr_t LocalConnectionLockCount() const;
    void SetLocalConnectionLockCount(intptr_t count);

private:
    pthread_key_t m_lcLockCountKey;
    bool m_lcLockCountKeyValid;
};
