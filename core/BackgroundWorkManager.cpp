#include "core/BackgroundWorkManager.h"

#include "core/NetworkMessageQueue.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformFileManager.h"
#include "vxgc/VXAlloc.h"

#include <cerrno>
#include <ctime>
#include <new>

// --- context ------------------------------------------------------------------

BackgroundJobContext::~BackgroundJobContext()
{
    if (m_fileManager) {
        m_fileManager->~PlatformFileManager();
        vxFree(m_fileManager);
    }
}

PlatformFileManager* BackgroundJobContext::GetFileManager()
{
    if (m_fileManager == nullptr)
        m_fileManager = new (vxAlloc(sizeof(PlatformFileManager))) PlatformFileManager();
    return m_fileManager;
}

// --- messages -------------------------------------------------------------------

// Both find their manager again by id on the main thread: it may have been
// closed and deleted since the worker posted.
class BackgroundIdleMessage : public NetworkASyncMessageImpl {
public:
    explicit BackgroundIdleMessage(AsyncRequestList& list) : m_list(list) {}
    void Deliver(CorePlayer*) override
    {
        auto* manager = static_cast<BackgroundWorkManager*>(m_list.FindActive(m_requestId));
        if (manager)
            manager->CloseIfIdle();
    }
    void Release() override
    {
        this->~BackgroundIdleMessage();
        vxFree(this);
    }
    AsyncRequestList& m_list;
};

class BackgroundDoneMessage : public NetworkASyncMessageImpl {
public:
    BackgroundDoneMessage(AsyncRequestList& list, BackgroundJob* job) : m_list(list), m_job(job) {}
    void Deliver(CorePlayer* player) override
    {
        AsyncRequest* request = m_list.FindActive(m_requestId);
        if (request == nullptr)
            request = m_list.FindClosed(m_requestId);
        if (auto* manager = static_cast<BackgroundWorkManager*>(request)) {
            CriticalSectionLock hold(manager->m_queueLock);
            --manager->m_outstanding;
        }
        m_job->Complete(player);
    }
    void Release() override
    {
        delete m_job;
        this->~BackgroundDoneMessage();
        vxFree(this);
    }
    AsyncRequestList& m_list;
    BackgroundJob* m_job;
};

// --- the manager ------------------------------------------------------------------

