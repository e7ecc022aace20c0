#include "platform/PlatformSystemInfo.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// --------------------------------------------------------- processor count

class CpuinfoFile : public testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/vireo-cpuinfo-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override
    {
        unlink(Path().c_str());
        rmdir(dir_.c_str());
    }
    std::string Path() const { return dir_ + "/cpuinfo"; }
    void Write(const std::string& text)
    {
        FILE* f = fopen(Path().c_str(), "w");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    std::string dir_;
};

std::string ProcessorBlock(int n)
{
    return "processor\t: " + std::to_string(n) +
           "\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) Processor\n"
           "cpu cores\t: 4\n\n";
}

TEST_F(CpuinfoFile, CountsTheProcessorLines)
{
    struct Case {
        const char* name;
        std::string text;
        int lines;
    };
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += ProcessorBlock(i);
    // A line longer than one read still counts once.
    std::string longLine = "processor : 0 " + std::string(300, 'x') + " processor: 1\n";
    const Case cases[] = {
        {"eight blocks", eight, 8},
        {"letter case and blanks",
         "PROCESSOR : 0\nProcessor\t \t:ARMv7\nprocessor:1\nprocessors: 2\n"
         "model name : ACME Processor\nprocessor ; 3\n",
         3},
        {"long line", longLine + "processor\t: 2", 2},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.text);
        EXPECT_EQ(PlatformCountProcessorLines(Path().c_str()), c.lines);
    }
    EXPECT_EQ(PlatformCountProcessorLines((dir_ + "/missing").c_str()), -1);
}

CpuidLeaves Cpu(const char* vendor, uint32_t maxLeaf, uint32_t logical, bool ht, uint32_t cores)
{
    CpuidLeaves c{};
    c.maxLeaf = maxLeaf;
    snprintf(c.vendor, sizeof(c.vendor), "%s", vendor);
    c.leaf1Ebx = logical << 16 | 0x0800; // other fields of EBX must not matter
    c.leaf1Edx = (ht ? 1u << 28 : 0) | 0x078BFBFF;
    c.leaf4Eax = (cores - 1) << 26 | 0x121;
    return c;
}

TEST(ProcessorCount, HyperThreadingDividesOnlyLargeIntelCounts)
{
    const CpuidLeaves intel2 = Cpu("GenuineIntel", 22, 16, true, 8); // 2 threads a core
    const CpuidLeaves intel8 = Cpu("GenuineIntel", 22, 8, true, 1);
    const CpuidLeaves amd = Cpu("AuthenticAMD", 16, 16, true, 8);
    const CpuidLeaves noHt = Cpu("GenuineIntel", 22, 16, false, 8);
    const CpuidLeaves oldLeaves = Cpu("GenuineIntel", 3, 16, true, 8);
    const CpuidLeaves noLogical = Cpu("GenuineIntel", 22, 0, true, 8);
    const CpuidLeaves moreCores = Cpu("GenuineIntel", 22, 2, true, 8); // divisor 0
    struct Case {
        int lines;
        const CpuidLeaves* cpu;
        int count;
    };
    const Case cases[] = {
        {8, &intel2, 4},    {8, &amd, 8},       {2, &intel2, 2},      {4, &intel2, 4},
        {5, &intel2, 2},    {5, &intel8, 1},    {8, &noHt, 8},        {8, &oldLeaves, 8},
        {8, &noLogical, 8}, {8, &moreCores, 8}, {8, nullptr, 8},      {0, &intel2, 1},
        {-1, nullptr, 1},   {1, &intel8, 1},    {64, &intel2, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, " + (c.cpu ? c.cpu->vendor : "no cpuid"));
        EXPECT_EQ(PlatformProcessorCountFor(c.lines, c.cpu), c.count);
    }
}

TEST(ProcessorCount, ThisMachine)
{
    int lines = PlatformCountProcessorLines("/proc/cpuinfo");
    CpuidLeaves cpu;
    bool haveCpuid = PlatformReadCpuid(&cpu);
    int count = PlatformGetProcessorCount();
    EXPECT_EQ(count, PlatformProcessorCountFor(lines, haveCpuid ? &cpu : nullptr));
    EXPECT_GE(count, 1);
    EXPECT_EQ(PlatformGetProcessorCount(), count);
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_TRUE(haveCpuid);
    EXPECT_EQ(strlen(cpu.vendor), 12u);
#endif
}

// ------------------------------------------------------------- stack room

// Sets the soft stack limit for one test and puts it back.
class StackLimit : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved_), 0); }
    void TearDown() override { setrlimit(RLIMIT_STACK, &saved_); }

    bool SetSoft(rlim_t soft)
    {
        struct rlimit rl = saved_;
        if (saved_.rlim_max != RLIM_INFINITY && (soft == RLIM_INFINITY || soft > saved_.rlim_max))
            return false;
        rl.rlim_cur = soft;
        return setrlimit(RLIMIT_STACK, &rl) == 0;
    }

    // Asks as if `used` bytes of stack lay between the guard's entry and this
    // frame. The callee's own frame adds a little, well inside the slack.
    __attribute__((noinline)) static bool HasRoomAfter(int64_t used)
    {
        uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        return PlatformStackHasRoom(reinterpret_cast<const void*>(here + static_cast<uintptr_t>(used)));
    }

    struct rlimit saved_;
};

constexpr int64_t kSlack = 64 * 1024;

TEST_F(StackLimit, RoomEndsAMarginBeforeTheLimit)
{
    struct Case {
        rlim_t soft;
        int64_t boundary; // limit minus margin
    };
    const Case cases[] = {
        {RLIM_INFINITY, 8388608 - 819200},  // unlimited: as 8 MiB
        {8388608, 8388608 - 819200},        // margin 25/256 of the limit
        {4194304, 4194304 - 409600},
        {262144, 262144 - 32768},           // the margin never drops below 32 KiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soft == RLIM_INFINITY ? std::string("unlimited") : std::to_string(c.soft));
        if (!SetSoft(c.soft))
            continue; // above the hard limit of this environment
        EXPECT_TRUE(HasRoomAfter(0));
        EXPECT_TRUE(HasRoomAfter(c.boundary - kSlack));
        EXPECT_FALSE(HasRoomAfter(c.boundary + kSlack));
        EXPECT_FALSE(HasRoomAfter(sizeof(void*) == 8 ? int64_t{1} << 40 : int64_t{1} << 30));
    }
}

TEST_F(StackLimit, LimitsOfTwoGigabytesAndMoreDoNotWrap)
{
    // 3 GiB does not fit a signed 32-bit room: computed that way, a thread
    // that has used 1 MiB would be told it has none left.
    if (!SetSoft(static_cast<rlim_t>(3) << 30))
        GTEST_SKIP() << "the hard stack limit is below 3 GiB";
    EXPECT_TRUE(HasRoomAfter(1 << 20));
    if (sizeof(void*) == 8) {
        // Margin 3 GiB × 25/256 = 314572800 bytes.
        EXPECT_TRUE(HasRoomAfter((int64_t{3} << 30) - 314572800 - kSlack));
        EXPECT_FALSE(HasRoomAfter((int64_t{3} << 30) - 314572800 + kSlack));
    }
}

} // namespace
