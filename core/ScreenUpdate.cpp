// The screen update: the heartbeat's update of every view with its timing
// averages, the movie's frame clock, and a view's update, paint and
// invalidation.

#include "core/CorePlayer.h"
#include "core/DisplayContext.h"
#include "core/DisplayList.h"
#include "core/View.h"
#include "platform/PlatformClock.h"
#include "platform/ProfilerLog.h"
#include "render/PixelBuffer.h"
#include "vxgc/GCHeap.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples above this (as unsigned differences, so that a tick count that
// went backwards is refused too) are not averaged.
constexpr uint32_t kMaxTimingSampleMs = 30000;
constexpr int kEmptyAverage = 8;
constexpr int kFrameTimerBlinkMs = 400;
constexpr uint32_t kPerfHeapSampleMs = 1000;
constexpr uint32_t kPerfLogIntervalMs = 10000;
constexpr int kPerfEventLog = 2;

} // namespace

void CorePlayer::AddTimingSample(RunningAverage& average, int32_t sample)
{
    if (uint32_t(sample) > kMaxTimingSampleMs)
        return;
    if (average.qt < 0 || average.qt >= kEmptyAverage) {
        for (int32_t& slot : average.q)
            slot = sample;
        average.sum = sample * kEmptyAverage;
        average.qt = 0;
        return;
    }
    average.sum += sample - average.q[average.qt];
    average.q[average.qt] = sample;
    average.qt = (average.qt + 1) % kEmptyAverage;
}

void CorePlayer::UpdateScreens()
{
    const int32_t now = PlatformGetTickCount();
    m_updateStartTime = now;
    if (uint32_t(WrapSub(now, m_lastUpdateTime)) < uint32_t(m_minUpdateInterval)) {
        m_skippedUpdates++;
    } else {
        m_lastUpdateTime = now;
        // The stage display list is the one the player shows; further
        // display lists (and their views) join through the display-list
        // manager's chain.
        if (coreplayer::View* view = GetStageView()) {
            DisplayContext* context = view->GetDisplayContext();
            if (!context || !context->UpdatesItself())
                view->UpdateScreen();
        }
        AddTimingSample(m_updateTimes, WrapSub(PlatformGetTickCount(), m_updateStartTime));
    }
    AddTimingSample(m_frameTimes, WrapSub(m_updateStartTime, m_frameStartTime));

    if (GetProfilerLogFeatureMask() & (1u << kProfilerLogPlayerStats)) {
        if (m_perfStartTime == 0)
            m_perfStartTime = PlatformGetTickCount();
        m_perfUpdateTotal = WrapAdd(m_perfUpdateTotal, WrapSub(PlatformGetTickCount(), m_updateStartTime));
        m_perfFrameTotal = WrapAdd(m_perfFrameTotal, WrapSub(m_updateStartTime, m_frameStartTime));
        if (uint32_t(WrapSub(m_frameStartTime, m_perfHeapSampleTime)) > kPerfHeapSampleMs) {
            if (VXgc::GCHeap* heap = VXgc::GCHeap::GetGCHeap()) {
                const uint64_t bytes = uint64_t(heap->getUsedHeapSize()) * 4096u;
                const uint32_t clamped = bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
                if (clamped > m_perfMaxHeapBytes)
                    m_perfMaxHeapBytes = clamped;
            }
            m_perfHeapSampleTime = m_frameStartTime;
        }
        if (uint32_t(WrapSub(m_frameStartTime, m_perfLogTime)) > kPerfLogIntervalMs) {
            OnPerformanceEvent(kPerfEventLog);
            m_perfLogTime = m_frameStartTime;
        }
    }
}

