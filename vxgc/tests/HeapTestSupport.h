#pragma once

// Helpers for the memory manager's tests: a fresh heap per test, a listener
// that records what it hears, and capture of the collector log.

#include "vxgc/GCHeap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace VXgcTest {

// Replaces the process heap with one built from the given configuration for
// the duration of a test, and puts a default one back afterwards. Nothing
// else in these test programs holds heap memory across tests.
class FreshHeap : public testing::Test {
protected:
    void TearDown() override { rebuild(VXgc::GCHeapConfig()); }

    static VXgc::GCHeap* rebuild(const VXgc::GCHeapConfig& config)
    {
        VXgc::GCHeap::destroy();
        VXgc::GCHeap::init(config);
        return VXgc::GCHeap::GetGCHeap();
    }

    static VXgc::GCHeapConfig configWith(uint32_t softLimit, uint32_t hardLimit)
    {
        VXgc::GCHeapConfig config;
        config.softLimitPages = softLimit;
        config.hardLimitPages = hardLimit;
        return config;
    }
};

// Records (old, new) pairs; on the free-memory request it may give back the
// pages it holds.
class RecordingListener : public VXgc::MemoryStatusListener {
public:
    void memoryStatusChange(VXgc::MemoryStatus oldStatus, VXgc::MemoryStatus newStatus) override
    {
        calls.emplace_back(int(oldStatus), int(newStatus));
        if (oldStatus == VXgc::kFreeMemoryIfPossible) {
            for (void* p : held)
                VXgc::GCHeap::GetGCHeap()->free(p);
            held.clear();
        }
    }

    std::vector<std::pair<int, int>> calls;
    std::vector<void*> held;
};

// Everything VMPILog writes to standard output while the object lives.
class LogCapture {
public:
    LogCapture() { testing::internal::CaptureStdout(); }
    std::string text()
    {
        if (!m_done) {
            m_text = testing::internal::GetCapturedStdout();
            m_done = true;
        }
        return m_text;
    }
    ~LogCapture() { text(); }

private:
    std::string m_text;
    bool m_done = false;
};

// In a death test's child: the log (standard output) goes to standard error,
// where the death assertion's pattern can see it.
inline void logToStderr()
{
    fflush(stdout);
    dup2(2, 1);
}

inline void useThreadsafeDeathTests()
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

} // namespace VXgcTest