BackgroundWorkManager::BackgroundWorkManager(AsyncRequestList& list, CorePlayer* player,
                                             BackgroundWorkManager** playerSlot)
    : AsyncRequest(list, player), m_playerSlot(playerSlot), m_thread(kThreadKind)
{
    pthread_mutex_init(&m_wakeMutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    m_condValid = pthread_cond_init(&m_wakeCond, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
}

BackgroundWorkManager::~BackgroundWorkManager()
{
    // The worker must have ended before its mutex and condition go, even
    // when the manager is deleted without a Close.
    {
        CriticalSectionLock hold(m_queueLock);
        m_stopRequested = true;
        Broadcast();
    }
    m_thread.Stop(-1);
    if (m_condValid)
        pthread_cond_destroy(&m_wakeCond);
    pthread_mutex_destroy(&m_wakeMutex);
    while (BackgroundJob* job = m_queueHead) {
        m_queueHead = job->m_next;
        delete job;
    }
}

void BackgroundWorkManager::Start()
{
    SetFinished(false);
    m_thread.Start(WorkerMain, this);
    if (!m_thread.IsRunning())
        SetFinished(true); // no thread in this process: nothing to wait for
}

void BackgroundWorkManager::Broadcast()
{
    if (!m_condValid)
        return;
    pthread_mutex_lock(&m_wakeMutex);
    ++m_wakes;
    pthread_cond_broadcast(&m_wakeCond);
    pthread_mutex_unlock(&m_wakeMutex);
}

uint64_t BackgroundWorkManager::WakeCount()
{
    pthread_mutex_lock(&m_wakeMutex);
    const uint64_t n = m_wakes;
    pthread_mutex_unlock(&m_wakeMutex);
    return n;
}

bool BackgroundWorkManager::WaitForWake(uint64_t seen)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    if (m_waitTimeout != kWaitForever) {
        deadline.tv_sec += time_t(m_waitTimeout / 1000);
        deadline.tv_nsec += long(m_waitTimeout % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
    }
    pthread_mutex_lock(&m_wakeMutex);
    int rc = 0;
    while (m_wakes == seen && rc != ETIMEDOUT) {
        rc = m_waitTimeout == kWaitForever ? pthread_cond_wait(&m_wakeCond, &m_wakeMutex)
                                           : pthread_cond_timedwait(&m_wakeCond, &m_wakeMutex, &deadline);
    }
    const bool woken = m_wakes != seen;
    pthread_mutex_unlock(&m_wakeMutex);
    return woken;
}

void BackgroundWorkManager::Enqueue(BackgroundJob* job)
{
    CriticalSectionLock hold(m_queueLock);
    job->m_next = nullptr;
    const bool wasEmpty = m_queueHead == nullptr;
    if (wasEmpty)
        m_queueHead = job;
    else
        m_queueTail->m_next = job;
    m_queueTail = job;
    if (wasEmpty)
        Broadcast();
}

void BackgroundWorkManager::Wake()
{
    CriticalSectionLock hold(m_queueLock);
    Broadcast();
}

bool BackgroundWorkManager::IsQueueEmpty()
{
    CriticalSectionLock hold(m_queueLock);
    return m_queueHead == nullptr;
}

void BackgroundWorkManager::CloseIfIdle()
{
    CriticalSectionLock hold(m_queueLock);
    if (m_idle && m_queueHead == nullptr) {
        hold.Leave();
        Close();
    }
}

void BackgroundWorkManager::Stop()
{
    if (m_playerSlot && *m_playerSlot == this)
        *m_playerSlot = nullptr;
    CriticalSectionLock hold(m_queueLock);
    if (m_currentJob)
        m_currentJob->Cancel();
    BackgroundJob* queued = m_queueHead;
    m_queueHead = m_queueTail = nullptr;
    while (queued) {
        BackgroundJob* next = queued->m_next;
        queued->Cancel();
        delete queued;
        queued = next;
    }
    m_stopRequested = true;
    Broadcast();
}

void BackgroundWorkManager::Close()
{
    AsyncRequest::Close();
    Stop();
}

bool BackgroundWorkManager::WaitForThreadEnd(int timeoutMs)
{
    const int start = PlatformGetTickCount();
    while (m_thread.IsRunning()) {
        if (timeoutMs >= 0 && PlatformGetTickCount() - start >= timeoutMs)
            return false;
        PlatformSleep(5);
    }
    return true;
}

void BackgroundWorkManager::PostIdleMessage()
{
    AsyncRequestList& list = m_list;
    PostMessage(new (vxAlloc(sizeof(BackgroundIdleMessage))) BackgroundIdleMessage(list));
}

void BackgroundWorkManager::PostDoneMessage(BackgroundJob* job)
{
    AsyncRequestList& list = m_list;
    PostMessage(new (vxAlloc(sizeof(BackgroundDoneMessage))) BackgroundDoneMessage(list, job));
}

void BackgroundWorkManager::WorkerMain(void* self)
{
    auto* manager = static_cast<BackgroundWorkManager*>(self);
    manager->WorkerLoop();
    // The last touch of the manager: from here it may be deleted.
    manager->SetFinished(true);
}

void BackgroundWorkManager::WorkerLoop()
{
    BackgroundJobContext context;
    for (;;) {
        CriticalSectionLock hold(m_queueLock);
        while (m_queueHead == nullptr && !m_stopRequested) {
            OnIdleWait();
            if (m_condValid) {
                const uint64_t seen = WakeCount();
                hold.Leave(); // never wait holding the abort-safe lock
                const bool woken = WaitForWake(seen);
                hold.Enter();
                if (woken) {
                    m_idle = false;
                    continue;
                }
            }
            m_idle = true;
            if (m_queueHead == nullptr && !m_stopRequested && m_outstanding == 0) {
                hold.Leave();
                PostIdleMessage();
                hold.Enter();
            }
            if (!m_condValid) {
                hold.Leave();
                PlatformSleep(int(m_waitTimeout == kWaitForever ? 1000 : m_waitTimeout));
                hold.Enter();
            }
        }
        m_idle = false;
        BackgroundJob* job = m_queueHead;
        if (job == nullptr)
            break; // stop requested with an empty queue
        m_queueHead = job->m_next;
        if (m_queueHead == nullptr)
            m_queueTail = nullptr;
        job->m_next = nullptr;
        m_currentJob = job;
        hold.Leave();

        job->Run(context);

        hold.Enter();
        ++m_outstanding;
        m_currentJob = nullptr;
        hold.Leave();
        PostDoneMessage(job);
    }
    OnThreadExit();
}
