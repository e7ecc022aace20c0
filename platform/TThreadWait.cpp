#include "platform/TThreadWait.h"

#include <cerrno>
#include <ctime>

TThreadWait::TThreadWait(int)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
    pthread_mutex_init(&m_mutex, nullptr);
    m_signaled = false;
}

TThreadWait::~TThreadWait()
{
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

bool TThreadWait::Wait(int ms)
{
    pthread_mutex_lock(&m_mutex);
    if (m_signaled) {
        m_signaled = false;
        pthread_mutex_unlock(&m_mutex);
        return false;
    }
    if (ms == -1) {
        pthread_cond_wait(&m_cond, &m_mutex);
        m_signaled = false;
        pthread_mutex_unlock(&m_mutex);
        return false;
    }
    // A negative remaining time (a deadline already passed) must not become
    // a negative, invalid deadline: that would fail at once without being a
    // time-out, and a caller polling on it would spin.
    if (ms < 0)
        ms = 0;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec > 999999999L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc = pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
    m_signaled = false;
    pthread_mutex_unlock(&m_mutex);
    return rc == ETIMEDOUT;
}

void TThreadWait::Signal()
{
    pthread_mutex_lock(&m_mutex);
    m_signaled = true;
    pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

void TThreadWait::Reset()
{
    // Taken under the mutex: an unguarded store would race with Signal and
    // Wait on another thread.
    pthread_mutex_lock(&m_mutex);
    m_signaled = false;
    pthread_mutex_unlock(&m_mutex);
}
