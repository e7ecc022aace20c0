#include "platform/PlatformClock.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <mutex>
#include <sys/time.h>

namespace {

// The origin is written once (or by the testing hook) and read by every
// thread; atomics keep those reads well defined.
std::atomic<int64_t> g_originSec{0};
std::atomic<int64_t> g_originNsec{0};
std::once_flag g_originOnce;

timespec MonotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

void SetOrigin(const timespec& t)
{
    g_originSec.store(t.tv_sec, std::memory_order_relaxed);
    g_originNsec.store(t.tv_nsec, std::memory_order_relaxed);
}

} // namespace

int PlatformGetTickCount()
{
    bool first = false;
    std::call_once(g_originOnce, [&first] {
        SetOrigin(MonotonicNow());
        first = true;
    });
    if (first)
        return 0;
    timespec now = MonotonicNow();
    int64_t sec = static_cast<int64_t>(now.tv_sec) - g_originSec.load(std::memory_order_relaxed);
    int64_t nsec = static_cast<int64_t>(now.tv_nsec) - g_originNsec.load(std::memory_order_relaxed);
    // The count is 32-bit and wraps; convert through unsigned so the wrap is
    // defined rather than a signed overflow.
    int64_t ms = sec * 1000 + nsec / 1000000;
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

void PlatformSetTickCountForTesting(int value)
{
    PlatformGetTickCount(); // the origin exists before it is moved
    timespec now = MonotonicNow();
    int64_t totalNs = static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec
        - static_cast<int64_t>(value) * 1000000LL;
    int64_t sec = totalNs / 1000000000LL;
    int64_t nsec = totalNs % 1000000000LL;
    if (nsec < 0) {
        nsec += 1000000000LL;
        sec -= 1;
    }
    g_originSec.store(sec, std::memory_order_relaxed);
    g_originNsec.store(nsec, std::memory_order_relaxed);
}

double PlatformGetUTCTimeMs()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return (static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6) * 1000.0;
}

double PlatformGetDaylightSavingOffsetMs(double utcMs)
{
    // Whole seconds, truncated toward zero; a value that time_t cannot hold
    // (NaN, infinities, beyond 2038 where time_t is 32 bits) has no local
    // time.
    double seconds = std::trunc(utcMs / 1000.0);
    if (!(seconds >= static_cast<double>(std::numeric_limits<time_t>::min())
            && seconds < -static_cast<double>(std::numeric_limits<time_t>::min())))
        return 0;
    time_t t = static_cast<time_t>(seconds);
    tzset(); // localtime_r need not look at a changed TZ by itself
    tm local;
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_isdst > 0 ? 3600000.0 : 0.0;
}

double PlatformGetLocalTimeZoneOffsetMs(double)
{
    tzset();
    time_t now = time(nullptr);
    tm local;
    tm utc;
    if (!localtime_r(&now, &local) || !gmtime_r(&now, &utc))
        return 0;
    time_t localBack = mktime(&local);
    // The UTC breakdown read as local standard time: it lies the standard
    // offset before (east) or after (west) the real moment.
    utc.tm_isdst = 0;
    time_t utcAsLocal = mktime(&utc);
    return static_cast<double>(localBack - utcAsLocal) * 1000.0;
}
