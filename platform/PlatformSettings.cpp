#include "platform/PlatformSettings.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
std::atomic<TraceLogSink> s_traceSink{nullptr};
std::mutex s_playersLock;
std::vector<void*>& players()
{
    static std::vector<void*>* list = new std::vector<void*>();
    return *list;
}
} // namespace

PlatformSettings& PlatformSettings::Get()
{
    static PlatformSettings settings;
    return settings;
}

void SetTraceLogSink(TraceLogSink sink) { s_traceSink.store(sink); }

void WriteTraceLog(const char* text)
{
    if (TraceLogSink sink = s_traceSink.load()) {
        sink(text ? text : "");
        return;
    }
    std::fputs(text ? text : "", stderr);
}

void RegisterPlayer(void* player)
{
    std::lock_guard<std::mutex> lock(s_playersLock);
    players().push_back(player);
}

void UnregisterPlayer(void* player)
{
    std::lock_guard<std::mutex> lock(s_playersLock);
    std::vector<void*>& list = players();
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i] == player) {
            list.erase(list.begin() + long(i));
            return;
        }
    }
}

size_t RegisteredPlayerCount()
{
    std::lock_guard<std::mutex> lock(s_playersLock);
    return players().size();
}
