#pragma once

// A platform player for the core's tests: every pure operation of the
// player's interface answers a fixed value and counts the calls the tests
// look at. Players live on a collector made per test.

#include "core/CorePlayer.h"
#include "core/tests/QuietPlatformPlayer.h"
#include "vxgc/GC.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace coreTest {

class TestPlatformPlayer : public QuietPlatformPlayer {
public:
    TestPlatformPlayer(PlatformGlobals* glob, VXgc::GC* gc) : QuietPlatformPlayer(glob, gc) {}

    bool StartFrameTimer(int, int) override
    {
        frameTimerStarts++;
        return true;
    }
    void StopFrameTimer() override { frameTimerStops++; }
    const char* GetLocalizedString(int messageId) override;
    void OnHeapAbort() override { heapAborts++; }

    int frameTimerStarts = 0;
    int frameTimerStops = 0;
    int heapAborts = 0;
    // Texts by message number; a number without one answers "".
    std::vector<std::pair<int, std::string>> texts;
};

__attribute__((noinline)) void runInGC(VXgc::GC* gc, const std::function<void()>& body);

// A collector per test and a player on it, made and torn down inside the
// collector's scope.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void inGC(const std::function<void()>& body) { runInGC(gc, body); }
    // Makes the player (kept in player); false when Create refused it.
    bool makePlayer();
    void destroyPlayer();

    VXgc::GC* gc = nullptr;
    TestPlatformPlayer* player = nullptr;
};

// Collects the trace log's lines while it lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    std::vector<std::string> lines;
};

} // namespace coreTest
