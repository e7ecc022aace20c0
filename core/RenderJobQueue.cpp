#include "core/RenderJobQueue.h"

#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <new>

namespace {

std::atomic<RenderJobHandler> g_handlers[kRenderJobKindCount];

void Pause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

constexpr int kWaitSliceMs = 100;

} // namespace

void SetRenderJobHandler(int kind, RenderJobHandler handler)
{
    if (kind > kRenderJobNone && kind < kRenderJobKindCount)
        g_handlers[kind].store(handler, std::memory_order_release);
}

// --- workers ------------------------------------------------------------------

RenderJob::RenderJob() : m_thread(kThreadKind) { m_thread.Start(ThreadMain, this); }

RenderJob::~RenderJob()
{
    m_stop.store(true, std::memory_order_release);
    m_wake.Signal();
    // m_thread's destructor (it runs first) waits until the thread has
    // returned, however long that takes: the wait objects and the job slot
    // must outlive it.
}

void RenderJob::Post(int kind, void* payload)
{
    m_kind = kind;
    m_data = payload;
    m_posted = true;
    m_done.Reset();
    m_pending.store(true, std::memory_order_release);
    m_wake.Signal();
}

void RenderJob::Wait()
{
    if (m_posted) {
        while (m_thread.IsRunning() && m_busy.load(std::memory_order_acquire))
            m_done.Wait(kWaitSliceMs);
        m_posted = false;
    } else {
        m_busy.store(false, std::memory_order_release); // claimed, never posted
    }
    m_available.store(true, std::memory_order_release);
}

bool RenderJob::IsAvailable() const
{
    return !m_busy.load(std::memory_order_acquire) && m_available.load(std::memory_order_acquire);
}

void RenderJob::RunJob()
{
    if (m_kind <= kRenderJobNone || m_kind >= kRenderJobKindCount)
        return;
    if (RenderJobHandler handler = g_handlers[m_kind].load(std::memory_order_acquire))
        handler(m_data);
}

void RenderJob::ThreadMain(void* self)
{
    auto* job = static_cast<RenderJob*>(self);
    while (!job->m_thread.StopRequested() && !job->m_stop.load(std::memory_order_acquire)) {
        job->m_wake.Wait(-1);
        // A wake without a post (spurious, or the stop) runs nothing: the
        // last payload may be gone.
        if (!job->m_pending.exchange(false, std::memory_order_acq_rel))
            continue;
        job->m_busy.store(true, std::memory_order_release);
        if (!job->m_stop.load(std::memory_order_acquire))
            job->RunJob();
        job->m_busy.store(false, std::memory_order_release);
        job->m_done.Signal();
    }
}

// --- the queue ----------------------------------------------------------------

RenderJobQueue::RenderJobQueue(std::atomic<int32_t>& claimLock, int processorCount)
    : m_singleThreaded(processorCount <= 1), m_workers(), m_workerCount(0), m_claimLock(claimLock)
{
    if (m_singleThreaded)
        return;
    m_workerCount = std::min(processorCount, kMaxWorkers);
    for (int i = 0; i < m_workerCount; ++i)
        m_workers[i] = new (vxAlloc(sizeof(RenderJob))) RenderJob();
}

RenderJobQueue::~RenderJobQueue()
{
    for (int i = 0; i < m_workerCount; ++i) {
        if (RenderJob* job = m_workers[i]) {
            job->~RenderJob();
            vxFree(job);
        }
    }
}

int RenderJobQueue::CollectFinished(int max, RenderJob** workers, bool useAll)
{
    if (m_singleThreaded)
        return 0;
    while (m_claimLock.exchange(1, std::memory_order_acquire) != 0)
        Pause();
    max = std::min(max, m_workerCount);
    const int considered = useAll ? m_workerCount : m_workerCount - 1;
    int n = 0;
    for (int i = 0; i < considered && n < max; ++i) {
        RenderJob* job = m_workers[i];
        if (!job->IsAvailable())
            continue;
        if (workers) {
            job->m_available.store(false, std::memory_order_relaxed);
            job->m_busy.store(true, std::memory_order_relaxed);
            workers[n] = job;
        }
        ++n;
    }
    m_claimLock.store(0, std::memory_order_release);
    return n;
}
