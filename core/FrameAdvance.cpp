// The frame advance: keeps the movie clock in phase, steps every timeline
// once per due frame and runs what a frame triggers.

#include "core/CorePlayer.h"

#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/IntervalMgr.h"
#include "core/ScriptPlayer.h"
#include "core/TimelineWalk.h"

#include "vxgc/GC.h"
#include "vxgc/GCObject.h"

#include <cmath>

namespace {

// The most frames one heartbeat steps, whatever the sound pacing asks: a
// stalled host catches up over several heartbeats instead of one long one.
constexpr int32_t kMaxFramesPerHeartbeat = 120;

} // namespace

double CorePlayer::RootFramePeriod() const
{
    double period = m_rootFramePeriod;
    if (period <= 0 && m_rootPlayer && m_rootPlayer->m_headerParsed)
        period = m_rootPlayer->m_framePeriod;
    // A movie that declares no rate still needs a finite period.
    return std::isfinite(period) && period >= 1.0 ? period : 1.0;
}

void CorePlayer::StepTimelines()
{
    DisplayList* list = GetDisplayList();
    if (!list || !list->m_root)
        return;
    // A snapshot in collected memory, held by this frame's stack (which the
    // collector scans) while the steps run: timelines that a step creates
    // wait for the next frame, and one that a step removes (its root cut
    // from the tree) is passed over. Nothing is registered that an abort's
    // jump past this frame could leave behind.
    int32_t count = 0;
    ForEachTimelineRoot(list->m_root, [&](SObject*) { count++; });
    if (count == 0)
        return;
    auto* roots = static_cast<SObject**>(VXgc::GCObject::operator new(
        size_t(count) * sizeof(SObject*), m_gc, VXgc::kContainsPointers | VXgc::kZero | VXgc::kCanFail));
    if (!roots)
        return;
    int32_t n = 0;
    ForEachTimelineRoot(list->m_root, [&](SObject* obj) { roots[n++] = obj; });
    m_steppingTimelines++;
    // Newest first: children after their parents in tree order.
    for (int32_t i = count - 1; i >= 0; i--) {
        SObject* obj = roots[i];
        ScriptThread* thread = obj->m_thread;
        if ((obj->m_flags & kObjDetached) || !thread || thread->m_rootObject != obj)
            continue;
        thread->DoFrame(1);
    }
    m_steppingTimelines--;
    // The array stays reachable until here.
    asm volatile("" : : "r"(roots) : "memory");
}

bool CorePlayer::AdvanceFrames()
{
    // 1. The frame interval is measured from the last advance.
    m_clockStartTime = m_frameStartTime;
    const int32_t now = m_frameStartTime;
    const double period = RootFramePeriod();

    // 2. The movie clock, taken into the numbering of now (the tick count
    // wraps after 24.8 days), advanced and re-phased when it is more than
    // two periods behind or ahead, so that it lies within one period at or
    // after now.
    int32_t due = m_frameClockSync;
    const int32_t cap = std::min<int32_t>(kMaxFramesPerHeartbeat, std::max<int32_t>(1, int32_t(1000.0 / period)));
    if (due > cap)
        due = cap;
    if (due < 0)
        due = 0;
    double clock = now - TickLag(now, m_frameDueTime);
    clock += due * period;
    if (now > clock + 2 * period || clock - 2 * period > now) {
        double r = std::fmod(clock - now, period);
        if (r < 0)
            r += period;
        clock = now + r;
    }
    m_frameDueTime = m_frameDueTime2 = clock;

    // 3, 4. The bitmap and glyph caches count frames with the rendering.

    // 5. Statistics.
    if (due > 1)
        m_droppedFrameCount += due - 1;
    m_frameCount += due;

    // 6. The frame loop; work inside a pass may change the count (a reset
    // empties it).
    m_frameClockSync = due;
    while (m_frameClockSync > 0) {
        m_frameClockSync--;
        StepTimelines();
        // The enterFrame broadcast and the queued frame scripts wait for
        // the script VM (none runs yet).
        if (m_intervalMgr)
            m_intervalMgr->FireDueIntervals();
        DispatchSoundCompletions();
        DoActions(false);
        // Load-completion callbacks go to classic loader records, which
        // come with the classic interpreter.
    }

    // 7, 8. Shared objects and remoting come with their managers.
    // 10. Load requests (and a pending quit).
    ProcessURLRequests(false);
    // 11, 12. Policy files and bound text fields come with their managers.
    // 13. The roll-over refresh runs for display lists that have a view;
    // views come with the view's screen update.
    return true;
}

double CorePlayer::TickLag(int32_t now, double clock)
{
    // now - clock, where the clock may hold a tick count from before the
    // 32-bit count wrapped: the difference of the whole parts is taken
    // modulo 2^32.
    if (!std::isfinite(clock))
        return 0;
    const double whole = std::floor(clock);
    const int64_t wide = whole >= -9.0e18 && whole <= 9.0e18 ? int64_t(whole) : 0;
    const int32_t lag = int32_t(uint32_t(now) - uint32_t(uint64_t(wide)));
    return double(lag) - (clock - whole);
}
