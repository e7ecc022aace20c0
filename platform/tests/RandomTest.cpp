#include "platform/PlatformRandom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Fills with `length` bytes and checks that exactly those were written: the
// guard bytes around them keep their pattern.
std::vector<unsigned char> Draw(int length)
{
    std::vector<unsigned char> buffer(static_cast<size_t>(length) + 32, 0xA5);
    EXPECT_TRUE(PlatformGetRandomBytes(buffer.data() + 16, length));
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(buffer[i], 0xA5);
        EXPECT_EQ(buffer[buffer.size() - 1 - i], 0xA5);
    }
    return std::vector<unsigned char>(buffer.begin() + 16, buffer.end() - 16);
}

TEST(RandomBytes, EveryCallGivesFreshBytes)
{
    // Two equal draws of 32 bytes, or an all-zero one, would be a broken
    // source: the chance is 2^-256.
    std::vector<unsigned char> a = Draw(32);
    std::vector<unsigned char> b = Draw(32);
    EXPECT_NE(a, b);
    EXPECT_NE(a, std::vector<unsigned char>(32, 0));
    // A length that is no multiple of four, and a large one (the kernel
    // hands out at most 32 MiB - 1 per call, and less when interrupted).
    std::vector<unsigned char> odd = Draw(9);
    EXPECT_NE(odd, std::vector<unsigned char>(9, 0));
    std::vector<unsigned char> large = Draw(1 << 20);
    size_t zeros = 0;
    for (unsigned char c : large)
        zeros += c == 0;
    EXPECT_LT(zeros, 8192u); // about 4096 expected
}

TEST(RandomBytes, ZeroLengthWritesNothingAndBadArgumentsFail)
{
    unsigned char byte = 0x5A;
    EXPECT_TRUE(PlatformGetRandomBytes(&byte, 0));
    EXPECT_EQ(byte, 0x5A);
    EXPECT_TRUE(PlatformGetRandomBytes(nullptr, 0));
    EXPECT_FALSE(PlatformGetRandomBytes(&byte, -1));
    EXPECT_EQ(byte, 0x5A);
    EXPECT_FALSE(PlatformGetRandomBytes(nullptr, 4));
}

class RandomDeviceFile : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/vireo-random-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "abc", 3), 3);
        close(fd);
        path_ = name;
    }
    void TearDown() override { unlink(path_.c_str()); }

    std::string path_;
};

TEST_F(RandomDeviceFile, TheDeviceReaderFailsRatherThanGiveShortData)
{
    unsigned char buffer[16];
    EXPECT_FALSE(PlatformReadRandomDevice("/nonexistent/random", buffer, sizeof(buffer)));
    // A device that ends early is a failure, never a partly filled success.
    EXPECT_FALSE(PlatformReadRandomDevice(path_.c_str(), buffer, sizeof(buffer)));
    ASSERT_TRUE(PlatformReadRandomDevice(path_.c_str(), buffer, 3));
    EXPECT_EQ(memcmp(buffer, "abc", 3), 0);
    EXPECT_TRUE(PlatformReadRandomDevice("/dev/urandom", buffer, sizeof(buffer)));
}

// The SSL layer's subclass, naming the devices as it does.
class SslRandomSource : public RandomDeviceSource {
public:
    const char* DeviceName() const override { return "/dev/urandom"; }
    const char* FallbackDeviceName() const override { return "/dev/random"; }
};

// A source whose devices are chosen by the test.
class FileRandomSource : public RandomDeviceSource {
public:
    FileRandomSource(const char* device, const char* fallback)
        : RandomDeviceSource(device, fallback)
    {
    }
    const char* DeviceName() const override { return "device"; }
    const char* FallbackDeviceName() const override { return "fallback"; }
};

TEST(RandomDeviceSource, ReadsFromTheKernelDevice)
{
    SslRandomSource source;
    ASSERT_TRUE(source.IsOpen());
    unsigned char a[32] = {};
    unsigned char b[32] = {};
    EXPECT_EQ(source.Read(a, sizeof(a)), RandomDeviceSource::kOk);
    EXPECT_EQ(source.Read(b, sizeof(b)), RandomDeviceSource::kOk);
    EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
    EXPECT_EQ(source.Read(a, 0), RandomDeviceSource::kOk);
    EXPECT_EQ(source.Read(nullptr, 4), RandomDeviceSource::kNullBuffer);
}

TEST_F(RandomDeviceFile, SourceStatusesFollowTheDevice)
{
    unsigned char buffer[8];
    FileRandomSource none("/nonexistent/a", "/nonexistent/b");
    EXPECT_FALSE(none.IsOpen());
    EXPECT_EQ(none.Read(buffer, sizeof(buffer)), RandomDeviceSource::kReadFailed);
    EXPECT_EQ(none.Read(nullptr, sizeof(buffer)), RandomDeviceSource::kNullBuffer);

    // The fallback is opened when the first device is missing; running dry
    // is a failure.
    FileRandomSource fallback("/nonexistent/a", path_.c_str());
    ASSERT_TRUE(fallback.IsOpen());
    EXPECT_EQ(fallback.Read(buffer, 2), RandomDeviceSource::kOk);
    EXPECT_EQ(memcmp(buffer, "ab", 2), 0);
    EXPECT_EQ(fallback.Read(buffer, 2), RandomDeviceSource::kReadFailed);
}

} // namespace
