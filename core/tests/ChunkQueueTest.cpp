// The chunked byte queue, and the socket send path over a real socketpair.

#include "core/ChunkQueue.h"
#include "core/SocketRequest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kFirstChunkData = ChunkQueue::kChunkStep - sizeof(ChunkQueue::Chunk);

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

TEST(ChunkQueue, GrowsInChunksAndKeepsTheLimit)
{
    ChunkQueue q;
    ASSERT_TRUE(q.Write("x", 1));
    EXPECT_EQ(q.m_capacity, kFirstChunkData);
    EXPECT_EQ(q.m_head, q.m_tail);

    ChunkQueue limited;
    limited.SetLimit(100000);
    ASSERT_TRUE(limited.Grow(1));
    ASSERT_TRUE(limited.Grow(10)); // min(twice the capacity, the limit) is the target
    EXPECT_EQ(limited.m_capacity, 2 * kFirstChunkData);
    // Writes past the limit are refused, not taken.
    const auto big = Pattern(90000, 1);
    EXPECT_TRUE(limited.Write(big.data(), uint32_t(big.size())));
    EXPECT_FALSE(limited.Write(big.data(), uint32_t(big.size())));
    EXPECT_EQ(limited.Available(), 90000u);
    // Positions never pass 32 bits, even without a limit.
    ChunkQueue unlimited;
    EXPECT_FALSE(unlimited.Grow(0xFFFFFF00u));
    EXPECT_EQ(unlimited.m_capacity, 0u);
}

TEST(ChunkQueue, ReadsAcrossChunksAndRecycles)
{
    ChunkQueue q;
    // Two chunks: the second write grows the queue by one more.
    const auto data = Pattern(3 * kFirstChunkData / 2, 3);
    ASSERT_TRUE(q.Write(data.data(), kFirstChunkData / 2));
    ASSERT_TRUE(q.Write(data.data() + kFirstChunkData / 2, uint32_t(data.size()) - kFirstChunkData / 2));
    ASSERT_NE(q.m_head, q.m_tail);
    std::vector<uint8_t> out(data.size() + 10);
    EXPECT_EQ(q.Read(out.data(), 5, true), 5u); // peek
    EXPECT_EQ(q.Available(), data.size());
    ChunkQueue::Chunk* first = q.m_head;
    // Exactly to the end of the first chunk: not recycled yet.
    EXPECT_EQ(q.Read(out.data(), kFirstChunkData, false), kFirstChunkData);
    EXPECT_EQ(q.m_head, first);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + kFirstChunkData),
              std::vector<uint8_t>(data.begin(), data.begin() + kFirstChunkData));
    // The next read recycles it to the tail; asking for more than is there
    // gives what is there.
    EXPECT_EQ(q.Read(out.data(), uint32_t(out.size()), false), data.size() - kFirstChunkData);
    EXPECT_EQ(q.m_tail, first);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + (data.size() - kFirstChunkData)),
              std::vector<uint8_t>(data.begin() + kFirstChunkData, data.end()));
    // The recycled chunk takes new writes: no growth.
    const uint32_t capacity = q.m_capacity;
    const auto more = Pattern(kFirstChunkData, 9);
    ASSERT_TRUE(q.Write(more.data(), uint32_t(more.size())));
    EXPECT_EQ(q.m_capacity, capacity);
    EXPECT_EQ(q.Read(out.data(), uint32_t(more.size()), false), more.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + more.size()), more);

    EXPECT_FALSE(q.Skip(1));
    EXPECT_EQ(q.Read(nullptr, 4, false), 0u);
    ASSERT_TRUE(q.Write("abcdef", 6));
    EXPECT_TRUE(q.Skip(2));
    EXPECT_EQ(q.Read(out.data(), 10, false), 4u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "cdef");
    q.Clear();
    EXPECT_EQ(q.m_head, nullptr); // above 8192 bytes the chunks are freed
    EXPECT_EQ(q.m_limit, ChunkQueue::kUnlimited);
}

