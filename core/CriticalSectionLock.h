#pragma once

// Holds a PlatformCriticalSection by its abort-safe protocol (Enter/Leave)
// for a scope, with an early Leave (and Enter again) for code that must run
// unlocked.

#include "platform/PlatformCriticalSection.h"

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(PlatformCriticalSection& lock) : m_lock(&lock) { m_lock->Enter(); }
    ~CriticalSectionLock() { Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

    void Leave()
    {
        if (m_held) {
            m_lock->Leave();
            m_held = false;
        }
    }
    // Takes the lock again after an early Leave.
    void Enter()
    {
        if (!m_held) {
            m_lock->Enter();
            m_held = true;
        }
    }

private:
    PlatformCriticalSection* m_lock;
    bool m_held = true;
};
