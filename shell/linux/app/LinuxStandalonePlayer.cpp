#include "shell/linux/app/LinuxStandalonePlayer.h"

#include "shell/linux/app/CoreSeams.h"
#include "shell/linux/app/StandaloneApplication.h"
#include "shell/linux/app/TWCommand.h"
#include "shell/linux/ui/Cursors.h"
#include "shell/linux/ui/KeyTranslation.h"
#include "shell/linux/ui/UiTexts.h"
#include "core/DisplayList.h"
#include "core/View.h"
#include "platform/MainLoopTimers.h"
#include "platform/NetworkEventQueue.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformGlobals.h"
#include "platform/PlatformUrlStream.h"
#include "vxgc/GC.h"
#include "vxgc/GCEntryFrame.h"

#include <cmath>
#include <pthread.h>

namespace {
// The one frame timer of the process, the player it drives and the start
// that made it (so that a callback of an earlier start is told apart).
MainLoopTimer* s_frameTimerSource = nullptr;
UnixPlatformPlayer* s_timerPlayer = nullptr;
bool s_inFrameTimerPump = false;

constexpr int kTimerIntervalMs = 10;
constexpr long kNsPerSecond = 1000000000L;

void RemoveFrameTimeout()
{
    if (s_frameTimerSource) {
        MainLoopTimers::Remove(s_frameTimerSource);
        s_frameTimerSource = nullptr;
    }
    s_timerPlayer = nullptr;
}
} // namespace

UnixPlatformPlayer::UnixPlatformPlayer(PlatformGlobals* glob, VXgc::GC* gc) : CorePlayer(glob, gc)
{
    MainLoopTimers::Acquire();
}

UnixPlatformPlayer::~UnixPlatformPlayer()
{
    if (s_timerPlayer == this)
        RemoveFrameTimeout();
    MainLoopTimers::Release();
}

timespec UnixPlatformPlayer::Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

UnixPlatformPlayer* UnixPlatformPlayer::TimerPlayer() { return s_timerPlayer; }

bool UnixPlatformPlayer::StartFrameTimer(int intervalMs, int blinkMs)
{
    (void)intervalMs;
    RemoveFrameTimeout();
    s_frameTimerSource = MainLoopTimers::Add(kTimerIntervalMs, FrameTimerCallback, this);
    s_timerPlayer = this;
    if (!m_frameTimerRunning) {
        m_frameDeadline = Now();
        m_frameTimerRunning = true;
    }
    MillisecondsToNextFrame();
    const double period = m_rootFramePeriod;
    if (period >= 1.0 && period < 2147483647.0)
        m_ticksPerCaretCheck = blinkMs / static_cast<int>(period);
    return true;
}

void UnixPlatformPlayer::StopFrameTimer()
{
    if (s_timerPlayer == this || !s_timerPlayer)
        RemoveFrameTimeout();
    m_frameTimerRunning = false;
}

void UnixPlatformPlayer::SetSystemCursor(int cursor)
{
    UnixCursors::SetSystemCursor(UnixCursors::GdkXDisplay(), m_drawingXWindow, cursor);
}

int UnixPlatformPlayer::GetCurrentCursor() { return static_cast<int>(UnixCursors::GetCurrentCursor()); }

int UnixPlatformPlayer::GetKeyState(int keyCode)
{
    return UnixKeys::GetKeyState(UnixCursors::GdkXDisplay(), keyCode, m_hasKeyboardFocus);
}

bool UnixPlatformPlayer::QueryPointer()
{
    SRECT viewport = {0, 0, 0, 0};
    if (m_displayList && m_displayList->m_view)
        m_displayList->m_view->GetViewportRect(&viewport);
    SPOINT point;
    if (!UnixCursors::QueryPointer(UnixCursors::GdkXDisplay(), m_drawingXWindow, viewport, &point))
        return false;
    m_mousePosition = point;
    return true;
}

bool LinuxStandalonePlayer::IsFullScreen()
{
    if (m_displayList && m_displayList->m_view)
        m_fullScreen = m_displayList->m_view->IsFullScreen();
    return m_fullScreen;
}

void LinuxStandalonePlayer::SetFullScreen(bool on)
{
    m_fullScreen = on;
    if (m_displayList && m_displayList->m_view) {
        coreplayer::View* view = m_displayList->m_view;
        view->SetFullScreen(on, false);
        m_fullScreen = view->IsFullScreen();
    }
}

int UnixPlatformPlayer::MillisecondsToNextFrame()
{
    const timespec now = Now();
    const int64_t remainingNs = (static_cast<int64_t>(m_frameDeadline.tv_sec) - now.tv_sec) * kNsPerSecond
        + (m_frameDeadline.tv_nsec - now.tv_nsec);
    // Whole milliseconds, truncated toward zero: less than a millisecond
    // past the deadline still counts as on time.
    const int64_t remaining = remainingNs / 1000000;
    if (remaining < 0) {
        m_frameLate = true;
        return 0;
    }
    return remaining > INT32_MAX ? INT32_MAX : static_cast<int>(remaining);
}