// A socket whose raw send writes to one end of a non-blocking socketpair.
class PairSocket : public SocketRequest {
public:
    PairSocket(AsyncRequestList& list, int fd) : SocketRequest(list, nullptr), m_fd(fd) {}
    void OnConnectResult(bool failed) override { m_events.push_back(failed ? "connect failed" : "connected"); }
    void OnPeerClosed() override { m_events.push_back("peer closed"); }
    void OnDataSent(uint32_t queued, uint32_t total) override
    {
        m_events.push_back("sent " + std::to_string(queued) + "/" + std::to_string(total));
    }
    int RawSend(const uint8_t* data, uint32_t length) override
    {
        const ssize_t n = ::send(m_fd, data, length, MSG_DONTWAIT);
        return n < 0 ? 0 : int(n);
    }
    void CloseSocket() override { m_events.push_back("close"); }

    int m_fd;
    std::vector<std::string> m_events;
};

class NoHooks : public AsyncRequestPlayerHooks {
    bool IsClosingOrAborted(CorePlayer*) override { return false; }
    MessageQueue* QueueOf(CorePlayer*) override { return nullptr; }
    void WakeMainThread(CorePlayer*) override {}
};

struct SocketSendTest : ::testing::Test {
    NoHooks hooks;
    AsyncRequestList list{hooks};
    int fds[2];
    SocketSendTest() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    ~SocketSendTest() override
    {
        close(fds[0]);
        close(fds[1]);
        list.Service(nullptr);
    }
    std::string Drain()
    {
        std::string got;
        char buffer[65536];
        ssize_t n;
        while ((n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            got.append(buffer, size_t(n));
        return got;
    }
};

TEST_F(SocketSendTest, PartialSendsContinueAtTheNextFlush)
{
    auto* s = new PairSocket(list, fds[0]);
    int size = 4096;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    EXPECT_FALSE(s->WriteString("dropped while closed"));
    s->SetState(SocketRequest::kConnecting, false);
    s->SetState(SocketRequest::kConnected, false);
    const auto data = Pattern(300000, 5);
    ASSERT_TRUE(s->WriteBytes(data.data(), uint32_t(data.size())));
    std::string received;
    for (int round = 0; round < 10000 && received.size() < data.size(); ++round) {
        s->Flush();
        received += Drain();
    }
    ASSERT_EQ(received.size(), data.size());
    EXPECT_EQ(std::vector<uint8_t>(received.begin(), received.end()), data);
    EXPECT_EQ(s->m_bytesSent, data.size());
    EXPECT_EQ(s->m_sendQueue.Available(), 0u);
    EXPECT_EQ(s->m_events.back(), "sent 0/300000");
    s->SetState(SocketRequest::kClosed, true); // suppressed: no peer-closed report
    EXPECT_EQ(s->m_events.back(), "close");
    EXPECT_TRUE(s->m_closed);
}

TEST_F(SocketSendTest, WritersAndStateChanges)
{
    auto* s = new PairSocket(list, fds[0]);
    s->SetState(SocketRequest::kConnected, false);
    s->WriteXmlEscaped("a\"b\xE9<x a='1'>&\n");
    s->WriteDecimal(-42);
    s->WriteByte('!');
    s->Flush();
    EXPECT_EQ(Drain(), "a&#34;b&#233;&#60;x a=&#39;1&#39;&#62;&#38;&#10;-42!");
    s->SetState(SocketRequest::kClosed, false);
    EXPECT_EQ(s->m_events, std::vector<std::string>({"connected", "sent 0/52", "peer closed", "close"}));

    auto* connecting = new PairSocket(list, fds[0]);
    connecting->SetState(SocketRequest::kConnecting, false);
    connecting->SetState(SocketRequest::kClosed, false);
    EXPECT_EQ(connecting->m_events, std::vector<std::string>({"connect failed", "close"}));
}

} // namespace
