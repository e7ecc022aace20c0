#include "platform/AlsaCapture.h"

#include "platform/PlatformGlobals.h"
#include "vxgc/VXAlloc.h"

#include "AlsaStandin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

StandinAlsaStats* Stats()
{
    static StandinAlsaStats* stats = [] {
        void* handle = dlopen(VIREO_ALSA_STANDIN_PATH, RTLD_NOW);
        auto get = handle ? reinterpret_cast<StandinAlsaStats* (*)()>(dlsym(handle, "standin_alsa_stats")) : nullptr;
        return get ? get() : nullptr;
    }();
    return stats;
}

class AlsaCaptureTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetAlsaLibraryForTesting();
        ASSERT_TRUE(LoadAlsaLibrary(VIREO_ALSA_STANDIN_PATH));
        ASSERT_NE(Stats(), nullptr);
        *Stats() = StandinAlsaStats();
    }
    void TearDown() override { ResetAlsaLibraryForTesting(); }
};

AlsaCtl* AsCtl(StandinCard* card)
{
    return reinterpret_cast<AlsaCtl*>(card);
}

TEST_F(AlsaCaptureTest, CardHasCaptureDevice)
{
    struct Case {
        const char* what;
        StandinCard card;
        bool expected;
    };
    const Case cases[] = {
        {"no devices", {0, {}, false}, false},
        {"playback only", {3, {false, false, false}, false}, false},
        {"capture on the last device", {3, {false, false, true}, false}, true},
        {"capture on the first device", {2, {true, false}, false}, true},
        {"a card that repeats its first device", {1, {false}, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *Stats() = StandinAlsaStats();
        StandinCard card = c.card;
        EXPECT_EQ(HasCaptureDevice(AsCtl(&card)), c.expected);
        EXPECT_EQ(Stats()->infoAllocs, 1);
        EXPECT_EQ(Stats()->infoFrees, 1);
        if (!card.stuck) {
            EXPECT_EQ(Stats()->infoQueries, card.deviceCount); // every device asked
        }
    }

    Stats()->failInfoAlloc = true;
    StandinCard card = {1, {true}, false};
    EXPECT_FALSE(HasCaptureDevice(AsCtl(&card)));

    ResetAlsaLibraryForTesting();
    EXPECT_FALSE(HasCaptureDevice(AsCtl(&card))); // ALSA not loaded
    EXPECT_FALSE(LoadAlsaLibrary("/nonexistent/libasound.so.2"));
    EXPECT_EQ(AlsaLibrary(), nullptr);
}

class CountingDevice : public AlsaCaptureDevice {
public:
    using AlsaCaptureDevice::AlsaCaptureDevice;
    void Stop() override { m_stops++; }
    int m_stops = 0;
};

TEST_F(AlsaCaptureTest, CloseStopsAndReleasesEverything)
{
    StandinPcm pcm = {};
    int params = 0;
    CountingDevice device(AlsaLibrary());
    device.m_pcm = reinterpret_cast<AlsaPcm*>(&pcm);
    device.m_hwParams = reinterpret_cast<AlsaHwParams*>(&params);
    device.m_sampleBuffer = static_cast<uint8_t*>(vxAlloc(64));

    device.Close();
    EXPECT_EQ(device.m_stops, 1);
    EXPECT_EQ(pcm.droppedBeforeClose, 1);
    EXPECT_EQ(pcm.closed, 1);
    EXPECT_EQ(Stats()->hwParamsFrees, 1);
    EXPECT_EQ(device.m_pcm, nullptr);
    EXPECT_EQ(device.m_hwParams, nullptr);
    EXPECT_EQ(device.m_sampleBuffer, nullptr);

    device.Close(); // nothing left to release
    EXPECT_EQ(device.m_stops, 2);
    EXPECT_EQ(pcm.closed, 1);
    EXPECT_EQ(Stats()->hwParamsFrees, 1);

    EXPECT_FALSE(device.IsInUse());
    device.SetInUse();
    EXPECT_TRUE(device.IsInUse());
    EXPECT_EQ(device.m_inUse, 1);
    device.ClearInUse();
    EXPECT_FALSE(device.IsInUse());
}

TEST(MicrophoneList, StartsEmptyWithARecursiveLock)
{
    MicrophoneList list(PlatformGlobals::Get());
    EXPECT_EQ(list.m_owner, PlatformGlobals::Get());
    EXPECT_EQ(list.m_count, 0);
    EXPECT_EQ(list.m_head, nullptr);
    ASSERT_TRUE(list.m_lock.fMutexValid);
    list.m_lock.Lock();
    EXPECT_EQ(pthread_mutex_trylock(&list.m_lock.fMutex), 0); // recursive
    pthread_mutex_unlock(&list.m_lock.fMutex);
    list.m_lock.Unlock();
}

std::vector<uint8_t> Filled(size_t size, uint8_t value)
{
    return std::vector<uint8_t>(size, value);
}

TEST(AlsaCaptureSource, HandsOutBuffersInOrder)
{
    constexpr size_t kSize = 32;
    AlsaCaptureSource source(kSize);
    std::vector<uint8_t> dst(kSize, 0);
    bool got = true;
    bool reserved = true;

    // Not capturing: nothing, even with a filled buffer.
    ASSERT_TRUE(source.WriteCapturedBuffer(Filled(kSize, 9).data(), kSize));
    EXPECT_TRUE(source.ReadCapturedBuffer(dst.data(), dst.size(), &got, &reserved));
    EXPECT_FALSE(got);
    EXPECT_FALSE(reserved);

    source.SetCapturing(true);
    ASSERT_TRUE(source.WriteCapturedBuffer(Filled(kSize, 10).data(), kSize));
    ASSERT_TRUE(source.WriteCapturedBuffer(Filled(kSize, 11).data(), kSize));
    ASSERT_TRUE(source.WriteCapturedBuffer(Filled(kSize, 12).data(), kSize));
    EXPECT_FALSE(source.WriteCapturedBuffer(Filled(kSize, 13).data(), kSize)); // ring full

    // A destination without room for a whole buffer gets nothing.
    EXPECT_TRUE(source.ReadCapturedBuffer(dst.data(), kSize - 1, &got, &reserved));
    EXPECT_FALSE(got);

    for (uint8_t expected : {9, 10, 11, 12}) {
        EXPECT_TRUE(source.ReadCapturedBuffer(dst.data(), dst.size(), &got, &reserved));
        EXPECT_TRUE(got);
        EXPECT_EQ(dst, Filled(kSize, expected));
    }
    EXPECT_TRUE(source.ReadCapturedBuffer(dst.data(), dst.size(), &got, &reserved));
    EXPECT_FALSE(got); // empty: slept and reported nothing

    // The ring wraps: a short write is padded with silence.
    ASSERT_TRUE(source.WriteCapturedBuffer(Filled(4, 14).data(), 4));
    EXPECT_TRUE(source.ReadCapturedBuffer(dst.data(), dst.size(), &got, &reserved));
    ASSERT_TRUE(got);
    std::vector<uint8_t> expected = Filled(kSize, 0);
    memset(expected.data(), 14, 4);
    EXPECT_EQ(dst, expected);
    EXPECT_FALSE(source.WriteCapturedBuffer(dst.data(), kSize + 1));
}

TEST(AlsaCaptureSource, AfterAStopRequestStillHandsOutFilledBuffers)
{
    AlsaCaptureSource source(8);
    source.SetCapturing(true);
    ASSERT_TRUE(source.WriteCapturedBuffer(Filled(8, 5).data(), 8));
    source.CaptureThread().Stop(0);

    std::vector<uint8_t> dst(8, 0);
    bool got = false;
    bool reserved = true;
    EXPECT_FALSE(source.ReadCapturedBuffer(dst.data(), dst.size(), &got, &reserved));
    EXPECT_TRUE(got);
    EXPECT_EQ(dst, Filled(8, 5));
    EXPECT_FALSE(source.ReadCapturedBuffer(dst.data(), dst.size(), &got, &reserved));
    EXPECT_FALSE(got);
}

TEST(AlsaCaptureSource, ACaptureThreadAndAReaderPassEveryBufferOnce)
{
    // The capture thread writes 200 numbered buffers as fast as the ring
    // allows; the reader must see each exactly once, in order.
    constexpr int kBuffers = 200;
    AlsaCaptureSource source(sizeof(int));
    source.SetCapturing(true);
    struct Work {
        AlsaCaptureSource* source;
        int written;
    } work = {&source, 0};
    source.CaptureThread().Start(
        [](void* p) {
            Work* w = static_cast<Work*>(p);
            while (w->written < kBuffers && !w->source->CaptureThread().StopRequested()) {
                if (w->source->WriteCapturedBuffer(&w->written, sizeof(int)))
                    w->written++;
                else
                    PlatformYield();
            }
        },
        &work);
    int next = 0;
    int value = -1;
    bool got = false;
    bool reserved = false;
    while (next < kBuffers) {
        ASSERT_TRUE(source.ReadCapturedBuffer(&value, sizeof value, &got, &reserved));
        if (got) {
            ASSERT_EQ(value, next);
            next++;
        }
    }
    EXPECT_TRUE(source.CaptureThread().Stop(-1));
}

} // namespace
