// Local file requests read in chunks through the owner's event drains, the
// refusals of what is not a regular file, the size limit, and the load error
// of schemes this build cannot fetch.

#include "platform/NetworkEventQueue.h"
#include "platform/PlatformUrlStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Collector : UrlStreamSink {
    void OnStreamData(const uint8_t* bytes, size_t length) override { data.append(reinterpret_cast<const char*>(bytes), length); chunks++; }
    void OnStreamComplete(int s) override { status = s; completions++; }
    std::string data;
    int chunks = 0;
    int status = -1;
    int completions = 0;
};

std::string TempPath(const char* name) { return "/tmp/vireo-filereq-" + std::to_string(getpid()) + "-" + name; }

// Drains until the sink completes; answers the number of drains.
int DrainUntilDone(void* owner, Collector& sink)
{
    int drains = 0;
    while (sink.completions == 0 && drains < 1000) {
        DrainNetworkEventQueue(owner);
        drains++;
    }
    return drains;
}

TEST(FileRequest, ReadsInChunksOnePerDrain)
{
    const std::string path = TempPath("big");
    std::string content(PlatformFileRequest::kChunkSize * 2 + 10, 'x');
    content[PlatformFileRequest::kChunkSize] = 'y';
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    int owner = 0;
    Collector sink;
    ASSERT_NE(OpenUrlStream(&owner, ("file://" + path).c_str(), &sink), nullptr);
    EXPECT_EQ(sink.chunks, 0); // nothing before the first drain
    EXPECT_EQ(DrainUntilDone(&owner, sink), 4); // three chunks and the end
    EXPECT_EQ(sink.status, kStreamOk);
    EXPECT_EQ(sink.data, content);
    unlink(path.c_str());
}

TEST(FileRequest, RefusalsReportTheLoadError)
{
    const std::string fifo = TempPath("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = TempPath("limit");
    FILE* f = fopen(big.c_str(), "wb");
    fputs("0123456789", f);
    fclose(f);
    struct Case {
        std::string url;
        int status;
    } cases[] = {
        {"file://" + fifo, kStreamLoadError}, // would block an ordinary open
        {"file:///dev/zero", kStreamLoadError}, // never ends
        {"file:///", kStreamLoadError},
        {"file://" + TempPath("missing"), kStreamLoadError},
        {"http://example.invalid/movie.swf", kStreamLoadError},
        {"nonsense", kStreamLoadError},
    };
    for (const Case& c : cases) {
        int owner = 0;
        Collector sink;
        OpenUrlStream(&owner, c.url.c_str(), &sink);
        DrainUntilDone(&owner, sink);
        EXPECT_EQ(sink.status, c.status) << c.url;
        EXPECT_EQ(sink.completions, 1) << c.url;
        EXPECT_TRUE(sink.data.empty()) << c.url;
    }
    int owner = 0;
    Collector sink;
    PlatformFileRequest::Start(&owner, big.c_str(), &sink, 9);
    DrainUntilDone(&owner, sink);
    EXPECT_EQ(sink.status, kStreamTooLarge);
    unlink(fifo.c_str());
    unlink(big.c_str());
}

TEST(FileRequest, FileUrlsDecodeEscapes)
{
    char path[64];
    ASSERT_TRUE(FileUrlToPath("FILE:///tmp/a%20b.swf", path, sizeof path));
    EXPECT_STREQ(path, "/tmp/a b.swf");
    EXPECT_FALSE(FileUrlToPath("http://x/a.swf", path, sizeof path));
    EXPECT_FALSE(FileUrlToPath("file:///tmp/a.swf", path, 4));
}

TEST(NetworkEvents, OwnersAreSeparateAndDiscardFrees)
{
    NetworkEventQueue& queue = NetworkEventQueue::Get();
    int a = 0, b = 0;
    static std::vector<int> ran;
    static int discarded;
    ran.clear();
    discarded = 0;
    auto run = [](void* d) { ran.push_back(*static_cast<int*>(d)); };
    auto drop = [](void*) { discarded++; };
    int one = 1, two = 2, three = 3;
    queue.Post(&a, run, drop, &one);
    queue.Post(&b, run, drop, &two);
    queue.Post(&a, run, drop, &three);
    EXPECT_EQ(queue.Drain(&a), 2);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    // The tail stays right after events behind it were taken.
    queue.Post(&a, run, drop, &one);
    EXPECT_EQ(queue.PendingCount(&a), 1);
    EXPECT_EQ(queue.PendingCount(&b), 1);
    queue.Discard(&b);
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(queue.Drain(&a), 1);
    EXPECT_EQ(queue.PendingCount(&a), 0);
}

} // namespace
