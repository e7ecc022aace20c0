#include "platform/MainLoopTimers.h"

#include "vxgc/VXAlloc.h"

#include <new>
#include <pthread.h>

namespace {

struct Registry {
    MainLoopTimer* head;
    MainLoopTimer* tail;
    int count;
    PlatformMutex listLock;
};

PlatformMutex s_registryLock;
pthread_once_t s_registryLockOnce = PTHREAD_ONCE_INIT;
Registry* s_registry = nullptr; // guarded by s_registryLock
int s_users = 0;                // guarded by s_registryLock

PlatformMutex& RegistryLock()
{
    pthread_once(&s_registryLockOnce, [] { s_registryLock.InitRecursive(); });
    return s_registryLock;
}

// A record is shared by the registry and the main loop's source: the
// source's destroy notification may run on the main loop's thread after the
// registry has already let the record go (a removal from another thread
// while the callback runs), so whichever side lets go last frees it.
void DropRef(MainLoopTimer* timer)
{
    if (timer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        timer->~MainLoopTimer();
        vxFree(timer);
    }
}

gboolean Dispatch(gpointer data)
{
    MainLoopTimer* timer = static_cast<MainLoopTimer*>(data);
    return timer->callback(timer->data);
}

void SourceDestroyed(gpointer data)
{
    MainLoopTimer* timer = static_cast<MainLoopTimer*>(data);
    timer->finished.store(1, std::memory_order_release);
    DropRef(timer);
}

void Unlink(Registry* registry, MainLoopTimer* timer)
{
    if (timer->prev)
        timer->prev->next = timer->next;
    else
        registry->head = timer->next;
    if (timer->next)
        timer->next->prev = timer->prev;
    else
        registry->tail = timer->prev;
    timer->prev = timer->next = nullptr;
    registry->count--;
}

// Cancels the source and lets the registry's share of the record go. The
// source is destroyed through our own reference rather than by id: a
// source the main loop finished meanwhile is then simply already destroyed,
// never "not found", and its id can never name someone else's source.
void CancelAndDrop(MainLoopTimer* timer)
{
    if (!timer->finished.load(std::memory_order_acquire))
        g_source_destroy(timer->source);
    g_source_unref(timer->source);
    DropRef(timer);
}

} // namespace

void MainLoopTimers::Acquire()
{
    PlatformMutex& lock = RegistryLock();
    lock.Lock();
    s_users++;
    if (!s_registry) {
        Registry* registry = static_cast<Registry*>(vxAlloc(sizeof(Registry), 0, VXgc::kAllocZero));
        new (registry) Registry();
        registry->head = registry->tail = nullptr;
        registry->count = 0;
        registry->listLock.InitRecursive();
        s_registry = registry;
    }
    lock.Unlock();
}

void MainLoopTimers::Release()
{
    PlatformMutex& lock = RegistryLock();
    lock.Lock();
    if (s_users > 0)
        s_users--;
    if (s_users == 0 && s_registry) {
        Registry* registry = s_registry;
        registry->listLock.Lock();
        while (MainLoopTimer* timer = registry->head) {
            Unlink(registry, timer);
            CancelAndDrop(timer);
        }
        registry->listLock.Unlock();
        registry->listLock.Destroy();
        registry->~Registry();
        vxFree(registry);
        s_registry = nullptr;
    }
    lock.Unlock();
}

MainLoopTimer* MainLoopTimers::Add(guint interval, GSourceFunc callback, gpointer data)
{
    PlatformMutex& lock = RegistryLock();
    lock.Lock();
    MainLoopTimer* timer = nullptr;
    if (s_registry && interval && callback) {
        timer = static_cast<MainLoopTimer*>(vxAlloc(sizeof(MainLoopTimer), 0, VXgc::kAllocZero));
        new (timer) MainLoopTimer();
        timer->interval = interval;
        timer->callback = callback;
        timer->data = data;
        timer->finished.store(0);
        timer->refs.store(2); // the registry's and the source's
        timer->prev = timer->next = nullptr;

        timer->source = g_timeout_source_new(interval);
        g_source_set_callback(timer->source, Dispatch, timer, SourceDestroyed);

        Registry* registry = s_registry;
        registry->listLock.Lock();
        timer->prev = registry->tail;
        if (registry->tail)
            registry->tail->next = timer;
        else
            registry->head = timer;
        registry->tail = timer;
        registry->count++;
        // Attached last, with the record complete and listed: from here on
        // the main loop's thread may run the callback.
        timer->sourceId = g_source_attach(timer->source, nullptr);
        registry->listLock.Unlock();
    }
    lock.Unlock();
    return timer;
}

void MainLoopTimers::Remove(MainLoopTimer* timer)
{
    PlatformMutex& lock = RegistryLock();
    lock.Lock();
    if (s_registry && timer) {
        Registry* registry = s_registry;
        registry->listLock.Lock();
        bool listed = false;
        for (MainLoopTimer* t = registry->head; t; t = t->next) {
            if (t == timer) {
                listed = true;
                break;
            }
        }
        if (listed) {
            Unlink(registry, timer);
            CancelAndDrop(timer);
        }
        registry->listLock.Unlock();
    }
    lock.Unlock();
}

int MainLoopTimers::UserCount()
{
    PlatformMutex& lock = RegistryLock();
    lock.Lock();
    int users = s_users;
    lock.Unlock();
    return users;
}

int MainLoopTimers::TimerCount()
{
    PlatformMutex& lock = RegistryLock();
    lock.Lock();
    int count = s_registry ? s_registry->count : 0;
    lock.Unlock();
    return count;
}
