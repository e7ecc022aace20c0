#include "platform/PlatformGlobals.h"

#include <new>

namespace {
// Used only when the process has run out of thread-local keys: the count must
// stay per thread, or a second lock on the same thread would wait for itself.
thread_local intptr_t t_lcLockCountFallback = 0;

alignas(PlatformGlobals) unsigned char s_globalsStorage[sizeof(PlatformGlobals)];
PlatformGlobals* s_globals = nullptr;
pthread_once_t s_globalsOnce = PTHREAD_ONCE_INIT;
} // namespace

PlatformGlobals::PlatformGlobals()
    : m_pResampleFilters(nullptr)
    , m_freeResampleFilters(nullptr)
    , m_lcLockCountKeyValid(pthread_key_create(&m_lcLockCountKey, nullptr) == 0)
{
}

PlatformGlobals::~PlatformGlobals()
{
    if (m_pResampleFilters && m_freeResampleFilters)
        m_freeResampleFilters(m_pResampleFilters);
    m_pResampleFilters = nullptr;
    if (m_lcLockCountKeyValid)
        pthread_key_delete(m_lcLockCountKey);
}

PlatformGlobals* PlatformGlobals::Get()
{
    pthread_once(&s_globalsOnce, [] { s_globals = new (s_globalsStorage) PlatformGlobals(); });
    return s_globals;
}

intptr_t PlatformGlobals::LocalConnectionLockCount() const
{
    if (!m_lcLockCountKeyValid)
        return t_lcLockCountFallback;
    return reinterpret_cast<intptr_t>(pthread_getspecific(m_lcLockCountKey));
}

void PlatformGlobals::SetLocalConnectionLockCount(intptr_t count)
{
    if (!m_lcLockCountKeyValid) {
        t_lcLockCountFallback = count;
        return;
    }
    pthread_setspecific(m_lcLockCountKey, reinterpret_cast<void*>(count));
}
