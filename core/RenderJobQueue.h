#pragma once

// The process-wide pool of render worker threads. Work that can be cut into
// independent slices is spread by the thread that owns it: it claims idle
// workers, posts each one slice, computes one slice itself and then waits
// for every claimed worker. Each worker holds exactly one job slot and is
// either idle or owned by the thread that claimed it.
//
// The subsystems that post a kind install its slice routine with
// SetRenderJobHandler; payload records belong to them and live on the
// poster's stack until RenderJob::Wait returns.

#include "platform/TSafeThread.h"
#include "platform/TThreadWait.h"

#include <atomic>
#include <cstdint>

enum RenderJobKind {
    kRenderJobNone = 0,
    kRenderJobBand = 1,
    kRenderJobFilterPass = 2,
    kRenderJobDraw = 3,
    kRenderJobPixelConvert = 4,
    // 5 does nothing, like 0.
    kRenderJobVideoColor = 6,
    kRenderJobTextureImage = 7,
    // The colour transform of a buffer: a kind of its own, apart from
    // drawing into a bitmap.
    kRenderJobColorTransform = 8,
    kRenderJobKindCount
};

using RenderJobHandler = void (*)(void* payload);
// Installs the slice routine of a kind (null: the kind does nothing).
// Call before any job of that kind is posted.
void SetRenderJobHandler(int kind, RenderJobHandler handler);

class RenderJob {
public:
    static constexpr int kThreadKind = 98;

    RenderJob();
    // Stops the worker and waits for its thread to end before anything it
    // uses is freed.
    ~RenderJob();
    RenderJob(const RenderJob&) = delete;
    RenderJob& operator=(const RenderJob&) = delete;

    // Only the claimant posts, once per claim.
    void Post(int kind, void* payload);
    // Every claimed worker is waited for exactly once, posted to or not.
    void Wait();
    bool IsAvailable() const;

    std::atomic<bool> m_busy{false};      // from the claim until the job is done
    std::atomic<bool> m_available{true};  // false from the claim until Wait

private:
    static void ThreadMain(void* self);
    void RunJob();

    int m_kind = kRenderJobNone;
    void* m_data = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pending{false}; // posted and not yet taken by the worker
    bool m_posted = false;              // claimant's side: posted since the claim
    TThreadWait m_wake;
    TThreadWait m_done;
    // Last, so that it is destroyed first: its destructor waits for the
    // thread, which uses the members above until it returns.
    TSafeThread m_thread;
};

class RenderJobQueue {
public:
    static constexpr int kMaxWorkers = 16;

    // claimLock: the process context's spin-lock word that makes claims
    // atomic. Fewer than 2 processors: no workers.
    RenderJobQueue(std::atomic<int32_t>& claimLock, int processorCount);
    ~RenderJobQueue();
    RenderJobQueue(const RenderJobQueue&) = delete;
    RenderJobQueue& operator=(const RenderJobQueue&) = delete;

    // Claims up to max idle workers into workers; with a null array only
    // counts them. Without useAll the last worker is never taken (the caller
    // computes a slice itself).
    int CollectFinished(int max, RenderJob** workers, bool useAll);

    bool m_singleThreaded;
    RenderJob* m_workers[kMaxWorkers];
    int m_workerCount;
    std::atomic<int32_t>& m_claimLock;
};
