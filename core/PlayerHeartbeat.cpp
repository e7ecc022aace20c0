// The heartbeat: the one operation through which the host drives a player.
// It decides whether the player may work, runs the per-tick services,
// decides whether a movie frame is due and lets the frame advance run.

#include "core/CorePlayer.h"

#include "core/IntervalMgr.h"

#include "platform/PlatformClock.h"
#include "vxgc/GC.h"
#include "vxgc/GCEntryFrame.h"

#include <cmath>

namespace {
constexpr char kQuitCommand[] = "TWCommand:quit";
} // namespace

int32_t CorePlayer::PlatformTickCount() { return PlatformGetTickCount(); }

void CorePlayer::Heartbeat(bool timed)
{
    // A dead player waits for its owner to delete it: nothing is handled.
    if (m_dead)
        return;
    if (ShouldTerminate()) {
        Terminate();
        return;
    }
    m_entryNesting++;
    VXgc::runInEntryFrame(
        [&] {
            VXgc::GCEnterScope scope(m_gc);
            m_heartbeatDepth++;
            if (ReadyForFrame()) {
                PeriodicMaintenance();
                if (ServiceTick(timed) && AdvanceFrames()) {
                    UpdateScreens();
                    AdjustFrameRateMode();
                }
            }
            m_heartbeatDepth--;
        },
        [] {});
    // A termination asked for inside the entry deletes the player now that
    // nothing of it runs on the stack.
    if (--m_entryNesting == 0 && m_deletePending) {
        m_deletePending = false;
        DeleteSelf();
    }
}

bool CorePlayer::ReadyForFrame()
{
    if (m_modalNesting > 0 || m_paused)
        return false;
    // Network results are processed here once the message queue has its
    // per-tick service; the process's request list purges itself.
    if (!m_rootStarted)
        return false;
    if (m_actionNesting != 0) {
        // Re-entered from inside a classic script: services only.
        if (!m_paused)
            ServiceTick(true);
        return false;
    }
    return true;
}

bool CorePlayer::CheckQuit()
{
    if (m_firingIntervals)
        return false;
    if (m_abortScript && !m_quitIssued) {
        m_quitIssued = true;
        if (m_contentCommand)
            m_contentCommand(this, kQuitCommand, nullptr, true);
        ClearAll(true);
    }
    return m_abortScript;
}

bool CorePlayer::ServiceTick(bool timed)
{
    // 1. The quit request: one host quit and one reset.
    if (!m_firingIntervals && CheckQuit())
        return false;
    // 2-9. Sockets, event listeners, print jobs, cursors, dialog requests,
    // the debugger and double clicks come with their managers.

    // 10. The frame clock.
    m_frameStartTime = ReadTickCount();
    m_frameClockSync = m_paused ? 0 : 1;
    // 12. No sound paces the movie yet.
    m_slot86 = nullptr;
    bool result = true;
    // 13-17. Media, connection and stage services come with their managers;
    // the sound-paced timing with the sound output.
    // 18. The frame is not due yet: only the short intervals and the sound
    // completions run.
    if (timed && TickLag(m_frameStartTime, std::nearbyint(m_frameDueTime2)) < 0) {
        if (m_intervalMgr)
            m_intervalMgr->ServiceIntervals();
        DispatchSoundCompletions();
        result = false;
    }
    // 20. The action flush.
    if (GetExecutingSwfVersion() > 5)
        DoActions(false);
    return result;
}
