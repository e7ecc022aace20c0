#pragma once

// The standalone program's player: the core's player object with the pure
// operations of its platform interface supplied for a Linux desktop
// program. UnixPlatformPlayer holds what any Unix host shares (the frame
// timer, key trapping, keyboard focus); LinuxStandalonePlayer adds the
// application it belongs to, the movie it plays and the stage state the
// content commands change.

#include "core/CorePlayer.h"
#include "platform/PlatformFileRequest.h"

#include <ctime>
#include <glib.h>
#include <string>

class StandaloneApplication;
struct MainLoopTimer;

class UnixPlatformPlayer : public CorePlayer {
public:
    UnixPlatformPlayer(PlatformGlobals* glob, VXgc::GC* gc);
    ~UnixPlatformPlayer() override;

    // ---- Frame timer ----
    // One 10 ms timeout per process drives the heartbeat; starting it for
    // this player replaces any earlier one.
    bool StartFrameTimer(int intervalMs, int blinkMs) override;
    void StopFrameTimer() override;
    // One tick: the next deadline, the caret, the heartbeat.
    virtual void FrameTimerTick();
    // Milliseconds until the next frame is due, never negative; marks the
    // frame late when the deadline has passed.
    int MillisecondsToNextFrame();
    // The timeout's function; data is the player.
    static gboolean FrameTimerCallback(gpointer data);

    // The player the frame timer currently drives (null when none); the
    // callback checks it after anything that could delete the player.
    static UnixPlatformPlayer* TimerPlayer();

    // The monotonic clock now, for deadlines (not moved by clock changes).
    static timespec Now();

    timespec m_frameDeadline = {0, 0};
    bool m_frameTimerRunning = false;
    int32_t m_lastCaretBlinkMs = 0;
    int32_t m_ticksSinceCaretCheck = 0;
    int32_t m_ticksPerCaretCheck = 0;
    bool m_frameLate = false;
    int32_t m_inFileDialog = 0;
    bool m_keepAwakeRequested = false;
    uint32_t m_drawingXWindow = 0;
    bool m_trapAllKeys = false;
    bool m_hasKeyboardFocus = false;
    // Heartbeats run (for the tests of the timer).
    int m_heartbeats = 0;

    // ---- Pure operations with the Unix answers ----
    intptr_t PlatformValue() override { return 0; }
    CorePlayer* GetRequestPlayer() override { return this; }
    void OpenURLInBrowserWindow(const char* url, const char* window) override { (void)url; (void)window; }
    bool AskAbortScript(void* view) override { (void)view; return false; }
    int ShowConfirmDialog(const char* title, const char* text) override { (void)title; (void)text; return 0; }
    // Kinds 0 to 4 of the standard set on the drawing window.
    void SetSystemCursor(int cursor) override;
    bool ShowPrintDialog(void* settings) override { (void)settings; return false; }
    void OnPrintJobEnded() override {}
    void ShowSettingsDialog(int panel) override { (void)panel; }
    void ShowAlertDialog(const char* title, const char* text) override { (void)title; (void)text; }
    void ViewRequest54() override {}
    void ViewRequest55() override {}
    void KeepSystemAwake() override { m_keepAwakeRequested = true; }
    int Hook68() override { return 0; }
    ScriptAtom BrowseForOpenFile() override { return ScriptAtom(); }
    ScriptAtom BrowseForSaveFile() override { return ScriptAtom(); }
    bool ShowOpenFileDialog() override { return false; }
    bool RunFileChooser() override { return false; }
    bool GetChosenFiles() override { return false; }
    bool ShowSaveFileDialog() override { return false; }
    bool RunSaveDialog() override { return false; }
    bool GetChosenSavePath() override { return false; }

    // ---- Keyboard and pointer ----
    // -1 while the key of a script key code is down, 1 for Caps Lock or
    // Num Lock when on, else 0 (also without the keyboard focus).
    int GetKeyState(int keyCode);
    bool IsKeyDown(int keyCode) { return GetKeyState(keyCode) == -1; }
    bool IsKeyToggled(int keyCode) { return GetKeyState(keyCode) == 1; }
    int IsControlKeyDown() override { return IsKeyDown(17) ? 1 : 0; }
    int GetCurrentCursor() override;
    // Reads the pointer into the player's position, clamped to the stage
    // view's viewport; false when the query fails.
    bool QueryPointer();

    // ---- Small operations of the Unix layer ----
    bool HasKeyboardFocus() const { return m_hasKeyboardFocus; }
    // The X window of the drawing area; 0 before it exists.
    uintptr_t GetNativeWindowID() override { return m_drawingXWindow; }
    // Scripts may read and set the mouse cursor.
    bool SupportsMouseCursor() const { return true; }
    // File dialogs run on the GTK thread, between the modal suspension and
    // resumption, not on a worker thread.
    bool RunsFileDialogsOnThread() const { return false; }
    // No 3D device of the platform's own; pending tells the core whether
    // the request had no context.
    void* CreateStage3DDevice(void* context, bool softwareOnly, bool* pending, int profile)
    {
        (void)softwareOnly;
        (void)profile;
        if (pending)
            *pending = context == nullptr;
        return nullptr;
    }

    // The lowest stack address this thread may use: its real stack's
    // bottom plus a reserve, from the thread's own bounds.
    static uintptr_t GetStackLimit();
};

class LinuxStandalonePlayer : public UnixPlatformPlayer, private UrlStreamSink {
public:
    LinuxStandalonePlayer(PlatformGlobals* glob, VXgc::GC* gc);
    ~LinuxStandalonePlayer() override;

    void OpenAboutPage() override;
    void ClosePlayer() override;
    void DeleteSelf() override;
    // The English UI text of a message number ("" when it has none).
    const char* GetLocalizedString(int messageId) override;

    // Opens a movie URL: the current one is cleared, the new one loads in
    // chunks through the frame timer. A local file's path is kept for the
    // content's exec command.
    void OpenMovie(const char* url);
    // Clears the movie (the window stays).
    void ClearMovie();

    // ---- Stage state the content commands set ----
    // Full screen of the stage view when there is one (the window manager
    // may refuse it); the flag alone without a window.
    virtual bool IsFullScreen();
    virtual void SetFullScreen(bool on);
    // The rest stand in for the stage display list until it holds them.
    virtual void SetScaleMode(int mode) { m_scaleMode = mode; }
    virtual void SetShowMenu(bool show) { m_showMenu = show; }

    StandaloneApplication* m_application = nullptr;
    bool m_fullScreen = false;
    int m_scaleMode = 0; // showAll
    bool m_showMenu = true;
    // The movie's URL, and the local file it came from (empty for any
    // movie not read from a local file).
    std::string m_movieUrl;
    std::string m_movieFilePath;
    // Bytes of the movie received, and how its load ended (-1 while it runs
    // or when none was asked for).
    size_t m_movieBytes = 0;
    int m_movieStatus = -1;
    // The root movie's play and loop state, kept here until the timeline
    // holds it.
    bool m_moviePlaying = false;
    bool m_movieLoops = true;
    bool MovieLoaded() const { return m_movieStatus == kStreamOk && m_movieBytes > 0; }

    // The player's own completion of a URL stream stays reachable beside
    // the movie request's completion below.
    using UnixPlatformPlayer::OnStreamComplete;

private:
    void OnStreamData(const uint8_t* bytes, size_t length) override;
    void OnStreamComplete(int status) override;
    PlatformFileRequest* m_movieRequest = nullptr;
    bool m_closed = false;
};
