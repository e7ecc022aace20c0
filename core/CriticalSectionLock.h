#pragma once

// Holds a PlatformCriticalSection by its abort-safe protocol (Enter/Leave)
// for a scope, with an early Leave for code that must run unlocked.

#include "platform/PlatformCriticalSection.h"

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(PlatformCriticalSection& lock) : m_lock(&lock) { m_lock->Enter(); }
    ~CriticalSectionLock() { Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

    void Leave()
    {
        if (m_lock) {
            m_lock->Leave();
            m_lock = nullptr;
        }
    }

private:
    PlatformCriticalSection* m_lock;
};
