#pragma once

// A platform player for the fuzz targets and benchmarks (which have no
// GoogleTest): every operation of the player's platform interface answers a
// fixed value. The player lives on a collector made once per process.

#include "core/CorePlayer.h"

#include "platform/PlatformGlobals.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <cstdlib>

class FuzzPlatformPlayer : public CorePlayer {
public:
    FuzzPlatformPlayer(PlatformGlobals* glob, VXgc::GC* gc) : CorePlayer(glob, gc) {}

    intptr_t PlatformValue() override { return 0; }
    void OpenAboutPage() override {}
    CorePlayer* GetRequestPlayer() override { return this; }
    bool StartFrameTimer(int, int) override { return true; }
    void StopFrameTimer() override {}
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
    const char* GetLocalizedString(int) override { return ""; }
    void OnHeapAbort() override {}
};

// The heap, a collector and a player for the whole fuzzing process; the
// body runs inside the collector's scope.
template <typename Body>
void RunWithFuzzPlayer(Body body)
{
    static VXgc::GC* gc = [] {
        VXgc::GCHeap::initEntryLock();
        VXgc::GCHeap::init(VXgc::GCHeapConfig());
        return new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental, nullptr);
    }();
    static CorePlayer* player = nullptr;
    VXgc::GCEnterScope scope(gc);
    if (!player) {
        player = CorePlayer::Create<FuzzPlatformPlayer>(PlatformGlobals::Get(), gc);
        // The player's own blocks live in collector memory, which the leak
        // checker does not scan: the player goes before the process ends.
        atexit([] {
            VXgc::GCEnterScope exitScope(gc);
            delete player;
        });
    }
    if (player)
        body(player);
}
