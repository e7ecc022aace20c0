#include "vmpi/VMPI.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

// Total bytes of inaccessible anonymous mappings, read without allocating
// (so that the allocator does not map anything while we look).
size_t inaccessibleBytes()
{
    static char buf[1 << 20];
    int fd = open("/proc/self/maps", O_RDONLY);
    size_t len = 0;
    for (ssize_t n; fd >= 0 && len < sizeof buf - 1 && (n = read(fd, buf + len, sizeof buf - 1 - len)) > 0;)
        len += size_t(n);
    if (fd >= 0)
        close(fd);
    buf[len] = '\0';
    size_t total = 0;
    for (char* line = buf; *line;) {
        char* end = strchr(line, '\n');
        if (end)
            *end = '\0';
        unsigned long lo = 0;
        unsigned long hi = 0;
        char perms[8] = {};
        char path[2] = {};
        if (sscanf(line, "%lx-%lx %7s %*s %*s %*s %1s", &lo, &hi, perms, path) >= 3 && strcmp(perms, "---p") == 0
            && path[0] == '\0')
            total += hi - lo;
        if (!end)
            break;
        line = end + 1;
    }
    return total;
}

TEST(VMPIPages, ReserveCommitDecommitRelease)
{
    const size_t page = systemPageSize();
    ASSERT_EQ(page, size_t(sysconf(_SC_PAGESIZE)));
    const size_t size = 4 * page;
    char* p = static_cast<char*>(VMPIReserveRegion(nullptr, size));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(VMPICommitPages(p, size));
    for (size_t i = 0; i < size; i++)
        ASSERT_EQ(p[i], 0);
    memset(p, 0x77, size);
    // Decommitting discards the contents; committing again reads zero.
    ASSERT_TRUE(VMPIDecommitPages(p + page, 2 * page));
    ASSERT_TRUE(VMPICommitPages(p + page, 2 * page));
    EXPECT_EQ(p[0], 0x77);
    EXPECT_EQ(p[page], 0);
    EXPECT_EQ(p[3 * page - 1], 0);
    EXPECT_EQ(p[3 * page], 0x77);
    EXPECT_TRUE(VMPIReleaseRegion(p, size));
}

TEST(VMPIPages, ReserveAtAHintLandsThereOrNowhere)
{
    const size_t size = 8 * systemPageSize();
    char* taken = static_cast<char*>(VMPIReserveRegion(nullptr, size));
    ASSERT_NE(taken, nullptr);
    const size_t before = inaccessibleBytes();
    EXPECT_EQ(VMPIReserveRegion(taken, size), nullptr);
    EXPECT_EQ(inaccessibleBytes(), before); // nothing left behind

    // A free hint is honoured.
    ASSERT_TRUE(VMPIReleaseRegion(taken, size));
    char* again = static_cast<char*>(VMPIReserveRegion(taken, size));
    EXPECT_EQ(again, taken);
    VMPIReleaseRegion(again, size);
}

TEST(VMPIPages, CapabilitiesOfThisPlatform)
{
    EXPECT_TRUE(VMPIHeapUsesReservedMemory());
    EXPECT_TRUE(VMPIHeapMergesContiguousRegions());
    EXPECT_TRUE(VMPIHeapCommitsCommittedPages());
    EXPECT_FALSE(VMPICommittedPagesHoldOldData());
}

TEST(VMPIPages, ProtectionNeedsWholePages)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t page = systemPageSize();
    char* p = static_cast<char*>(VMPIAllocPageAligned(2 * page));
    ASSERT_EQ(uintptr_t(p) % page, 0u);
    VMPISetPageProtection(p, page, true);
    VMPISetPageProtection(p, page, false);
    p[0] = 1; // writable again
    const char* misuse = "misuse: page protection of a range that is not whole pages";
    EXPECT_EXIT(VMPISetPageProtection(p + 1, page, false), testing::KilledBySignal(SIGABRT), misuse);
    EXPECT_EXIT(VMPISetPageProtection(p, page + 1, false), testing::KilledBySignal(SIGABRT), misuse);
    VMPIFreePageAligned(p);
}