void CorePlayer::StartFrameClock()
{
    if (m_frameClockRunning || !m_playing)
        return;
    int32_t period = NearestInt(m_rootFramePeriod);
    if (period <= 0)
        period = 1;
    m_frameDueTime = 0.0;
    m_frameDueTime2 = 0.0;
    m_framePeriodMs = period;
    if (m_frameTimerStarts <= 0) {
        if (!StartFrameTimer(period, kFrameTimerBlinkMs)) {
            // Stays stopped; the next call tries again.
            m_frameDueTime = m_frameDueTime2 = PlatformGetTickCount();
            return;
        }
        m_frameTimerStarts++;
    }
    const int32_t now = PlatformGetTickCount();
    m_frameDueTime = m_frameDueTime2 = now;
    m_frameClockRunning = true;
    m_frameStartTime = now;
    m_updateDivisor = 8;
    m_minUpdateInterval = 0;
    m_frameClockSync = 1;
    m_clockStartTime = now;
    m_nextRateCheckTime = WrapAdd(m_clockStartTime, 500);

    m_frameDueTime = double(now) + period;
    // The heartbeat's resynchronisation: a due time more than two periods
    // away from the frame start is brought back within one.
    const double offset = m_frameDueTime - m_frameStartTime;
    if (std::fabs(offset) > 2.0 * period) {
        double remainder = std::fmod(offset, double(period));
        if (remainder < 0)
            remainder += period;
        m_frameDueTime = m_frameStartTime + remainder;
    }
    m_frameDueTime2 = m_frameDueTime;
    m_frameClockSync = 0;
}

void CorePlayer::StopFrameClock()
{
    if (!m_frameClockRunning)
        return;
    m_frameClockRunning = false;
    if (m_frameTimerStarts > 0) {
        StopFrameTimer();
        m_frameTimerStarts--;
    }
}

