// The render worker pool with real threads: claims never overlap, the last
// worker is kept for callers that compute a share themselves, and every
// claimed worker comes back after its wait.

#include "core/RenderJobQueue.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

struct Slice {
    std::atomic<int>* total;
    int value;
};

void AddSlice(void* payload)
{
    auto* slice = static_cast<Slice*>(payload);
    slice->total->fetch_add(slice->value);
}

TEST(RenderJobQueue, OneProcessorHasNoWorkersAndTakesNoLock)
{
    std::atomic<int32_t> lock{7}; // would spin forever if it were taken
    RenderJobQueue queue(lock, 1);
    RenderJob* workers[15];
    EXPECT_TRUE(queue.m_singleThreaded);
    EXPECT_EQ(queue.CollectFinished(15, workers, true), 0);
    EXPECT_EQ(lock.load(), 7);
}

TEST(RenderJobQueue, ClaimsRespectUseAllAndCounting)
{
    std::atomic<int32_t> lock{0};
    RenderJobQueue queue(lock, 4);
    RenderJob* workers[15];
    EXPECT_EQ(queue.CollectFinished(15, nullptr, true), 4); // counting claims nothing
    EXPECT_EQ(queue.CollectFinished(15, workers, false), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(workers[i], queue.m_workers[3]);
    EXPECT_EQ(queue.CollectFinished(15, workers + 3, true), 1);
    EXPECT_EQ(workers[3], queue.m_workers[3]);
    EXPECT_EQ(queue.CollectFinished(15, nullptr, true), 0);
    // Claimed and waited for without a post: available again.
    for (int i = 0; i < 4; ++i)
        workers[i]->Wait();
    EXPECT_EQ(queue.CollectFinished(15, nullptr, true), 4);
    std::atomic<int32_t> lock32{0};
    RenderJobQueue big(lock32, 32);
    EXPECT_EQ(big.m_workerCount, 16);
}

TEST(RenderJobQueue, SlicesRunOnWorkers)
{
    SetRenderJobHandler(kRenderJobBand, AddSlice);
    std::atomic<int32_t> lock{0};
    RenderJobQueue queue(lock, 4);
    std::atomic<int> total{0};
    for (int round = 0; round < 200; ++round) {
        RenderJob* workers[15];
        const int n = queue.CollectFinished(15, workers, false);
        ASSERT_EQ(n, 3);
        Slice slices[15];
        for (int i = 0; i < n; ++i) {
            slices[i] = {&total, i + 1};
            workers[i]->Post(kRenderJobBand, &slices[i]);
        }
        for (int i = 0; i < n; ++i)
            workers[i]->Wait(); // the payloads on this stack outlive the jobs
    }
    EXPECT_EQ(total.load(), 200 * 6);
    SetRenderJobHandler(kRenderJobBand, nullptr);
}

TEST(RenderJobQueue, ConcurrentClaimantsGetDisjointWorkers)
{
    std::atomic<int32_t> lock{0};
    RenderJobQueue queue(lock, 16);
    std::atomic<bool> overlap{false};
    std::atomic<int> owner[16] = {};
    auto claimant = [&](int id) {
        for (int round = 0; round < 300; ++round) {
            RenderJob* workers[15];
            const int n = queue.CollectFinished(15, workers, true);
            for (int i = 0; i < n; ++i) {
                const int slot = int(std::find(queue.m_workers, queue.m_workers + 16, workers[i]) - queue.m_workers);
                if (owner[slot].exchange(id) != 0)
                    overlap = true;
            }
            for (int i = 0; i < n; ++i) {
                const int slot = int(std::find(queue.m_workers, queue.m_workers + 16, workers[i]) - queue.m_workers);
                owner[slot].store(0);
                workers[i]->Post(kRenderJobNone, nullptr);
                workers[i]->Wait();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 1; id <= 4; ++id)
        threads.emplace_back(claimant, id);
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(queue.CollectFinished(15, nullptr, true), 15);
}

} // namespace
