#pragma once

// The abort-safe recursive lock. A thread inside an entry frame counts its
// enters and registers the lock with its frame on the first one, so that a
// heap abort, which jumps past the code that would leave the lock, releases
// every enter the aborted thread still held.
//
// Enter and Leave are the protocol every user follows; Lock and Unlock touch
// only the mutex.

#include "platform/PlatformMutex.h"
#include "vxgc/GCEntryFrame.h"

#include <cstdint>

class PlatformCriticalSection : public VXgc::AbortUnwindObject {
public:
    // Not registered, not entered; the recursive mutex is made at once.
    PlatformCriticalSection();
    ~PlatformCriticalSection() override;

    PlatformCriticalSection(const PlatformCriticalSection&) = delete;
    PlatformCriticalSection& operator=(const PlatformCriticalSection&) = delete;

    // Run by the entry frame during an abort: leaves every counted enter.
    void Unwind() override;
    virtual void Lock();
    virtual void Unlock();

    // Locks; inside an entry frame, counts the enter and registers with the
    // frame on the first.
    void Enter();
    // Inside an entry frame, uncounts (unregistering at 0); then unlocks.
    void Leave();

    // The counted enters: kept only by threads inside an entry frame, and
    // changed only while the mutex is held.
    uint32_t m_enterCount;
    PlatformMutex m_mutex;
};
