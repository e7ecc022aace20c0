#include "platform/ProfilerLog.h"

#include <atomic>

namespace {
std::atomic<ProfilerLogSink> g_sink{nullptr};
std::atomic<uint32_t> g_featureMask{0};
} // namespace

void SetProfilerLogSink(ProfilerLogSink sink)
{
    g_sink.store(sink, std::memory_order_release);
}

void SetProfilerLogFeatureMask(uint32_t mask)
{
    g_featureMask.store(mask, std::memory_order_relaxed);
}

uint32_t GetProfilerLogFeatureMask()
{
    return g_featureMask.load(std::memory_order_relaxed);
}

void WriteProfilerLogFile(int feature, const char* format, ...)
{
    if (feature < 0 || feature > 31 || !format)
        return;
    if (!(g_featureMask.load(std::memory_order_relaxed) & (1u << feature)))
        return;
    ProfilerLogSink sink = g_sink.load(std::memory_order_acquire);
    if (!sink)
        return;
    va_list args;
    va_start(args, format);
    sink(feature, format, args);
    va_end(args);
}
