// The player's message queue: order across real posting threads, the time
// budget, players that went away, and the ways a delivery can stop.

#include "core/NetworkMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

CorePlayer* const kPlayer = reinterpret_cast<CorePlayer*>(0x1000);
CorePlayer* const kGonePlayer = reinterpret_cast<CorePlayer*>(0x2000);

struct Log {
    std::vector<int> delivered;
    int released = 0;
};

class TestMessage : public NetworkASyncMessageImpl {
public:
    TestMessage(Log& log, int value, CorePlayer* player = kPlayer) : m_log(log), m_value(value)
    {
        m_player = player;
    }
    void Deliver(CorePlayer*) override
    {
        m_log.delivered.push_back(m_value);
        if (m_onDeliver)
            m_onDeliver();
    }
    void Release() override
    {
        ++m_log.released;
        delete this;
    }

    Log& m_log;
    int m_value;
    std::function<void()> m_onDeliver;
};

// A clock that the test moves, and a record of service requests.
class TestHost : public MessageQueueHost {
public:
    DeliveryOutcome DeliverMessage(NetworkASyncMessageImpl* message) override
    {
        if (message->m_player == kGonePlayer)
            return kPlayerGone;
        if (m_stopAt == m_deliveries++)
            return kStopped;
        message->Deliver(message->m_player);
        m_now += m_tickPerDelivery;
        return kDelivered;
    }
    void RequestService(CorePlayer* player) override
    {
        if (player != kGonePlayer)
            ++m_serviceRequests;
    }
    int TickCount() override { return m_now; }

    int m_now = 1000;
    int m_tickPerDelivery = 0;
    int m_deliveries = 0;
    int m_stopAt = -1;
    std::atomic<int> m_serviceRequests{0};
};

struct MessageQueueTest : ::testing::Test {
    Log log;
    TestHost host;
    MessageQueue queue;
};

TEST_F(MessageQueueTest, PostsFromWorkerThreadsArriveInOrder)
{
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i)
                queue.Post(new TestMessage(log, t * kEach + i), host);
        });
    }
    for (auto& w : workers)
        w.join();
    queue.Process(kPlayer, 1000, host);
    ASSERT_EQ(log.delivered.size(), size_t(kThreads * kEach));
    std::vector<int> last(kThreads, -1);
    for (int v : log.delivered) {
        EXPECT_GT(v % kEach, last[v / kEach]);
        last[v / kEach] = v % kEach;
    }
    EXPECT_EQ(log.released, kThreads * kEach);
    EXPECT_EQ(host.m_serviceRequests, 1); // only the first post found it empty
}

TEST_F(MessageQueueTest, BudgetLeavesTheRestForAnotherServiceCall)
{
    for (int i = 0; i < 3; ++i)
        queue.Append(new TestMessage(log, i));
    host.m_tickPerDelivery = 1;
    queue.Process(kPlayer, 0, host);
    EXPECT_EQ(log.delivered, std::vector<int>({0}));
    EXPECT_EQ(host.m_serviceRequests, 1);
    EXPECT_FALSE(queue.m_processingQueue);
    host.m_tickPerDelivery = 0;
    queue.Process(kPlayer, 0, host);
    EXPECT_EQ(log.delivered, std::vector<int>({0, 1, 2}));
}

TEST_F(MessageQueueTest, MessagesOfGonePlayersAreReleasedUndelivered)
{
    queue.Append(new TestMessage(log, 1, kGonePlayer));
    queue.Append(new TestMessage(log, 2));
    queue.Process(kPlayer, 100, host);
    EXPECT_EQ(log.delivered, std::vector<int>({2}));
    EXPECT_EQ(log.released, 2);
}

TEST_F(MessageQueueTest, StoppedDeliveryDoesNotBlockLaterOnes)
{
    for (int i = 0; i < 3; ++i)
        queue.Append(new TestMessage(log, i));
    host.m_stopAt = 0; // the player terminates, entry is blocked or an abort hits
    queue.Process(kPlayer, 100, host);
    EXPECT_TRUE(log.delivered.empty());
    EXPECT_EQ(log.released, 1); // the taken message is not lost unreleased
    EXPECT_FALSE(queue.m_processingQueue);
    queue.Process(kPlayer, 100, host);
    EXPECT_EQ(log.delivered, std::vector<int>({1, 2}));
}

TEST_F(MessageQueueTest, NestedCallDeliversNothingAndLatePostsGoInTheSameCall)
{
    auto* first = new TestMessage(log, 1);
    first->m_onDeliver = [this] {
        queue.Append(new TestMessage(log, 3));
        queue.Process(kPlayer, 100, host); // pumping events inside a delivery
    };
    queue.Append(first);
    queue.Append(new TestMessage(log, 2));
    queue.Process(kPlayer, 100, host);
    EXPECT_EQ(log.delivered, std::vector<int>({1, 2, 3}));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(MessageQueueTest, DropAndLockedStack)
{
    queue.Append(new TestMessage(log, 1));
    queue.Append(new TestMessage(log, 2));
    queue.Append(new TestMessage(log, 3));
    queue.Drop([](NetworkASyncMessageImpl* m, void*) { return static_cast<TestMessage*>(m)->m_value != 2; },
               nullptr);
    EXPECT_EQ(log.released, 2);
    queue.Append(new TestMessage(log, 4)); // the tail was kept right
    queue.Process(kPlayer, 100, host);
    EXPECT_EQ(log.delivered, std::vector<int>({2, 4}));

    struct Node {
        Node* m_next = nullptr;
    } a, b;
    PlatformCriticalSection lock;
    Node* head = nullptr;
    LockedPush(lock, head, &a);
    LockedPush(lock, head, &b);
    EXPECT_EQ(LockedPop(lock, head), &b);
    EXPECT_EQ(LockedPop(lock, head), &a);
    EXPECT_EQ(LockedPop(lock, head), nullptr);
}

} // namespace