class SmapsFile {
public:
    explicit SmapsFile(const char* text)
    {
        char name[] = "/tmp/vmpi-smaps-XXXXXX";
        int fd = mkstemp(name);
        path = name;
        if (fd >= 0) {
            ssize_t written = write(fd, text, strlen(text));
            (void)written;
            close(fd);
        }
    }
    ~SmapsFile() { unlink(path.c_str()); }
    std::string path;
};

TEST(VMPIPrivateMemory, CountsPrivateLinesInPagesRoundedUp)
{
    struct Case {
        const char* text;
        uint32_t pages;
    } cases[] = {
        {"Private_Clean:         8 kB\nPrivate_Dirty:         6 kB\n", 4},
        // Other lines, even with numbers, are skipped; "Pri" starts a counted line.
        {"Rss:                 100 kB\nShared_Clean:   40 kB\nPrivate_Dirty: 1 kB\n", 1},
        {"7f00-7f01 r-xp 00000000 08:01 123  /usr/lib/libc.so.6\nPrivate_Clean: 4 kB", 1},
        {"Private_Clean: kB\nPrivate_Dirty:\n", 0},
        {"Pr\nPri 12\n", 3},
        {"", 0},
    };
    for (const Case& c : cases) {
        SmapsFile file(c.text);
        EXPECT_EQ(VMPIGetPrivateMemoryPagesFromFile(file.path.c_str(), 4096), c.pages) << c.text;
    }
    // Lines longer than one 32-byte read.
    SmapsFile longLines("Private_Dirty:                                              4096 kB\n"
                        "VmFlags: rd wr mr mw me ac sd Private 99 and more text to skip\n");
    EXPECT_EQ(VMPIGetPrivateMemoryPagesFromFile(longLines.path.c_str(), 4096), 1024u);
    EXPECT_EQ(VMPIGetPrivateMemoryPagesFromFile("/nonexistent/smaps", 4096), 0u);
    EXPECT_GT(VMPIGetPrivateMemoryPages(), 0u);
}

TEST(VMPIClocks, DateIsWholeMillisecondsAgreeingWithTimeMs)
{
    for (int i = 0; i < 100; i++) {
        const int64_t before = VMPIGetTimeMs();
        const double date = VMPIGetDate();
        const int64_t after = VMPIGetTimeMs();
        ASSERT_EQ(date, std::floor(date));
        ASSERT_LE(double(before), date);
        ASSERT_LE(date, double(after));
    }
    const int64_t us = VMPIGetMicroseconds();
    EXPECT_EQ(VMPIGetTicksPerSecond(), 1000000);
    EXPECT_LE(us / 1000, VMPIGetTimeMs());
}

