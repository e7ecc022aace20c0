// The background work manager on a real worker thread, its completions
// delivered through the player's message queue on the test's thread.

#include "core/BackgroundWorkManager.h"
#include "core/NetworkMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

CorePlayer* const kPlayer = reinterpret_cast<CorePlayer*>(0x1000);

struct Record {
    std::vector<std::string> events; // main thread only
    std::atomic<int> runs{0};
    std::atomic<int> destroyed{0};
};

class TestJob : public BackgroundJob {
public:
    TestJob(Record& record, std::string name, std::atomic<bool>* gate = nullptr)
        : m_record(record), m_name(std::move(name)), m_gate(gate)
    {
    }
    ~TestJob() override { ++m_record.destroyed; }
    void Run(BackgroundJobContext& context) override
    {
        EXPECT_NE(context.GetFileManager(), nullptr);
        while (m_gate && !m_gate->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++m_record.runs;
    }
    void Complete(CorePlayer* player) override
    {
        EXPECT_EQ(player, kPlayer);
        m_record.events.push_back("complete " + m_name);
    }
    void Cancel() override { m_cancelled = true; }

    Record& m_record;
    std::string m_name;
    std::atomic<bool>* m_gate;
    std::atomic<bool> m_cancelled{false};
};

class Hooks : public AsyncRequestPlayerHooks, public MessageQueueHost {
public:
    bool IsClosingOrAborted(CorePlayer*) override { return false; }
    MessageQueue* QueueOf(CorePlayer*) override { return &m_queue; }
    void WakeMainThread(CorePlayer*) override {}
    DeliveryOutcome DeliverMessage(NetworkASyncMessageImpl* message) override
    {
        message->Deliver(kPlayer);
        return kDelivered;
    }
    void RequestService(CorePlayer*) override {}

    MessageQueue m_queue;
};

struct BackgroundWorkTest : ::testing::Test {
    Hooks hooks;
    AsyncRequestList list{hooks};
    Record record;
    BackgroundWorkManager* slot = nullptr;

    BackgroundWorkManager* Make(uint32_t waitMs = BackgroundWorkManager::kDefaultWaitMs)
    {
        slot = new BackgroundWorkManager(list, kPlayer, &slot);
        slot->m_waitTimeout = waitMs;
        slot->Start();
        return slot;
    }
    // The heartbeat: delivers the queue until pred holds (or 5 s pass).
    template <class Pred>
    void PumpUntil(Pred pred)
    {
        for (int i = 0; i < 5000 && !pred(); ++i) {
            hooks.m_queue.Process(kPlayer, 100, hooks);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(pred());
    }
    ~BackgroundWorkTest() override
    {
        for (AsyncRequest* r = list.m_head; r; r = r->m_next)
            static_cast<BackgroundWorkManager*>(r)->Close();
        list.CloseAll();
        for (int i = 0; i < 5000; ++i) {
            list.Service(nullptr);
            if (list.m_head == nullptr)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(list.m_head, nullptr);
    }
};

TEST_F(BackgroundWorkTest, JobsRunAndCompleteInOrder)
{
    BackgroundWorkManager* manager = Make();
    manager->Enqueue(new TestJob(record, "one"));
    manager->Enqueue(new TestJob(record, "two"));
    PumpUntil([&] { return record.events.size() == 2; });
    EXPECT_EQ(record.events, std::vector<std::string>({"complete one", "complete two"}));
    EXPECT_EQ(record.destroyed, 2);
    EXPECT_EQ(manager->m_outstanding, 0);
}

TEST_F(BackgroundWorkTest, IdleManagerClosesItself)
{
    BackgroundWorkManager* manager = Make(30);
    PumpUntil([&] { return slot == nullptr; }); // the idle message closed it
    EXPECT_TRUE(manager->m_closed);
    EXPECT_TRUE(manager->WaitForThreadEnd(5000));
    PumpUntil([&] {
        list.Service(kPlayer);
        return list.m_head == nullptr;
    });
}

TEST_F(BackgroundWorkTest, WorkQueuedBeforeTheIdleMessageKeepsItOpen)
{
    BackgroundWorkManager* manager = Make(30);
    PumpUntil([&] { return !hooks.m_queue.IsEmpty(); }); // an idle message waits
    manager->Enqueue(new TestJob(record, "late"));
    PumpUntil([&] { return record.events.size() == 1; });
    EXPECT_EQ(slot, manager);
    EXPECT_FALSE(manager->m_closed);
}

TEST_F(BackgroundWorkTest, StopCancelsQueuedJobsAndDeliversTheRunningOne)
{
    BackgroundWorkManager* manager = Make();
    std::atomic<bool> gate{false};
    auto* running = new TestJob(record, "running", &gate);
    auto* queued = new TestJob(record, "queued");
    manager->Enqueue(running);
    manager->Enqueue(queued);
    for (int i = 0; i < 5000 && [&] {
             CriticalSectionLock hold(manager->m_queueLock);
             return manager->m_currentJob != running;
         }();
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    manager->Stop(); // a stop, not a close: the running job's completion still arrives
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(running->m_cancelled);
    EXPECT_EQ(record.destroyed, 1); // the queued job, cancelled and destroyed
    gate = true;
    EXPECT_TRUE(manager->WaitForThreadEnd(5000));
    PumpUntil([&] { return record.events.size() == 1; });
    EXPECT_EQ(record.events[0], "complete running");
    EXPECT_EQ(record.runs, 1);
}

} // namespace
