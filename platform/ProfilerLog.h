#pragma once

// The profiler's per-feature log files. The platform layer only forwards:
// the configuration subsystem, which owns the logs folder and the enabled
// features, registers the sink that stamps and appends each line.

#include <cstdarg>
#include <cstdint>

// Feature numbers (bit numbers of the enabled-feature mask).
enum ProfilerLogFeature : int {
    kProfilerLogPlayerStats = 0,          // "playerstats.txt"
    kProfilerLogExtVideo = 1,             // "extvideo.txt"
    kProfilerLogPlayerLifeEvents = 2,     // "playerlifeevents.txt"
    kProfilerLogInstanceManagement = 3,   // "playerinstancemanagement.txt"
    kProfilerLogGpuStats = 4,             // "gpustats.txt"
    kProfilerLogMemoryStats = 5,          // "memorystats.txt"
};

// Receives one enabled log call: the feature number, the printf format and
// its arguments. It runs on the calling thread.
typedef void (*ProfilerLogSink)(int feature, const char* format, va_list args);

// Registers the sink (null removes it). Thread-safe.
void SetProfilerLogSink(ProfilerLogSink sink);
// Sets the enabled-feature mask: bit n enables feature n. Thread-safe.
void SetProfilerLogFeatureMask(uint32_t mask);
uint32_t GetProfilerLogFeatureMask();

// Hands the line to the sink when one is registered and the feature's bit is
// set; does nothing otherwise (and for a feature number outside 0..31).
void WriteProfilerLogFile(int feature, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
