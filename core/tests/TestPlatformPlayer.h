#pragma once

// A platform player for the core's tests: every pure operation of the
// player's interface answers a fixed value and counts the calls the tests
// look at. Players live on a collector made per test.

#include "core/CorePlayer.h"
#include "vxgc/GC.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace coreTest {

class TestPlatformPlayer : public CorePlayer {
public:
    TestPlatformPlayer(PlatformGlobals* glob, VXgc::GC* gc) : CorePlayer(glob, gc) {}

    intptr_t PlatformValue() override { return 0; }
    void OpenAboutPage() override {}
    CorePlayer* GetRequestPlayer() override { return this; }
    bool StartFrameTimer(int, int) override
    {
        frameTimerStarts++;
        return true;
    }
    void StopFrameTimer() override { frameTimerStops++; }
    void OpenURLInBrowserWindow(const char*, const char*) override {}
    bool AskAbortScript(void*) override { return false; }
    int ShowConfirmDialog(const char*, const char*) override { return 0; }
    void SetSystemCursor(int) override {}
    bool ShowPrintDialog(void*) override { return false; }
    void OnPrintJobEnded() override {}
    void ShowSettingsDialog(int) override {}
    void ShowAlertDialog(const char*, const char*) override {}
    void ViewRequest54() override {}
    void ViewRequest55() override {}
    void KeepSystemAwake() override {}
    int Hook68() override { return 0; }
    ScriptAtom BrowseForOpenFile() override { return ScriptAtom(); }
    ScriptAtom BrowseForSaveFile() override { return ScriptAtom(); }
    bool ShowOpenFileDialog() override { return false; }
    bool RunFileChooser() override { return false; }
    bool GetChosenFiles() override { return false; }
    bool ShowSaveFileDialog() override { return false; }
    bool RunSaveDialog() override { return false; }
    bool GetChosenSavePath() override { return false; }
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