namespace coreplayer {

// Counts an update or paint on the stack; the outermost one's end frees the
// contexts retired meanwhile and puts back the dirty area re-entered updates
// met.
class PaintScope {
public:
    explicit PaintScope(View* view) : m_view(view) { m_view->m_paintDepth++; }
    ~PaintScope()
    {
        if (--m_view->m_paintDepth == 0)
            m_view->EndOutermostPaint();
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    View* m_view;
};

void View::DeferDirty(const SRECT& rect)
{
    if (RectIsEmpty(rect))
        return;
    if (RectIsEmpty(m_deferredDirty))
        m_deferredDirty = rect;
    else
        RectUnion(m_deferredDirty, rect, m_deferredDirty);
}

void View::EndOutermostPaint()
{
    std::vector<DisplayContext*> retired;
    retired.swap(m_retiredContexts);
    for (DisplayContext* context : retired)
        delete context;
    if (!RectIsEmpty(m_deferredDirty)) {
        const SRECT area = m_deferredDirty;
        RectSetEmpty(m_deferredDirty);
        if (DisplayList* list = m_displayList)
            list->InvalidateWindowRect(area);
        if (m_player)
            m_player->m_screenUpdateRequested = true;
    }
}

void View::BlitRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_contextCallDepth++;
    m_displayContext->BltRectToScreen(x, y, width, height);
    m_contextCallDepth--;
}

void View::PresentFrame()
{
    if (!m_displayContext)
        return;
    PixelBuffer* surface = m_displayContext->GetSurface();
    if (!surface || !surface->IsValid())
        return;
    m_contextCallDepth++;
    m_displayContext->BltFullFrameToScreen(nullptr);
    m_contextCallDepth--;
}

void View::UpdateScreen()
{
    DisplayList* list = m_displayList;
    if (!m_player || !list || m_player->IsPaintingSuspended())
        return;
    if (m_paintDepth > 0) {
        // Re-entered: what is dirty now would be cleared by the running
        // update after it has read its own rectangles.
        SRECT rects[DisplayList::kMaxDirtyRects];
        const int count = list->GetDirtyRects(rects);
        for (int i = 0; i < count; i++)
            DeferDirty(rects[i]);
        return;
    }
    if (m_client->IsHostDrivenPainting()) {
        m_client->RequestHostPaint();
        return;
    }
    PaintScope scope(this);
    // The script layer's render event is delivered here once it exists.
    if (m_displayContext && m_displayContext->HasPendingFrame())
        m_displayContext->FlushPendingFrame();
    SRECT rects[DisplayList::kMaxDirtyRects];
    const int count = list->GetDirtyRects(rects);
    if (count > 0) {
        const uint32_t mode = m_player->GetWindowMode();
        if (m_player->IsWindowless() && (mode == kWindowModeOpaque || mode == kWindowModeTransparent)) {
            m_player->InvalidateHostRects(count, rects);
            list->ClearViewDirtyRects();
        } else {
            UpdateDirtyScreen(list, count, rects);
        }
        return;
    }
    if (!m_displayContext || !m_displayContext->HasPendingFrame())
        return;
    EnsureDisplayContext(false);
    if (!m_displayContext)
        return;
    if (!m_player->PresentsFramesItself() || IsFullScreen())
        FlushDisplayContext();
    else
        m_displayContext->PresentWithoutChanges();
}

void View::UpdateDirtyScreen(DisplayList* list, int count, const SRECT* rects)
{
    PaintScope scope(this);
    m_client->OnBeginUpdate();
    if (count > 0 && m_displayContext && !m_displayContext->PreservesContents())
        list->InvalidateAll();
    bool painted = false;
    for (int i = 0; i < count; i++) {
        m_player->m_firstPaint = false;
        painted = Paint(&rects[i], false) || painted;
    }
    if (count > 0 && painted)
        PresentFrame();
    list->ClearViewDirtyRects();
}

bool View::Paint(const SRECT* rect, bool present)
{
    DisplayList* list = m_displayList;
    if (!m_player || !list)
        return false;
    if (m_contextCallDepth > 0) {
        SRECT area;
        if (rect)
            area = *rect;
        else
            m_client->GetWindowRect(&area);
        DeferDirty(area);
        return false;
    }
    PaintScope scope(this);
    // The sound service runs here first once sound exists, so that audio
    // keeps flowing during long paints.
    if (present && m_displayContext && !m_displayContext->PreservesContents())
        list->InvalidateAll();
    bool painted;
    if (EnsureDisplayContext(true) && m_displayContext) {
        PixelBuffer* surface = m_displayContext->GetSurface();
        // Window pixels, maxima exclusive; an expose beyond the surface
        // paints only the surface's part.
        int32_t xmin = 0, xmax = surface->width, ymin = 0, ymax = surface->height;
        if (rect && !RectIsEmpty(*rect)) {
            xmin = std::max(xmin, rect->xmin);
            xmax = std::min(xmax, rect->xmax);
            ymin = std::max(ymin, rect->ymin);
            ymax = std::min(ymax, rect->ymax);
        } else if (rect) {
            xmax = xmin;
        }
        if (xmin >= xmax || ymin >= ymax) {
            painted = false;
        } else {
            // The player's pending per-context surface updates are applied
            // here once there are any.
            BlitRect(xmin, ymin, xmax - xmin, ymax - ymin);
            painted = true;
        }
    } else {
        // No usable context: the window shows the movie's background.
        const uint32_t colour = list->m_backgroundColor;
        const uint8_t rgb[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
        m_client->SetBackgroundColor(rgb);
        painted = true;
    }
    if (present)
        PresentFrame();
    return painted;
}

void View::InvalidateDirtyRects()
{
    DisplayList* list = m_displayList;
    if (!m_player || !list)
        return;
    if (m_displayContext && m_displayContext->HasPendingFrame() && m_client->IsHostDrivenPainting())
        m_displayContext->FlushPendingFrame();
    SRECT rects[DisplayList::kMaxDirtyRects];
    const int count = list->GetDirtyRects(rects);
    for (int i = 0; i < count; i++) {
        if (!m_player->m_paused || m_player->m_firstPaint) {
            m_player->m_firstPaint = false;
            m_client->InvalidateRect(rects[i]);
        }
    }
    list->ClearViewDirtyRects();
}

} // namespace coreplayer
