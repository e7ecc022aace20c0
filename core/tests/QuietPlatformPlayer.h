#pragma once

// A platform player for tests, fuzz targets and tools that need a player but
// no host: every operation of the player's platform interface answers a
// fixed value and shows nothing. Test doubles that count calls derive from it.

#include "core/CorePlayer.h"

class QuietPlatformPlayer : public CorePlayer {
public:
    QuietPlatformPlayer(PlatformGlobals* glob, VXgc::GC* gc) : CorePlayer(glob, gc) {}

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
