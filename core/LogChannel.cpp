#include "core/LogChannel.h"

#include "platform/PlatformSettings.h"

#include <pthread.h>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxChannels = 32;
LogChannel s_channels[kMaxChannels];
int s_channelCount = 0;
pthread_mutex_t s_channelLock = PTHREAD_MUTEX_INITIALIZER;

} // namespace

LogChannel* RegisterLogChannel(const char* name)
{
    pthread_mutex_lock(&s_channelLock);
    LogChannel* found = nullptr;
    for (int i = 0; i < s_channelCount && !found; i++) {
        if (std::strcmp(s_channels[i].name, name) == 0)
            found = &s_channels[i];
    }
    if (!found && s_channelCount < kMaxChannels) {
        found = &s_channels[s_channelCount++];
        found->name = name;
        found->level = 0;
    }
    pthread_mutex_unlock(&s_channelLock);
    return found;
}

void SetLogChannelLevel(LogChannel* channel, int level)
{
    if (channel)
        channel->level = level;
}

void LogChannelWrite(LogChannel* channel, int level, const char* format, ...)
{
    if (!channel || level > channel->level)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    WriteTraceLog(line);
}
