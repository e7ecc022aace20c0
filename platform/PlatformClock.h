#pragma once

// The player's clocks: the millisecond tick that drives the heartbeat,
// timers and time-outs; wall-clock time; and the local time-zone offsets
// that the classic language's Date adds.

// Milliseconds on the monotonic clock since the first call (which returns 0).
// A signed 32-bit count: it wraps after about 24.8 days, so compare ticks
// only through PlatformTickDiff / PlatformTickReached, never with < or >.
int PlatformGetTickCount();

// later - earlier in wrapping 32-bit arithmetic: right as long as the two
// ticks are less than 2^31 ms (about 24.8 days) apart.
inline int PlatformTickDiff(int later, int earlier)
{
    return static_cast<int>(static_cast<unsigned>(later) - static_cast<unsigned>(earlier));
}

// Whether the tick now has reached deadline (deadline made as a tick plus a
// non-negative interval), across the wrap.
inline bool PlatformTickReached(int now, int deadline)
{
    return PlatformTickDiff(now, deadline) >= 0;
}

// Milliseconds since 1970-01-01 UTC, with the microseconds as fraction.
double PlatformGetUTCTimeMs();

// 3,600,000 when daylight saving is in effect in the local zone at the given
// time (milliseconds since 1970 UTC), else 0 (also for a time the system
// cannot break down). The offset is always one hour, whatever the zone's
// real saving.
double PlatformGetDaylightSavingOffsetMs(double utcMs);

// The local standard-time offset from UTC in milliseconds, positive east of
// Greenwich, for the current moment (the argument is not used). Daylight
// saving is excluded; callers add PlatformGetDaylightSavingOffsetMs.
double PlatformGetLocalTimeZoneOffsetMs(double unused = 0);

// Moves the tick's origin so that the next PlatformGetTickCount reads about
// value; lets tests run code across the wrap of the count.
void PlatformSetTickCountForTesting(int value);
