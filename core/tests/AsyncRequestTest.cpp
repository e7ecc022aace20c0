// The asynchronous request list: ids, lookups, servicing, releasing a player
// whose requests still run on real threads, cancelling by owner, and
// messages posted by requests.

#include "core/AsyncRequest.h"
#include "core/NetworkMessageQueue.h"
#include "core/SocketRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

CorePlayer* const kPlayerA = reinterpret_cast<CorePlayer*>(0x1000);
CorePlayer* const kPlayerB = reinterpret_cast<CorePlayer*>(0x2000);

class TestHooks : public AsyncRequestPlayerHooks {
public:
    bool IsClosingOrAborted(CorePlayer* player) override { return player == m_closing; }
    MessageQueue* QueueOf(CorePlayer*) override { return &m_queue; }
    void WakeMainThread(CorePlayer*) override { ++m_wakes; }
    void Sleep(int ms) override
    {
        ++m_sleeps;
        AsyncRequestPlayerHooks::Sleep(ms);
    }

    CorePlayer* m_closing = nullptr;
    MessageQueue m_queue;
    std::atomic<int> m_wakes{0};
    int m_sleeps = 0;
};

struct Stream : AsyncStreamObject, CoreStream {
    explicit Stream(int32_t key) : m_key(key) {}
    void Stop(int) override { ++m_stops; }
    CoreStream* GetCoreStream() override { return this; }
    int32_t OwnerKey() override { return m_key; }
    void Cancel() override { ++m_cancels; }
    int32_t m_key;
    int m_stops = 0, m_cancels = 0;
};

