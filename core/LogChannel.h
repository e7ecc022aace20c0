#pragma once

// Named log channels of the player's diagnostic log. A line goes out when
// its level is at or below the channel's level (0 by default: errors, level
// -1, and plain notices are written; details, level 1 and up, are not),
// through the trace log.

#include <cstdarg>

struct LogChannel {
    const char* name;
    int level;
};

// The channel of that name, made on the first call; the same record for
// every later call. Null only when the channel table is full.
LogChannel* RegisterLogChannel(const char* name);
void SetLogChannelLevel(LogChannel* channel, int level);
void LogChannelWrite(LogChannel* channel, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