void UnixPlatformPlayer::FrameTimerTick()
{
    if (!m_frameTimerRunning)
        return;
    double period = m_rootFramePeriod;
    if (!(period > 10.0))
        period = 10.0;
    // Frame periods beyond a day are a day; the deadline stays normalised.
    const int64_t periodMs = period > 86400000.0 ? 86400000 : static_cast<int64_t>(period);
    timespec deadline = Now();
    const int64_t ns = deadline.tv_nsec + periodMs * 1000000;
    deadline.tv_sec += static_cast<time_t>(ns / kNsPerSecond);
    deadline.tv_nsec = static_cast<long>(ns % kNsPerSecond);
    m_frameDeadline = deadline;

    if (++m_ticksSinceCaretCheck >= m_ticksPerCaretCheck) {
        const int32_t ms = static_cast<int32_t>(PlatformGetTickCount());
        if (ms - m_lastCaretBlinkMs > 500) {
            CoreSeams::BlinkCaret(this);
            m_lastCaretBlinkMs = ms;
        }
        m_ticksSinceCaretCheck = 0;
    }
    m_glob.m_glob->StepPlayerObjects(this);
    if (ShouldTerminate()) {
        // Never deleted under the timer's own callback: the timer stops and
        // the owner deletes the player once the callback has returned.
        StopFrameTimer();
        if (LinuxStandalonePlayer* standalone = dynamic_cast<LinuxStandalonePlayer*>(this))
            if (standalone->m_application)
                standalone->m_application->DeletePlayerLater();
        return;
    }
    VXgc::runInEntryFrame(
        [this] {
            VXgc::GCEnterScope scope(m_gc);
            CorePlayerScope playerScope(this);
            m_heartbeats++;
            CoreSeams::Heartbeat(this, true);
            MillisecondsToNextFrame();
        },
        [] {});
}

gboolean UnixPlatformPlayer::FrameTimerCallback(gpointer data)
{
    UnixPlatformPlayer* player = static_cast<UnixPlatformPlayer*>(data);
    // A callback of a timer that was replaced or stopped, or one nested in
    // our own event pump.
    if (!player || player != s_timerPlayer || s_inFrameTimerPump)
        return TRUE;
    player->FrameTimerTick();
    if (player != s_timerPlayer && !player->m_frameTimerRunning) {
        // The tick stopped the timer (the player is to go); its events are
        // delivered no more.
        return TRUE;
    }
    DrainNetworkEventQueue(player);
    if (player != s_timerPlayer || !player->m_frameLate)
        return TRUE;
    s_inFrameTimerPump = true;
    player->m_frameLate = false;
    // Handlers run by the pump may stop the timer or close the player; the
    // liveness check comes before every further use.
    while (s_timerPlayer == player && player->m_frameTimerRunning && g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
    s_inFrameTimerPump = false;
    return TRUE;
}

uintptr_t UnixPlatformPlayer::GetStackLimit()
{
    // A reserve below the current position, but never below the real
    // bottom of this thread's stack (plus room for the work of a report).
    constexpr uintptr_t kReserve = 512 * 1024;
    constexpr uintptr_t kBottomRoom = 32 * 1024;
    char here;
    const uintptr_t current = reinterpret_cast<uintptr_t>(&here);
    uintptr_t limit = current > kReserve ? current - kReserve : 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* address = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &address, &size) == 0 && address) {
            const uintptr_t bottom = reinterpret_cast<uintptr_t>(address) + kBottomRoom;
            if (limit < bottom)
                limit = bottom < current ? bottom : current;
        }
        pthread_attr_destroy(&attr);
    }
    return limit;
}

LinuxStandalonePlayer::LinuxStandalonePlayer(PlatformGlobals* glob, VXgc::GC* gc) : UnixPlatformPlayer(glob, gc)
{
    // Without an HTTP library only remote loads fail; local movies play.
    InstallCrashHandlers();
}

LinuxStandalonePlayer::~LinuxStandalonePlayer()
{
    if (!m_closed)
        ClosePlayer();
}

void LinuxStandalonePlayer::OpenAboutPage()
{
    if (m_application)
        m_application->ShowAbout();
}

void LinuxStandalonePlayer::ClosePlayer()
{
    if (m_closed)
        return;
    StopFrameTimer();
    ClearMovie();
    NetworkEventQueue::Get().Discard(this);
    CorePlayer::ClosePlayer();
    m_closed = true;
}

void LinuxStandalonePlayer::DeleteSelf() { delete this; }

const char* LinuxStandalonePlayer::GetLocalizedString(int messageId) { return GetUiText(messageId); }

void LinuxStandalonePlayer::OpenMovie(const char* url)
{
    ClearMovie();
    if (!url || !*url)
        return;
    m_movieUrl = url;
    char path[4096];
    if (FileUrlToPath(url, path, sizeof path))
        m_movieFilePath = path;
    m_movieRequest = OpenUrlStream(this, url, this);
    // Loads arrive through the frame timer.
    if (!m_frameTimerRunning || s_timerPlayer != this)
        StartFrameTimer(0, 400);
}

void LinuxStandalonePlayer::ClearMovie()
{
    if (m_movieRequest) {
        m_movieRequest->Cancel();
        m_movieRequest = nullptr;
    }
    // Reports still queued for the old movie must not reach the next one.
    NetworkEventQueue::Get().Discard(this);
    m_movieUrl.clear();
    m_movieFilePath.clear();
    m_movieBytes = 0;
    m_movieStatus = -1;
    m_moviePlaying = false;
}

void LinuxStandalonePlayer::OnStreamData(const uint8_t* bytes, size_t length)
{
    m_movieBytes += length;
    CoreSeams::MovieData(this, bytes, length);
}

void LinuxStandalonePlayer::OnStreamComplete(int status)
{
    // The request frees itself after this report.
    m_movieRequest = nullptr;
    m_movieStatus = status;
    m_moviePlaying = status == kStreamOk;
    CoreSeams::MovieComplete(this, status);
}
