#include "tervinx/base/LocalTime.h"

#include "vmpi/tests/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr double kHour = 3600000.0;

// Runs each test in a chosen time zone (from the system's tzdata) and puts
// the process's zone back afterwards.
class LocalTimeTest : public testing::Test {
protected:
    void UseZone(const char* zone) { m_zone.Use(zone); }

private:
    testsupport::ScopedTimeZone m_zone;
};

TEST_F(LocalTimeTest, AddsTodaysStandardOffsetAndTheDaylightSavingOfTheDate)
{
    struct Case {
        const char* zone;
        const char* date; // noon UTC, for the trace
        double t;
        double offset;
    };
    const Case cases[] = {
        {"UTC", "2020-07-01", 1593604800000.0, 0},
        {"XST-2", "2020-07-01", 1593604800000.0, 2 * kHour}, // a fixed POSIX zone
        {"America/New_York", "2020-01-15", 1579089600000.0, -5 * kHour},
        {"America/New_York", "2020-07-01", 1593604800000.0, -4 * kHour},
        {"Europe/Berlin", "2021-01-01", 1609502400000.0, 1 * kHour},
        {"Europe/Berlin", "2021-07-01", 1625140800000.0, 2 * kHour},
        {"Australia/Sydney", "2021-01-15", 1610712000000.0, 11 * kHour},
        {"Australia/Sydney", "2021-07-01", 1625140800000.0, 10 * kHour},
        {"Asia/Kolkata", "2020-07-01", 1593604800000.0, 5.5 * kHour},
        // The zone's offset of today, not of the date: Madras time was
        // +5:21:10 in 1930, and Moscow kept +4 all through 2013, neither of
        // it daylight saving.
        {"Asia/Kolkata", "1930-06-01", -1249214400000.0, 5.5 * kHour},
        {"Europe/Moscow", "2013-01-01", 1357041600000.0, 3 * kHour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date);
        UseZone(c.zone);
        EXPECT_EQ(tervinx::localTime(c.t), c.t + c.offset);
    }
}

TEST_F(LocalTimeTest, NaNStaysNaN)
{
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        UseZone(zone);
        EXPECT_TRUE(std::isnan(tervinx::localTime(NAN)));
    }
}

} // namespace