// A request whose worker thread runs until it is aborted.
class TestRequest : public AsyncRequest {
public:
    TestRequest(AsyncRequestList& list, CorePlayer* player, std::atomic<int>* deleted = nullptr)
        : AsyncRequest(list, player), m_deleted(deleted)
    {
    }
    ~TestRequest() override
    {
        if (m_worker.joinable())
            m_worker.join();
        if (m_deleted)
            ++*m_deleted;
    }
    void StartWorker()
    {
        SetFinished(false);
        m_worker = std::thread([this] {
            while (!m_abort.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            SetFinished(true);
        });
    }
    void Abort() override { m_abort = true; }
    void WaitForEnd(int ms, int) override
    {
        for (int waited = 0; waited < ms && !IsFinished(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void OnClosed() override { ++m_closedCalls; }
    AsyncStreamObject* GetStreamObject() override { return m_stream; }

    std::atomic<int>* m_deleted;
    std::thread m_worker;
    std::atomic<bool> m_abort{false};
    int m_closedCalls = 0;
    Stream* m_stream = nullptr;
};

struct Message : NetworkASyncMessageImpl {
    explicit Message(int* released) : m_released(released) {}
    void Deliver(CorePlayer*) override {}
    void Release() override
    {
        ++*m_released;
        delete this;
    }
    int* m_released;
};

struct AsyncRequestTest : ::testing::Test {
    TestHooks hooks;
    AsyncRequestList list{hooks};
    std::atomic<int> deleted{0};

    ~AsyncRequestTest() override
    {
        list.CloseAll();
        for (AsyncRequest* r = list.m_head; r; r = r->m_next)
            r->Abort();
        list.Service(nullptr);
    }
};

TEST_F(AsyncRequestTest, IdsAndLookups)
{
    auto* first = new TestRequest(list, kPlayerA);
    auto* second = new TestRequest(list, kPlayerA);
    EXPECT_EQ(first->m_id, 1);
    EXPECT_EQ(second->m_id, 2);
    EXPECT_EQ(list.FindActive(1), first);
    second->Close();
    EXPECT_EQ(second->m_closedCalls, 1);
    EXPECT_EQ(list.FindActive(2), nullptr);
    EXPECT_EQ(list.FindClosed(2), second);
    EXPECT_EQ(list.FindClosed(1), nullptr);
    EXPECT_EQ(list.FindActive(99), nullptr);
    // Ids do not wrap into the range of live older requests.
    list.m_lastId = INT32_MAX;
    auto* late = new TestRequest(list, kPlayerB);
    EXPECT_EQ(late->m_id, int64_t(INT32_MAX) + 1);
    EXPECT_EQ(list.FindActive(late->m_id), late);
}

TEST_F(AsyncRequestTest, ServiceDeletesOnlyDisposableRequestsOfThePlayer)
{
    auto* mine = new TestRequest(list, kPlayerA, &deleted);
    auto* theirs = new TestRequest(list, kPlayerB, &deleted);
    auto* open = new TestRequest(list, kPlayerA, &deleted);
    mine->Close();
    theirs->Close();
    Stream stream(5);
    open->m_stream = &stream;
    hooks.m_closing = kPlayerA;
    list.Service(kPlayerA);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(list.FindClosed(theirs->m_id), theirs);
    EXPECT_EQ(stream.m_stops, 1); // its player is closing
    AsyncRequestIterator it(list, kPlayerA);
    EXPECT_EQ(it.Next(), open);
    EXPECT_EQ(it.Next(), nullptr);
}

TEST_F(AsyncRequestTest, ReleaseWithoutRunningRequestsClosesAtOnce)
{
    auto* a = new TestRequest(list, kPlayerA, &deleted);
    Stream stream(1);
    a->m_stream = &stream;
    new TestRequest(list, kPlayerB, &deleted);
    list.ReleasePlayer(kPlayerA);
    EXPECT_EQ(hooks.m_sleeps, 0);
    EXPECT_EQ(stream.m_cancels, 1);
    EXPECT_EQ(deleted, 1); // closed and finished: deleted by the closing service
    EXPECT_EQ(list.FindActive(2)->m_player, kPlayerB);
}

TEST_F(AsyncRequestTest, ReleaseWaitsForRunningRequestsWhileOthersAreAdded)
{
    std::vector<TestRequest*> running;
    for (int i = 0; i < 3; ++i) {
        running.push_back(new TestRequest(list, kPlayerA, &deleted));
        running.back()->StartWorker();
    }
    // Another thread keeps entering requests while the chain is walked.
    std::atomic<bool> stop{false};
    std::thread adder([&] {
        while (!stop.load())
            new TestRequest(list, kPlayerB, &deleted);
    });
    list.ReleasePlayer(kPlayerA);
    stop = true;
    adder.join();
    EXPECT_EQ(deleted, 3); // every worker ended within the release
    for (AsyncRequestIterator it(list, kPlayerA); it.Next();)
        ADD_FAILURE() << "a request of the released player is left";
}

TEST_F(AsyncRequestTest, CancelForOwnerKeys)
{
    struct TestSocket : SocketRequest {
        using SocketRequest::SocketRequest;
        void OnConnectResult(bool failed) override { m_failed = failed; }
        void OnPeerClosed() override {}
        int RawSend(const uint8_t*, uint32_t) override { return 0; }
        void CloseSocket() override {}
        bool m_failed = false;
    };
    auto* a = new TestRequest(list, kPlayerA);
    auto* b = new TestRequest(list, kPlayerA);
    Stream s7(7), s8(8);
    a->m_stream = &s7;
    b->m_stream = &s8;
    auto* socket = new TestSocket(list, kPlayerA);
    socket->SetOwnerKey(7);
    socket->SetState(SocketRequest::kConnecting, false);
    auto* keyless = new TestSocket(list, kPlayerA);
    keyless->SetState(SocketRequest::kConnecting, false);

    list.CancelFor(7, false);
    EXPECT_EQ(s7.m_cancels, 1);
    EXPECT_EQ(s8.m_cancels, 0);
    EXPECT_EQ(socket->m_state, SocketRequest::kConnecting);
    list.CancelFor(7, true);
    EXPECT_EQ(socket->m_state, SocketRequest::kClosed);
    EXPECT_TRUE(socket->m_failed);
    EXPECT_TRUE(socket->m_closed);
    list.CancelFor(0, true); // no owner key is not key 0
    EXPECT_EQ(keyless->m_state, SocketRequest::kConnecting);
    keyless->SetState(SocketRequest::kClosed, false);
}

TEST_F(AsyncRequestTest, PostedMessages)
{
    int released = 0;
    auto* r = new TestRequest(list, kPlayerA);
    r->PostMessage(new Message(&released));
    r->PostMessage(new Message(&released));
    EXPECT_EQ(hooks.m_wakes, 1); // only the first found the queue empty
    EXPECT_EQ(hooks.m_queue.m_first->m_requestId, r->m_id);
    r->Close();
    r->PostMessage(new Message(&released));
    EXPECT_EQ(released, 1); // destroyed at once, never queued
    list.Service(kPlayerA);       // closed and finished: deleted
    list.ReleasePlayer(kPlayerA); // its queued messages go with it
    EXPECT_TRUE(hooks.m_queue.IsEmpty());
    EXPECT_EQ(released, 3);
}

} // namespace