class TimeZone {
public:
    explicit TimeZone(const char* tz)
    {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

TEST(VMPIClocks, TimeZoneAndDaylightSaving)
{
    // Central European rules, written out so no zone database is needed.
    TimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(VMPIGetLocalTimeZoneOffsetMs(), 3600000.0);
    const double july2021 = 1625140800000.0;   // 2021-07-01T12:00Z
    const double january2021 = 1610000000000.0; // 2021-01-07
    EXPECT_EQ(VMPIGetDaylightSavingOffsetMs(july2021), 3600000.0);
    EXPECT_EQ(VMPIGetDaylightSavingOffsetMs(january2021), 0.0);
    EXPECT_EQ(VMPIGetDaylightSavingOffsetMs(NAN), 0.0);
    EXPECT_EQ(VMPIGetDaylightSavingOffsetMs(1e300), 0.0);

    TimeZone utc("UTC0");
    EXPECT_EQ(VMPIGetLocalTimeZoneOffsetMs(), 0.0);
    EXPECT_EQ(VMPIGetDaylightSavingOffsetMs(july2021), 0.0);
}

TEST(VMPIThreads, TlsKeysArePerThread)
{
    unsigned key = 0;
    ASSERT_TRUE(VMPITlsCreate(&key));
    int mine = 1;
    int theirs = 2;
    VMPITlsSetValue(key, &mine);
    void* seen = &mine;
    std::thread([&] {
        seen = VMPITlsGetValue(key);
        VMPITlsSetValue(key, &theirs);
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(VMPITlsGetValue(key), &mine);
    VMPITlsDelete(key);
}

TEST(VMPIThreads, SamplerTickThreadRaisesTheFlagUntilAskedToEnd)
{
    int flag = 0;
    VMPISamplerTickRecord record;
    record.periodMicroseconds = 1000;
    record.flag.store(&flag);
    ASSERT_EQ(pthread_create(&record.thread, nullptr, VMPISamplerTickThread, &record), 0);
    while (!__atomic_load_n(&flag, __ATOMIC_ACQUIRE))
        usleep(100);
    record.flag.store(nullptr);
    EXPECT_EQ(pthread_join(record.thread, nullptr), 0);

    // With no flag at all the thread ends at once.
    VMPISamplerTickRecord idle;
    idle.periodMicroseconds = 1000000;
    idle.flag.store(nullptr);
    ASSERT_EQ(pthread_create(&idle.thread, nullptr, VMPISamplerTickThread, &idle), 0);
    EXPECT_EQ(pthread_join(idle.thread, nullptr), 0);
}

TEST(VMPIThreads, EnvironmentAndLog)
{
    setenv("VMPI_TEST_VALUE", "forty two", 1);
    EXPECT_STREQ(VMPIGetEnv("VMPI_TEST_VALUE"), "forty two");
    unsetenv("VMPI_TEST_VALUE");
    EXPECT_EQ(VMPIGetEnv("VMPI_TEST_VALUE"), nullptr);
    testing::internal::CaptureStdout();
    VMPILog("line %s 100%\n");
    VMPIDebugLog(1, "never shown %d\n", 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "line %s 100%\n");
}

// ---- Stacks and the register spill ----

struct ScanRequest {
    uintptr_t needle;
    bool found = false;
    void* stackAddress = nullptr;
};

// Reads the whole live stack, redzones and all: not the sanitizer's business.
__attribute__((no_sanitize("address"), noinline)) void scanStack(void* sp, void* arg)
{
    auto* request = static_cast<ScanRequest*>(arg);
    request->stackAddress = sp;
    auto* top = static_cast<uintptr_t*>(VMPIGetThreadStackTop());
    for (auto* p = static_cast<uintptr_t*>(sp); p < top; p++) {
        if (*p == request->needle)
            request->found = true;
    }
}

TEST(VMPIStack, StackTopIsAboveTheCallersFramesAndCached)
{
    int local = 0;
    void* top = VMPIGetThreadStackTop();
    ASSERT_NE(top, nullptr);
    EXPECT_GT(uintptr_t(top), uintptr_t(&local));
    EXPECT_EQ(VMPIGetThreadStackTop(), top);
    void* otherTop = nullptr;
    std::thread([&] { otherTop = VMPIGetThreadStackTop(); }).join();
    EXPECT_NE(otherTop, nullptr);
    EXPECT_NE(otherTop, top);
}

TEST(VMPIStack, ScanFromTheStackAddressSeesTheCallersValues)
{
    // A value held by the caller (here in a stack slot the optimiser cannot
    // drop) is found between the handed-out address and the stack top.
    volatile uintptr_t held = uintptr_t(0x5EED1234u) ^ uintptr_t(&held);
    ScanRequest request;
    request.needle = held;
    VMPIRunWithRegistersSaved(scanStack, &request);
    EXPECT_TRUE(request.found);
    EXPECT_EQ(uintptr_t(request.stackAddress) % 8, 0u);
    EXPECT_LT(uintptr_t(request.stackAddress), uintptr_t(&request));

    ScanRequest direct;
    direct.needle = held;
    VMPICallWithStackAddress(scanStack, &direct);
    EXPECT_TRUE(direct.found);
}

} // namespace
