#include "platform/PlatformClock.h"

#include "platform/TSafeThread.h"
#include "vmpi/tests/ScopedEnv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

TEST(TickCount, FirstCallIsZeroAndLaterCallsCountMilliseconds)
{
    // A fresh process, so that this really is the first call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int first = PlatformGetTickCount();
            int previous = first;
            bool ordered = true;
            for (int i = 0; i < 1000; ++i) {
                int now = PlatformGetTickCount();
                ordered = ordered && now >= previous;
                previous = now;
            }
            PlatformSleep(50);
            int later = PlatformGetTickCount();
            _exit(first == 0 && ordered && later >= 50 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TickCount, CountsAcrossTheWrap)
{
    PlatformSetTickCountForTesting(INT_MAX - 20);
    int before = PlatformGetTickCount();
    PlatformSleep(60);
    int after = PlatformGetTickCount();
    EXPECT_LT(after, 0) << "the count wrapped to negative values";
    EXPECT_GE(PlatformTickDiff(after, before), 60);
    EXPECT_TRUE(PlatformTickReached(after, before));
    EXPECT_FALSE(PlatformTickReached(before, after));
    PlatformSetTickCountForTesting(0);
}

TEST(TickCount, DifferencesAndDeadlinesAreWrapSafe)
{
    struct Case {
        int later, earlier, diff;
    };
    const Case cases[] = {
        {100, 40, 60},
        {40, 100, -60},
        {INT_MIN + 5, INT_MAX - 5, 11},
        {INT_MAX - 5, INT_MIN + 5, -11},
        {-1, 0, -1},
        {0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.later) + " - " + std::to_string(c.earlier));
        EXPECT_EQ(PlatformTickDiff(c.later, c.earlier), c.diff);
        EXPECT_EQ(PlatformTickReached(c.later, c.earlier), c.diff >= 0);
    }
}

TEST(WallClock, UtcMillisecondsMatchTheSystemTime)
{
    double before = static_cast<double>(time(nullptr)) * 1000.0;
    double now = PlatformGetUTCTimeMs();
    double after = static_cast<double>(time(nullptr)) * 1000.0;
    EXPECT_GE(now, before);
    EXPECT_LT(now, after + 1000.0);
}

// Sets TZ for one test and restores the previous zone.
class TimeZoneTest : public testing::Test {
protected:
    void UseZone(const char* zone) { m_zone.Use(zone); }

private:
    testsupport::ScopedTimeZone m_zone;
};

constexpr double kSummer2021 = 1625140800000.0; // 2021-07-01 12:00 UTC
constexpr double kWinter2021 = 1610712000000.0; // 2021-01-15 12:00 UTC

TEST_F(TimeZoneTest, DaylightSavingOffsetIsOneHourWhileSavingApplies)
{
    struct Case {
        const char* zone;
        double utcMs;
        double expected;
    };
    const Case cases[] = {
        {"Europe/Berlin", kSummer2021, 3600000},
        {"Europe/Berlin", kWinter2021, 0},
        {"America/New_York", kSummer2021, 3600000},
        {"America/New_York", kWinter2021, 0},
        {"UTC", kSummer2021, 0},
        {"Asia/Kolkata", kSummer2021, 0},
        // Southern summer; the zone saves only 30 minutes, still one hour here.
        {"Australia/Lord_Howe", kWinter2021, 3600000},
        {"Australia/Lord_Howe", kSummer2021, 0},
        // Before 1970: seconds truncated toward zero, still broken down.
        {"America/New_York", -15854400000.0, 3600000}, // 1969-07-01 12:00 UTC
        // Times no time_t holds have no local time.
        {"Europe/Berlin", NAN, 0},
        {"Europe/Berlin", INFINITY, 0},
        {"Europe/Berlin", -INFINITY, 0},
        {"Europe/Berlin", 1e300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.utcMs));
        UseZone(c.zone);
        EXPECT_EQ(PlatformGetDaylightSavingOffsetMs(c.utcMs), c.expected);
    }
}

TEST_F(TimeZoneTest, LocalOffsetIsTheStandardOffsetEastPositive)
{
    struct Case {
        const char* zone;
        double expected;
    };
    const Case cases[] = {
        {"Europe/Berlin", 3600000},
        {"America/New_York", -18000000},
        {"UTC", 0},
        {"Asia/Kolkata", 19800000},
        {"Australia/Lord_Howe", 37800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        UseZone(c.zone);
        EXPECT_EQ(PlatformGetLocalTimeZoneOffsetMs(0), c.expected);
    }
}

TEST_F(TimeZoneTest, ZoneChangesTakeEffectWithoutRestart)
{
    UseZone("Europe/Berlin");
    EXPECT_EQ(PlatformGetLocalTimeZoneOffsetMs(0), 3600000);
    EXPECT_EQ(PlatformGetDaylightSavingOffsetMs(kSummer2021), 3600000);
    // Changing TZ without tzset: the clock functions still follow it.
    setenv("TZ", "UTC", 1);
    EXPECT_EQ(PlatformGetLocalTimeZoneOffsetMs(0), 0);
    EXPECT_EQ(PlatformGetDaylightSavingOffsetMs(kSummer2021), 0);
}

} // namespace
