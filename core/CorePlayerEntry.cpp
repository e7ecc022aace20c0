// Entry guards, termination and the script limits of the player.

#include "core/CorePlayer.h"

#include "platform/PlatformSettings.h"
#include "platform/PlatformSystemInfo.h"
#include "vxgc/GC.h"
#include "vxgc/GCEntryFrame.h"

#include <cstring>
#include <pthread.h>

namespace {
constexpr int kScriptTimeLimitCapMs = 60000;
// Hosts whose root movies may use the internal script interfaces, when
// loaded over HTTPS. The leading dot makes it a domain suffix.
constexpr char kInternalApiHostSuffix[] = ".vireo.lan";
static_assert(sizeof kInternalApiHostSuffix - 1 == 10, "the suffix is compared as ten bytes");
} // namespace

int CorePlayer::Terminate()
{
    // Inside an entry (a heartbeat) the caller still runs on the player:
    // it is marked dead now and deleted once the entry has unwound.
    if (m_entryNesting > 0) {
        m_dead = true;
        m_deletePending = true;
        return 0;
    }
    auto finish = [this] {
        m_dead = true;
        DeleteSelf();
    };
    // An abort during the deletion comes back through the frame: the
    // deletion is abandoned and m_dead stays set, so nobody tries again.
    const bool entered = VXgc::runInEntryFrame(
        [&] {
            VXgc::GCEnterScope scope(m_gc);
            finish();
        },
        [] {});
    // The heap refuses entries (it has aborted elsewhere): the player goes
    // all the same; its destructor needs no collector work.
    if (!entered)
        finish();
    return 0;
}

bool CorePlayer::ShouldTerminate() const
{
    if (m_dead)
        return false;
    VXgc::GCHeap* heap = VXgc::GCHeap::GetGCHeap();
    if ((!heap || heap->status() == VXgc::kMemAbort) && !VXgc::GCEntryFrame::current())
        return true;
    return m_terminateRequested;
}

void CorePlayer::AbortScriptCorruptData()
{
    m_abortScript = true;
    TraceWarning(3, kMsgCorruptData);
}

int CorePlayer::CheckScriptStack()
{
    const void* base = reinterpret_cast<const void*>(m_stackBase);
    if (m_dialogThread && m_dialogThreadStarted && m_dialogThreadStackBase &&
        m_dialogThreadId == uintptr_t(pthread_self()))
        base = m_dialogThreadStackBase;
    // Without a recorded base (a player made off the platform's factory)
    // the check measures from here, which always leaves room.
    int local = 0;
    if (!base)
        base = &local;
    if (PlatformStackHasRoom(base))
        return 0;
    m_abortScript = true;
    return -5;
}

void CorePlayer::ReportStackOverflow()
{
    // The debugger connection (event 1) is not built yet.
    TraceWarning(3, kMsgStackOverflow);
    m_stackOverflowReported = true;
}

void CorePlayer::SetScriptTimeLimit(int ms)
{
    if (ms <= 0)
        ms = GetScriptTimeLimitMs();
    const int configured = PlatformSettings::Get().scriptStuckTimeoutMs;
    m_scriptTimeLimit = configured > 0 ? configured : (ms < kScriptTimeLimitCapMs ? ms : kScriptTimeLimitCapMs);
}

int CorePlayer::GetScriptTimeLimit()
{
    if (m_scriptTimeLimit == 0)
        SetScriptTimeLimit(0);
    return m_scriptTimeLimit;
}

void CorePlayer::SuspendForModalDialog()
{
    if (m_modalNesting == 0) {
        if (m_avmCore)
            m_scriptClockPauses++;
        if (m_frameTimerStarts > 0) {
            StopFrameTimer();
            m_frameTimerStarts--;
            m_modalStoppedTimer = true;
        }
    }
    m_modalNesting++;
}

void CorePlayer::ResumeAfterModalDialog()
{
    if (m_modalNesting <= 0)
        return;
    if (--m_modalNesting > 0)
        return;
    if (m_modalStoppedTimer) {
        m_modalStoppedTimer = false;
        if (StartFrameTimer(m_framePeriodMs > 0 ? m_framePeriodMs : 1, 400))
            m_frameTimerStarts++;
    }
    if (m_avmCore && m_scriptClockPauses > 0)
        m_scriptClockPauses--;
}

void CorePlayer::RestartFrameTimer()
{
    if (m_frameTimerStarts > 0) {
        StopFrameTimer();
        m_frameTimerStarts--;
    }
}

void CorePlayer::SetDialogThreadBusy(bool busy)
{
    m_dialogThreadBusy = busy;
    if (busy) {
        if (m_avmCore && !m_scriptClockPaused) {
            m_scriptClockPauses++;
            m_scriptClockPaused = true;
        }
    } else if (m_scriptClockPaused && m_avmCore) {
        m_scriptClockPauses--;
        m_scriptClockPaused = false;
    }
}

bool CorePlayer::AllowsInternalApis() const
{
    if (PlatformSettings::Get().internalInterfaces)
        return true;
    // The host rule holds only for movies that came over HTTPS: over plain
    // HTTP anyone on the path could serve a movie under that name.
    if (!m_rootMovieSecure || !m_rootMovieHost)
        return false;
    const size_t length = std::strlen(m_rootMovieHost);
    const size_t suffix = sizeof kInternalApiHostSuffix - 1;
    return length > suffix && std::memcmp(m_rootMovieHost + length - suffix, kInternalApiHostSuffix, suffix) == 0;
}
